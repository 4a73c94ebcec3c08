/*
 * Tests read_pdb_text and read_pdb_file: how ATOM and HETATM records become molecules, residua and
 * atoms of the current world, and what else a load sets. atom_line and het_line build records
 * through pdb_record, and the reader's lists are checked for molecule splits, residue and atom
 * kinds, fields, alternate locations, model modes, odd line ends, malformed or refused input, and
 * follow-up bonding, secondary structure and centring. After reads, expect_consistent checks that
 * counts and back pointers agree with the lists. Bond rebuilding and centring stay off unless a
 * test turns them on.
 */
#include "files/pdb_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "model/colors.h"
#include "model/memdebug.h"
#include "model/records.h"
#include "tests/files/file_fixture.h"

namespace {

std::string atom_line(int serial, const char* name, const char* res, char chain, int num, float x = 0, float y = 0,
                      float z = 0, char alt = ' ', char icode = ' ') {
    // Occupancy, temperature factor and element are left to pdb_record's defaults.
    return pdb_record("ATOM", serial, name, alt, res, chain, num, icode, x, y, z);
}

std::string het_line(int serial, const char* name, const char* res, char chain, int num, float x = 0, float y = 0,
                     float z = 0, char alt = ' ', const char* element = "") {
    // HETATM lines always get occupancy 1.0 and temperature factor 10.0, with element columns
    // given by the caller.
    return pdb_record("HETATM", serial, name, alt, res, chain, num, ' ', x, y, z, 1.0f, 10.0f, element);
}

// Two residues of alanine backbone, 3.8 apart.
std::string ala_pair(char chain, int first, int serial = 1) {
    // Each N sits 1.2 before its CA; with first = 1 the CAs lie at x 3.8 and 7.6, and serials
    // count on from serial.
    std::string s;
    for (int i = 0; i < 2; i++) {
        float x = 3.8f * (float)(first + i);
        s += atom_line(serial++, " N  ", "ALA", chain, first + i, x - 1.2f, 0.4f, 0);
        s += atom_line(serial++, " CA ", "ALA", chain, first + i, x, 0, 0);
    }
    return s;
}

class PdbReaderTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        // With bonds and centring off, tests see coordinates and molecule lists exactly as read;
        // the blue-green-red ramp is set so residue colours can be compared with color_ramp
        // entries.
        opt_rebuild_bonds = 0;
        opt_auto_center = 0;
        make_color_ramp(RAMP_BLUE_GREEN_RED);
    }

    // The world's counters equal what its lists hold.
    void expect_consistent() {
        // Counts atoms across molecules so the world total can be checked against the sum.
        int atoms = 0;
        for (molecule* m = cur_world->molecules; m; m = m->next) {
            EXPECT_EQ(m->natoms, count_atoms(m));
            EXPECT_EQ(m->nres, count_residua(m));
            EXPECT_EQ(m->owner, cur_world);
            atoms += count_atoms(m);
            for (residuum* r = m->residua; r; r = r->next) {
                EXPECT_EQ(r->molecule, m);
                for (atom* a = r->atoms; a; a = a->next) EXPECT_EQ(a->residuum, r);
            }
        }
        EXPECT_EQ(cur_world->nmols, count_molecules(cur_world));
        EXPECT_EQ(cur_world->natoms, atoms);
    }

    molecule* mol(int i) {
        // Returns null when the world has fewer than i + 1 molecules.
        molecule* m = cur_world->molecules;
        while (m && i--) m = m->next;
        return m;
    }

    std::vector<int> atoms_per_molecule() {
        std::vector<int> n;
        for (molecule* m = cur_world->molecules; m; m = m->next) n.push_back(count_atoms(m));
        return n;
    }

    std::vector<std::string> atom_names(const molecule* m) {
        std::vector<std::string> names;
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) names.push_back(a->name);
        return names;
    }

    static int frames(const atom* a) {
        int n = 0;
        // Counts an atom's coordinate frames, one per model stored as a frame.
        for (coordinate_frame* f = a->frame; f; f = f->next) n++;
        return n;
    }
};

// ---- Molecule splits -------------------------------------------------------------

struct split_case {
    const char* name;
    std::string text;
    std::vector<int> atoms;  // per molecule, in list order
};

