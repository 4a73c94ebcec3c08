/*
 * Tests bond perception and the geometric measurements on small hand-built molecules, random
 * clouds and real PDB files. Bond tests compare the stored bond lists, including their order,
 * counts and bond orders, with a slow pairwise reference that uses the same 32-bit distance test.
 * Measurement tests check distance, angle and torsion values, the degenerate inputs that must
 * still give finite numbers, molecule shifts and the current frame. One test runs an external
 * Python script with Bio.PDB and compares its output line by line, and it is skipped when no such
 * interpreter is found.
 */
#include "model/geometry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#include "model/elements.h"
#include "tests/support/external_tool.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdb_atoms.h"

// Adds nothing to ModelTest; it only gives these tests their own suite name.
class GeometryTest : public ModelTest {};

// Residua first, then each residue's atoms, so the vector has the same order that the pairwise
// reference and the stored bond lists are checked against.
static std::vector<atom*> atoms_in_order(molecule* m) {
    std::vector<atom*> all;
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) all.push_back(a);
    return all;
}

// Keeps the stored list order, so comparisons with vectors check the order of bonds as well as
// which bonds exist.
static std::vector<atom*> partners(const atom* a) {
    std::vector<atom*> out;
    for (bond_entry* b = a->bonds; b; b = b->next) out.push_back(b->partner);
    return out;
}

static std::vector<u8> orders(const atom* a) {
    std::vector<u8> out;
    for (bond_entry* b = a->bonds; b; b = b->next) out.push_back(b->order);
    return out;
}

// The pairwise walk, done the slow way, as the reference for the grid: each
// unordered pair once, in molecule order, with the 32-bit threshold test.
static std::map<atom*, std::vector<atom*>> reference_bonds(molecule* m) {
    std::vector<atom*> all = atoms_in_order(m);
    std::map<atom*, std::vector<atom*>> ref;
    // An element number at or past ELEMENT_COUNT reads row 0's radius, so element 200 behaves like
    // element 0 in the threshold cases.
    auto radius = [](const atom* a) { return element_table[a->element < ELEMENT_COUNT ? a->element : 0].bond_radius; };
    for (size_t i = 0; i < all.size(); i++) {
        // Creates an empty entry for every atom, so ref.at() later finds unbonded atoms instead of
        // throwing.
        ref[all[i]];
        for (size_t j = i + 1; j < all.size(); j++) {
            const f32* p = all[i]->pos;
            const f32* q = all[j]->pos;
            f32 dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
            // Compares squared distance with the squared threshold, in f32 like the code under
            // test, so the two results agree bit for bit near the edge.
            f32 d2 = dx * dx + dy * dy + dz * dz;
            f32 t = radius(all[i]) + radius(all[j]) + bond_tolerance;
            // Strict below the upper threshold but inclusive at the minimum distance, matching the
            // exact-threshold and too-close tests.
            if (d2 < t * t && d2 >= min_bond_distance * min_bond_distance) {
                // Atom i gains later atoms in increasing j, while atom j gains earlier atoms as i
                // rises, which gives the stored order that BondsAreStoredInPairwiseWalkOrder
                // spells out.
                ref[all[i]].push_back(all[j]);
                ref[all[j]].push_back(all[i]);
            }
        }
    }
    return ref;
}

// ASSERT stops at the first atom whose list, count or orders differ, and the message names that
// atom's number; every perceived bond must have order 1.
static void expect_bonds_equal_reference(molecule* m, const std::map<atom*, std::vector<atom*>>& ref) {
    size_t total = 0;
    for (atom* a : atoms_in_order(m)) {
        ASSERT_EQ(partners(a), ref.at(a)) << "atom " << a->number;
        ASSERT_EQ(a->nbonds, ref.at(a).size());
        for (u8 o : orders(a)) ASSERT_EQ(o, 1);
        total += ref.at(a).size();
    }
    // Guards against a vacuous match in which neither side found any bond.
    EXPECT_GT(total, 0u);
}

struct threshold_case {
    u8 e1, e2;
    f32 distance;
    bool bonded;
};

