// Reader of Insight CAR (archive) files (plain or gzip-compressed).
#pragma once
#include "files/file_types.h"
#include "files/gz_input.h"

// Reads every atom line of the file into one molecule of the current world
// with one residuum "UNK"; bonds are perceived by distance when
// `opt_rebuild_bonds` is on. An atom line is "name x y z segment residue
// type element ..." with the element symbol as its eighth word; the header,
// the "PBC" cell line and every other line are skipped. Atoms are numbered
// 1, 2, ... in file order. Returns the number of atoms made, or READ_FAILED
// (reason shown with error_box, nothing kept) when the file holds no atom or
// cannot be read to its end. The caller opens and closes the file.
int read_car(gz_input* file);
