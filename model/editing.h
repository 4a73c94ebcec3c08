// Structure editing: deleting the selection, deep copies of molecules with
// the clipboard's Copy, Cut and Paste, renumbering, and the single-atom
// builder that places atoms of a chosen element and bonds them.
#pragma once
#include "model/records.h"

// Atomic number of the atoms the builder makes (6, carbon, at start); set by
// the periodic table.
extern i32 current_element;

// The first atom of m in list order numbered n; null when there is none.
atom* find_atom_by_number(molecule* m, i32 n);
// The same in the first molecule of the current world numbered mol_number.
atom* find_atom_by_mol_and_number(i32 mol_number, i32 n);

// Deletes the selected atoms of the current world and the residua and
// molecules they leave empty, updates the selection and redraws.
void delete_selected();

// A deep copy of list and every molecule after it (null for null, and when
// memory runs out). Bond partners and backbone atoms are those of the copy;
// an entry whose atom lies outside the copied list is left out.
molecule* copy_molecules(molecule* list);
// The clipboard := a copy of every molecule of the current world.
void copy_to_clipboard();
// Copy, then empty the current world of molecules.
void cut_to_clipboard();
// Appends a fresh copy of the clipboard to the current world.
void paste_from_clipboard();

// Numbers molecules, residua and atoms of the current world in list order
// as start + k * step, running on across molecules.
void renumber(i32 atom_start, i32 atom_step, i32 res_start, i32 res_step, i32 mol_start, i32 mol_step);

// The builder's new atom of `current_element` at (x, y, z), in a molecule of
// its own appended to the current world; null when memory runs out.
molecule* add_atom(f32 x, f32 y, f32 z);
// Bonds a and b (order 1), merging b's molecule into a's when they differ;
// returns the entry stored in b, null when the atoms cannot be bonded.
bond_entry* bond_atoms(atom* a, atom* b);