// Carbon 0.68, hydrogen 0.23, row 0 (and any number past the table) 0.
TEST_F(GeometryTest, BondsFormStrictlyBelowSummedRadiiPlusTolerance) {
    // Each pair of cases brackets one threshold: for carbon–carbon, 0.68 + 0.68 = 1.36 plus the
    // tolerance lies between 1.85 and 1.87; for 200–6 the sum is 0 + 0.68 plus the tolerance,
    // between 1.15 and 1.2. Each case gets its own molecule, and only that molecule is perceived.
    const threshold_case cases[] = {
        {6, 6, 1.85f, true},    {6, 6, 1.87f, false},   {6, 1, 1.405f, true},   {6, 1, 1.415f, false},
        {1, 1, 0.95f, true},    {1, 1, 0.97f, false},   {0, 0, 0.45f, true},    {0, 0, 0.55f, false},
        {200, 200, 0.45f, true}, {200, 200, 0.55f, false}, {200, 6, 1.15f, true}, {200, 6, 1.2f, false},
    };
    for (const threshold_case& c : cases) {
        molecule* m = add_molecule();
        residuum* r = add_residuum(m, "LIG", 1);
        atom* a = add_atom(r, "A1 ", 0, 0, 0, c.e1);
        atom* b = add_atom(r, "A2 ", 0, c.distance, 0, c.e2);
        rebuild_molecule_bonds(m);
        SCOPED_TRACE(testing::Message() << (int)c.e1 << "-" << (int)c.e2 << " at " << c.distance);
        EXPECT_EQ(partners(a), c.bonded ? std::vector<atom*>{b} : std::vector<atom*>{});
        EXPECT_EQ(partners(b), c.bonded ? std::vector<atom*>{a} : std::vector<atom*>{});
        if (c.bonded) {
            // Only a's side is checked for order; the partner test above already covers b.
            EXPECT_EQ(orders(a), std::vector<u8>{1});
        }
    }
}

TEST_F(GeometryTest, DistanceExactlyAtThresholdIsNotBonded) {
    // Built from the same table and the same f32 additions, so placing C2 at exactly t makes d2
    // equal t*t and the strict test fails, whatever the constants are.
    f32 t = element_table[6].bond_radius + element_table[6].bond_radius + bond_tolerance;
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "LIG", 1);
    atom* a = add_atom(r, "C1 ", 0, 0, 0, 6);
    add_atom(r, "C2 ", t, 0, 0, 6);
    rebuild_molecule_bonds(m);
    EXPECT_EQ(a->nbonds, 0);
}

// For each atom in molecule order, the later atoms in order: a's own later
// atoms first, then the following residua.
TEST_F(GeometryTest, BondsAreStoredInPairwiseWalkOrder) {
    // Worked distances: a–b = 1.5, c is sqrt(0.75² + 1.3²) ≈ 1.50 from both a and b, d–a = 1.5,
    // d–b = 3.0 and d–c ≈ 2.6, so every pair except b–d and c–d bonds.
    molecule* m = add_molecule();
    residuum* r1 = add_residuum(m, "LIG", 1);
    residuum* r2 = add_residuum(m, "LIG", 2);
    atom* a = add_atom(r1, "C1 ", 0, 0, 0);
    atom* b = add_atom(r1, "C2 ", 1.5f, 0, 0);
    atom* c = add_atom(r2, "C3 ", 0.75f, 1.3f, 0);
    atom* d = add_atom(r2, "C4 ", -1.5f, 0, 0);
    rebuild_molecule_bonds(m);
    EXPECT_EQ(partners(a), (std::vector<atom*>{b, c, d}));
    EXPECT_EQ(partners(b), (std::vector<atom*>{a, c}));
    EXPECT_EQ(partners(c), (std::vector<atom*>{a, b}));
    EXPECT_EQ(partners(d), (std::vector<atom*>{a}));
}

// Repeated perception neither duplicates entries nor overrides an order that
// a file gave.
TEST_F(GeometryTest, RepeatedPerceptionKeepsBondsAndGivenOrders) {
    molecule* m = add_peptide(4);
    // Relies on the peptide's atom order within a residue, where the third atom is C and the next
    // one is O.
    atom* c = m->residua->atoms->next->next;  // C of residue 1
    atom* o = c->next;
    // Both sides are given order 2 before any perception, as a file reader would leave them.
    add_bond(c, o, 2);
    add_bond(o, c, 2);
    rebuild_bonds();
    std::map<atom*, std::vector<atom*>> first;
    for (atom* a : atoms_in_order(m)) first[a] = partners(a);
    // The second pass must leave every list and count exactly as the first pass made them.
    rebuild_bonds();
    for (atom* a : atoms_in_order(m)) {
        EXPECT_EQ(partners(a), first[a]);
        EXPECT_EQ(a->nbonds, first[a].size());
    }
    // The given C=O entry stays at the head of both lists with order 2, so perception neither
    // re-adds it with order 1 nor reorders it.
    EXPECT_EQ(c->bonds->partner, o);
    EXPECT_EQ(c->bonds->order, 2);
    EXPECT_EQ(o->bonds->partner, c);
    EXPECT_EQ(o->bonds->order, 2);
}

