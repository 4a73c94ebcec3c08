// The chain verification report: per molecule of a world its residues of
// unknown type, its residue and atom counts, and the consecutive backbone
// trace atoms whose distance does not fit neighbouring C-alpha atoms.
#pragma once
#include <string>
#include <vector>

struct world;

// Trace atoms closer than this or farther than the next are reported.
extern const float verify_min_ca_distance, verify_max_ca_distance;

// Every line of the report on the world's molecules, ending with "Done.".
// The model is only read.
std::vector<std::string> verify_chain_report(const world* w);
