// Readers of the C-alpha models of the MONSSTER lattice folding program: a
// trajectory (a stream of frames) and a CHAIN file (one set of points), each
// with the SEQ file that names the residues.
#pragma once
#include <cstdio>

#include "files/file_types.h"
#include "files/gz_input.h"

// The SEQ file is looked for as "SEQ", then "seq", in `seq_dir`; when
// `seq_dir` is null or empty, in the directory of `data_path` (the file being
// read; the current directory when that is null or has no directory part).
// Without a SEQ file the residues have no names.
//
// Both readers ask the user to confirm the import through
// show_tra_import_dialog (`tra_header`, `tra_size` and the sequence length)
// and append one molecule of C-alpha atoms to the current world, lattice
// coordinates scaled by `tra_size`. They return the number of atoms made,
// READ_CANCELLED when the dialog was cancelled ("Operation cancelled."), or
// READ_FAILED (reason shown with error_box, nothing kept) when the length is
// below 1 or the file holds no usable coordinates. The caller opens and
// closes the file.

// Each frame: `tra_header` numbers, then length + 2 triples of which the
// first and last are dropped; every atom gets one coordinate frame per
// trajectory frame. A trajectory that ends inside a later frame keeps the
// frames before it ("Unexpected end of trajectory."); one that ends inside
// its first frame is refused.
int read_monsster_trajectory(FILE* file, const char* seq_dir, const char* data_path);

// First line: the number of points (it replaces the sequence length, less
// the two end points); then one triple per line, of which the first and the
// last point are dropped. A file shorter than announced makes the atoms it
// holds and says so.
int read_chain(gz_input* file, const char* seq_dir, const char* data_path);
