// Bond perception by distance and the geometric measurements.
#pragma once
#include "model/records.h"

extern const f32 bond_tolerance;     // added to the summed bond radii
extern const f32 min_bond_distance;  // atoms closer than this are not bonded

// The work of the last rebuild_molecule_bonds: pairs whose distance it
// tested. Atoms that share one position take no bonds and are not tested, so
// a heap of atoms without known positions adds nothing to it.
struct bond_perception_work {
    uint64_t pairs_tested;
};
extern bond_perception_work last_bond_perception;

void rebuild_molecule_bonds(molecule* m);
void rebuild_bonds();
f32 atom_distance(atom* a, atom* b);
f32 atom_angle(atom* a, atom* b, atom* c);
f32 atom_torsion(atom* a, atom* b, atom* c, atom* d);
f32 point_distance(const f32* p, const f32* q);