TEST_F(GeometryTest, RebuildBondsCoversEveryMoleculeButNeverBondsAcross) {
    molecule* m1 = add_molecule("M1");
    molecule* m2 = add_molecule("M2");
    atom* a = add_atom(add_residuum(m1, "LIG", 1), "C1 ", 0, 0, 0);
    atom* b = add_atom(m1->residua, "C2 ", 1.5f, 0, 0);
    // c and d sit 1.0 from a and b, which is well within bonding range, so any bond across the two
    // molecules would show up in the partner lists below.
    atom* c = add_atom(add_residuum(m2, "LIG", 1), "C1 ", 0, 1.0f, 0);
    atom* d = add_atom(m2->residua, "C2 ", 1.5f, 1.0f, 0);
    // A molecule with no residua, so rebuild_bonds must also cope with an empty molecule.
    add_molecule("EMPTY");
    rebuild_bonds();
    EXPECT_EQ(partners(a), std::vector<atom*>{b});
    EXPECT_EQ(partners(c), std::vector<atom*>{d});
}

// An atom whose count is at its limit takes no further bond; the partner is
// then not left holding a one-sided entry.
TEST_F(GeometryTest, FullBondCountLeavesPairUnbondedOnBothSides) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "LIG", 1);
    atom* a = add_atom(r, "C1 ", 0, 0, 0);
    atom* full = add_atom(r, "C2 ", 1.5f, 0, 0);
    // A count already at its limit, with no entries behind it.
    full->nbonds = UINT16_MAX;
    rebuild_molecule_bonds(m);
    EXPECT_TRUE(partners(a).empty());
    EXPECT_EQ(a->nbonds, 0);
    EXPECT_TRUE(partners(full).empty());
    // Restores a count that matches the empty bond list.
    full->nbonds = 0;
}

// A cloud of protein density with many residua, unusual elements (row 0 and
// numbers past the table) and a copy far away, against the pairwise walk.
TEST_F(GeometryTest, GridMatchesPairwiseWalkOnRandomCloud) {
    // A fixed seed keeps the cloud, and any failure, reproducible.
    std::mt19937 rng(11);
    std::uniform_real_distribution<f32> coord(0.0f, 30.0f);
    std::uniform_int_distribution<int> pick(0, 7), size(1, 12);
    const u8 elements[] = {1, 6, 7, 8, 16, 0, 200, 26};
    molecule* m = add_molecule("CLOUD");
    int left = 0;
    residuum* r = nullptr;
    for (int i = 0; i < 3000; i++) {
        // left starts at 0, so the first atom opens a residue; after that, a residue drawn with
        // size s holds s + 1 atoms, from 2 to 13.
        if (left-- == 0) {
            r = add_residuum(m, "LIG", i);
            left = size(rng);
        }
        // Atoms 2000 and on are moved 1e5 along +x and −z, which stretches the extent far beyond
        // the cloud; the reference reads the same f32 coordinates, so the comparison stays exact.
        f32 off = i >= 2000 ? 1.0e5f : 0.0f;
        // The atom number i + 1 is what failure messages print.
        add_atom(r, "X  ", coord(rng) + off, coord(rng), coord(rng) - off, elements[pick(rng)], i + 1);
    }
    auto ref = reference_bonds(m);
    rebuild_molecule_bonds(m);
    expect_bonds_equal_reference(m, ref);
}

TEST_F(GeometryTest, GridMatchesPairwiseWalkOnRealProteins) {
    for (const char* file : {"1ubq.pdb", "1hel.pdb"}) {
        SCOPED_TRACE(file);
        molecule* m = read_pdb_atoms(test_data_path(file), file);
        ASSERT_NE(m, nullptr);
        auto ref = reference_bonds(m);
        rebuild_molecule_bonds(m);
        expect_bonds_equal_reference(m, ref);
    }
}

// Runs perception first with no residua and then with one empty residue; neither run may fail or
// create atoms.
TEST_F(GeometryTest, PerceptionOfEmptyMoleculeDoesNothing) {
    molecule* m = add_molecule();
    rebuild_molecule_bonds(m);
    add_residuum(m, "LIG", 1);
    rebuild_molecule_bonds(m);
    EXPECT_EQ(m->residua->atoms, nullptr);
}

