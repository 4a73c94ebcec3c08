// Reader of Protein Data Bank coordinate files (plain or gzip-compressed).
#pragma once
#include "files/file_types.h"
#include "files/gz_input.h"
#include "files/pdb_element.h"

// Reads the PDB file into the current world: molecules split at TER and END
// records, at falling residue numbers, at ATOM records after HETATM records
// and at each hetero residue; water skipped, one alternate location kept per
// residue, and later models skipped, read as coordinate frames or read as
// further molecules as the settings say. Returns the number of atoms made
// (frames of later models not counted), or READ_FAILED when the file cannot
// be read to its end, holds no ATOM or HETATM record, or memory runs out:
// the reason is shown with error_box and nothing of the file is kept. The
// caller opens and closes the file.
int read_pdb(gz_input* file);
