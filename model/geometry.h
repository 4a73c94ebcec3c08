// Bond perception by distance and the geometric measurements.
#pragma once
#include "model/records.h"

extern const f32 bond_tolerance;  // added to the summed bond radii

void rebuild_molecule_bonds(molecule* m);
void rebuild_bonds();
f32 atom_distance(atom* a, atom* b);
f32 atom_angle(atom* a, atom* b, atom* c);
f32 atom_torsion(atom* a, atom* b, atom* c, atom* d);
f32 point_distance(const f32* p, const f32* q);
