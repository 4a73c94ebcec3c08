// A PDB file of about a million atoms made by tiling a real entry: each
// copy its own chain, shifted clear of the others, with hybrid-36 serials
// past 99999. Written once per process into the private temporary directory.
#pragma once
#include <cstddef>
#include <string>

// The million-atom file's path; *bytes gets its size.
const std::string& tiled_entry_file(size_t* bytes);

// Writes `name` into the private temp directory with whole copies of the
// entry at `entry_path` up to `target_atoms` atoms; returns its path, or ""
// on failure. *bytes, when given, gets its size.
std::string tiled_entry_file(const char* entry_path, int target_atoms, const char* name, size_t* bytes = nullptr);

// Peak resident memory of the process so far, in bytes.
size_t peak_rss_bytes();

// A fresh model: everything freed, one empty world.
void fresh_model();
