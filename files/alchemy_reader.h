// Reader of Alchemy coordinate files (plain or gzip-compressed).
#pragma once
#include "files/file_types.h"
#include "files/gz_input.h"

// Reads the file into one molecule of the current world with one residuum
// "UNK", taking the bonds from the file. The header gives the atom, bond and
// charge counts and optionally the molecule's name; that many atom lines and
// bond lines follow (the charges are not read). Returns the number of atoms
// made, or READ_FAILED (reason shown with error_box, nothing kept) when the
// header cannot be read, no atom could be read or the file cannot be read to
// its end. The caller opens and closes the file.
int read_alc(gz_input* file);
