// Extending a chain residue by residue: a C-alpha with the side-chain heavy
// atoms of one amino acid from a fixed template, 3.81 angstroms along +y
// from the previous residue of the current world's last molecule.
#pragma once
#include "model/records.h"

enum { SIDECHAIN_TYPES = 20, SIDECHAIN_MAX_ATOMS = 10 };

// Side-chain heavy atoms per residue type, in `aa_one_letter` order.
extern const i32 sidechain_atom_count[SIDECHAIN_TYPES];
// Names of the side-chain atoms, three characters padded with blanks.
extern const char sidechain_atom_names[SIDECHAIN_TYPES][SIDECHAIN_MAX_ATOMS][4];
// Positions relative to the C-alpha: the C-alpha (origin) first, then the
// side-chain atoms in name order.
extern const f32 sidechain_templates[SIDECHAIN_TYPES][SIDECHAIN_MAX_ATOMS + 1][3];

// Appends one residue of the type (0-19, `aa_one_letter` order) to the
// current world's last molecule (made when the world has none), bonds its
// atoms, colours them and redraws. Returns the new residuum, or null for a
// type out of range or when memory runs out (the model is then unchanged).
residuum* chain_append_residuum(int type);
