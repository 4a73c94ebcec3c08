// What the small-molecule readers (Alchemy, HyperChem, CAR, MOL2) share: the
// atom-type mappings, and building molecules at the end of the current world
// one atom at a time with the closing steps every reader takes.
//
// Usage, for one file:
//     small_reader r;
//     if (!small_start(&r, perceive_bonds, backbone)) return READ_FAILED;
//     while (small_next_line(&r, &in)) {
//         ... small_open_molecule, small_open_residuum, small_add_atom,
//         ... small_skip_line for an atom line that cannot be read,
//         ... small_close_molecule
//     }
//     small_close_molecule(&r);
//     snprintf(status, sizeof status, "...", r.atoms, r.molecules);
//     return small_finish(&r, &in, "HyperChem", status);
#pragma once
#include "files/gzline.h"
#include "model/records.h"

// The element of an atom type (Alchemy "CL", "NPL3", "C2"; Sybyl "Cl",
// "N.am", "C.ar"): the letters it begins with, up to any '.' or digit, when
// they are an element symbol in any letter case; otherwise the first letter
// by H 1, C 6, O 8, N 7, S 16, anything else 0 (so Alchemy "CAR" is carbon
// and "SO2" sulphur, while "CL", "NA", "SI" and "P3" are chlorine, sodium,
// silicon and phosphorus).
int element_from_type(const char* type);
inline int guess_element_alc(const char* type) { return element_from_type(type); }
inline int guess_element_mol2(const char* type) { return element_from_type(type); }
// Alchemy bond type by its first character: S 1, D 2, T 3, A 4, else 0.
int alc_bond_type(const char* word);

struct small_reader {
    world* w;
    molecule* tail;       // last molecule of the world's list
    molecule* first_new;  // first molecule this file appended
    i32 saved_max_nbb;
    bool perceive_bonds;   // closing perceives bonds (with opt_rebuild_bonds)
    bool backbone;         // closing builds the backbone trace
    molecule* mol;         // open molecule, not yet linked; null when none
    residuum* res;         // its last residuum
    atom* res_tail;        // that residuum's last atom
    i32 molecules, atoms;  // made and kept
    i32 line_number;       // of the line last read
    i32 skipped, first_skipped;
    // The first section that ended before the count its file announced.
    const char* short_section;
    i32 short_found, short_announced;
    bool out_of_memory;
};

// Starts reading into the current world; false when there is none. The two
// flags say what closing a molecule does besides linking and colouring.
bool small_start(small_reader* r, bool perceive_bonds, bool backbone);
// Reads the next line, counting lines; false at the end of the file, on a
// read failure or once memory has run out.
bool small_next_line(small_reader* r, gz_lines* in);
// The line just read should have been an atom or bond and could not be read.
void small_skip_line(small_reader* r);
// A section of `announced` lines ("atom", "bond") ended after `found`; the
// first such section is reported when the file ends.
void small_note_section(small_reader* r, const char* section, i32 found, i32 announced);

// Opens a molecule (numbered one more than the world's last), named by an
// own copy of name unless name is null. An open molecule is closed first.
bool small_open_molecule(small_reader* r, const char* name);
// Appends a residuum (own copy of name) to the open molecule.
bool small_open_residuum(small_reader* r, const char* name, i32 number);

struct atom_values {
    const char* name;
    i32 number, index;
    int element;
    f32 xyz[3];
};
// Appends a wire atom to the open residuum; null when memory runs out.
atom* small_add_atom(small_reader* r, const atom_values& v);

// Closes the open molecule: bond perception when `opt_rebuild_bonds` is on
// and the reader asked for it, the backbone when it asked for one, then it
// joins the world and is coloured by element. A molecule without atoms is
// dropped.
void small_close_molecule(small_reader* r);

// Ends the file, whose last molecule the reader has closed: when the file
// could not be read to its end, memory ran out or no atom was made, reports
// it, takes back what the file added and returns READ_FAILED. Otherwise
// centres the world (with `opt_auto_center`), shows the status text, reports
// skipped lines and a short section, and returns the atoms made.
int small_finish(small_reader* r, gz_lines* in, const char* format_name, const char* status);
