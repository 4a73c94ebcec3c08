// How the PDB reader builds residues and frames from what real entries hold:
// alternate locations (one atom per name), modified amino acids written as
// HETATM records inside a chain, and MODEL records without atoms.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "files/pdb_reader.h"
#include "model/colors.h"
#include "model/memdebug.h"
#include "model/records.h"
#include "tests/files/file_fixture.h"
#include "tests/support/external_tool.h"

namespace {

std::string atom_line(int serial, const char* name, const char* res, char chain, int num, float x = 0,
                      char alt = ' ', float occupancy = 1.0f, float temp = 10.0f) {
    // The alternate location and occupancy can be chosen, the insertion code is always blank, and
    // y and z are always 0.
    return pdb_record("ATOM", serial, name, alt, res, chain, num, ' ', x, 0, 0, occupancy, temp);
}

std::string het_line(int serial, const char* name, const char* res, char chain, int num, float x = 0,
                     float occupancy = 1.0f, float temp = 10.0f) {
    // HETATM records here never carry an alternate location letter.
    return pdb_record("HETATM", serial, name, ' ', res, chain, num, ' ', x, 0, 0, occupancy, temp);
}

// A residue of backbone atoms N, CA, C along x, as ATOM or HETATM records.
std::string backbone(bool hetero, const char* res, char chain, int num, float temp = 10.0f) {
    std::string s;
    // Each residue is centred 3.8 units further along x. For example, residue 2 puts N, CA and C
    // at x = 6.6, 7.6 and 8.6, with serials 20, 21 and 22.
    float x = 3.8f * (float)num;
    const char* names[] = {" N  ", " CA ", " C  "};
    for (int i = 0; i < 3; i++)
        s += hetero ? het_line(num * 10 + i, names[i], res, chain, num, x + (float)i - 1, 1.0f, temp)
                    : atom_line(num * 10 + i, names[i], res, chain, num, x + (float)i - 1, ' ', 1.0f, temp);
    return s;
}

class PdbResidueRulesTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        opt_auto_center = 0;
        // Waters are skipped, which the water_skipped case depends on.
        opt_skip_water = 1;
        // A colour ramp is set so the colour test can compare colours of the chain's ends.
        make_color_ramp(RAMP_BLUE_GREEN_RED);
    }

    static std::string names(const residuum* r) {
        std::string s;
        // Atom names keep their padding, so the names of a residue read like "N   CA  C" with
        // single spaces between 3-character names.
        for (const atom* a = r->atoms; a; a = a->next) s += std::string(s.empty() ? "" : " ") + a->name;
        return s;
    }

    static const residuum* residue(int number) {
        for (molecule* m = cur_world->molecules; m; m = m->next)
            for (residuum* r = m->residua; r; r = r->next)
                if (r->number == number) return r;
        return nullptr;
    }

    static const atom* atom_named(const residuum* r, const char* name) {
        for (const atom* a = r->atoms; a; a = a->next)
            if (std::string(a->name) == name) return a;
        return nullptr;
    }

    // Residue numbers of each molecule, in list order.
    static std::vector<std::vector<int>> molecules() {
        std::vector<std::vector<int>> all;
        for (molecule* m = cur_world->molecules; m; m = m->next) {
            all.emplace_back();
            for (residuum* r = m->residua; r; r = r->next) all.back().push_back(r->number);
        }
        return all;
    }
};

// ---- Alternate locations -----------------------------------------------------------

// Residues and atom names as Biopython reads them (one atom per name), for
// the first model; empty when Biopython is not installed.
std::map<int, std::string> biopython_names(const std::string& path) {
    // The script pads each name to 3 characters with '%-3s', so its lines match what names()
    // builds.
    const char* script =
        "import sys, warnings\n"
        "from Bio.PDB import PDBParser\n"
        "warnings.simplefilter('ignore')\n"
        "s = PDBParser(QUIET=True).get_structure('s', sys.argv[1])\n"
        "for r in s[0].get_residues():\n"
        "    print(r.id[1], ' '.join('%-3s' % a.get_name() for a in r))\n";
    // The system interpreter at its fixed path is tried before python3 on the PATH.
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        bool ok = false;
        std::string out = run_program({python, "-c", script, path}, &ok);
        // The first interpreter that runs successfully supplies the result, even when that result
        // is empty.
        if (!ok) continue;
        std::map<int, std::string> result;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            size_t blank = line.find(' ');
            // Residues are keyed by number alone, so a later residue with the same number replaces
            // an earlier one. The map built from the reader below is keyed the same way.
            result[std::stoi(line.substr(0, blank))] = line.substr(blank + 1);
        }
        return result;
    }
    return {};
}

