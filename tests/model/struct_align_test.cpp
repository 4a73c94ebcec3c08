/*
 * Tests structural alignment of two molecules at two levels. First, the dynamic-programming core
 * is run on hand-made similarity tables: align_tables_alloc, filling the shared align_sim table,
 * align_dp, align_traceback, then align_tables_free. Second, the full structural_alignment call is
 * run on synthetic C-alpha chains in a recorded test world, where the sink captures questions,
 * status lines, errors and the residue pairs handed to the sequence processor. Memory balance is
 * checked by comparing memdebug_total before and after each run. A last test compares the handed
 * pairs with TM-align's alignment of two haemoglobin chains when that program is installed.
 */
#include "model/struct_align.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "files/open_driver.h"
#include "model/memdebug.h"
#include "tests/model/rigid_chains.h"
#include "tests/support/external_tool.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdb_atoms.h"
#include "tests/support/recording_sink.h"

namespace {

class StructAlignTest : public RecordedModelTest {};

// Rebuilds the exact confirmation text structural_alignment is expected to ask, so a test can
// compare whole strings; with %.3f an RMSD of 0 prints as 0.000.
std::string question(double rmsd_all, int length, double rmsd_close, int close) {
    char text[512];
    snprintf(text, sizeof text,
             "Structural alignment RMSD: %.3f, length: %d\nOptimized alignment RMSD: %.3f, length: %d\n"
             "Do you wish to feed the alignment to Sequence Processor?",
             rmsd_all, length, rmsd_close, close);
    return text;
}

// Gives the residues in list order, which serves both as the expected order of handed pairs and as
// the source of 0-based residue positions.
std::vector<residuum*> residua_of(const molecule* m) {
    std::vector<residuum*> out;
    for (residuum* r = m->residua; r; r = r->next) out.push_back(r);
    return out;
}

// The columns handed to the sequence processor written as an alignment
// string ('+', 'I', 'D'), checking that the residua come in chain order.
std::string handed_string(const recorded_calls& calls, const molecule* one, const molecule* two) {
    // A column holding only a residue of molecule one becomes 'I', one holding only a residue of
    // molecule two becomes 'D', and one holding both becomes '+'. at() throws if more residues are
    // handed than exist, and the final checks require every residue of both molecules to be handed
    // exactly once.
    std::vector<residuum*> ra = residua_of(one), rb = residua_of(two);
    std::string s;
    size_t i = 0, j = 0;
    for (const auto& pair : calls.alignment_pairs) {
        if (pair.first) {
            EXPECT_EQ(pair.first, ra.at(i++));
        }
        if (pair.second) {
            EXPECT_EQ(pair.second, rb.at(j++));
        }
        s += pair.first && pair.second ? '+' : pair.first ? 'I' : 'D';
    }
    EXPECT_EQ(i, ra.size());
    EXPECT_EQ(j, rb.size());
    return s;
}

// Counts atoms carrying FLAG_SELECTED; after a run, the aligned atoms of both molecules are
// expected to be selected.
int selected_atoms(const molecule* m) {
    int n = 0;
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) n += (a->flag & FLAG_SELECTED) != 0;
    return n;
}

// ---- Dynamic programming and traceback ---------------------------------------------

struct dp_case {
    const char* name;
    // n rows belong to molecule one and m columns to molecule two, matching the layout of
    // align_sim[i][j].
    i32 n, m;
    std::vector<f32> sim;  // row by row
    const char* alignment;
    f32 score;
};

// The expected scores imply the gap rules: a leading gap is free, and any other gap costs 5 once,
// however long it is. For example, in the last case pairing rows 0 and 3 with columns 0 and 1
// gives 10+10, minus 5 for the two-row gap, for a total of 15. Likewise, a lone -10 cell scores -5
// as "DI" (free D, paid I) rather than -10 as a pair.
TEST(AlignDp, HandMadeTables) {
    const dp_case cases[] = {
        {"equal cells prefer the pair", 2, 2, {0, 0, 0, 0}, "++", 0},
        {"the pair wins a tie with up", 2, 1, {5, 0}, "I+", 0},
        {"the pair wins a tie with left", 1, 2, {5, 0}, "D+", 0},
        {"up wins a tie with left", 1, 1, {-10}, "DI", -5},
        {"leading gap free, trailing gap paid once", 3, 1, {0, 10, 0}, "I+I", 5},
        {"the same for molecule 2", 1, 3, {0, 10, 0}, "D+D", 5},
        {"leading gaps only", 1, 3, {0, 0, 10}, "DD+", 10},
        {"a gap opens once and extends for free", 4, 2, {10, 0, 0, 0, 0, 0, 0, 10}, "+II+", 15},
    };
    // memdebug_total must return to its starting value, so every align_tables_alloc has to be
    // matched by align_tables_free.
    int64_t bytes = memdebug_total;
    for (const dp_case& c : cases) {
        ASSERT_TRUE(align_tables_alloc(c.n, c.m)) << c.name;
        for (i32 i = 0; i < c.n; i++)
            for (i32 j = 0; j < c.m; j++) align_sim[i][j] = c.sim[(size_t)(i * c.m + j)];
        EXPECT_EQ(align_dp(c.n, c.m), c.score) << c.name;
        // The buffer holds n+m+1 bytes, room for the longest possible alignment plus a terminator.
        // It is prefilled with 'x' so a missing terminator or a stray write shows up in the string
        // comparison. align_traceback reads what align_dp filled, so it must run after it.
        std::vector<char> buffer((size_t)(c.n + c.m + 1), 'x');
        EXPECT_EQ(align_traceback(buffer.data(), c.n, c.m), (i32)strlen(c.alignment)) << c.name;
        EXPECT_STREQ(buffer.data(), c.alignment) << c.name;
        align_tables_free();
    }
    EXPECT_EQ(memdebug_total, bytes);
}

