// A PDB file of about a million atoms made by tiling a real entry: each
// copy its own chain, shifted clear of the others, with hybrid-36 serials
// past 99999. Written once per process into the private temporary directory.
#pragma once
#include <cstddef>
#include <string>

// The file's path; *bytes gets its size.
const std::string& tiled_entry_file(size_t* bytes);

// Peak resident memory of the process so far, in bytes.
size_t peak_rss_bytes();

// A fresh model: everything freed, one empty world.
void fresh_model();
