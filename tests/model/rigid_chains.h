// Test chains for the superposition and alignment tests: a deterministic
// irregular C-alpha walk, a fixed rigid motion, and molecules built from
// point lists.
#pragma once
#include <array>
#include <vector>

#include "model/records.h"

typedef std::array<f32, 3> vec3;

// n points 3.8 apart along an irregular walk that never folds straight back.
std::vector<vec3> ca_walk(int n, unsigned seed = 1);
// A fixed turn about all three axes followed by a shift of about 35.
vec3 turn_and_move(const vec3& p);
std::vector<vec3> turn_and_move(const std::vector<vec3>& points);
// Side-chain points for a chain: each C-alpha point moved by 1.5.
std::vector<vec3> side_points(const std::vector<vec3>& points);
// A molecule of ALA residues, one C-alpha atom (a trace atom) at each point
// and, when given, a CB atom at the matching side point.
molecule* add_ca_chain(const std::vector<vec3>& points, const char* name = "CHAIN",
                       const std::vector<vec3>* side = nullptr);
// Current-frame coordinates of every atom of m in list order.
std::vector<vec3> frame_coords(const molecule* m);