// b is at the origin and d at (3, 4, 0), so the distance is 5. After the shifts, d sits at (6, 4,
// 0) and b at (0, 0, 1), which gives sqrt(36 + 16 + 1). Angle and torsion must match their earlier
// values bit for bit, so they ignore shifts entirely, even across molecules.
TEST_F(GeometryTest, DistanceAddsMoleculeShiftsAngleAndTorsionDoNot) {
    molecule* m1 = add_molecule("M1");
    molecule* m2 = add_molecule("M2");
    residuum* r1 = add_residuum(m1, "LIG", 1);
    atom* a = add_atom(r1, "A  ", 0, 1, 0);
    atom* b = add_atom(r1, "B  ", 0, 0, 0);
    atom* c = add_atom(r1, "C  ", 1, 0, 0);
    atom* d = add_atom(add_residuum(m2, "LIG", 1), "D  ", 3, 4, 0);
    EXPECT_FLOAT_EQ(atom_distance(b, d), 5.0f);
    f32 angle = atom_angle(a, b, d), torsion = atom_torsion(a, b, c, d);
    m2->shift[0] = 3.0f;
    m1->shift[2] = 1.0f;
    EXPECT_FLOAT_EQ(atom_distance(b, d), sqrtf(36 + 16 + 1));
    EXPECT_EQ(atom_angle(a, b, d), angle);
    EXPECT_EQ(atom_torsion(a, b, c, d), torsion);
}

TEST_F(GeometryTest, MeasurementsReadTheCurrentFrame) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "LIG", 1);
    atom* a = add_atom(r, "A  ", 0, 0, 0);
    atom* b = add_atom(r, "B  ", 1, 0, 0);
    // The new frame is reached as b->frame->next; making it current moves b to x = 2, so a
    // distance of 2 rather than 1 shows that the frame is read.
    add_frame(b, 2, 0, 0);
    b->frame = b->frame->next;
    EXPECT_FLOAT_EQ(atom_distance(a, b), 2.0f);
}

struct angle_case {
    f32 a[3], b[3], c[3];
    f32 degrees;
};

TEST_F(GeometryTest, BondAngles) {
    const angle_case cases[] = {
        {{-1, 0, 0}, {0, 0, 0}, {2, 0, 0}, 180.0f},
        {{0, 3, 0}, {0, 0, 0}, {2, 0, 0}, 90.0f},
        {{1, 1, 0}, {0, 0, 0}, {1, 0, 0}, 45.0f},
        {{2, 0, 0}, {0, 0, 0}, {1, 0, 0}, 0.0f},
        {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, 0.0f},  // a on b
        {{1, 0, 0}, {5, 5, 5}, {5, 5, 5}, 0.0f},  // c on b
    };
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "LIG", 1);
    // Each case adds fresh atoms to one residue; no perception runs, so the earlier atoms do not
    // interfere.
    for (const angle_case& k : cases) {
        atom* a = add_atom(r, "A  ", k.a[0], k.a[1], k.a[2]);
        atom* b = add_atom(r, "B  ", k.b[0], k.b[1], k.b[2]);
        atom* c = add_atom(r, "C  ", k.c[0], k.c[1], k.c[2]);
        EXPECT_NEAR(atom_angle(a, b, c), k.degrees, 1e-3f);
    }
}

// Rounding can put the cosine of nearly straight angles past -1 or 1; the
// angle stays a number near 180 or 0.
TEST_F(GeometryTest, NearlyStraightAnglesStayFinite) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "LIG", 1);
    atom* b = add_atom(r, "B  ", 0, 0, 0);
    // s runs from 0.37 to 74 in steps that are not round, so a and c point exactly opposite along
    // (1, 2, 3) while c2 points the same way as a; ASSERT stops at the first k that gives a value
    // that is not finite.
    for (int k = 1; k <= 200; k++) {
        f32 s = 0.37f * (f32)k;
        atom* a = add_atom(r, "A  ", -0.1f * s, -0.2f * s, -0.3f * s);
        atom* c = add_atom(r, "C  ", 0.3f * s, 0.6f * s, 0.9f * s);
        atom* c2 = add_atom(r, "C  ", -0.3f * s, -0.6f * s, -0.9f * s);
        f32 straight = atom_angle(a, b, c), folded = atom_angle(a, b, c2);
        ASSERT_TRUE(std::isfinite(straight) && std::isfinite(folded)) << k;
        EXPECT_NEAR(straight, 180.0f, 0.1f);
        EXPECT_NEAR(folded, 0.0f, 0.1f);
    }
}