// ARG 27 of a real entry: CZ without a letter, then CZ with B, then NH1 and
// NH2 with A and B each. One CZ (the one without a letter) and the A atoms.
TEST_F(PdbResidueRulesTest, RealEntryKeepsOneAtomPerNameTheBlankOrTheFirstLetter) {
    std::string path = data_path("disordered.pdb");
    ASSERT_GT(read_pdb_file(path), 0);
    const residuum* arg = residue(27);
    ASSERT_NE(arg, nullptr);
    EXPECT_EQ(names(arg), "N   CA  C   O   CB  CG  CD  NE  CZ  NH1 NH2");
    // These x values are those of the atoms kept: the CZ without a letter, and the A atoms of NH1
    // and NH2.
    EXPECT_FLOAT_EQ(atom_named(arg, "CZ ")->frame->x, 59.081f);
    EXPECT_FLOAT_EQ(atom_named(arg, "NH1")->frame->x, 57.848f);
    EXPECT_FLOAT_EQ(atom_named(arg, "NH2")->frame->x, 59.908f);
    std::map<int, std::string> reference = biopython_names(path);
    if (reference.empty()) GTEST_SKIP() << "Biopython is not installed";
    std::map<int, std::string> ours;
    // Residue names are collected the same way as in biopython_names so the two maps can be
    // compared directly.
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next) ours[r->number] = names(r);
    EXPECT_EQ(ours, reference);
}

struct alt_case {
    const char* name;
    std::string text;
    const char* atoms;  // names of residue 1
    // Each case places the kept CZ at x = 1, the first record that has that name.
    float cz_x;         // x of its CZ
};

class AlternateLocations : public PdbResidueRulesTest, public ::testing::WithParamInterface<alt_case> {};

