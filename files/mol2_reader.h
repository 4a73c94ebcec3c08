// Reader of Sybyl MOL2 files (plain or gzip-compressed).
#pragma once
#include "files/file_types.h"
#include "files/gz_input.h"

// Reads every "@<TRIPOS>MOLECULE" record into a molecule of the current
// world named by the record's name line, with one residuum per substructure
// (amino acids and nucleotides recognised by the substructure name); bonds
// are perceived by distance when `opt_rebuild_bonds` is on (the bond section
// is not read) and proteins get a C-alpha trace. Atom indices count from 1
// over the whole file. An atom section ends after its announced count or at
// the next "@<TRIPOS>" line. Returns the number of atoms made, or READ_FAILED
// (reason shown with error_box, nothing kept) when no atom could be read or
// the file cannot be read to its end. The caller opens and closes the file.
int read_mol2(gz_input* file);