struct torsion_case {
    f32 a[3], b[3], c[3], d[3];
    f32 degrees;
};

TEST_F(GeometryTest, TorsionAnglesAndSigns) {
    // b–c lies along x and a lies at +y; d rotated toward +z gives +90 and toward −z gives −90,
    // which fixes the sign convention. The degenerate rows must give 0 and a finite value.
    const torsion_case cases[] = {
        {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, 0.0f},     // cis
        {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, -1, 0}, 180.0f},  // trans
        {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, 90.0f},
        {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, -1}, -90.0f},
        {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, -1, 1}, 135.0f},
        {{0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 1}, 0.0f},     // a on b
        {{0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 1}, 0.0f},     // b on c
        {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, 0.0f},     // c on d
        {{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, 0.0f},    // a, b, c in line
        {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, 0.0f},     // b, c, d in line
    };
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "LIG", 1);
    for (const torsion_case& k : cases) {
        atom* a = add_atom(r, "A  ", k.a[0], k.a[1], k.a[2]);
        atom* b = add_atom(r, "B  ", k.b[0], k.b[1], k.b[2]);
        atom* c = add_atom(r, "C  ", k.c[0], k.c[1], k.c[2]);
        atom* d = add_atom(r, "D  ", k.d[0], k.d[1], k.d[2]);
        f32 t = atom_torsion(a, b, c, d);
        ASSERT_TRUE(std::isfinite(t));
        EXPECT_NEAR(t, k.degrees, 1e-3f) << "d = " << k.d[0] << "," << k.d[1] << "," << k.d[2];
    }
}

TEST_F(GeometryTest, DistancesOfCoincidentAtomsAndPoints) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "LIG", 1);
    atom* a = add_atom(r, "A  ", 1, 2, 3);
    atom* b = add_atom(r, "B  ", 1, 2, 3);
    EXPECT_EQ(atom_distance(a, b), 0.0f);
    // A 3-4-5 triangle, so the distance is exactly 5.0 and can be compared with EXPECT_EQ.
    const f32 p[3] = {1, 2, 3}, q[3] = {4, 6, 3};
    EXPECT_EQ(point_distance(p, q), 5.0f);
    EXPECT_EQ(point_distance(p, p), 0.0f);
}

// Distances, bond angles and backbone torsions (phi, psi) of a real protein
// against an independent implementation.
static const char* biopython_script = R"(
import sys, math
from Bio.PDB import PDBParser
from Bio.PDB.vectors import calc_angle, calc_dihedral
s = PDBParser(QUIET=True).get_structure('x', sys.argv[1])
res = [r for r in s[0].get_residues() if r.id[0] == ' ' and all(n in r for n in ('N', 'CA', 'C'))]
v = lambda a: a.get_vector()
for i, r in enumerate(res):
    n, ca, c = r['N'], r['CA'], r['C']
    print('D', n.serial_number, ca.serial_number, ca - n)
    if i + 5 < len(res):
        print('D', ca.serial_number, res[i + 5]['CA'].serial_number, ca - res[i + 5]['CA'])
    print('A', n.serial_number, ca.serial_number, c.serial_number, math.degrees(calc_angle(v(n), v(ca), v(c))))
    if i > 0:
        p = res[i - 1]['C']
        print('T', p.serial_number, n.serial_number, ca.serial_number, c.serial_number,
              math.degrees(calc_dihedral(v(p), v(n), v(ca), v(c))))
    if i + 1 < len(res):
        q = res[i + 1]['N']
        print('T', n.serial_number, ca.serial_number, c.serial_number, q.serial_number,
              math.degrees(calc_dihedral(v(n), v(ca), v(c), v(q))))
)";

// Tries the fixed path first and then whatever python3 is on the PATH; an empty string means
// neither could import Bio.PDB, and the test then skips.
static std::string python_with_biopython() {
    for (const char* py : {"/usr/bin/python3", "python3"})
        if (command_succeeds(std::string(py) + " -c 'import Bio.PDB'")) return py;
    return "";
}

// Wraps the difference around the circle: 179 and −179 give d = 358, which becomes 2.
static f32 angle_difference(f32 x, f32 y) {
    f32 d = std::fabs(x - y);
    return d > 180.0f ? 360.0f - d : d;
}

