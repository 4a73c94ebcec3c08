// The Python helpers beside these tests, run by an interpreter that has
// Biopython.
#pragma once
#include <string>
#include <vector>

// The interpreter that imports Bio.PDB, or empty when none does.
const std::string& python_with_biopython();
// Standard output of the named script of tests/tools run with the arguments;
// *ok tells whether it exited with 0.
std::string run_peer_script(const char* script, const std::vector<std::string>& args, bool* ok);
// The whitespace-separated words of each line.
std::vector<std::vector<std::string>> split_lines(const std::string& text, char separator = ' ');