TEST_F(PdbReaderTest, MoleculeSplits) {
    const std::string ter = "TER\n";
    // Each ala_pair is four atoms. In the second case numbering drops from 6 to 1; in the third it
    // rises from 2 to 3, so the new chain letter alone does not split the molecule.
    const std::vector<split_case> cases = {
        {"TER between chains", ala_pair('A', 1) + ter + ala_pair('B', 1), {4, 4}},
        {"numbering restarts lower", ala_pair('A', 5) + ala_pair('B', 1), {4, 4}},
        {"rising numbering with a new chain letter", ala_pair('A', 1) + ala_pair('B', 3), {8}},
        {"END closes like TER", ala_pair('A', 1) + "END\n" + ala_pair('A', 1), {4, 4}},
        {"ENDMDL counts as END", ala_pair('A', 1) + "ENDMDL\n" + ala_pair('A', 3), {4, 4}},
        {"TER without residua changes nothing", ter + ter + ala_pair('A', 1) + ter + ter, {4}},
        {"ATOM after HETATM with a higher number",
         atom_line(1, " CA ", "ALA", 'A', 1) + het_line(2, " CA ", "MSE", 'A', 2) + atom_line(3, " CA ", "ALA", 'A', 3),
         {1, 1, 1}},
        {"each hetero residue a molecule",
         het_line(1, " C1 ", "LIG", 'A', 5) + het_line(2, " C2 ", "LIG", 'A', 5) + het_line(3, " O  ", "LIG", 'A', 6),
         {2, 1}},
        // A HETATM record never joins the ATOM residue read in between, even
        // when its residue number equals the last hetero residue's.
        {"hetero residue number met again after ATOM records",
         het_line(1, " C1 ", "LIG", 'A', 5) + atom_line(2, " CA ", "ALA", 'A', 6) + het_line(3, " C1 ", "LIG", 'A', 5),
         {1, 1, 1}},
        {"without TER the first hetero group closes the protein",
         ala_pair('A', 1) + het_line(5, " C1 ", "LIG", 'A', 101), {4, 1}},
    };
    for (const split_case& c : cases) {
        clear_world();
        // The world is cleared before each case so the list holds only that case's molecules.
        EXPECT_GT(read_pdb_text(c.text), 0) << c.name;
        EXPECT_EQ(atoms_per_molecule(), c.atoms) << c.name;
        expect_consistent();
    }
}

TEST_F(PdbReaderTest, ResiduaChangeWithNumberChainOrInsertionCode) {
    // Residue 52 comes with insertion codes blank, A and B, then 53 in chains A and B; the chain
    // change at equal numbers stays in one molecule.
    std::string text = atom_line(1, " CA ", "ALA", 'A', 52) + atom_line(2, " CB ", "ALA", 'A', 52) +
                       atom_line(3, " CA ", "GLY", 'A', 52, 0, 0, 0, ' ', 'A') +
                       atom_line(4, " CA ", "SER", 'A', 52, 0, 0, 0, ' ', 'B') + atom_line(5, " CA ", "SER", 'A', 53) +
                       atom_line(6, " CA ", "SER", 'B', 53);
    EXPECT_EQ(read_pdb_text(text), 6);
    ASSERT_EQ(cur_world->nmols, 1);
    std::vector<std::pair<i32, char>> residua;
    for (residuum* r = mol(0)->residua; r; r = r->next) residua.emplace_back(r->number, r->chain);
    // Five residua: CB joins the first, and each insertion code or chain change opens a new one;
    // the insertion code is kept on the atoms.
    EXPECT_EQ(residua, (std::vector<std::pair<i32, char>>{{52, 'A'}, {52, 'A'}, {52, 'A'}, {53, 'A'}, {53, 'B'}}));
    EXPECT_EQ(mol(0)->residua->next->atoms->icode, 'A');
    EXPECT_EQ(mol(0)->residua->atoms->icode, ' ');
    expect_consistent();
}

TEST_F(PdbReaderTest, ProteinLigandsAndWater) {
    std::string protein = ala_pair('A', 1);
    std::string hetero = het_line(10, " C1 ", "HEM", 'A', 201, 1, 0, 0) + het_line(11, "FE  ", "HEM", 'A', 201, 2, 0, 0) +
                         het_line(12, " S  ", "SO4", 'A', 202) + het_line(13, " O  ", "HOH", 'A', 301) +
                         het_line(14, " O  ", "WAT", 'A', 302) + "END\n";
    // skip runs 1, then 0, with the world cleared between runs.
    for (int skip = 1; skip >= 0; skip--) {
        clear_world();
        opt_skip_water = skip;
        // "HEADER    TEST" plus 48 blanks is 62 characters, putting 1ABC in columns 63-66, the id
        // code columns. Skipping water drops the HOH and WAT atoms, giving 7 atoms rather than 9.
        EXPECT_EQ(read_pdb_text("HEADER    TEST" + std::string(48, ' ') + "1ABC\n" + protein + "TER\n" + hetero),
                  skip ? 7 : 9);
        EXPECT_EQ(atoms_per_molecule(), skip ? std::vector<int>({4, 2, 1}) : std::vector<int>({4, 2, 1, 1, 1}));
        expect_consistent();
        molecule* prot = mol(0);
        molecule* heme = mol(1);
        // The protein, closed by TER, has residue-order colours and no name;
        // hetero groups closed by the next hetero group or END take element
        // colours, and those closed at a hetero record carry the id code.
        EXPECT_EQ(prot->name, nullptr);
        EXPECT_EQ(std::string(heme->name), "1ABC");
        const f32* first = prot->residua->atoms->color;
        const f32* last = prot->residua->next->atoms->color;
        EXPECT_EQ(std::vector<f32>(first, first + 3), std::vector<f32>(color_ramp[0], color_ramp[0] + 3));
        // With two residua the first takes color_ramp[0] and the last color_ramp[999], the two
        // ends of the ramp.
        EXPECT_EQ(std::vector<f32>(last, last + 3), std::vector<f32>(color_ramp[999], color_ramp[999] + 3));
        atom* iron = heme->residua->atoms->next;
        EXPECT_EQ(iron->element, 26);
        f32 rgb[3];
        element_color(26, &rgb[0], &rgb[1], &rgb[2]);
        EXPECT_EQ(std::vector<f32>(iron->color, iron->color + 3), std::vector<f32>(rgb, rgb + 3));
        EXPECT_EQ(std::vector<f32>(iron->bb_color, iron->bb_color + 3), std::vector<f32>(rgb, rgb + 3));
        EXPECT_TRUE(status_seen(skip ? "3 molecule(s), 7 atom(s) loaded." : "5 molecule(s), 9 atom(s) loaded."));
    }
}