TEST_F(GeometryTest, MeasurementsAgreeWithBiopython) {
    std::string py = python_with_biopython();
    if (py.empty()) GTEST_SKIP() << "python3 with Bio.PDB not installed";
    std::string dir = make_temp_dir();
    std::string script = dir + "/measure.py";
    std::ofstream(script) << biopython_script;
    std::string file = test_data_path("1ubq.pdb");
    bool ok;
    std::string out = capture_output(py + " " + script + " " + file, &ok);
    // The script and its directory are removed before the ASSERT, so a failed run leaves no files
    // behind.
    remove(script.c_str());
    rmdir(dir.c_str());
    ASSERT_TRUE(ok);
    molecule* m = read_pdb_atoms(file);
    std::map<int, atom*> by_serial;
    // The script's output names atoms by PDB serial number; at() throws on a serial that was not
    // read.
    for (atom* a : atoms_in_order(m)) by_serial[a->number] = a;
    std::istringstream lines(out);
    std::string kind;
    int counts[3] = {0, 0, 0};
    while (lines >> kind) {
        // Each line holds a letter, 2, 3 or 4 serials, and the expected value; any letter other
        // than D or A is read as a torsion.
        int n = kind == "D" ? 2 : kind == "A" ? 3 : 4;
        atom* at[4];
        for (int i = 0; i < n; i++) {
            int serial;
            lines >> serial;
            at[i] = by_serial.at(serial);
        }
        double expected;
        lines >> expected;
        f32 got = n == 2   ? atom_distance(at[0], at[1])
                  : n == 3 ? atom_angle(at[0], at[1], at[2])
                           : atom_torsion(at[0], at[1], at[2], at[3]);
        // Tolerances are 1e-3 for distances and 1e-2 degrees for angles; torsions are compared
        // with wrapping, because ±180 is the same dihedral.
        EXPECT_LT(n == 4 ? angle_difference(got, (f32)expected) : std::fabs(got - expected), n == 2 ? 1e-3 : 1e-2)
            << kind << " " << at[0]->number;
        counts[n - 2]++;
    }
    printf("compared with Bio.PDB: %d distances, %d angles, %d torsions\n", counts[0], counts[1], counts[2]);
    // Guards against empty or cut-short script output passing without any real comparison.
    EXPECT_GT(counts[2], 100);
}

// No bond is shorter than min_bond_distance: atoms closer than that are not
// bonded, at it they are.
TEST_F(GeometryTest, AtomsTooCloseAreNotBonded) {
    // The expected result is computed from min_bond_distance itself, so 0.39, 0.4 and 0.41 test
    // each side of it, whatever its value is.
    for (f32 d : {0.1f, 0.39f, 0.4f, 0.41f}) {
        molecule* m = add_molecule();
        residuum* r = add_residuum(m, "LIG", 1);
        atom* a = add_atom(r, "C1 ", 0, 0, 0, 6);
        atom* b = add_atom(r, "C2 ", 0, 0, d, 6);
        rebuild_molecule_bonds(m);
        EXPECT_EQ(partners(a), d >= min_bond_distance ? std::vector<atom*>{b} : std::vector<atom*>{}) << d;
    }
}

// Atoms sharing one position (0 and -0 alike) take no bonds, also to a
// placed atom in range, and cost no pair test; the placed atoms bond as ever.
TEST_F(GeometryTest, AtomsSharingAPositionTakeNoBonds) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "LIG", 1);
    std::vector<atom*> heap;
    // Alternating 0 and −0 checks that both count as one position.
    for (int i = 0; i < 500; i++) heap.push_back(add_atom(r, "C  ", i % 2 ? -0.0f : 0.0f, 0, 0, 6));
    // At 1.2 from the heap, this atom is inside the carbon–carbon range, so it shows that
    // coincident atoms refuse bonds even to an atom that is otherwise valid.
    atom* near = add_atom(r, "N1 ", 1.2f, 0, 0, 6);
    atom* a = add_atom(r, "C1 ", 5.0f, 5.0f, 5.0f, 6);
    atom* b = add_atom(r, "C2 ", 5.0f, 5.0f, 6.5f, 6);
    rebuild_molecule_bonds(m);
    for (atom* h : heap) ASSERT_EQ(h->nbonds, 0);
    EXPECT_EQ(near->nbonds, 0);
    EXPECT_EQ(partners(a), std::vector<atom*>{b});
    // 500 coincident atoms alone would need 124,750 pair tests in a plain walk; at most 3 may be
    // tested here.
    EXPECT_LE(last_bond_perception.pairs_tested, 3u);
}
