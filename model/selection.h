// Selection: flags on atoms, residua, molecules and the world, the counts,
// and the status text that reports a small selection.
#pragma once
#include "model/records.h"

int update_selection(molecule* m);
int recount_selection_message();
void show_pick_status();

void toggle_atom_selection(atom* a);
void toggle_residuum_selection(residuum* r);
void select_residuum(residuum* r);
void select_residuum_range(residuum* r);
void toggle_molecule_selection(molecule* m);

void toggle_residuum_selection_quiet(residuum* r);
void select_residuum_quiet(residuum* r);
void unselect_residuum_quiet(residuum* r);

void select_all();
void unselect_all();
void invert_all();
int select_backbone();
void select_whole_residua();
void select_secondary_structure();
void mark_shell(atom* a, f32 rmin, f32 rmax);
int select_neighborhood();
