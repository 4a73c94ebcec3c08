// Writers of PDB coordinate records for the atoms of the current world, in
// the orientation they have on screen. The caller opens and closes the file.
#pragma once
#include <cstdio>

// A PDB file: header line, one ATOM/HETATM record per atom, TER after each
// molecule, CONECT records as the "Save CONECT" settings ask, END.
// Returns 0, -1 when the stream reported a write error, or PDB_VALUES_REFUSED
// when a value could not be put into its columns; that has already been
// reported through error_box, as a file that is not saved, so the caller
// discards what was written and adds no message of its own.
const int PDB_VALUES_REFUSED = -2;
int write_pdb(FILE* file);

// The coordinate part of a CASP tertiary-structure file: the atom records
// with occupancy 1.00 and the given temperature factor, TER after each
// molecule, END. Results as for write_pdb.
int write_pdb_casp(FILE* file, float temperature_factor);
