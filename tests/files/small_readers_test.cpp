// The Alchemy, HyperChem, CAR and MOL2 readers: hand-made files for each
// rule, real files written by openbabel (and CAR files written by hand from
// real structures), and, where openbabel is installed, its reading of the
// same files as the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "files/alchemy_reader.h"
#include "files/car_reader.h"
#include "files/hyperchem_reader.h"
#include "files/mol2_reader.h"
#include "files/open_driver.h"
#include "files/pdb_element.h"
#include "files/small_molecule.h"
#include "tests/files/file_fixture.h"
#include "tests/support/external_tool.h"

namespace {

// The common shape of the four readers: each takes an already opened input and returns an int,
// which the tests compare either with the number of atoms loaded or with READ_FAILED.
typedef int (*reader_fn)(gz_input*);

// Fixture for every reader test. Bond rebuilding is on and auto centring is off at the start of
// each test. Tests that need otherwise set the option in their own body, as the Alchemy centring
// test and the bond test do.
class SmallReaderTest : public FileTest {
protected:
    // The base set-up runs first. The two options set after it are the starting values that every
    // expectation below assumes, unless a test changes them.
    void SetUp() override {
        FileTest::SetUp();
        opt_rebuild_bonds = 1;
        opt_auto_center = 0;
    }

    // Opens the path, runs the reader on it and closes the input whatever the reader returned.
    // When the open fails, the expectation records the failure and -100 is returned without
    // calling the reader.
    int read(reader_fn reader, const std::string& path) {
        gz_input* in = gz_open_for_reading(path.c_str());
        EXPECT_TRUE(in != nullptr) << path;
        if (!in) return -100;
        int n = reader(in);
        gz_close(in);
        return n;
    }
    // Writes the text to a fresh file named t0, t1, ... and reads it. The running number gives
    // each text of a test its own file, for example in the loops that read several texts one after
    // another.
    int read_text(reader_fn reader, const std::string& content) {
        return read(reader, put("t" + std::to_string(files_++), content));
    }

private:
    // Per fixture instance, so the numbering starts again at 0 in every test.
    int files_ = 0;
};

// A snapshot of the world's molecule list in list order. It goes stale when the world changes, so
// tests call it again after each read instead of keeping the vector.
std::vector<molecule*> molecules() {
    std::vector<molecule*> out;
    for (molecule* m = cur_world->molecules; m; m = m->next) out.push_back(m);
    return out;
}

// Residua of one molecule in list order.
std::vector<residuum*> residua_of(const molecule* m) {
    std::vector<residuum*> out;
    for (residuum* r = m->residua; r; r = r->next) out.push_back(r);
    return out;
}

// Atoms in residuum order, then atom order within each residuum. Position i in this vector is the
// atom position that our_bonds and the openbabel comparison use, so both rely on this walk order.
std::vector<atom*> atoms_of(const molecule* m) {
    std::vector<atom*> out;
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) out.push_back(a);
    return out;
}

// Element numbers in the same order as atoms_of.
std::vector<int> elements_of(const molecule* m) {
    std::vector<int> out;
    for (atom* a : atoms_of(m)) out.push_back(a->element);
    return out;
}

// The per-atom index values in atoms_of order. The HyperChem and MOL2 tests use them to tell
// restarting numbering from numbering that runs on.
std::vector<int> indices_of(const molecule* m) {
    std::vector<int> out;
    for (atom* a : atoms_of(m)) out.push_back(a->index);
    return out;
}

// The order of the bond from a to b, or -1 when there is none.
int bond_order(const atom* a, const atom* b) {
    // Scans a's bond list and returns the first entry whose partner is b. Returning -1 keeps "no
    // bond" apart from a bond of order 0, which the Alchemy XBOND case produces.
    for (bond_entry* e = a->bonds; e; e = e->next)
        if (e->partner == b) return e->order;
    return -1;
}

// Every counter of the world and its molecules equals what the lists hold.
void expect_counters_match() {
    // Walks the lists with count_atoms and count_residua and checks the stored per-molecule
    // counters and the world's totals against them. Readers that skip lines or stop early must
    // still leave these in agreement.
    int mols = 0, total = 0;
    for (molecule* m : molecules()) {
        mols++;
        total += count_atoms(m);
        EXPECT_EQ(m->natoms, count_atoms(m)) << m->name;
        EXPECT_EQ(m->nres, count_residua(m)) << m->name;
    }
    EXPECT_EQ(cur_world->nmols, mols);
    EXPECT_EQ(cur_world->natoms, total);
}

// Coordinates are compared with float tolerance. pos must hold exactly the same values as frame,
// so it uses exact equality.
void expect_position(const atom* a, f32 x, f32 y, f32 z) {
    EXPECT_FLOAT_EQ(a->frame->x, x) << a->name;
    EXPECT_FLOAT_EQ(a->frame->y, y) << a->name;
    EXPECT_FLOAT_EQ(a->frame->z, z) << a->name;
    EXPECT_EQ(a->pos[0], a->frame->x);
    EXPECT_EQ(a->pos[1], a->frame->y);
    EXPECT_EQ(a->pos[2], a->frame->z);
}

// ---- Mapping functions ---------------------------------------------------------

struct type_case {
    // Reused by the bond-type test, where element holds the expected bond order.
    const char* type;
    int element;
};

