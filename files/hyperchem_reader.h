// Reader of HyperChem HIN files (plain or gzip-compressed).
#pragma once
#include "files/file_types.h"
#include "files/gz_input.h"

// Reads every "mol" ... "endmol" block into a molecule of the current world
// with one residuum "UNK"; bonds are perceived by distance when
// `opt_rebuild_bonds` is on (the file's bond lists are not read). An "atom"
// line with missing or unreadable values makes no atom and is reported.
// Returns the number of atoms made, or READ_FAILED (reason shown with
// error_box, nothing kept) when no atom could be read or the file cannot be
// read to its end. The caller opens and closes the file.
int read_hin(gz_input* file);