TEST_F(PdbReaderTest, WithoutTerTheProteinIsClosedByTheFirstHeteroGroup) {
    std::string text = "HEADER    TEST" + std::string(48, ' ') + "1ABC\n" + ala_pair('A', 1) +
                       het_line(10, " C1 ", "LIG", 'A', 201);
    // Four protein atoms and one ligand atom; the first hetero record closes the protein.
    EXPECT_EQ(read_pdb_text(text), 5);
    ASSERT_EQ(cur_world->nmols, 2);
    // Closed at a hetero record before any hetero number: residue order, id
    // code as name; the ligand is closed at the end of the file.
    EXPECT_EQ(std::string(mol(0)->name), "1ABC");
    EXPECT_EQ(mol(0)->residua->next->atoms->color[0], color_ramp[999][0]);
    EXPECT_EQ(mol(1)->name, nullptr);
}

TEST_F(PdbReaderTest, MoleculesAreNumberedAfterTheWorldsLast) {
    molecule* m = add_molecule("OLD");
    m->number = 7;
    // The returned 8 is the atom count; the new molecules are numbered on from the existing 7.
    EXPECT_EQ(read_pdb_text(ala_pair('A', 1) + "TER\n" + ala_pair('B', 1)), 8);
    EXPECT_EQ(mol(1)->number, 8);
    EXPECT_EQ(mol(2)->number, 9);
    expect_consistent();
}

// ---- Residue and atom kinds ------------------------------------------------------