TEST(AtomTypes, ElementComesFromTheTypeSymbol) {
    // Sybyl and Alchemy spellings of the same elements, which all three mapping functions must
    // agree on. Two-letter uppercase symbols keep both letters (CL gives 17, NA gives 11). Alchemy
    // names such as CAR, C2, NPL3 and SO2 give carbon, nitrogen and sulphur. Dummy, lone-pair and
    // Any types, the digit 0 and the empty string give 0.
    const std::vector<type_case> cases = {
        // Sybyl types
        {"Cl", 17},
        {"Na", 11},
        {"Si", 14},
        {"P.3", 15},
        {"C.ar", 6},
        {"N.am", 7},
        {"O.co2", 8},
        {"S.O2", 16},
        {"H", 1},
        {"Br", 35},
        {"Fe", 26},
        {"Co.oh", 27},
        {"Du", 0},
        {"Du.C", 0},
        {"LP", 0},
        {"Any", 0},
        // Alchemy types
        {"CL", 17},
        {"NA", 11},
        {"SI", 14},
        {"P3", 15},
        {"P4", 15},
        {"CAR", 6},
        {"C2", 6},
        {"NPL3", 7},
        {"N3+", 7},
        {"O2", 8},
        {"SO2", 16},
        {"BR", 35},
        {"0", 0},
        {"", 0},
    };
    // Every case is checked against all three functions, so the Alchemy and MOL2 guessers cannot
    // drift from element_from_type.
    for (const type_case& c : cases) {
        EXPECT_EQ(element_from_type(c.type), c.element) << c.type;
        EXPECT_EQ(guess_element_alc(c.type), c.element) << c.type;
        EXPECT_EQ(guess_element_mol2(c.type), c.element) << c.type;
    }
}

TEST(AtomTypes, AlchemyBondTypes) {
    // Matching is case-sensitive, so "single" gives 0 like an unknown word. AMIDE shares
    // AROMATIC's order 4.
    const std::vector<type_case> cases = {{"SINGLE", 1}, {"DOUBLE", 2}, {"TRIPLE", 3}, {"AROMATIC", 4},
                                          {"AMIDE", 4},  {"XBOND", 0},  {"single", 0}, {"", 0}};
    for (const type_case& c : cases) EXPECT_EQ(alc_bond_type(c.type), c.element) << c.type;
}

TEST(AtomTypes, ElementBySymbolIgnoresCase) {
    // Case is ignored for real symbols. A three-letter string, the one-letter D and the empty
    // string all give 0.
    for (const char* s : {"Cl", "CL", "cl", "cL"}) EXPECT_EQ(element_by_symbol(s), 17) << s;
    for (const char* s : {"Xx", "", "Chl", "D"}) EXPECT_EQ(element_by_symbol(s), 0) << s;
}

// ---- Alchemy --------------------------------------------------------------------

const char* const kAlchemy =
    "    6 ATOMS,     5 BONDS,     2 CHARGES, salts\n"
    "    1 CL     0.0000   0.0000   0.0000     0.0000\n"
    "    2 NA     2.5000   0.0000   0.0000     0.0000\n"
    "    3 SI     0.0000   3.0000   0.0000     0.0000\n"
    "    4 P4     0.0000   0.0000   3.0000     0.0000\n"
    "    5 CAR    1.0000   1.0000   1.0000     0.0000\n"
    "    6 NPL3   2.0000   2.0000   2.5000     0.0000\n"
    "    1     5     6  AROMATIC\n"
    "    2     1     2  SINGLE\n"
    "    3     3     4  XBOND\n"
    "    4     4    99  SINGLE\n"
    "    5     4     4  DOUBLE\n";

