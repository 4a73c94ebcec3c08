// Pairwise alignment: the command's rules and messages, the tie and
// end-gap rules, the refusal of pairs too large for memory, and the best
// score against EMBOSS needle and Biopython on real protein pairs.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "model/residues.h"
#include "sequence/matrices.h"
#include "sequence/pair_align.h"
#include "tests/sequence/align_fixture.h"
#include "tests/support/external_tool.h"
#include "tests/support/fixtures.h"

namespace {

class AlignTest : public SeqListTest {
protected:
    void SetUp() override {
        SeqListTest::SetUp();
        // A nonzero result from loading the shipped matrix file is a fatal failure in SetUp, so
        // gtest skips the test body instead of aligning with no scores loaded.
        ASSERT_EQ(load_substitution_matrix_file(shipped_matrix_path().c_str()), 0);
    }
    // Aligns two new marked sequences and returns the length.
    i32 align(const std::string& a, const std::string& b) {
        // Both sequences are appended marked, so seq_align_selected takes them as the pair; its
        // result is the aligned length, or -1 when it refuses.
        append_letters("a", a, true);
        append_letters("b", b, true);
        return seq_align_selected();
    }
};

TEST_F(AlignTest, IdenticalSequencesAlignWithoutGaps) {
    const std::string hba = "VLSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSF";
    // No gap is needed, so the length equals the sequence's own: 36 letters here.
    EXPECT_EQ(align(hba, hba), (i32)hba.size());
    EXPECT_EQ(slot_letters(nth_sequence(0)), hba);
    EXPECT_EQ(slot_letters(nth_sequence(1)), hba);
    EXPECT_TRUE(calls().errors.empty());
}

TEST_F(AlignTest, InnerPartGetsFreeOverhangsAtBothEnds) {
    // "CDE" fits inside "ACDEFG" at offset 1, so the second sequence gets one gap before and two
    // after, and the length is 6, that of the longer one.
    EXPECT_EQ(align("ACDEFG", "CDE"), 6);
    EXPECT_EQ(slot_letters(nth_sequence(0)), "ACDEFG");
    EXPECT_EQ(slot_letters(nth_sequence(1)), "-CDE--");
    // The new gaps are the alignment's own: type 20, amino-acid flag.
    residuum* gap = nth_sequence(1)->residua[0];
    EXPECT_EQ(gap->type, 20);
    EXPECT_TRUE(gap->flag & RES_AMINO);
    EXPECT_TRUE(nth_sequence(1)->owned[0]);
}

TEST_F(AlignTest, ExistingGapsAreStrippedFirst) {
    // Stripping gives "ACDEFG" and "CDE", the same pair as in the previous test, so the same
    // result follows.
    EXPECT_EQ(align("AC--DEF-G", "-CD-E"), 6);
    EXPECT_EQ(slot_letters(nth_sequence(0)), "ACDEFG");
    EXPECT_EQ(slot_letters(nth_sequence(1)), "-CDE--");
}

TEST_F(AlignTest, MarksStayAndUnmarkedSequencesAreLeftAlone) {
    append_letters("first", "WWW", false);
    append_letters("a", "ACDEFG", true);
    append_letters("middle", "KK-K", false);
    append_letters("b", "CDE", true);
    // The pair at places 1 and 3 is aligned across the unmarked sequences at places 0 and 2, which
    // keep their letters and gaps.
    EXPECT_EQ(seq_align_selected(), 6);
    EXPECT_EQ(slot_letters(nth_sequence(2)), "KK-K");
    EXPECT_EQ(slot_letters(nth_sequence(3)), "-CDE--");
    EXPECT_TRUE(nth_sequence(1)->selected && nth_sequence(3)->selected);
}

TEST_F(AlignTest, FewerThanTwoMarkedIsRefused) {
    append_letters("a", "ACD", true);
    append_letters("b", "A-CD", false);
    // With one marked sequence the call returns -1 and reports one error, and the unmarked
    // sequence keeps its gap.
    EXPECT_EQ(seq_align_selected(), -1);
    ASSERT_EQ(calls().errors.size(), 1u);
    EXPECT_EQ(calls().errors[0], "At least two sequences must be selected for alignment.");
    EXPECT_EQ(slot_letters(nth_sequence(1)), "A-CD");
}

TEST_F(AlignTest, NoMatricesIsRefused) {
    // With every matrix freed, the alignment finds no scores to use.
    free_substitution_matrices();
    EXPECT_EQ(align("ACD", "ACD"), -1);
    ASSERT_EQ(calls().errors.size(), 1u);
    EXPECT_EQ(calls().errors[0], "Alignment parameters not loaded; check data/matrix file.");
}

// The tables are taken before the gaps are stripped, so a refused pair keeps
// its gaps; the message says why.
TEST_F(AlignTest, PairTooLargeForMemoryIsRefusedAndKeepsItsGaps) {
    append_letters("a", "AC-DE", true);
    append_letters("b", "C-D", true);
    EXPECT_EQ(seq_align_selected_within(seq_align_table_bytes(4, 2) - 1), -1);
    ASSERT_EQ(calls().errors.size(), 1u);
    EXPECT_NE(calls().errors[0].find("Sequence alignment: memory allocation error."), std::string::npos);
    EXPECT_NE(calls().errors[0].find("Aligning 4 with 2 residues"), std::string::npos);
    EXPECT_EQ(slot_letters(nth_sequence(0)), "AC-DE");
    EXPECT_EQ(slot_letters(nth_sequence(1)), "C-D");
    EXPECT_EQ(seq_align_selected_within(seq_align_table_bytes(4, 2)), 4);
}

// The tables may take a share of the memory, within the process's own
// limits: under an address-space limit, a pair whose tables need more than
// the room left is refused with its sizes, not aligned until an allocation
// fails.
TEST_F(AlignTest, ProcessLimitsBoundTheTables) {
    const size_t room = 512u << 20;
    ASSERT_GT(seq_align_table_bytes(5000, 5000), room);
    append_letters("a", std::string(5000, 'A'), true);
    append_letters("b", std::string(5000, 'C'), true);
    // The lambda runs in a child under the limit and its return value becomes the status: 1 means
    // not refused or not one message, 2 means the sizes are missing from the message, and 3 means
    // the share is over 384 MB (three quarters of 512) or the closing words are missing.
    int status = in_child_with_address_room(room, [&] {
        if (seq_align_selected() != -1 || calls().errors.size() != 1) return 1;
        const std::string& said = calls().errors[0];
        const std::string than = " MB of tables, more than the ";
        size_t at = said.find(than);
        if (said.find("Aligning 5000 with 5000 residues needs ") == std::string::npos || at == std::string::npos)
            return 2;
        // At most three quarters of the room.
        return std::stoul(said.substr(at + than.size())) <= 384 &&
                       said.find(" MB it may take now.") != std::string::npos
                   ? 0
                   : 3;
    });
    EXPECT_EQ(status, 0);
}

TEST(AlignTableBytes, OverflowCountsAsTooLarge) {
    // The square of INT32_MAX overflows size_t arithmetic, and the function returns 0 for it.
    EXPECT_EQ(seq_align_table_bytes(2147483647, 2147483647), 0u);
    // The tables take more than 28 bytes per cell of the 5001 by 5001 grid.
    EXPECT_GT(seq_align_table_bytes(5000, 5000), (size_t)5001 * 5001 * 28);
    // Even with an unlimited budget ((size_t)-1), an overflowing size is reported as
    // ALIGN_TOO_LARGE, not allocated.
    EXPECT_EQ(seq_align_alloc(2147483647, 2147483647, (size_t)-1), ALIGN_TOO_LARGE);
}

// Ties: the diagonal over both gaps, the horizontal gap (a gap in the first
// sequence) over the vertical one, the first end cell met.
struct tie_case {
    const char* name;
    // match and mismatch fill the score grid S directly; open and extend become gap_open and
    // gap_extend.
    f32 match, mismatch, open, extend;
    // ops is the expected traceback: '.' pairs a letter of each sequence, '+' takes a letter of
    // the first alone and '-' one of the second alone, as the two overhang cases show.
    const char *a, *b, *ops;
};

class AlignTieTest : public SeqListTest, public ::testing::WithParamInterface<tie_case> {};

TEST_P(AlignTieTest, OperationString) {
    const tie_case& c = GetParam();
    std::string a = c.a, b = c.b;
    // The grid is filled from plain letter equality, bypassing any loaded matrix, so each case
    // controls every score.
    ASSERT_EQ(seq_align_alloc((i32)a.size(), (i32)b.size(), (size_t)-1), ALIGN_ALLOCATED);
    for (size_t i = 0; i < a.size(); i++)
        for (size_t j = 0; j < b.size(); j++) seq_tables.S[i][j] = a[i] == b[j] ? c.match : c.mismatch;
    gap_open = c.open;
    gap_extend = c.extend;
    seq_align_gotoh((i32)a.size(), (i32)b.size());
    std::string ops(a.size() + b.size() + 1, '?');
    seq_align_traceback(&ops[0], (i32)a.size(), (i32)b.size());
    seq_align_free();
    EXPECT_EQ(std::string(ops.c_str()), c.ops);
}

// Worked example for "GapsBeatMismatches": two mismatches score -2 and four free gap steps score
// 0, so gaps win. For the inner gap, three matches give 9 and a three-long gap costs -2 + 3 × -1 =
// -5, a best score of 4.
const tie_case tie_cases[] = {
    {"AllEqualGoesDiagonal", 0, 0, 0, 0, "GG", "GG", ".."},
    {"GapsBeatMismatchesHorizontalFirst", 1, -1, 0, 0, "GG", "AA", "++--"},
    {"OverhangOfFirstIsFree", 1, -1, -5, -1, "AGG", "GG", "+.."},
    {"OverhangOfSecondIsFree", 1, -1, -5, -1, "GG", "GGA", "..-"},
    {"InnerGapPaysOpeningAndExtension", 3, -3, -2, -1, "GAAAGW", "GGW", ".+++.."},
    {"EmptySecondSequence", 1, -1, -1, -1, "GA", "", "++"},
};

// Each instance is named after its case, for example
// Ties/AlignTieTest.OperationString/AllEqualGoesDiagonal.
INSTANTIATE_TEST_SUITE_P(Ties, AlignTieTest, ::testing::ValuesIn(tie_cases),
                         [](const ::testing::TestParamInfo<tie_case>& info) { return std::string(info.param.name); });

// ---- Peers -------------------------------------------------------------------

std::map<std::string, std::string> real_proteins() {
    std::map<std::string, std::string> seqs;
    std::string name;
    FILE* f = fopen(ZEL_TEST_DATA "/proteins.fa", "r");
    char line[2000];
    // If the file is missing the map stays empty, and the later seqs.at throws.
    while (f && fgets(line, sizeof line, f)) {
        std::string l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        // On an empty line l[0] reads the terminating NUL, so nothing is appended.
        if (l[0] == '>') {
            // Entries go by their name without the database prefix.
            name = l.substr(1, l.find(' ') - 1);
            name = name.substr(name.rfind('|') + 1);
        } else
            seqs[name] += l;
    }
    if (f) fclose(f);
    return seqs;
}

// Hen lysozyme with three substitutions, three residues deleted and two
// inserted, so the pair needs gaps inside and at an end.
std::string mutated_lysozyme(const std::string& lys) {
    std::string m = lys;
    // The substitutions index the original string; the erase then shifts later letters, so 100 in
    // the insert counts in the shortened string, and substr(2) drops two leading letters for an
    // end overhang.
    m[5] = 'S';
    m[40] = 'W';
    m[90] = 'P';
    m.erase(60, 3);
    m.insert(100, "GK");
    return m.substr(2);
}

struct peer_case {
    const char* name;
    const char* a;  // entry names in proteins.fa; "lysozyme*" is the mutated one
    const char* b;
    int matrix;  // index in data/matrix
    f32 open, extend;
};

class AlignPeerTest : public AlignTest, public ::testing::WithParamInterface<peer_case> {
protected:
    std::string dir_ = make_temp_dir();
    std::string sequence_of(const std::string& name) {
        // The static map is filled once and shared by every case in the process.
        static const std::map<std::string, std::string> seqs = real_proteins();
        if (name == "lysozyme*") return mutated_lysozyme(seqs.at("1HEL_A"));
        return seqs.at(name);
    }
    // Our best score with the case's matrix and gap values.
    f32 our_score(const std::string& a, const std::string& b, const peer_case& c) {
        // These globals are set before align so that both the alignment and seq_align_best_score
        // use the case's matrix and gap values.
        current_matrix = c.matrix;
        gap_open = c.open;
        gap_extend = c.extend;
        EXPECT_GT(align(a, b), 0);
        return seq_align_best_score();
    }
    // The stored name is used from its second character on.
    std::string matrix_name(int m) { return std::string(substitution_matrices[m].name + 1); }
    // The matrix in EMBOSS's layout, for needle's -datafile.
    std::string emboss_matrix(int m) {
        std::string path = dir_ + "/" + matrix_name(m);
        std::string text = " ";
        // Rows and columns follow this order, so scores[i][j] is written as the pair order[i],
        // order[j]; the int cast drops any fraction.
        const char* order = "GASCVTIPMDNLKEQRHFYW";
        for (int j = 0; j < 20; j++) text += std::string("  ") + order[j];
        text += "\n";
        for (int i = 0; i < 20; i++) {
            text += order[i];
            for (int j = 0; j < 20; j++) text += " " + std::to_string((int)substitution_matrices[m].scores[i][j]);
            text += "\n";
        }
        write_file(path, text);
        return path;
    }
};

TEST_P(AlignPeerTest, BestScoreAgreesWithNeedleAndBiopython) {
    const peer_case& c = GetParam();
    std::string a = sequence_of(c.a), b = sequence_of(c.b);
    f32 ours = our_score(a, b, c);
    bool peered = false;

    bool ok = false;
    run_program({"needle", "-version"}, &ok);
    if (ok) {
        std::string fa = dir_ + "/a.fa", fb = dir_ + "/b.fa";
        write_file(fa, ">a\n" + a + "\n");
        write_file(fb, ">b\n" + b + "\n");
        char open[32], extend[32];
        // needle's gap open is the cost of a gap's first position; here that is open plus one
        // extension, negated. So -11/-1 gives 12 and 1, and -9.5/-0.5 gives 10 and 0.5.
        snprintf(open, sizeof open, "%g", -(c.open + c.extend));
        snprintf(extend, sizeof extend, "%g", -c.extend);
        std::string out = run_program({"needle", "-asequence", fa, "-bsequence", fb, "-gapopen", open, "-gapextend",
                                       extend, "-datafile", emboss_matrix(c.matrix), "-outfile", "stdout", "-auto"},
                                      &ok);
        size_t at = out.find("# Score:");
        ASSERT_TRUE(ok && at != std::string::npos) << out;
        // The +8 skips the "# Score:" label before stod parses the number.
        EXPECT_NEAR(ours, std::stod(out.substr(at + 8)), 1e-4) << "needle";
        peered = true;
    }
    std::string script = std::string(ZEL_SOURCE_DIR) + "/tests/sequence/pairwise_score.py";
    // Biopython runs whether or not needle did, so both peers are compared when both are
    // installed.
    std::string out = run_program({"/usr/bin/python3", script, shipped_matrix_path(), matrix_name(c.matrix),
                                   std::to_string(c.open), std::to_string(c.extend), a, b},
                                  &ok);
    if (ok) {
        EXPECT_NEAR(ours, std::stod(out), 1e-4) << "Biopython";
        peered = true;
    }
    // The case is skipped only when no peer ran; one agreeing peer is enough to pass.
    if (!peered) GTEST_SKIP() << "neither EMBOSS needle nor Biopython is installed";
}

const peer_case peer_cases[] = {
    {"HaemoglobinAlphaBetaBlosum62", "2HHB_A", "2HHB_B", 0, -11, -1},
    {"HaemoglobinAlphaBetaPam250", "2HHB_A", "2HHB_B", 7, -14, -2},
    {"HaemoglobinHumanAgainstChainBlosum45", "HBA_HUMAN", "2HHB_B", 1, -15, -2},
    {"LysozymeMutatedBlosum62", "1HEL_A", "lysozyme*", 0, -11, -1},
    {"LysozymeMutatedFractionalGaps", "1HEL_A", "lysozyme*", 0, -9.5f, -0.5f},
    {"LysozymeAgainstUbiquitinPam70", "1HEL_A", "1UBQ_A", 6, -10, -1},
    {"GlutathioneTransferasesBlosum80", "GSTA1_RAT", "GSTM1_HUMAN", 3, -10, -1},
};

INSTANTIATE_TEST_SUITE_P(RealPairs, AlignPeerTest, ::testing::ValuesIn(peer_cases),
                         [](const ::testing::TestParamInfo<peer_case>& info) { return std::string(info.param.name); });

}  // namespace