TEST_F(PdbReaderTest, ResidueAndAtomKinds) {
    // TER separates four molecules: alanine, an RNA and a DNA nucleotide, an unknown residue XYZ,
    // and a hetero ligand.
    std::string text = atom_line(1, " N  ", "ALA", 'A', 1) + atom_line(2, " CA ", "ALA", 'A', 1) +
                       atom_line(3, " C  ", "ALA", 'A', 1) + atom_line(4, " O  ", "ALA", 'A', 1) +
                       atom_line(5, " CB ", "ALA", 'A', 1) + "TER\n" + atom_line(6, " P  ", "  A", 'B', 1) +
                       atom_line(7, " C5'", "  A", 'B', 1) + atom_line(8, " P  ", " DG", 'B', 2) +
                       atom_line(9, " OP1", " DG", 'B', 2) + "TER\n" + atom_line(10, " C1 ", "XYZ", 'C', 1) +
                       "TER\n" + het_line(11, " C1 ", "LIG", 'D', 1);
    EXPECT_EQ(read_pdb_text(text), 11);
    ASSERT_EQ(cur_world->nmols, 4);
    residuum* ala = mol(0)->residua;
    EXPECT_TRUE(ala->flag & RES_AMINO);
    EXPECT_EQ(ala->type, 1);
    std::vector<i32> roles;
    // In alanine, N, C and O are main chain, CA is main chain and trace, and CB is side chain.
    for (atom* a = ala->atoms; a; a = a->next) roles.push_back(a->flag & (ATOM_MAINCHAIN | ATOM_TRACE | ATOM_SIDECHAIN));
    EXPECT_EQ(roles, (std::vector<i32>{ATOM_MAINCHAIN, ATOM_MAINCHAIN | ATOM_TRACE, ATOM_MAINCHAIN, ATOM_MAINCHAIN,
                                        ATOM_SIDECHAIN}));
    std::vector<i32> index;
    for (atom* a = ala->atoms; a; a = a->next) index.push_back(a->index);
    EXPECT_EQ(index, (std::vector<i32>{1, 2, 3, 4, 5}));
    // Protein atoms are drawn only as backbone wire, and the one trace atom gives nbb 1.
    EXPECT_EQ(ala->atoms->style, STYLE_NONE);
    EXPECT_EQ(ala->atoms->bb_style, BB_WIRE);
    EXPECT_EQ(mol(0)->bb_styles, BB_WIRE);
    EXPECT_EQ(mol(0)->nbb, 1);

    // RNA "  A" and DNA " DG" residues are nucleotides traced through P.
    residuum* rna = mol(1)->residua;
    residuum* dna = rna->next;
    EXPECT_TRUE(rna->flag & RES_NUCLEIC);
    EXPECT_EQ(rna->type, 1);
    EXPECT_TRUE(dna->flag & RES_NUCLEIC);
    EXPECT_EQ(dna->type, 0);
    EXPECT_EQ(rna->atoms->flag & ATOM_TRACE, ATOM_TRACE);
    EXPECT_EQ(rna->atoms->next->flag & (ATOM_MAINCHAIN | ATOM_TRACE | ATOM_SIDECHAIN), 0);
    // Each nucleotide's P is a trace atom, giving two, the world's largest count.
    EXPECT_EQ(mol(1)->nbb, 2);
    EXPECT_EQ(cur_world->max_nbb_atoms, 2);

    residuum* other = mol(2)->residua;
    EXPECT_TRUE(other->flag & RES_OTHER);
    EXPECT_EQ(other->type, 0);
    EXPECT_EQ(other->atoms->flag & (ATOM_MAINCHAIN | ATOM_TRACE | ATOM_SIDECHAIN), 0);

    residuum* lig = mol(3)->residua;
    // The hetero ligand is drawn as wire atoms with no backbone and keeps its residue name; its
    // atom name loses the leading blank.
    EXPECT_EQ(lig->flag & (RES_OTHER | RES_HETERO), RES_OTHER | RES_HETERO);
    EXPECT_EQ(lig->type, 20);
    EXPECT_EQ(lig->atoms->style, STYLE_WIRE);
    EXPECT_EQ(lig->atoms->bb_style, BB_NONE);
    EXPECT_EQ(mol(3)->atom_styles, STYLE_WIRE);
    EXPECT_EQ(std::string(lig->name), "LIG");
    EXPECT_EQ(std::string(lig->atoms->name), "C1 ");
}

TEST_F(PdbReaderTest, AtomFields) {
    // The coordinates 1.5, -2.25 and 3.125 are exact in binary, so they compare equal without
    // rounding.
    std::string text = pdb_record("ATOM", 12345, " CA ", ' ', "ALA", 'A', 7, ' ', 1.5f, -2.25f, 3.125f, 0.5f, 20.0f, " C") +
                       pdb_record("ATOM", 12346, " CB ", ' ', "ALA", 'A', 7, ' ', 0, 0, 0, 1.0f, 5.0f) +
                       pdb_record("HETATM", 12347, "CA  ", ' ', " CA", 'A', 8, ' ', 0, 0, 0, 0.25f, 30.0f);
    EXPECT_EQ(read_pdb_text(text), 3);
    atom* ca = mol(0)->residua->atoms;
    EXPECT_EQ(ca->number, 12345);
    EXPECT_EQ(ca->frame->x, 1.5f);
    EXPECT_EQ(ca->frame->y, -2.25f);
    EXPECT_EQ(ca->frame->z, 3.125f);
    EXPECT_EQ(ca->pos[1], -2.25f);
    EXPECT_EQ(ca->occupancy, 0.5f);
    EXPECT_EQ(ca->temp, 20.0f);
    EXPECT_EQ(ca->element, 6);
    EXPECT_EQ(mol(0)->residua->number, 7);
    EXPECT_EQ(mol(0)->residua->chain, 'A');
    // Ranges start at the constructor's 0.
    EXPECT_EQ(mol(0)->occ_min, 0.0f);
    // occ_max 1.0 comes from the CB; the HETATM atom is a separate molecule and does not touch
    // these ranges.
    EXPECT_EQ(mol(0)->occ_max, 1.0f);
    EXPECT_EQ(mol(0)->temp_max, 20.0f);
    // A calcium ion written in column 13 is calcium, and a HETATM atom keeps
    // its occupancy and temperature factor.
    atom* ion = mol(1)->residua->atoms;
    EXPECT_EQ(ion->element, 20);
    EXPECT_EQ(ion->occupancy, 0.25f);
    EXPECT_EQ(ion->temp, 30.0f);
}

