// Test scaffolding: reads the ATOM and HETATM records of the first model of a
// PDB file into one new molecule of the current world through the fixtures
// (residua by residue number and chain, atoms with their frame, names from
// columns 14-16 and the element from the first letter of the name field).
// No other record is looked at; the program's own reader does the rest.
#pragma once
#include <string>

#include "model/records.h"

// The molecule made, or null when the file cannot be read.
molecule* read_pdb_atoms(const std::string& path, const char* name = "PDB");
// Path of a file in tests/data.
std::string test_data_path(const char* file);
