// The element table, indexed by atomic number (row 0: unrecognised element).
#pragma once
#include "model/records.h"

struct element_record {
    u8 atomic_number;
    char name[20];
    char symbol[4];  // up to three letters and the terminator
    f32 mass;
    f32 atomic_radius;
    f32 covalent_radius;
    f32 vdw_radius;
    f32 electronegativity;
    f32 ionisation_energy;
    f32 specific_heat;
    f32 density;
    f32 bond_radius;
    f32 display_radius;
    f32 ball_radius;
    i16 max_valence;
    f32 rgb[3];
};

enum { ELEMENT_COUNT = 115 };
extern const element_record element_table[ELEMENT_COUNT];

// The element an atom name's first letter suggests: H, C, O, N, P or S give
// 1, 6, 8, 7, 15 or 16; anything else (and a null name) 0.
int element_by_first_letter(const char* name);
