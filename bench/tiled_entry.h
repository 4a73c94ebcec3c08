// A large structure for the benchmarks: the ATOM records of a real entry
// repeated on a grid 60 angstroms apart, each copy a chain of its own.
#pragma once
#include <string>

// Writes `name` into the private temp directory with `target_atoms` atoms
// tiled from the PDB entry `entry`; returns its path, or "" on failure.
std::string tiled_entry_file(const char* entry, int target_atoms, const char* name);