// The header announces 5 bonds, but one names serial 99 and one joins atom 4 to itself. Only 3
// bonds are made, and the status reports 3. The header's 2 charges are repeated in the status even
// though no charge lines follow, and no error is raised for that. The molecule name is the word
// after the counts.
TEST_F(SmallReaderTest, AlchemyAtomsAndBonds) {
    // Centring is turned on for this test only, so the shift can be checked.
    opt_auto_center = 1;
    EXPECT_EQ(read_text(read_alc, kAlchemy), 6);
    ASSERT_EQ(molecules().size(), 1u);
    molecule* m = cur_world->molecules;
    EXPECT_STREQ(m->name, "salts");
    EXPECT_EQ(m->number, 1);
    ASSERT_EQ(residua_of(m).size(), 1u);
    EXPECT_STREQ(m->residua->name, "UNK");
    EXPECT_EQ(m->residua->number, 1);
    EXPECT_EQ(m->nres, 1);
    EXPECT_EQ(elements_of(m), (std::vector<int>{17, 11, 14, 15, 6, 7}));
    EXPECT_EQ(indices_of(m), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    std::vector<atom*> a = atoms_of(m);
    EXPECT_STREQ(a[5]->name, "NPL3");
    EXPECT_EQ(a[5]->number, 6);
    EXPECT_EQ(a[5]->style, STYLE_WIRE);
    EXPECT_EQ(m->atom_styles, STYLE_WIRE);
    expect_position(a[5], 2.0f, 2.0f, 2.5f);
    // Both directions, the order from the type word; a bond to a missing
    // serial and a bond of an atom to itself are skipped.
    EXPECT_EQ(bond_order(a[4], a[5]), 4);
    EXPECT_EQ(bond_order(a[5], a[4]), 4);
    EXPECT_EQ(bond_order(a[0], a[1]), 1);
    // XBOND still makes a bond; its order is 0, which bond_order reports as 0 rather than -1.
    EXPECT_EQ(bond_order(a[2], a[3]), 0);
    // Atom 4 appears in three bond lines (to 3, to 99, to itself), yet only the bond to atom 3 is
    // made.
    EXPECT_EQ(a[3]->nbonds, 1);
    EXPECT_EQ(bond_order(a[3], a[3]), -1);
    EXPECT_EQ(calls().status.back(), "6 atom(s), 3 bond(s), 2 charge(s) loaded.");
    EXPECT_TRUE(calls().errors.empty());
    // Centred: the box of x (0 .. 2.5) about the origin.
    EXPECT_FLOAT_EQ(m->shift[0], -1.25f);
    // x runs from 0 (Cl) to 2.5 (Na), so the centre is 1.25 and the shift moves it to the origin.
    expect_counters_match();
}

// A molecule already in the world makes the new one second in the list and gives it number 2. A
// header with nothing after the charge count leaves the name null.
TEST_F(SmallReaderTest, AlchemyHeaderWithoutName) {
    add_molecule("OLD");
    EXPECT_EQ(read_text(read_alc, "    1 ATOMS,     0 BONDS,     0 CHARGES\n    1 C3  1.0 2.0 3.0 0.0\n"), 1);
    ASSERT_EQ(molecules().size(), 2u);
    EXPECT_EQ(molecules()[1]->name, nullptr);
    EXPECT_EQ(molecules()[1]->number, 2);
    EXPECT_EQ(calls().status.back(), "1 atom(s), 0 bond(s), 0 charge(s) loaded.");
    expect_counters_match();
}

TEST_F(SmallReaderTest, AlchemyHeaderThatCannotBeRead) {
    // Each text fails at the header: empty input, no counts, zero atoms, a negative count, and a
    // header lacking the charge count. Each one reports the same single error.
    for (const char* text : {"", "junk\n", "0 ATOMS, 0 BONDS, 0 CHARGES, none\n", "-2 ATOMS, 0 BONDS, 0 CHARGES\n",
                             "3 ATOMS, 0 BONDS\n1 C 0 0 0\n"}) {
        // Resets the recorded calls so each text's errors are checked alone. The world is not
        // cleared, so nmols staying 0 also shows that earlier failures added nothing.
        calls() = recorded_calls();
        EXPECT_EQ(read_text(read_alc, text), READ_FAILED) << text;
        EXPECT_EQ(calls().errors, std::vector<std::string>{"The Alchemy header (atom, bond and charge counts) cannot "
                                                           "be read; nothing was loaded.\n"})
            << text;
        EXPECT_EQ(cur_world->nmols, 0);
    }
}

// Atoms lines that cannot be read still count in the section; a file that
// ends early makes what it holds; the counters follow what was made.
TEST_F(SmallReaderTest, AlchemyShortAndDamagedSections) {
    // The header's huge atom count is only an upper limit. Three atom lines are seen, and the one
    // with "x" as a coordinate is counted but skipped, leaving 2 atoms. The file ends inside the
    // atom section, so none of the 7 announced bonds is read and both a skip report and a
    // short-section report are raised.
    const std::string text =
        "2000000000 ATOMS, 7 BONDS, 0 CHARGES, big\n"
        "    1 C3   0.0 0.0 0.0 0.0\n"
        "    2 C3   1.5 x 0.0 0.0\n"
        "    3 O3   1.5 0.0 0.0 0.0\n";
    EXPECT_EQ(read_text(read_alc, text), 2);
    EXPECT_EQ(cur_world->natoms, 2);
    EXPECT_EQ(calls().status.back(), "2 atom(s), 0 bond(s), 0 charge(s) loaded.");
    EXPECT_EQ(calls().errors,
              (std::vector<std::string>{
                  "1 line(s) of the Alchemy file could not be read and were skipped (the first is line 3).\n",
                  "The Alchemy file holds 3 of the 2000000000 atom line(s) it announces; the lines read were "
                  "loaded.\n"}));
    expect_counters_match();
}

// ---- HyperChem ------------------------------------------------------------------

const char* const kHyperChem =
    "forcefield mm+\n"
    "mol 1 \"first\"\n"
    "atom 1 - Cl ** - -0.1 0.0 0.0 0.0 1 2 s\n"
    "atom 2 - C  CT - 0.1 0.0 1.76 0.0 2 1 s\n"
    "mol 7\n"
    "atom 3 - Na ** - 1.0 5.0 5.0 5.0 0\n"
    "atom 4 - Si ** - 0.0 1.0\n"
    "endmol 1\n"
    "atom 9 - C ** - 0 9 9 9\n"
    "mol 2\n"
    "atom 1 - P ** - 0.0 -3.0 0.0 0.0 0\n"
    "atom 2 - h ** - 0.0 -3.0 1.4 0.0 0\n"
    "endmol 2\n"
    "mol 3\n"
    "endmol 3\n"
    "mol 4\n"
    "atom 1 - SI ** - 0.0 20.0 20.0 20.0 0\n";

// mol 1 has no endmol before "mol 7", so Na joins the first molecule. The Si line lacks
// coordinates and is skipped. "atom 9" between endmol 1 and mol 2 belongs to no molecule and is
// not loaded. The empty mol 3 makes no molecule. mol 4 is kept although the file ends without its
// endmol. That leaves 3+2+1 = 6 atoms, with molecules renumbered 1 to 3 whatever the file says.
TEST_F(SmallReaderTest, HyperChemMolecules) {
    EXPECT_EQ(read_text(read_hin, kHyperChem), 6);
    std::vector<molecule*> ms = molecules();
    ASSERT_EQ(ms.size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(ms[i]->number, i + 1);
        ASSERT_EQ(residua_of(ms[i]).size(), 1u);
        EXPECT_STREQ(ms[i]->residua->name, "UNK");
        EXPECT_EQ(ms[i]->nres, 1);
        EXPECT_EQ(ms[i]->nbb, 0);
    }
    EXPECT_EQ(elements_of(ms[0]), (std::vector<int>{17, 6, 11}));
    EXPECT_EQ(elements_of(ms[1]), (std::vector<int>{15, 1}));
    EXPECT_EQ(elements_of(ms[2]), (std::vector<int>{14}));
    EXPECT_EQ(indices_of(ms[0]), (std::vector<int>{1, 2, 3}));
    // Indices start again at 1 in each HyperChem molecule, unlike MOL2.
    EXPECT_EQ(indices_of(ms[1]), (std::vector<int>{1, 2}));
    std::vector<atom*> a = atoms_of(ms[0]);
    EXPECT_STREQ(a[1]->name, "CT");
    EXPECT_EQ(a[2]->number, 3);
    // The fields after the dash are charge, x, y, z: "0.1 0.0 1.76 0.0" puts carbon at (0, 1.76,
    // 0).
    expect_position(a[1], 0.0f, 1.76f, 0.0f);
    // Bonds come from distances, not from the file's bond lists.
    EXPECT_EQ(bond_order(a[0], a[1]), 1);
    // Na at (5, 5, 5) is too far from Cl and C to be bonded.
    EXPECT_EQ(a[2]->nbonds, 0);
    std::vector<atom*> b = atoms_of(ms[1]);
    // P and H are 1.4 apart and get a bond although their lines list no neighbours.
    EXPECT_EQ(bond_order(b[0], b[1]), 1);
    EXPECT_TRUE(status_seen("Rebuilding bonds..."));
    EXPECT_EQ(calls().status.back(), "6 atom(s), 3 molecule(s) loaded.");
    // The atom line with missing values made no atom and is reported.
    EXPECT_EQ(calls().errors, std::vector<std::string>{"1 line(s) of the HyperChem file could not be read and were "
                                                       "skipped (the first is line 7).\n"});
    expect_counters_match();
}

TEST_F(SmallReaderTest, BondsArePerceivedOnlyWhenAsked) {
    // With rebuilding off, not even Cl–C gets a bond, although the file lists that pair. The
    // readers never use the file's own HyperChem bond lists.
    opt_rebuild_bonds = 0;
    EXPECT_EQ(read_text(read_hin, kHyperChem), 6);
    for (molecule* m : molecules())
        for (atom* a : atoms_of(m)) EXPECT_EQ(a->nbonds, 0);
    EXPECT_FALSE(status_seen("Rebuilding bonds..."));
}

// ---- CAR --------------------------------------------------------------------------

const char* const kCar =
    "!BIOSYM archive 3\n"
    "PBC=ON\n"
    "Salts and more\n"
    "!DATE Sat Dec 14 10:00:00 2024\n"
    "PBC   10.0000   10.0000   10.0000   90.0000   90.0000   90.0000 (P1)\n"
    "Cl1     0.000000000    0.000000000    0.000000000 XXXX 1      cl      Cl  -0.100\n"
    "C1      1.760000000    0.000000000    0.000000000 XXXX 1      c       C    0.100\n"
    "Na1     5.000000000    5.000000000    5.000000000 XXXX 2      na      NA   1.000\n"
    "Si1    -4.000000000    0.000000000    0.000000000 XXXX 3      si      si   0.000\n"
    "end\n"
    "P1     -4.000000000    3.000000000    0.000000000 XXXX 4      p       P    0.000\n"
    "end\n";

// The title line does not become the name, and every atom lands in one UNK residuum although the
// residue numbers differ and an "end" line sits between atoms. The element comes from the element
// column in any case ("NA", "si"), the name from the first column, and numbers run 1 to 5.
TEST_F(SmallReaderTest, CarAtomsInOneMolecule) {
    EXPECT_EQ(read_text(read_car, kCar), 5);
    ASSERT_EQ(molecules().size(), 1u);
    molecule* m = cur_world->molecules;
    EXPECT_EQ(m->name, nullptr);
    EXPECT_STREQ(m->residua->name, "UNK");
    EXPECT_EQ(elements_of(m), (std::vector<int>{17, 6, 11, 14, 15}));
    EXPECT_EQ(indices_of(m), (std::vector<int>{1, 2, 3, 4, 5}));
    std::vector<atom*> a = atoms_of(m);
    for (int i = 0; i < 5; i++) EXPECT_EQ(a[i]->number, i + 1);
    EXPECT_STREQ(a[3]->name, "Si1");
    expect_position(a[4], -4.0f, 3.0f, 0.0f);
    // Cl at the origin and C at x = 1.76 are bonded by distance.
    EXPECT_EQ(bond_order(a[0], a[1]), 1);
    EXPECT_EQ(calls().status.back(), "5 atom(s), 1 molecule(s) loaded.");
    EXPECT_TRUE(calls().errors.empty());
    expect_counters_match();
}

// ---- MOL2 ----------------------------------------------------------------------------

const char* const kMol2 =
    "@<TRIPOS>MOLECULE\r\n"
    "salts\r\n"
    " 3 0 2\r\n"
    "SMALL\r\n"
    "@<TRIPOS>ATOM\r\n"
    "1 Cl1 0 0 0 Cl 1 LIG1 -0.1\r\n"
    "2 Na1 5 5 5 Na 1 LIG1 1.0\r\n"
    "3 Si1 -4 0 0 Si 2 ION 0.0\r\n"
    "@<TRIPOS>BOND\r\n"
    "@<TRIPOS>MOLECULE\n"
    "peptide\n"
    " 9 8\n"
    "@<TRIPOS>ATOM\n"
    "1 N  0 0 0 N.am 1 ALA1\n"
    "2 CA 1.45 0 0 C.3 1 ALA1\n"
    "3 C  2 1.4 0 C.2 1 ALA1\n"
    "4 O  1.5 2.5 0 O.2 1 ALA1\n"
    "5 CB 2 -1 0 C.3 1 ALA1\n"
    "6 N  3.3 1.3 0 N.am 2 GLY2\n"
    "7 CA 4 2.5 0 C.3 2 GLY2\n"
    "8 P  9 9 9 P.3\n"
    "@<TRIPOS>BOND\n"
    "1 1 2 1\n";

// The first record has CRLF line ends and announces 3 atoms in 2 substructures; LIG1 and ION
// become two residua. The second record announces 9 atoms but holds 8, which is reported as an
// error while the 8 are still loaded. Its last atom has no substructure columns.
TEST_F(SmallReaderTest, Mol2MoleculesAndSubstructures) {
    EXPECT_EQ(read_text(read_mol2, kMol2), 11);
    std::vector<molecule*> ms = molecules();
    ASSERT_EQ(ms.size(), 2u);
    // Names without their line ends, whichever they were.
    EXPECT_STREQ(ms[0]->name, "salts");
    EXPECT_STREQ(ms[1]->name, "peptide");
    EXPECT_EQ(elements_of(ms[0]), (std::vector<int>{17, 11, 14}));
    EXPECT_EQ(indices_of(ms[0]), (std::vector<int>{1, 2, 3}));
    std::vector<residuum*> r0 = residua_of(ms[0]);
    ASSERT_EQ(r0.size(), 2u);
    EXPECT_STREQ(r0[1]->name, "ION");
    EXPECT_EQ(r0[1]->number, 2);
    EXPECT_EQ(r0[1]->flag & (RES_OTHER | RES_HETERO), RES_OTHER | RES_HETERO);
    // No amino residue in the first molecule, so no backbone style is set.
    EXPECT_EQ(ms[0]->bb_styles, 0);

    // The atom index runs on over the file.
    EXPECT_EQ(indices_of(ms[1]), (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11}));
    std::vector<residuum*> r1 = residua_of(ms[1]);
    ASSERT_EQ(r1.size(), 3u);
    EXPECT_EQ(r1[0]->flag & RES_AMINO, RES_AMINO);
    EXPECT_EQ(r1[0]->type, 1);
    EXPECT_EQ(r1[1]->type, 0);
    // The atom without substructure columns gets its own UNK residuum, numbered 1 and flagged
    // hetero.
    EXPECT_STREQ(r1[2]->name, "UNK");
    EXPECT_EQ(r1[2]->number, 1);
    EXPECT_EQ(r1[2]->flag & RES_HETERO, RES_HETERO);
    std::vector<atom*> a = atoms_of(ms[1]);
    // Expected roles in file order: N, CA, C, O of ALA and N, CA of GLY are main chain, CB is side
    // chain, and each CA is also a trace atom. The P atom has none.
    const i32 roles[] = {ATOM_MAINCHAIN,
                         ATOM_MAINCHAIN | ATOM_TRACE,
                         ATOM_MAINCHAIN,
                         ATOM_MAINCHAIN,
                         ATOM_SIDECHAIN,
                         ATOM_MAINCHAIN,
                         ATOM_MAINCHAIN | ATOM_TRACE,
                         0};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(a[i]->flag & (ATOM_MAINCHAIN | ATOM_TRACE | ATOM_SIDECHAIN), roles[i]) << i;
        // The seven atoms of amino residues get wire backbone style; the eighth, the P atom, gets
        // none.
        EXPECT_EQ(a[i]->bb_style, i < 7 ? BB_WIRE : BB_NONE) << i;
        EXPECT_EQ(a[i]->style, STYLE_WIRE);
    }
    EXPECT_EQ(a[7]->element, 15);
    EXPECT_EQ(ms[1]->bb_styles, BB_WIRE);
    // Two trace atoms, one CA per amino residue.
    EXPECT_EQ(ms[1]->nbb, 2);
    EXPECT_EQ(cur_world->max_nbb_atoms, 2);
    EXPECT_EQ(calls().status.back(), "11 atom(s), 2 molecule(s) loaded.");
    EXPECT_EQ(calls().errors, std::vector<std::string>{"The MOL2 file holds 8 of the 9 atom line(s) it announces; "
                                                       "the lines read were loaded.\n"});
    expect_counters_match();
}

