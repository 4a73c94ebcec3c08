// Per-atom display attributes: atom and backbone style bits, materials, plain
// colours, backbone widths and atom labels. Every operation acts on the
// selected atoms of the current world when it holds a selection, else on all
// of its atoms; none of them redraws.
#pragma once
#include "model/records.h"

// What label_atoms writes beside each atom.
enum atom_label_kind : i32 {
    LABEL_NONE = 0,
    LABEL_ATOM_NAME = 1,
    LABEL_ATOM_NUMBER = 2,
    LABEL_RES_LETTER = 4,
    LABEL_RES_NUMBER = 8,
    LABEL_RES_LETTER_NUMBER = 16,
};

// Replace the style bits of the atoms concerned; the molecules' ORs are then
// recomputed over all their atoms.
void set_atom_style(i32 bits);
void set_bb_style(i32 bits);
// Add style bits to the atoms concerned and to the ORs of their molecules.
void add_atom_style(i32 bits);
void add_bb_style(i32 bits);

void set_finish(i32 code);
void set_bb_finish(i32 code);
void set_atom_rgb(f32 red, f32 green, f32 blue);
void set_bb_rgb(f32 red, f32 green, f32 blue);

void label_atoms(i32 kind);
// The one-letter code shown for a residuum: nucleotide letters for nucleic
// acids, amino-acid letters otherwise, 'X' for a type outside the tables.
char residuum_letter(const residuum* r);

// Mode 1: widths by secondary structure; any other mode: uniform 1.0.
void set_bb_widths(i32 mode);
