// The colour ramp that every property colouring reads, the ways of filling
// it, and the colour schemes that give atoms their `color` and `bb_color`.
#pragma once
#include <cstdint>

#include "model/records.h"

enum { COLOR_RAMP_SIZE = 1000, CUSTOM_STOP_COUNT = 10 };

// 1000 colours (red, green, blue; nominally 0..1), one table for the program.
extern f32 color_ramp[COLOR_RAMP_SIZE][3];
// Stops of the custom ramp, each 0x00BBGGRR (red in the low byte).
extern uint32_t custom_colormap[CUSTOM_STOP_COUNT];

enum ramp_kind : i32 {
    RAMP_BLUE_GREEN_RED = 1,
    RAMP_RED_GREEN_BLUE = 2,
    RAMP_WHITE_RED = 3,
    RAMP_RED_BLACK_GREEN = 4,
    RAMP_WHITE_BLACK = 5,
    RAMP_CUSTOM = 6,
};

enum color_scheme : i32 {
    SCHEME_MOL_ORDER = 2,
    SCHEME_RES_ORDER = 3,
    SCHEME_PHI = 4,
    SCHEME_KD = 5,
    SCHEME_SIZE = 6,
    SCHEME_SS = 7,
    SCHEME_CPK = 8,
    SCHEME_RANDOM = 9,
    SCHEME_CHECKER = 10,
    SCHEME_OCCUP = 11,
    SCHEME_TEMP = 12,
    SCHEME_ATOM_ORDER = 13,
    SCHEME_SS_ORDER = 14,
};

// The random scheme draws from one generator for the whole run, so that
// choosing it again gives new colours. The program seeds it once at
// start-up; tests seed it to know what comes.
void seed_random_colors(uint32_t seed);

// Fills `color_ramp` by ramp kind; any other kind leaves it unchanged.
void make_color_ramp(i32 kind);

// Colour the atoms of the current world (only the selected ones when the
// world has a selection): `color`, or `bb_color`.
void set_atom_colors(i32 scheme);
void set_bb_colors(i32 scheme);
// Colours the `color` of one molecule's atoms, with the selection rule.
void color_molecule_atoms(i32 scheme, molecule* m);
// Default colouring of a molecule of the current world: both colours of
// every atom, whatever the selection.
void color_molecule(molecule* m, i32 scheme);

// The element's colour; a number beyond the element table gives the colour
// of row 0 (unrecognised element).
void element_color(i32 element, f32* red, f32* green, f32* blue);