// A molecule record without atoms is no molecule; the next record is not
// swallowed by it.
TEST_F(SmallReaderTest, Mol2RecordWithoutAtomSection) {
    // The first record announces 2 atoms but has no ATOM section, so it makes nothing. The water
    // record after it is still read and becomes molecule number 1.
    const std::string text =
        "@<TRIPOS>MOLECULE\nempty\n 2 0 0\n"
        "@<TRIPOS>MOLECULE\nwater\n 1 0 0\n@<TRIPOS>ATOM\n1 O 0 0 0 O.3 1 HOH\n";
    EXPECT_EQ(read_text(read_mol2, text), 1);
    ASSERT_EQ(molecules().size(), 1u);
    EXPECT_STREQ(cur_world->molecules->name, "water");
    EXPECT_EQ(cur_world->molecules->number, 1);
}

// ---- Every reader ------------------------------------------------------------------

struct reader_case {
    // format is the word the readers put in their messages; fixture is a real file for that
    // reader.
    const char* name;
    reader_fn reader;
    const char* format;
    const char* fixture;
};

// One entry per reader, for the loops that check behaviour shared by all four.
const std::vector<reader_case> kReaders = {
    {"Alchemy", read_alc, "Alchemy", "133d.alc"},
    {"HyperChem", read_hin, "HyperChem", "1lcd_model1.hin"},
    {"CAR", read_car, "CAR", "133d.car"},
    {"MOL2", read_mol2, "MOL2", "1ubq.mol2"},
};