// Serials past 99999: hybrid-36 is decoded, anything else numbered on.
TEST_F(PdbReaderTest, LargeSerials) {
    auto with_serial = [](const char* serial, int i) {
        // Offset 6 with length 5 is columns 7-11, the serial field.
        std::string line = atom_line(1, " CA ", "ALA", 'A', i);
        return line.replace(6, 5, serial);
    };
    // 99999 and A0000 decode to 99999 and 100000; stars and blanks take the next numbers, 100001
    // and 100002; A000Z decodes to 100035, and the unreadable 12x45 follows as 100036.
    std::string text = with_serial("99999", 1) + with_serial("A0000", 2) + with_serial("*****", 3) +
                       with_serial("     ", 4) + with_serial("A000Z", 5) + with_serial("12x45", 6);
    EXPECT_EQ(read_pdb_text(text), 6);
    std::vector<i32> numbers;
    for (residuum* r = mol(0)->residua; r; r = r->next) numbers.push_back(r->atoms->number);
    EXPECT_EQ(numbers, (std::vector<i32>{99999, 100000, 100001, 100002, 100035, 100036}));
}

TEST_F(PdbReaderTest, IdCode) {
    std::string hetero = het_line(1, " C1 ", "LIG", 'A', 1) + het_line(2, " C1 ", "LIG", 'A', 2);
    // 17 characters plus 45 blanks leave only three characters, 1AB, in columns 63-66, which
    // yields no id code.
    std::string short_header = "HEADER    PROTEIN" + std::string(45, ' ') + "1AB\n";
    std::string old_layout = het_line(3, " C1 ", "LIG", 'A', 3);
    // Columns 73-76 of a hetero record carry 2XYZ, which becomes the name when the header gives
    // none.
    old_layout.replace(72, 4, "2XYZ");
    struct {
        std::string text;
        const char* name;
    } cases[] = {
        {"HEADER    PROTEIN" + std::string(45, ' ') + "1ABC\n" + hetero, "1ABC"},
        {short_header + hetero, nullptr},
        {short_header + old_layout + hetero, "2XYZ"},
        {"HEADER    PROTEIN" + std::string(45, ' ') + "ABCD\n" + hetero, nullptr},
    };
    // A code starting with a letter, ABCD, is not taken either.
    for (auto& c : cases) {
        clear_world();
        read_pdb_text(c.text);
        ASSERT_GE(cur_world->nmols, 2);
        if (c.name)
            EXPECT_STREQ(mol(0)->name, c.name);
        else
            EXPECT_EQ(mol(0)->name, nullptr);
    }
}

// ---- Alternate locations -------------------------------------------------------

TEST_F(PdbReaderTest, AlternateLocations) {
    // Alternates of CB, OG, THR's CA and the ligand's C1 make twelve records, of which eight atoms
    // are kept.
    std::string text = atom_line(1, " N  ", "SER", 'A', 1) + atom_line(2, " CA ", "SER", 'A', 1) +
                       atom_line(3, " CB ", "SER", 'A', 1, 1, 0, 0, 'A') + atom_line(4, " CB ", "SER", 'A', 1, 2, 0, 0, 'B') +
                       atom_line(5, " OG ", "SER", 'A', 1, 1, 0, 0, 'A') + atom_line(6, " OG ", "SER", 'A', 1, 2, 0, 0, 'B') +
                       atom_line(7, " C  ", "SER", 'A', 1) +
                       // The next residue takes the first indicator it meets.
                       atom_line(8, " CA ", "THR", 'A', 2, 0, 0, 0, 'B') + atom_line(9, " CA ", "THR", 'A', 2, 0, 0, 0, 'C') +
                       "TER\n" + het_line(10, " C1 ", "LIG", 'A', 3, 1, 0, 0, 'A') +
                       het_line(11, " C1 ", "LIG", 'A', 3, 2, 0, 0, 'B') + het_line(12, " C2 ", "LIG", 'A', 3);
    EXPECT_EQ(read_pdb_text(text), 8);
    EXPECT_EQ(atom_names(mol(0)), (std::vector<std::string>{"N  ", "CA ", "CB ", "OG ", "C  ", "CA "}));
    // The kept CB is the A copy at x 1.0; THR keeps its B atom, serial 8, and the ligand its A
    // copy.
    EXPECT_EQ(mol(0)->residua->atoms->next->next->frame->x, 1.0f);
    EXPECT_EQ(mol(0)->residua->next->atoms->number, 8);
    EXPECT_EQ(atom_names(mol(1)), (std::vector<std::string>{"C1 ", "C2 "}));
    EXPECT_EQ(mol(1)->residua->atoms->frame->x, 1.0f);
    expect_consistent();
}

// ---- Models ----------------------------------------------------------------------

std::string model(int serial, const std::string& body) {
    // Each model ends with TER and ENDMDL, so molecules close inside every model.
    return "MODEL     " + std::to_string(serial) + "\n" + body + "TER\nENDMDL\n";
}

std::string two_atoms(float x) {
    return atom_line(1, " N  ", "ALA", 'A', 1, x, 0, 0) + atom_line(2, " CA ", "ALA", 'A', 1, x + 1, 0, 0);
}

