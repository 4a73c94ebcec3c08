/*
 * Reads the ATOM and HETATM lines of a PDB file, up to the first ENDMDL line, into a new molecule
 * made through add_molecule, add_residuum and add_atom. Each field is cut from fixed 1-based
 * columns by field, and element_of turns the name field into an element number. Consecutive lines
 * with the same residue number and chain share one residuum.
 */
#include "tests/support/pdb_atoms.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tests/support/fixtures.h"

std::string test_data_path(const char* file) { return std::string(ZEL_TEST_DATA) + "/" + file; }

static std::string field(const std::string& line, size_t col, size_t len) {
    // Columns are 1-based, as in the PDB layout. A line shorter than col gives an empty field, and
    // substr shortens a field that runs past the end.
    return line.size() >= col ? line.substr(col - 1, len) : std::string();
}

static u8 element_of(const std::string& name4) {
    static const char letters[] = "HCONPS";
    static const u8 numbers[] = {1, 6, 8, 7, 15, 16};
    // A name field starting with a blank takes its second character, so " CA " gives 'C' and then
    // 6. An empty field gives ' ', which is not in the table.
    char c = name4.size() > 1 && name4[0] == ' ' ? name4[1] : (name4.empty() ? ' ' : name4[0]);
    const char* hit = strchr(letters, c);
    // The c test is needed because strchr finds the terminating '\0' for c == 0. Any letter not in
    // the table, such as 'F', gives 0.
    return hit && c ? numbers[hit - letters] : 0;
}

static bool is_atom_record(const std::string& line) {
    return line.compare(0, 6, "ATOM  ") == 0 || line.compare(0, 6, "HETATM") == 0;
}

molecule* read_pdb_atoms(const std::string& path, const char* name) {
    std::ifstream in(path);
    if (!in) return nullptr;
    molecule* m = add_molecule(name);
    residuum* r = nullptr;
    std::string line;
    while (std::getline(in, line) && line.compare(0, 6, "ENDMDL") != 0) {
        // Lines shorter than 54 columns would lack the full z coordinate in columns 47-54.
        if (!is_atom_record(line) || line.size() < 54) continue;
        int number = atoi(field(line, 23, 4).c_str());
        char chain = line[21];
        // Only a change from the previous atom's number or chain starts a residuum, so a residue
        // that comes back later, not adjacent, gets a second one.
        if (!r || r->number != number || r->chain != chain)
            r = add_residuum(m, field(line, 18, 3).c_str(), number, chain);
        add_atom(r, field(line, 14, 3).c_str(), (f32)atof(field(line, 31, 8).c_str()),
                 (f32)atof(field(line, 39, 8).c_str()), (f32)atof(field(line, 47, 8).c_str()),
                 element_of(field(line, 13, 4)), atoi(field(line, 7, 5).c_str()));
    }
    return m;
}