TEST(AlignDp, TablesBeyondTheLimitAreRefusedWithoutAllocating) {
    int64_t bytes = memdebug_total;
    // 100000 x 100000 is already 1e10 cells. Refusal must come before any allocation: align_sim
    // stays null and memdebug_total is unchanged.
    EXPECT_FALSE(align_tables_alloc(100000, 100000));
    EXPECT_FALSE(align_tables_alloc(2000000000, 2000000000));
    EXPECT_EQ(align_sim, nullptr);
    EXPECT_EQ(memdebug_total, bytes);
}

// ---- The alignment --------------------------------------------------------------------

TEST_F(StructAlignTest, IdenticalChainsAlignCompletely) {
    // Molecule two is the same walk passed through turn_and_move, so a perfect superposition
    // exists and RMSD 0 over 25 pairs is expected. Molecule one's x shift of 7 is expected to end
    // up on molecule two as well (checked at the end).
    std::vector<vec3> walk = ca_walk(25);
    molecule* one = add_ca_chain(walk, "ONE");
    molecule* two = add_ca_chain(turn_and_move(walk), "TWO");
    one->shift[0] = 7.0f;
    // An answer of 1 accepts the question, which is what lets pairs be handed over; the declining
    // test uses 0.
    calls().question_answer = 1;
    int64_t bytes = memdebug_total;
    EXPECT_EQ(structural_alignment(), ALIGN_DONE);
    EXPECT_EQ(memdebug_total, bytes);
    ASSERT_EQ(calls().questions.size(), 1u);
    EXPECT_EQ(calls().questions[0], question(0, 25, 0, 25));
    EXPECT_EQ(calls().status.back(), "STRUCTURAL ALIGNMENT RMSD = 0.000, LENGTH = 25");
    EXPECT_NE(std::find(calls().status.begin(), calls().status.end(), "Computing structural alignment..."),
              calls().status.end());
    EXPECT_EQ(handed_string(calls(), one, two), std::string(25, '+'));
    EXPECT_EQ(selected_atoms(one), 25);
    EXPECT_EQ(selected_atoms(two), 25);
    EXPECT_TRUE(cur_world->flag & FLAG_SELECTED);
    // After superposition, both chains' frame coordinates must agree within 2e-3 in every
    // component.
    std::vector<vec3> a = frame_coords(one), b = frame_coords(two);
    for (size_t k = 0; k < a.size(); k++)
        for (int i = 0; i < 3; i++) EXPECT_NEAR(b[k][i], a[k][i], 2e-3f);
    EXPECT_EQ(two->shift[0], 7.0f);
}

struct trimmed_case {
    const char* name;
    int first_from, first_to;  // residues [from, to) of the walk
    int second_from, second_to;
    const char* lead;           // the expected string: lead, pairs, tail
    int pairs;
    const char* tail;
};

TEST_F(StructAlignTest, ChainWithResiduesRemoved) {
    const trimmed_case cases[] = {
        {"first residues removed from molecule 2", 0, 28, 3, 28, "III", 25, ""},
        {"first residues removed from molecule 1", 3, 28, 0, 28, "DDD", 25, ""},
        {"both ends removed from molecule 2", 0, 28, 3, 23, "III", 20, "IIIII"},
    };
    // Each case clears the world and the recording so earlier runs do not leak into the counts. In
    // the last case molecule two is walk residues 3 to 22, which is 20 residues. Molecule one's 3
    // leading and 5 trailing residues therefore stay unpaired, giving 3+20+5 = 28 columns.
    std::vector<vec3> walk = ca_walk(28, 5);
    for (const trimmed_case& c : cases) {
        clear_world();
        calls().alignment_pairs.clear();
        calls().questions.clear();
        calls().question_answer = 1;
        molecule* one = add_ca_chain(std::vector<vec3>(walk.begin() + c.first_from, walk.begin() + c.first_to), "ONE");
        std::vector<vec3> part(walk.begin() + c.second_from, walk.begin() + c.second_to);
        molecule* two = add_ca_chain(turn_and_move(part), "TWO");
        EXPECT_EQ(structural_alignment(), ALIGN_DONE) << c.name;
        EXPECT_EQ(handed_string(calls(), one, two), c.lead + std::string((size_t)c.pairs, '+') + c.tail) << c.name;
        ASSERT_EQ(calls().questions.size(), 1u);
        EXPECT_EQ(calls().questions[0], question(0, c.pairs, 0, c.pairs)) << c.name;
        EXPECT_EQ(selected_atoms(one), c.pairs);
        EXPECT_EQ(selected_atoms(two), c.pairs);
    }
}