// A compressed file cut short is refused whole, leaving the world as it was.
TEST_F(SmallReaderTest, TruncatedCompressedFilesAreRefused) {
    // A three-residue peptide stands for existing content, and the failed read must leave it
    // alone. Each reader is given the first half of a gzip copy of its fixture and must return
    // READ_FAILED with exactly one error. That error must begin with "The <format> file could not
    // be read to its end". rfind with start 0 is a prefix test.
    for (const reader_case& c : kReaders) {
        clear_world();
        add_peptide(3);
        calls() = recorded_calls();
        // put_gzip writes the compressed copy, and read_file takes its bytes back. Cutting those
        // bytes in half and writing them again gives a truncated gzip stream.
        std::string whole = read_file(put_gzip("whole.gz", read_file(data_path(c.fixture))));
        EXPECT_EQ(read_text(c.reader, whole.substr(0, whole.size() / 2)), READ_FAILED) << c.name;
        ASSERT_EQ(calls().errors.size(), 1u) << c.name;
        EXPECT_EQ(calls().errors[0].rfind(std::string("The ") + c.format + " file could not be read to its end", 0), 0u)
            << calls().errors[0];
        EXPECT_EQ(molecules().size(), 1u) << c.name;
        EXPECT_EQ(cur_world->max_nbb_atoms, 0) << c.name;
        expect_counters_match();
    }
}