TEST_P(AlternateLocations, OneAtomPerName) {
    ASSERT_GT(read_pdb_text(GetParam().text), 0);
    const residuum* r = residue(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(names(r), GetParam().atoms);
    ASSERT_NE(atom_named(r, "CZ "), nullptr);
    // The x values are small whole numbers, so an exact float comparison holds.
    EXPECT_EQ(atom_named(r, "CZ ")->frame->x, GetParam().cz_x);
}

INSTANTIATE_TEST_SUITE_P(
    PdbReader, AlternateLocations,
    ::testing::Values(
        alt_case{"blank_then_B_then_A_and_B",
                 atom_line(1, " CZ ", "ARG", 'A', 1, 1) + atom_line(2, " CZ ", "ARG", 'A', 1, 2, 'B') +
                     atom_line(3, " NH1", "ARG", 'A', 1, 3, 'A') + atom_line(4, " NH1", "ARG", 'A', 1, 4, 'B'),
                 "CZ  NH1", 1},
        alt_case{"letters_in_blocks",
                 atom_line(1, " CZ ", "ARG", 'A', 1, 1, 'A') + atom_line(2, " NH1", "ARG", 'A', 1, 2, 'A') +
                     atom_line(3, " CZ ", "ARG", 'A', 1, 3, 'B') + atom_line(4, " NH1", "ARG", 'A', 1, 4, 'B') +
                     atom_line(5, " OXT", "ARG", 'A', 1, 5),
                 "CZ  NH1 OXT", 1},
        alt_case{"name_met_only_with_B",
                 atom_line(1, " CZ ", "ARG", 'A', 1, 1, 'A') + atom_line(2, " CZ ", "ARG", 'A', 1, 2, 'B') +
                     atom_line(3, " NH2", "ARG", 'A', 1, 3, 'B'),
                 "CZ  NH2", 1},
        alt_case{"next_residue_starts_afresh",
                 atom_line(1, " CZ ", "ARG", 'A', 1, 1, 'B') + atom_line(2, " CZ ", "ARG", 'A', 2, 2, 'A') +
                     atom_line(3, " CZ ", "ARG", 'A', 2, 3, 'B'),
                 "CZ ", 1},
        alt_case{"letter_then_blank",
                 atom_line(1, " CZ ", "ARG", 'A', 1, 1, 'A') + atom_line(2, " CZ ", "ARG", 'A', 1, 2) +
                     atom_line(3, " NH1", "ARG", 'A', 1, 3),
                 "CZ  NH1", 1},
        // Names repeated without letters are two atoms, as written.
        alt_case{"repeated_names_without_letters",
                 atom_line(1, " CZ ", "ARG", 'A', 1, 1) + atom_line(2, " CZ ", "ARG", 'A', 1, 2), "CZ  CZ ", 1}),
    [](const ::testing::TestParamInfo<alt_case>& info) { return std::string(info.param.name); });

// ---- Modified amino acids in chains ---------------------------------------------

TEST_F(PdbResidueRulesTest, RealEntryWithSelenomethioninesIsOneChain) {
    ASSERT_GT(read_pdb_file(data_path("1A8O.pdb.gz")), 0);
    ASSERT_EQ(cur_world->nmols, 1);
    molecule* m = cur_world->molecules;
    // 70 residues cover numbers 151 to 220, and the backbone trace must have one point per
    // residue.
    EXPECT_EQ(m->nres, 70);  // 151 to 220; the waters are skipped
    EXPECT_EQ(m->nbb, 70);   // the trace runs through every residue
    int expected = 151;
    // The trace must visit residues in order with no gaps, including across the selenomethionines.
    for (backbone_point* p = m->backbone; p; p = p->next) EXPECT_EQ(p->atom->residuum->number, expected++);
    for (int number : {151, 185, 214, 215}) {
        const residuum* mse = residue(number);
        ASSERT_NE(mse, nullptr);
        EXPECT_STREQ(mse->name, "MSE");
        EXPECT_TRUE(mse->flag & RES_AMINO) << number;
        EXPECT_FALSE(mse->flag & RES_OTHER) << number;
        EXPECT_TRUE(mse->flag & RES_HETERO) << number;  // still written as it was read
        const atom* ca = atom_named(mse, "CA ");
        ASSERT_NE(ca, nullptr);
        EXPECT_EQ(ca->flag & (ATOM_MAINCHAIN | ATOM_TRACE), ATOM_MAINCHAIN | ATOM_TRACE);
        ASSERT_NE(atom_named(mse, "CE "), nullptr);
        EXPECT_EQ(atom_named(mse, "CE ")->flag & ATOM_SIDECHAIN, ATOM_SIDECHAIN);
        EXPECT_EQ(ca->style, STYLE_NONE);
        EXPECT_EQ(ca->bb_style, BB_WIRE);
    }
    EXPECT_EQ(m->atom_styles, STYLE_NONE);
    EXPECT_EQ(m->bb_styles, BB_WIRE);
}

struct chain_case {
    const char* name;
    std::string text;
    std::vector<std::vector<int>> molecules;  // residue numbers per molecule
};

class ModifiedResidues : public PdbResidueRulesTest, public ::testing::WithParamInterface<chain_case> {};

TEST_P(ModifiedResidues, StayInTheChainTheyContinue) {
    ASSERT_GT(read_pdb_text(GetParam().text), 0);
    EXPECT_EQ(molecules(), GetParam().molecules);
    int atoms = 0;
    for (molecule* m = cur_world->molecules; m; m = m->next) {
        int in_molecule = 0;
        for (residuum* r = m->residua; r; r = r->next) {
            // Every residue must point back to the molecule whose list holds it, including
            // residues kept in a chain they continue.
            EXPECT_EQ(r->molecule, m);
            for (atom* a = r->atoms; a; a = a->next) in_molecule++;
        }
        // Each molecule's atom count and the world's total must agree with the lists, including
        // where a modified residue now sits.
        EXPECT_EQ(m->natoms, in_molecule);
        atoms += in_molecule;
    }
    EXPECT_EQ(cur_world->natoms, atoms);
}

const std::string ter = "TER\n";

INSTANTIATE_TEST_SUITE_P(
    PdbReader, ModifiedResidues,
    ::testing::Values(
        chain_case{"inside", backbone(false, "ALA", 'A', 1) + backbone(true, "MSE", 'A', 2) + backbone(false, "ALA", 'A', 3),
                   {{1, 2, 3}}},
        chain_case{"two_in_a_row",
                   backbone(false, "ALA", 'A', 1) + backbone(true, "MSE", 'A', 2) + backbone(true, "MSE", 'A', 3) +
                       backbone(false, "ALA", 'A', 4),
                   {{1, 2, 3, 4}}},
        chain_case{"first_residues_of_the_chain",
                   backbone(true, "MSE", 'A', 1) + backbone(true, "MSE", 'A', 2) + backbone(false, "ALA", 'A', 3),
                   {{1, 2, 3}}},
        chain_case{"last_residue_before_TER",
                   backbone(false, "ALA", 'A', 1) + backbone(true, "MSE", 'A', 2) + ter + backbone(false, "ALA", 'B', 1),
                   {{1, 2}, {1}}},
        chain_case{"last_residue_of_the_file", backbone(false, "ALA", 'A', 1) + backbone(true, "MSE", 'A', 2),
                   {{1, 2}}},
        // What does not continue the chain stays a molecule of its own.
        chain_case{"ligand_without_backbone_atoms",
                   backbone(false, "ALA", 'A', 1) + het_line(90, " C1 ", "LIG", 'A', 2) + het_line(91, " O1 ", "LIG", 'A', 2) +
                       backbone(false, "ALA", 'A', 3),
                   {{1}, {2}, {3}}},
        chain_case{"another_chain_letter",
                   backbone(false, "ALA", 'A', 1) + backbone(true, "MSE", 'B', 2) + backbone(false, "ALA", 'B', 3),
                   {{1}, {2, 3}}},
        chain_case{"a_gap_in_the_numbering",
                   backbone(false, "ALA", 'A', 1) + backbone(true, "MSE", 'A', 3) + backbone(false, "ALA", 'A', 4),
                   {{1}, {3, 4}}},
        chain_case{"ion_then_ligand_after_the_chain",
                   backbone(false, "ALA", 'A', 1) + het_line(90, "ZN  ", " ZN", 'A', 2) + het_line(91, " C1 ", "LIG", 'A', 3),
                   {{1}, {2}, {3}}},
        chain_case{"water_skipped", backbone(false, "ALA", 'A', 1) + het_line(90, " O  ", "HOH", 'A', 2), {{1}}}),
    [](const ::testing::TestParamInfo<chain_case>& info) { return std::string(info.param.name); });

// A chain split by a ligand keeps the ranges of its own atoms; a modified
// residue that stays brings its own; the chain is coloured by residue order
// also when a modified residue came before the ligand.
TEST_F(PdbResidueRulesTest, RangesAndColoursFollowWhereTheResidueEnds) {
    // Temperature factors of 20 for the ALA residues, 40 for the modified residue and 80 for the
    // ligand show which molecule each range comes from.
    std::string text = backbone(false, "ALA", 'A', 1, 20.0f) + backbone(true, "MSE", 'A', 2, 40.0f) +
                       backbone(false, "ALA", 'A', 3, 20.0f) + het_line(90, " C1 ", "LIG", 'A', 4, 0, 1.0f, 80.0f);
    ASSERT_GT(read_pdb_text(text), 0);
    ASSERT_EQ(molecules(), (std::vector<std::vector<int>>{{1, 2, 3}, {4}}));
    molecule* chain = cur_world->molecules;
    molecule* ligand = chain->next;
    // The chain's maximum of 40 comes from the modified residue it kept, not from the ligand's 80.
    EXPECT_EQ(chain->temp_max, 40.0f);
    EXPECT_EQ(ligand->temp_max, 80.0f);
    // Residue order: the first and last residues take the ramp's ends.
    EXPECT_NE(chain->residua->atoms->color[0], last_residuum(chain->residua)->atoms->color[0]);
}

// ---- MODEL records without atoms ----------------------------------------------------

int frames_of(const atom* a) {
    int n = 0;
    // The frame list of one atom is counted.
    for (const coordinate_frame* f = a->frame; f; f = f->next) n++;
    return n;
}

// Thousands of bare MODEL records after a model of 200 atoms: no frame is
// added for any of them, and the memory in use does not grow with them.
TEST_F(PdbResidueRulesTest, ModelsWithoutAtomsAddNoFrames) {
    opt_first_model_only = 0;
    opt_multiple_models = 1;
    std::string first;
    // Each of the 200 atoms is a CA in its own residue, numbered 1 to 200.
    for (int i = 1; i <= 200; i++) first += atom_line(i, " CA ", "ALA", 'A', i, 3.8f * (float)i);
    std::string second;
    // The last model moves every atom to x = 1000 + its residue number, so its frame can be told
    // apart.
    for (int i = 1; i <= 200; i++) second += atom_line(i, " CA ", "ALA", 'A', i, 1000.0f + (float)i);
    auto file = [&](int bare) {
        std::string text = "MODEL        1\n" + first + "ENDMDL\n";
        // The bare models are numbered from 2 upward. Each has a MODEL and an ENDMDL line with no
        // atoms between them.
        for (int k = 0; k < bare; k++) text += "MODEL     " + std::to_string(k + 2) + "\nENDMDL\n";
        return text + "MODEL     9999\n" + second + "ENDMDL\n";
    };
    size_t blocks[2];
    int index = 0;
    for (int bare : {10, 5000}) {
        clear_world();
        // Live memory blocks are counted around each read so the runs with 10 and 5000 bare models
        // can be compared.
        size_t before = memdebug_live_blocks();
        ASSERT_EQ(read_pdb_text(file(bare)), 200);
        blocks[index++] = memdebug_live_blocks() - before;
        for (residuum* r = cur_world->molecules->residua; r; r = r->next) {
            // Two frames mean that only the first and last models added coordinates.
            ASSERT_EQ(frames_of(r->atoms), 2) << bare;
            // The second frame holds the last model's coordinates, so the bare models in between
            // took no frame slot.
            EXPECT_EQ(r->atoms->frame->next->x, 1000.0f + (float)r->number);
        }
    }
    // Equal block counts show that the memory kept does not depend on how many bare models were
    // read.
    EXPECT_EQ(blocks[0], blocks[1]);
}

}  // namespace