TEST_F(PdbReaderTest, ThreeModelModes) {
    std::string text = model(1, two_atoms(10)) + model(2, two_atoms(20)) + model(3, two_atoms(30)) + "END\n";
    struct {
        int first_only, multiple;
        std::vector<int> atoms;
        int frames;
    } cases[] = {{1, 1, {2}, 1}, {1, 0, {2}, 1}, {0, 1, {2}, 3}, {0, 0, {2, 2, 2}, 1}};
    // first_only overrides multiple. multiple alone keeps one molecule whose atoms get one frame
    // per model, and neither option makes each model its own molecule; the count returned is two
    // atoms per molecule.
    for (auto& c : cases) {
        clear_world();
        opt_first_model_only = c.first_only;
        opt_multiple_models = c.multiple;
        EXPECT_EQ(read_pdb_text(text), 2 * (int)c.atoms.size());
        EXPECT_EQ(atoms_per_molecule(), c.atoms);
        atom* ca = mol(0)->residua->atoms->next;
        EXPECT_EQ(frames(ca), c.frames);
        if (c.frames == 3) {
            // Frames follow model order, putting CA at x 11, 21 and 31, while pos keeps the first
            // model's 11.
            EXPECT_EQ(ca->frame->next->x, 21.0f);
            EXPECT_EQ(ca->frame->next->next->x, 31.0f);
            EXPECT_EQ(ca->frame->next->next->number, 3);
            EXPECT_EQ(ca->pos[0], 11.0f);
        }
        expect_consistent();
    }
}

TEST_F(PdbReaderTest, ModelsAsFramesMatchAtomsByIdentity) {
    opt_first_model_only = 0;
    opt_multiple_models = 1;
    std::string first = atom_line(1, " N  ", "ALA", 'A', 1, 1, 0, 0) + atom_line(2, " CA ", "ALA", 'A', 1, 2, 0, 0) +
                        atom_line(3, " CB ", "ALA", 'A', 1, 3, 0, 0);
    // Model 2 lacks CA; model 3 has its atoms in another order, an extra
    // atom, and a water and an alternate atom that are filtered out.
    std::string second = atom_line(1, " N  ", "ALA", 'A', 1, 11, 0, 0) + atom_line(3, " CB ", "ALA", 'A', 1, 13, 0, 0);
    std::string third = atom_line(3, " CB ", "ALA", 'A', 1, 23, 0, 0, 'A') +
                        atom_line(3, " CB ", "ALA", 'A', 1, 99, 0, 0, 'B') + atom_line(1, " N  ", "ALA", 'A', 1, 21, 0, 0) +
                        atom_line(2, " CA ", "ALA", 'A', 1, 22, 0, 0) + atom_line(4, " CG ", "ALA", 'A', 1, 24, 0, 0) +
                        het_line(5, " O  ", "HOH", 'A', 50, 25, 0, 0);
    // Only model 1 creates atoms; later models are matched to them by identity, not by record
    // order.
    EXPECT_EQ(read_pdb_text(model(1, first) + model(2, second) + model(3, third)), 3);
    ASSERT_EQ(cur_world->nmols, 1);
    std::vector<std::vector<f32>> xs;
    for (atom* a = mol(0)->residua->atoms; a; a = a->next) {
        std::vector<f32> x;
        for (coordinate_frame* f = a->frame; f; f = f->next) x.push_back(f->x);
        xs.push_back(x);
    }
    // One row per atom across the three models: CA, missing from model 2, repeats 2, and model 3's
    // reordered atoms land on the right atoms.
    EXPECT_EQ(xs, (std::vector<std::vector<f32>>{{1, 11, 21}, {2, 2, 22}, {3, 13, 23}}));
    EXPECT_TRUE(status_seen("Model 2: 1 atom(s) missing; they keep their previous coordinates."));
    EXPECT_TRUE(status_seen("Model 3: 1 extra atom(s) ignored."));
    expect_consistent();
}

TEST_F(PdbReaderTest, ModelsAsFramesSpanEveryMoleculeOfTheFile) {
    opt_first_model_only = 0;
    opt_multiple_models = 1;
    // The earlier peptide keeps one frame, while every atom of both new chains gets a frame per
    // model.
    add_peptide(2);  // a molecule from before is not touched
    std::string body = ala_pair('A', 1) + "TER\n" + ala_pair('B', 1);
    EXPECT_EQ(read_pdb_text(model(1, body) + model(2, body) + "END\n"), 8);
    EXPECT_EQ(cur_world->nmols, 3);
    EXPECT_EQ(frames(mol(0)->residua->atoms), 1);
    for (int i = 1; i < 3; i++)
        for (residuum* r = mol(i)->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) EXPECT_EQ(frames(a), 2);
}

// ---- Lines, malformed and refused files -------------------------------------------