// Declining still completes the alignment, the selection and the superposition; only the handing
// over of pairs is skipped.
TEST_F(StructAlignTest, DecliningKeepsTheResultButHandsNothingOver) {
    std::vector<vec3> walk = ca_walk(15);
    molecule* one = add_ca_chain(walk, "ONE");
    molecule* two = add_ca_chain(turn_and_move(walk), "TWO");
    calls().question_answer = 0;
    EXPECT_EQ(structural_alignment(), ALIGN_DONE);
    EXPECT_EQ(calls().questions.size(), 1u);
    EXPECT_TRUE(calls().alignment_pairs.empty());
    EXPECT_EQ(selected_atoms(one), 15);
    EXPECT_NEAR(frame_coords(two)[0][0], frame_coords(one)[0][0], 2e-3f);
}

// With the C-alpha option off every atom is a position, so chains of
// different atom counts align all the same.
TEST_F(StructAlignTest, EveryAtomIsAPositionWithoutTheCAlphaOption) {
    // Molecule one has 12 CA plus 12 CB atoms, which is 24. Molecule two lacks the CB of residue
    // index 4 and so has 23 atoms, giving 23 pairs, and molecule one's matching CB stays
    // unselected.
    opt_superimpose_ca = 0;
    std::vector<vec3> walk = ca_walk(12, 3), side = side_points(walk);
    std::vector<vec3> moved = turn_and_move(walk), moved_side = turn_and_move(side);
    molecule* one = add_ca_chain(walk, "ONE", &side);
    molecule* two = add_molecule("TWO");
    for (size_t k = 0; k < walk.size(); k++) {
        residuum* r = add_residuum(two, "ALA", (i32)k + 1);
        add_atom(r, "CA ", moved[k][0], moved[k][1], moved[k][2]);
        if (k != 4) add_atom(r, "CB ", moved_side[k][0], moved_side[k][1], moved_side[k][2]);
    }
    EXPECT_EQ(structural_alignment(), ALIGN_DONE);
    ASSERT_EQ(calls().questions.size(), 1u);
    EXPECT_EQ(calls().questions[0], question(0, 23, 0, 23));
    EXPECT_EQ(selected_atoms(one), 23);
    EXPECT_EQ(selected_atoms(two), 23);
    EXPECT_FALSE(one->residua->next->next->next->next->atoms->next->flag & FLAG_SELECTED);  // CB of residue 5
}

TEST_F(StructAlignTest, WrongNumbersOfMoleculesAreRefused) {
    // The ligand is a molecule with a single FE atom. The expected ALIGN_NOTHING with one chain
    // shows that such a molecule does not count as a second molecule to align.
    auto ligand = [](const char* name) {
        residuum* r = add_residuum(add_molecule(name), "HEM", 1);
        add_atom(r, "FE ", 1, 2, 3, 26);
    };
    const struct {
        const char* name;
        int chains;
        bool with_ligand;
        f32 code;
    } cases[] = {
        {"no molecule", 0, false, ALIGN_NOTHING},
        {"one molecule", 1, false, ALIGN_NOTHING},
        {"three molecules", 3, false, ALIGN_TOO_MANY},
        {"a molecule without a compared atom", 1, true, ALIGN_NOTHING},
    };
    // A refusal must leave no questions, no error messages and no unreleased memory.
    for (const auto& c : cases) {
        clear_world();
        for (int k = 0; k < c.chains; k++) add_ca_chain(ca_walk(10), "CHAIN");
        if (c.with_ligand) ligand("HEM");
        int64_t bytes = memdebug_total;
        EXPECT_EQ(structural_alignment(), c.code) << c.name;
        EXPECT_EQ(memdebug_total, bytes) << c.name;
        EXPECT_TRUE(calls().questions.empty()) << c.name;
        EXPECT_TRUE(calls().errors.empty()) << c.name;
    }
}