TEST_F(SmallReaderTest, FilesWithoutAtomsAreRefused) {
    for (const reader_case& c : kReaders) {
        // With no Alchemy header, that reader fails with the header error instead.
        if (c.reader == read_alc) continue;  // its header decides
        calls() = recorded_calls();
        // One text carries the opening markers of the other formats: the BIOSYM line, a mol/endmol
        // pair and a MOLECULE record with a name. Each reader therefore finds its own structure
        // but no atom.
        EXPECT_EQ(read_text(c.reader, "!BIOSYM archive 3\nmol 1\nendmol 1\n@<TRIPOS>MOLECULE\nx\n"), READ_FAILED);
        EXPECT_EQ(calls().errors, std::vector<std::string>{std::string("The ") + c.format +
                                                           " file holds no atom that could be read; nothing was "
                                                           "loaded.\n"});
        EXPECT_EQ(cur_world->nmols, 0);
    }
}

struct driver_case {
    const char* fixture;
    const char* loading;
    int atoms;
};

// Auto format detection is on. Each dioxin fixture is opened both plain and as a gzip copy named
// after it with ".gz" added. Both must finish with OPEN_DONE, 22 atoms and no error.
TEST_F(SmallReaderTest, OpenDriverReadsEveryFormatPlainAndCompressed) {
    opt_auto_format = 1;
    const std::vector<driver_case> cases = {
        {"dioxin.alc", "Loading ALC file ", 22},
        {"dioxin.hin", "Loading HIN file ", 22},
        {"dioxin.car", "Loading CAR file ", 22},
        {"dioxin.mol2", "Loading MOL2 file ", 22},
    };
    for (const driver_case& c : cases) {
        std::string plain = data_path(c.fixture);
        for (const std::string& path : {plain, put_gzip(std::string(c.fixture) + ".gz", read_file(plain))}) {
            clear_world();
            calls() = recorded_calls();
            EXPECT_EQ(open_structure_file(path.c_str(), "", 0), OPEN_DONE) << path;
            // The first status message names the format and the full path as given.
            EXPECT_EQ(calls().status.front(), c.loading + path + "...");
            EXPECT_EQ(cur_world->natoms, c.atoms) << path;
            EXPECT_TRUE(calls().errors.empty()) << path;
        }
    }
}

// ---- Real files ------------------------------------------------------------------

int count_element(int z) {
    // Counts atoms of element z over every molecule. With z = 0 it counts atoms whose type mapped
    // to no element.
    int n = 0;
    for (molecule* m : molecules())
        for (atom* a : atoms_of(m)) n += a->element == z;
    return n;
}