TEST_F(PdbReaderTest, WindowsLineEndsAndLastLineWithoutLineEnd) {
    std::string text = ala_pair('A', 1);
    std::string crlf;
    // Every line end becomes CR LF, then a ligand record is appended and its own line end removed.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    crlf += het_line(9, " C1 ", "LIG", 'A', 9);
    crlf.pop_back();  // the last record has no line end at all
    EXPECT_EQ(read_pdb_text(crlf), 5);
    EXPECT_EQ(atoms_per_molecule(), (std::vector<int>{4, 1}));
    // The residue name on the unterminated last line is read whole, and no atom name keeps a
    // carriage return.
    EXPECT_STREQ(mol(1)->residua->name, "LIG");
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (std::string& name : atom_names(m)) EXPECT_EQ(name.find('\r'), std::string::npos);
}

TEST_F(PdbReaderTest, LongAndShortLines) {
    std::string longline = atom_line(1, " CA ", "ALA", 'A', 1);
    longline.pop_back();
    // The newline is replaced by 5000 extra characters, so the reader must take its columns from
    // an overlong line.
    longline += std::string(5000, 'x') + "\n";
    // A record that ends right after z: no occupancy, temperature or element.
    std::string shortline = atom_line(2, " CA ", "ALA", 'A', 2, 5, 6, 7).substr(0, 54) + "\n";
    // The blank line and the line "E" are not records and add nothing.
    EXPECT_EQ(read_pdb_text(longline + shortline + "\n" + "E\n"), 2);
    atom* a = mol(0)->residua->next->atoms;
    EXPECT_EQ(a->frame->z, 7.0f);
    EXPECT_EQ(a->occupancy, 1.0f);  // a missing occupancy counts as full, as other readers take it
    // With no element columns, the element is guessed from the name, CA giving carbon.
    EXPECT_EQ(a->element, 6);
}

TEST_F(PdbReaderTest, MalformedRecordsAreSkippedAndReported) {
    std::string bad_coordinate = atom_line(2, " CB ", "ALA", 'A', 1);
    // Offset 38 is the y field, columns 39-46; offset 22 is the residue number, columns 23-26; the
    // cut line ends inside y at 40 characters.
    bad_coordinate.replace(38, 8, "  1a.000");
    std::string bad_residue = atom_line(3, " CG ", "ALA", 'A', 1);
    bad_residue.replace(22, 4, "  ? ");
    std::string cut = atom_line(4, " CD ", "ALA", 'A', 1).substr(0, 40) + "\n";
    EXPECT_EQ(read_pdb_text(atom_line(1, " CA ", "ALA", 'A', 1) + bad_coordinate + bad_residue + cut), 1);
    EXPECT_TRUE(status_seen("1 molecule(s), 1 atom(s) loaded."));
    // The three skipped records are counted in one error, while the status reports the one good
    // atom.
    ASSERT_EQ(calls().errors.size(), 1u);
    EXPECT_NE(calls().errors[0].find("3 ATOM or HETATM record(s)"), std::string::npos);
    expect_consistent();
}

struct refused_case {
    const char* name;
    std::string content;
    const char* reason;
};

TEST_F(PdbReaderTest, RefusedFilesLeaveTheWorldAsItWas) {
    std::string real = read_file(data_path("2hhb.ent"));
    // The gzip copy of a real entry supplies the truncated and corrupt cases.
    std::string whole = read_file(put_gzip("whole.gz", real));
    std::string bad_coordinates = atom_line(1, " CA ", "ALA", 'A', 1);
    bad_coordinates.replace(30, 8, "xxxxxxxx");
    const std::vector<refused_case> cases = {
        {"empty file", "", "no ATOM or HETATM records"},
        {"binary junk", std::string("\x01\x02\x00\xff\xfe junk\0\n\x7f\x03", 14), "no ATOM or HETATM records"},
        {"gzip magic before junk", std::string("\x1f\x8b\x08\x00junk\n", 9) + std::string(100, '\x55'),
         "could not be read to its end"},
        {"truncated gzip", whole.substr(0, whole.size() * 2 / 3), "could not be read to its end"},
        {"corrupt gzip", whole.substr(0, 40) + std::string(200, '\x55') + whole.substr(240),
         "could not be read to its end"},
        {"only unreadable records", bad_coordinates, "None of the 1 ATOM or HETATM records"},
    };
    // A 15-atom peptide sits in the world and bond rebuilding is on, so any partial load or
    // follow-up work would show in the checks below.
    molecule* before = add_peptide(3);
    opt_rebuild_bonds = 1;
    for (const refused_case& c : cases) {
        calls().errors.clear();
        calls().status.clear();
        // Each file is refused with READ_FAILED and exactly one error that names the reason.
        EXPECT_EQ(read_pdb_file(put("refused", c.content)), READ_FAILED) << c.name;
        ASSERT_EQ(calls().errors.size(), 1u) << c.name;
        EXPECT_NE(calls().errors[0].find(c.reason), std::string::npos) << c.name << ": " << calls().errors[0];
        // zlib's reason alone, without the descriptor zlib knows the file by.
        EXPECT_EQ(calls().errors[0].find("<fd:"), std::string::npos) << c.name << ": " << calls().errors[0];
        for (const std::string& s : calls().status) EXPECT_EQ(s.find("loaded"), std::string::npos) << c.name;
        // The world is as before: only the peptide, its counts unchanged and max_nbb_atoms still
        // 0.
        EXPECT_EQ(cur_world->molecules, before);
        EXPECT_EQ(before->next, nullptr);
        EXPECT_EQ(cur_world->nmols, 1);
        EXPECT_EQ(cur_world->natoms, 15);
        EXPECT_EQ(cur_world->max_nbb_atoms, 0);
    }
}

