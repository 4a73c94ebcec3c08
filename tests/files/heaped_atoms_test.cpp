// Files whose atoms lie heaped at one point, as files give atoms they have no
// position for: every reader that perceives bonds loads them without testing
// the heap's pairs, bonds none of its atoms, and still bonds the placed ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/config.h"
#include "files/car_reader.h"
#include "files/hyperchem_reader.h"
#include "files/mol2_reader.h"
#include "files/pdb_reader.h"
#include "model/geometry.h"
#include "tests/files/file_fixture.h"

namespace {

enum { HEAP = 3000 };

// Three carbons in a row 1.5 apart far from the heap, and one carbon 1.2
// from the heap, which would bond every heaped atom if they were placed.
const float placed[4][3] = {{10, 0, 0}, {11.5f, 0, 0}, {13, 0, 0}, {1.2f, 0, 0}};

std::string number(float v) {
    char s[32];
    snprintf(s, sizeof s, "%.4f", v);
    return s;
}

std::string xyz(int i) {
    if (i < HEAP) return "0.0000 0.0000 0.0000";
    const float* p = placed[i - HEAP];
    return number(p[0]) + " " + number(p[1]) + " " + number(p[2]);
}

std::string pdb_file() {
    std::string s;
    for (int i = 0; i < HEAP + 4; i++) {
        const float* p = i < HEAP ? nullptr : placed[i - HEAP];
        s += pdb_record("HETATM", i + 1, " C  ", ' ', "UNL", 'A', 1, ' ', p ? p[0] : 0, p ? p[1] : 0, p ? p[2] : 0);
    }
    return s;
}

std::string hin_file() {
    std::string s = "mol 1 \"heap\"\n";
    for (int i = 0; i < HEAP + 4; i++) s += "atom " + std::to_string(i + 1) + " - C ** - 0.0 " + xyz(i) + " 0\n";
    return s + "endmol 1\n";
}

std::string car_file() {
    std::string s = "!BIOSYM archive 3\nPBC=OFF\nheap\n!DATE Sat Dec 14 10:00:00 2024\n";
    for (int i = 0; i < HEAP + 4; i++) {
        char line[128];
        const float* p = i < HEAP ? nullptr : placed[i - HEAP];
        snprintf(line, sizeof line, "C%-5d %14.9f %14.9f %14.9f UNL  1      c       C    0.000\n", i + 1,
                 p ? p[0] : 0.0, p ? p[1] : 0.0, p ? p[2] : 0.0);
        s += line;
    }
    return s + "end\nend\n";
}

std::string mol2_file() {
    std::string s = "@<TRIPOS>MOLECULE\nheap\n " + std::to_string(HEAP + 4) + " 0 1\nSMALL\n\n@<TRIPOS>ATOM\n";
    for (int i = 0; i < HEAP + 4; i++)
        s += std::to_string(i + 1) + " C" + std::to_string(i + 1) + " " + xyz(i) + " C.3 1 UNL1 0.0\n";
    return s;
}

struct heap_case {
    const char* name;
    int (*reader)(gz_input*);
    std::string (*text)();
};

class HeapedAtoms : public FileTest, public ::testing::WithParamInterface<heap_case> {
protected:
    void SetUp() override {
        FileTest::SetUp();
        opt_rebuild_bonds = 1;
        opt_auto_center = 0;
    }
};

TEST_P(HeapedAtoms, LoadWithoutTestingTheHeapsPairs) {
    std::string path = put("heap", GetParam().text());
    gz_input* in = gz_open_for_reading(path.c_str());
    ASSERT_TRUE(in != nullptr);
    int atoms = GetParam().reader(in);
    gz_close(in);
    ASSERT_EQ(atoms, HEAP + 4);
    ASSERT_EQ(cur_world->nmols, 1);
    // The pairs tested are those of the four placed atoms, not of the heap.
    EXPECT_LE(last_bond_perception.pairs_tested, 6u);
    std::vector<int> bonds;
    for (residuum* r = cur_world->molecules->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) bonds.push_back(a->nbonds);
    ASSERT_EQ(bonds.size(), (size_t)HEAP + 4);
    EXPECT_EQ(std::vector<int>(bonds.begin(), bonds.begin() + HEAP), std::vector<int>(HEAP, 0));
    EXPECT_EQ(std::vector<int>(bonds.begin() + HEAP, bonds.end()), (std::vector<int>{1, 2, 1, 0}));
}

INSTANTIATE_TEST_SUITE_P(Readers, HeapedAtoms,
                         ::testing::Values(heap_case{"PDB", read_pdb, pdb_file}, heap_case{"HyperChem", read_hin, hin_file},
                                           heap_case{"CAR", read_car, car_file},
                                           heap_case{"MOL2", read_mol2, mol2_file}),
                         [](const ::testing::TestParamInfo<heap_case>& info) { return std::string(info.param.name); });

}  // namespace