struct real_case {
    const char* fixture;
    reader_fn reader;
    int molecules, atoms;
    int element, element_count;  // e.g. chlorine atoms
};

// Each real file must give the expected molecule count, atom count and number of one marker
// element (17 chlorine, 15 phosphorus, 11 sodium, 16 sulphur). No atom may be left with element 0
// and no error may be raised.
TEST_F(SmallReaderTest, RealFilesKeepTheirElements) {
    const std::vector<real_case> cases = {
        {"dioxin.alc", read_alc, 1, 22, 17, 4},  {"dioxin.hin", read_hin, 1, 22, 17, 4},
        {"dioxin.car", read_car, 1, 22, 17, 4},  {"dioxin.mol2", read_mol2, 1, 22, 17, 4},
        {"133d.alc", read_alc, 1, 291, 15, 10},  {"133d.mol2", read_mol2, 1, 291, 15, 10},
        {"133d.car", read_car, 1, 291, 15, 10},  {"1lcd_model1.hin", read_hin, 1, 1137, 11, 1},
        {"pair.hin", read_hin, 2, 313, 17, 4},   {"pair.mol2", read_mol2, 2, 313, 15, 10},
        {"1ubq.mol2", read_mol2, 1, 660, 16, 1},
    };
    for (const real_case& c : cases) {
        clear_world();
        calls() = recorded_calls();
        EXPECT_EQ(read(c.reader, data_path(c.fixture)), c.atoms) << c.fixture;
        EXPECT_EQ((int)molecules().size(), c.molecules) << c.fixture;
        EXPECT_EQ(count_element(c.element), c.element_count) << c.fixture;
        EXPECT_EQ(count_element(0), 0) << c.fixture;
        // The message after << is evaluated only when the expectation fails, and then errors is
        // non-empty, so errors[0] exists.
        EXPECT_TRUE(calls().errors.empty()) << c.fixture << ": " << calls().errors[0];
        expect_counters_match();
    }
}

// Ubiquitin as MOL2: one residuum per substructure, 76 amino acids with a
// C-alpha trace and the waters as hetero groups.
TEST_F(SmallReaderTest, ProteinMol2HasItsTrace) {
    // 660 atoms in one molecule named from the record. Residue names keep their numbers, as in
    // MET1. The trace has one atom per amino residue (76), and its first entry is the CA of MET1.
    EXPECT_EQ(read(read_mol2, data_path("1ubq.mol2")), 660);
    molecule* m = cur_world->molecules;
    EXPECT_STREQ(m->name, "1UBQ");
    int amino = 0, hetero = 0;
    for (residuum* r : residua_of(m)) {
        amino += (r->flag & RES_AMINO) != 0;
        hetero += (r->flag & RES_HETERO) != 0;
    }
    EXPECT_EQ(amino, 76);
    EXPECT_EQ(hetero, 58);
    EXPECT_EQ(m->nres, 134);
    EXPECT_EQ(m->nbb, 76);
    EXPECT_STREQ(m->backbone->atom->name, "CA");
    EXPECT_STREQ(m->backbone->atom->residuum->name, "MET1");
}

// ---- openbabel as the reference -----------------------------------------------------

struct peer_molecule {
    // Element numbers and coordinates by atom position.
    std::vector<int> elements;
    std::vector<std::array<double, 3>> xyz;
    std::map<std::pair<int, int>, int> bonds;  // atom positions from 0, lower first -> order
};

// What openbabel reads from the file, through its V3000 SD output.
std::vector<peer_molecule> openbabel_reading(const char* format, const std::string& path, bool* ok) {
    // obabel reads the file in the given input format and writes SD with -x3 (V3000 blocks). ok
    // reports whether the program ran.
    std::string sdf = run_program({"obabel", std::string("-i") + format, path, "-osdf", "-x3"}, ok);
    // One empty molecule to start with, and each "$$$$" opens the next, so there is always one
    // empty entry after the last record. pop_back drops it, and empty output therefore gives no
    // molecules.
    std::vector<peer_molecule> out(1);
    std::istringstream in(sdf);
    std::string line, section;
    while (std::getline(in, line)) {
        if (line == "$$$$") {
            out.emplace_back();
            continue;
        }
        // Only V3000 lines count; the seven-character "M  V30 " prefix is stripped.
        if (line.rfind("M  V30 ", 0) != 0) continue;
        std::istringstream w(line.substr(7));
        std::string first;
        w >> first;
        // BEGIN and END set and clear the block name. Lines of other blocks, such as CTAB itself,
        // fall through both branches.
        if (first == "BEGIN" || first == "END") {
            w >> section;
            if (first == "END") section.clear();
        } else if (section == "ATOM") {
            // first already holds the atom's own index, so the next tokens are symbol, x, y, z.
            std::string symbol;
            std::array<double, 3> p;
            w >> symbol >> p[0] >> p[1] >> p[2];
            out.back().elements.push_back(element_by_symbol(symbol.c_str()));
            out.back().xyz.push_back(p);
        } else if (section == "BOND") {
            // first holds the bond index, so the next tokens are order and the two atom numbers.
            int order, a, b;
            w >> order >> a >> b;
            // Keys are 0-based with the lower position first: bond atoms 5 and 3 give key {2, 4}.
            out.back().bonds[{std::min(a, b) - 1, std::max(a, b) - 1}] = order;
        }
    }
    out.pop_back();
    return out;
}