TEST_F(StructAlignTest, PairTooLargeForMemoryIsRefusedWithAMessage) {
    // 23000 × 23000 is 529 million positions. The run is refused with exactly one message, no
    // leftover allocation and nothing selected.
    std::vector<vec3> walk = ca_walk(23000);
    molecule* one = add_ca_chain(walk, "ONE");
    add_ca_chain(walk, "TWO");
    int64_t bytes = memdebug_total;
    EXPECT_EQ(structural_alignment(), ALIGN_TOO_LARGE);
    ASSERT_EQ(calls().errors.size(), 1u);
    EXPECT_EQ(calls().errors[0], "Not enough memory for the structural alignment of 23000 x 23000 positions.\n");
    EXPECT_EQ(memdebug_total, bytes);
    EXPECT_TRUE(calls().questions.empty());
    EXPECT_EQ(selected_atoms(one), 0);
}

// ---- Against an independent program on two real homologous chains --------------------

// ATOM records of one chain of a PDB file.
std::string chain_records(const std::string& path, char chain) {
    // Column 22 (index 21) of a PDB ATOM record is the chain identifier; records of any other type
    // are dropped.
    std::ifstream in(path);
    std::string line, out;
    while (std::getline(in, line))
        if (line.compare(0, 4, "ATOM") == 0 && line.size() > 21 && line[21] == chain) out += line + "\n";
    return out;
}

// Residue pairs (0-based positions) of the alignment TM-align prints last.
std::set<std::pair<int, int>> tmalign_pairs(const std::string& report) {
    // Empty lines are dropped, and the third-last and last non-empty lines are read as the two
    // aligned sequences. A column with no '-' on either side is a pair, and each counter advances
    // only on its own non-gap letters. For example, "AB-C" over "A-DC" gives the pairs (0,0) and
    // (2,2).
    std::vector<std::string> lines;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    std::set<std::pair<int, int>> pairs;
    if (lines.size() < 3) return pairs;
    const std::string &a = lines[lines.size() - 3], &b = lines[lines.size() - 1];
    int i = 0, j = 0;
    for (size_t k = 0; k < a.size() && k < b.size(); k++) {
        if (a[k] != '-' && b[k] != '-') pairs.insert({i, j});
        i += a[k] != '-';
        j += b[k] != '-';
    }
    return pairs;
}

TEST_F(StructAlignTest, HaemoglobinChainsAgreeWithTmAlign) {
    if (!command_succeeds("command -v TMalign")) GTEST_SKIP() << "TMalign not installed";
    std::string dir = make_temp_dir(), entry = test_data_path("2hhb.ent");
    std::string alpha = chain_records(entry, 'A'), beta = chain_records(entry, 'B');
    std::ofstream(dir + "/alpha.pdb") << alpha << "END\n";
    std::ofstream(dir + "/beta.pdb") << beta << "END\n";
    // The TER record separates the chains so the file opens as two molecules, of 141 and 146
    // residues as asserted below.
    std::ofstream(dir + "/both.pdb") << alpha << "TER\n" << beta << "END\n";
    bool ok = false;
    std::string report = capture_output("TMalign " + dir + "/alpha.pdb " + dir + "/beta.pdb", &ok);
    ASSERT_TRUE(ok) << report;
    std::set<std::pair<int, int>> reference = tmalign_pairs(report);
    ASSERT_GT(reference.size(), 100u) << report;

    ASSERT_EQ(open_structure_file((dir + "/both.pdb").c_str(), "", 1), OPEN_DONE);
    ASSERT_EQ(count_molecules(cur_world), 2);
    molecule* one = cur_world->molecules;
    molecule* two = one->next;
    ASSERT_EQ(count_residua(one), 141);
    ASSERT_EQ(count_residua(two), 146);
    calls().question_answer = 1;
    ASSERT_EQ(structural_alignment(), ALIGN_DONE);
    // Maps residue pointers to 0-based positions within each molecule, matching the numbering from
    // tmalign_pairs.
    std::map<residuum*, int> index;
    for (const molecule* m : {one, two}) {
        int k = 0;
        for (residuum* r : residua_of(m)) index[r] = k++;
    }
    int pairs = 0, agreeing = 0;
    for (const auto& p : calls().alignment_pairs) {
        if (!p.first || !p.second) continue;
        pairs++;
        agreeing += reference.count({index[p.first], index[p.second]}) != 0;
    }
    printf("haemoglobin alpha/beta: %d pairs here, %zu by TM-align, %d in common\n  %s\n", pairs,
           reference.size(), agreeing, calls().questions.at(0).c_str());
    EXPECT_GE(pairs, 120);
    // At least 120 pairs are required here, and at least 80% of TM-align's pairs must be
    // reproduced. The printout above is only for diagnosis.
    EXPECT_GE(agreeing, (int)(0.8 * (double)reference.size()));
    std::filesystem::remove_all(dir);
}

}  // namespace
