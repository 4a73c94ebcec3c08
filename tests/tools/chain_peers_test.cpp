// A chain made by the chain builder, written as a PDB file and read back by
// Biopython and openbabel: the atoms of every residue, the bonds openbabel
// perceives, and the geometry Biopython measures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "core/config.h"
#include "files/file_types.h"
#include "files/save_driver.h"
#include "model/chain_builder.h"
#include "model/geometry.h"
#include "model/residues.h"
#include "tests/support/external_tool.h"
#include "tests/support/fixtures.h"
#include "tests/tools/peer_scripts.h"

namespace {

std::string trimmed(const char* s) {
    std::string t = s ? s : "";
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

// Residue number -> bonded atom-name pairs (ordered alphabetically).
typedef std::set<std::pair<std::string, std::string>> bond_set;
typedef std::map<int, bond_set> bonds_by_residue;

// An atom of a residue, as "12:CB" (residue number first).
std::string tag(int residue, const std::string& name) {
    char t[16];
    snprintf(t, sizeof t, "%03d:", residue);
    return t + trimmed(name.c_str());
}

std::pair<std::string, std::string> ordered(std::string a, std::string b) {
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

class ChainPeersTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        dir_ = make_temp_dir();
        opt_save_conect = 0;  // the peers perceive the bonds themselves
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        ModelTest::TearDown();
    }

    // Every amino acid once, then a few bulky neighbours side by side.
    std::string build_and_save() {
        for (int t = 0; t < 20; t++) chain_append_residuum(t);
        for (int t : {19, 19, 18, 15, 15, 17}) chain_append_residuum(t);
        std::string path = dir_ + "/chain.pdb";
        EXPECT_EQ(save_structure_file(path.c_str(), FILE_TYPE_PDB), 0);
        return path;
    }

    // The builder's own bonds, and any between residues (these should not exist).
    bonds_by_residue own_bonds(bond_set* between) {
        bonds_by_residue out;
        for (residuum* r = cur_world->molecules->residua; r; r = r->next) {
            out[r->number];
            for (atom* a = r->atoms; a; a = a->next)
                for (bond_entry* b = a->bonds; b; b = b->next) {
                    if (b->partner->residuum != r)
                        between->insert(ordered(tag(r->number, a->name), tag(b->partner->residuum->number, b->partner->name)));
                    else
                        out[r->number].insert(ordered(trimmed(a->name), trimmed(b->partner->name)));
                }
        }
        return out;
    }

    std::string dir_;
};

TEST_F(ChainPeersTest, BiopythonReadsTheAtomsAndMeasuresTheGeometry) {
    if (python_with_biopython().empty()) GTEST_SKIP() << "Biopython is not installed";
    std::string path = build_and_save();
    bool ok = false;
    auto lines = split_lines(run_peer_script("chain_geometry.py", {path}, &ok));
    ASSERT_TRUE(ok);
    std::map<int, std::vector<std::string>> names;
    std::map<std::pair<int, std::string>, double> dist;
    int caca = 0, angles = 0, phipsi = -1;
    for (const auto& w : lines) {
        if (w[0] == "RES") names[std::stoi(w[1])] = std::vector<std::string>(w.begin() + 3, w.end());
        if (w[0] == "CACA") {
            caca++;
            EXPECT_NEAR(std::stod(w[3]), 3.81, 0.002) << w[1] << "-" << w[2];
        }
        if (w[0] == "CAANGLE") {
            angles++;
            EXPECT_NEAR(std::stod(w[2]), 180.0, 0.05) << "the chain runs straight along +y";
        }
        if (w[0] == "DIST") dist[{std::stoi(w[1]), w[2] + "-" + w[3]}] = std::stod(w[4]);
        if (w[0] == "PHIPSI") phipsi = std::stoi(w[1]);
    }
    EXPECT_EQ(caca, 25);
    EXPECT_EQ(angles, 24);
    // C-alpha models carry no N or C atoms, so there is no phi or psi to measure.
    EXPECT_EQ(phipsi, 0);
    ASSERT_EQ(names.size(), 26u);
    for (residuum* r = cur_world->molecules->residua; r; r = r->next) {
        std::vector<std::string> want;
        for (atom* a = r->atoms; a; a = a->next) want.push_back(trimmed(a->name));
        EXPECT_EQ(names[r->number], want) << r->name << " " << r->number;
        EXPECT_EQ(want.size(), (size_t)sidechain_atom_count[r->type] + 1);
        // Every bond the builder made has a chemically sensible length, and
        // Biopython measures the same length.
        for (atom* a = r->atoms; a; a = a->next)
            for (bond_entry* b = a->bonds; b; b = b->next) {
                auto it = dist.find({r->number, trimmed(a->name) + "-" + trimmed(b->partner->name)});
                if (it == dist.end() || b->partner->residuum != r) continue;  // each pair once, in file order
                EXPECT_NEAR(it->second, atom_distance(a, b->partner), 0.002);
                EXPECT_GT(it->second, 1.2) << r->name << " " << a->name << "-" << b->partner->name;
                EXPECT_LT(it->second, 1.95) << r->name << " " << a->name << "-" << b->partner->name;
            }
    }
}

// openbabel perceives bonds by distance with its own radii; it must find
// exactly the bonds the builder stored, residue by residue.
TEST_F(ChainPeersTest, OpenbabelFindsTheSameBondsPerResidue) {
    if (!command_succeeds("obabel -H")) GTEST_SKIP() << "openbabel is not installed";
    std::string path = build_and_save();
    std::string mol2 = dir_ + "/chain.mol2";
    bool ok = false;
    run_program({"obabel", "-ipdb", path, "-omol2", "-O", mol2}, &ok);
    ASSERT_TRUE(ok);
    std::istringstream in(read_file(mol2));
    std::string section, line;
    std::map<int, std::pair<std::string, int>> atoms;  // id -> name, residue number
    bonds_by_residue theirs;
    bond_set their_between;
    while (std::getline(in, line)) {
        if (line.rfind("@<TRIPOS>", 0) == 0) {
            section = line;
            continue;
        }
        std::istringstream f(line);
        if (section == "@<TRIPOS>ATOM") {
            int id, subst_id;
            std::string name, type, subst_name;
            double x, y, z;
            if (f >> id >> name >> x >> y >> z >> type >> subst_id >> subst_name)
                atoms[id] = {name, std::stoi(subst_name.substr(3))};
        } else if (section == "@<TRIPOS>BOND") {
            int id, a, b;
            if (!(f >> id >> a >> b)) continue;
            if (atoms[a].second != atoms[b].second)
                their_between.insert(ordered(tag(atoms[a].second, atoms[a].first), tag(atoms[b].second, atoms[b].first)));
            else
                theirs[atoms[a].second].insert(ordered(atoms[a].first, atoms[b].first));
        }
    }
    int atom_count = 0;
    for (residuum* r = cur_world->molecules->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) atom_count++;
    EXPECT_EQ((int)atoms.size(), atom_count);
    bond_set own_between;
    bonds_by_residue own = own_bonds(&own_between);
    // The side chains of the twenty amino acids in a row touch nothing of
    // their neighbours; bulky ones side by side clash along the straight
    // line (ring atoms 1.2 to 1.9 apart), and every clash openbabel bonds,
    // the builder bonds as well (openbabel drops some to keep valences).
    for (const bond_set* s : {&own_between, &their_between})
        for (const auto& b : *s) EXPECT_GT(b.first, tag(20, "")) << b.first << " - " << b.second;
    for (const auto& b : their_between) EXPECT_EQ(own_between.count(b), 1u) << b.first << " - " << b.second;
    EXPECT_FALSE(their_between.empty()) << "the bulky neighbours clash";
    for (residuum* r = cur_world->molecules->residua; r; r = r->next)
        EXPECT_EQ(theirs[r->number], own[r->number]) << r->name << " " << r->number;
}

}  // namespace