// Positions follow atoms_of, matching openbabel's atom order checked above. Each bond is seen from
// both ends and lands on the same key. A partner outside this molecule is not in position, so at()
// would throw std::out_of_range.
std::map<std::pair<int, int>, int> our_bonds(const molecule* m) {
    std::vector<atom*> atoms = atoms_of(m);
    std::map<const atom*, int> position;
    for (size_t i = 0; i < atoms.size(); i++) position[atoms[i]] = (int)i;
    std::map<std::pair<int, int>, int> bonds;
    for (size_t i = 0; i < atoms.size(); i++)
        for (bond_entry* e = atoms[i]->bonds; e; e = e->next) {
            int j = position.at(e->partner);
            bonds[{std::min((int)i, j), std::max((int)i, j)}] = e->order;
        }
    return bonds;
}

// Atomic numbers of H, C, N, O, P, S and Cl.
bool organic(int element) {
    for (int z : {1, 6, 7, 8, 15, 16, 17})
        if (element == z) return true;
    return false;
}

// The bonds of `a` that `b` lacks (orders not compared). Bonds of metal ions
// are left out: distances bond a sodium ion to the waters around it, while
// the files list no bond for it.
std::vector<std::pair<int, int>> missing_from(const std::map<std::pair<int, int>, int>& a,
                                              const std::map<std::pair<int, int>, int>& b,
                                              const std::vector<int>& elements) {
    // Keys of a absent from b, kept only when both atoms are organic. elements is indexed by
    // position, so both maps must use the same atom order.
    std::vector<std::pair<int, int>> out;
    for (const auto& e : a)
        if (organic(elements[e.first.first]) && organic(elements[e.first.second]) && !b.count(e.first))
            out.push_back(e.first);
    return out;
}

struct peer_case {
    const char* fixture;
    const char* format;
    reader_fn reader;
    bool bond_orders;  // the file's bonds are read (Alchemy), not perceived
};

// The test skips when "obabel -V" cannot run. Elements, atom order and coordinates within 1e-3
// must match openbabel. Bond presence must match both ways among organic atoms. Orders are
// compared only for Alchemy, whose bonds come from the file.
TEST_F(SmallReaderTest, SameAtomsAndBondsAsOpenbabel) {
    bool ok = false;
    run_program({"obabel", "-V"}, &ok);
    if (!ok) GTEST_SKIP() << "obabel is not installed";
    const std::vector<peer_case> cases = {
        {"dioxin.alc", "alc", read_alc, true},       {"133d.alc", "alc", read_alc, true},
        {"dioxin.hin", "hin", read_hin, false},      {"pair.hin", "hin", read_hin, false},
        {"1lcd_model1.hin", "hin", read_hin, false}, {"dioxin.car", "car", read_car, false},
        {"133d.car", "car", read_car, false},        {"dioxin.mol2", "mol2", read_mol2, false},
        {"pair.mol2", "mol2", read_mol2, false},     {"1ubq.mol2", "mol2", read_mol2, false},
    };
    for (const peer_case& c : cases) {
        clear_world();
        std::string path = data_path(c.fixture);
        // The same ok flag is reused for each run; a failed run stops the test.
        std::vector<peer_molecule> peer = openbabel_reading(c.format, path, &ok);
        ASSERT_TRUE(ok) << c.fixture;
        // The count is not checked here; the size and atom comparisons below catch a failed read.
        read(c.reader, path);
        std::vector<molecule*> ms = molecules();
        // Stopping here keeps peer[k] and peer[k].xyz[i] within bounds below.
        ASSERT_EQ(ms.size(), peer.size()) << c.fixture;
        for (size_t k = 0; k < ms.size(); k++) {
            std::vector<atom*> atoms = atoms_of(ms[k]);
            ASSERT_EQ(atoms.size(), peer[k].elements.size()) << c.fixture;
            for (size_t i = 0; i < atoms.size(); i++) {
                EXPECT_EQ(atoms[i]->element, peer[k].elements[i]) << c.fixture << " atom " << i;
                EXPECT_NEAR(atoms[i]->frame->x, peer[k].xyz[i][0], 1e-3) << c.fixture << " atom " << i;
                EXPECT_NEAR(atoms[i]->frame->y, peer[k].xyz[i][1], 1e-3) << c.fixture << " atom " << i;
                EXPECT_NEAR(atoms[i]->frame->z, peer[k].xyz[i][2], 1e-3) << c.fixture << " atom " << i;
            }
            std::map<std::pair<int, int>, int> ours = our_bonds(ms[k]);
            if (c.bond_orders) {
                // Whole-map equality, so Alchemy must give the same bond set and the same orders.
                EXPECT_EQ(ours, peer[k].bonds) << c.fixture;
            }
            const std::vector<int>& z = peer[k].elements;
            // Bonds made by the readers that openbabel lacks; the line after it checks the reverse
            // direction.
            EXPECT_EQ(missing_from(ours, peer[k].bonds, z), (std::vector<std::pair<int, int>>{})) << c.fixture;
            EXPECT_EQ(missing_from(peer[k].bonds, ours, z), (std::vector<std::pair<int, int>>{})) << c.fixture;
        }
    }
}

}  // namespace