// ---- Follow-up work ----------------------------------------------------------------

TEST_F(PdbReaderTest, BondsSecondaryStructureAndCentring) {
    opt_rebuild_bonds = 1;
    opt_auto_center = 1;
    // CB lies 1.5 from the first CA and the second CA 10 away, so only the CA-CB bond forms.
    std::string text = atom_line(1, " CA ", "ALA", 'A', 1, 10, 20, 30) + atom_line(2, " CB ", "ALA", 'A', 1, 11.5f, 20, 30) +
                       atom_line(3, " CA ", "ALA", 'A', 2, 20, 20, 30);
    EXPECT_EQ(read_pdb_text(text), 3);
    atom* ca = mol(0)->residua->atoms;
    EXPECT_EQ(ca->nbonds, 1);
    EXPECT_EQ(ca->bonds->partner, ca->next);
    // CB is the last atom of residue 1, so the bond stays within that residue.
    EXPECT_EQ(ca->next->next, nullptr);
    EXPECT_TRUE(status_seen("Rebuilding bonds..."));
    EXPECT_TRUE(status_seen("Loading PDB molecules..."));
    // Centred: the box of the atoms (10..20, 20, 30) moves to the origin.
    EXPECT_EQ(mol(0)->shift[0], -15.0f);
    EXPECT_EQ(mol(0)->shift[1], -20.0f);
    EXPECT_EQ(mol(0)->shift[2], -30.0f);
}

TEST_F(PdbReaderTest, SecondaryStructureIsAssigned) {
    // An ideal helix trace: 1.5 rise and 100 degrees a residue, radius 2.3.
    std::string text;
    for (int i = 0; i < 12; i++) {
        // Each residue turns 100 degrees and rises 1.5 along z.
        float t = (float)i * 100.0f * 3.14159265f / 180.0f;
        text += atom_line(i + 1, " CA ", "ALA", 'A', i + 1, 2.3f * cosf(t), 2.3f * sinf(t), 1.5f * (float)i);
    }
    EXPECT_EQ(read_pdb_text(text), 12);
    int helix = 0;
    for (residuum* r = mol(0)->residua; r; r = r->next) helix += (r->flag & RES_HELIX) != 0;
    EXPECT_EQ(helix, 8);
}

// ---- Size ------------------------------------------------------------------------

TEST_F(PdbReaderTest, MoreThan99999Atoms) {
    std::string text;
    // Room is reserved for about 81 bytes a record across 110000 lines, avoiding repeated growth.
    text.reserve(110000 * 81);
    const int n = 100010;
    for (int i = 1; i <= n; i++) {
        // Residue numbers (i + 1) / 2 wrap at 10000, so numbering restarts lower and the file
        // splits into several molecules; coordinates lie on a 50 by 50 grid of 3.8 spacing,
        // stacked in layers.
        std::string line = atom_line(i <= 99999 ? i : 0, i % 2 ? " N  " : " CA ", "GLY", 'A', (i + 1) / 2 % 10000,
                                     (float)(i % 50) * 3.8f, (float)(i / 50 % 50) * 3.8f, (float)(i / 2500) * 3.8f);
        // Past 99999 the serials come as hybrid-36 up to 100005, then as
        // the stars some programs write.
        if (i > 99999) line.replace(6, 5, i <= 100005 ? "A000" + std::to_string(i - 100000) : "*****");
        text += line;
    }
    // The stars after A0005 are numbered on, so serials run from 1 to 100010 without a gap across
    // all molecules.
    EXPECT_EQ(read_pdb_text(text), n);
    int count = 0;
    i32 last = 0;
    bool ascending = true;
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) {
                ascending &= a->number == last + 1;
                last = a->number;
                count++;
            }
    EXPECT_EQ(count, n);
    EXPECT_TRUE(ascending);
    EXPECT_EQ(last, n);
    expect_consistent();
}

}  // namespace
