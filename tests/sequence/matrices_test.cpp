// Reading the substitution-matrix file: the shipped file against the source
// tables, and the reader's rules on counts, names, surplus blocks and
// unreadable numbers.
#include <gtest/gtest.h>

#include <string>

#include "model/residues.h"
#include "sequence/matrices.h"
#include "tests/sequence/align_fixture.h"

namespace {

// Writes test text to a temporary file; load asserts that the read returns 0 even when the
// contents yield no matrices.
class MatrixFileTest : public SeqListTest {
protected:
    std::string path_ = make_temp_dir() + "/matrix";
    void load(const std::string& text) {
        write_file(path_, text);
        ASSERT_EQ(load_substitution_matrix_file(path_.c_str()), 0);
    }
    // Looks up a score by residue letters through aa_index_of.
    f32 score(int m, char a, char b) { return substitution_matrices[m].scores[aa_index_of(a)][aa_index_of(b)]; }
};

// 400 numbers: row r, column c holds r * 20 + c.
std::string counting_scores(int first = 0) {
    std::string text;
    // A line break after every 20th number gives 20 lines of 20; first shifts all values, so first
    // = 5 puts 5 at [0][0].
    for (int k = 0; k < 400; k++) text += std::to_string(first + k) + ((k % 20 == 19) ? "\n" : " ");
    return text;
}

TEST_F(MatrixFileTest, ShippedFileHoldsTheSourceTablesInResidueOrder) {
    ASSERT_EQ(load_substitution_matrix_file(shipped_matrix_path().c_str()), 0);
    ASSERT_EQ(substitution_matrix_count, 8);
    // Names keep the space that follows the word MATRIX.
    EXPECT_STREQ(substitution_matrices[0].name, " BLOSUM62");
    EXPECT_STREQ(substitution_matrices[7].name, " PAM250");
    EXPECT_FLOAT_EQ(substitution_matrices[0].gap_open, -11);
    EXPECT_FLOAT_EQ(substitution_matrices[0].gap_extend, -1);
    // Values of the BLOSUM62 and PAM250 tables of ncbi-data.
    EXPECT_FLOAT_EQ(score(0, 'W', 'W'), 11);
    EXPECT_FLOAT_EQ(score(0, 'A', 'R'), -1);
    EXPECT_FLOAT_EQ(score(0, 'C', 'C'), 9);
    EXPECT_FLOAT_EQ(score(0, 'D', 'E'), 2);
    EXPECT_FLOAT_EQ(score(7, 'C', 'C'), 12);
    EXPECT_FLOAT_EQ(score(7, 'W', 'C'), -8);
    // The row and column of "any other residue" stay 0.
    for (int t = 0; t < 21; t++) {
        EXPECT_EQ(substitution_matrices[0].scores[20][t], 0);
        EXPECT_EQ(substitution_matrices[0].scores[t][20], 0);
    }
}

TEST_F(MatrixFileTest, MissingFileLeavesNoMatrices) {
    // A file that cannot be opened returns -1 and leaves no matrices.
    EXPECT_EQ(load_substitution_matrix_file((path_ + ".missing").c_str()), -1);
    EXPECT_EQ(substitution_matrix_count, 0);
}

TEST_F(MatrixFileTest, CountOutsideOneTo999YieldsNoMatrices) {
    // A count of 0, of 1000 or not a number gives no matrix, even though a full block follows.
    for (const char* count : {"COUNT 0\n", "COUNT 1000\n", "COUNT x\n"}) {
        load(std::string(count) + "MATRIX A\n-1 -1\n" + counting_scores());
        EXPECT_EQ(substitution_matrix_count, 0) << count;
    }
}

TEST_F(MatrixFileTest, MatrixBeforeCountIsIgnoredAndScoresRunAcrossLines) {
    // The block before COUNT is dropped; the name keeps its leading spaces but loses the trailing
    // blanks, and [3][7] reads 3 × 20 + 7 = 67.
    load("MATRIX early\n-5 -5\n" + counting_scores(1000) + "COUNT 1\nMATRIX  Two words  \t\n-2.5 -0.25\n" +
         counting_scores());
    ASSERT_EQ(substitution_matrix_count, 1);
    EXPECT_STREQ(substitution_matrices[0].name, "  Two words");
    EXPECT_FLOAT_EQ(substitution_matrices[0].gap_open, -2.5f);
    EXPECT_FLOAT_EQ(substitution_matrices[0].gap_extend, -0.25f);
    EXPECT_FLOAT_EQ(substitution_matrices[0].scores[0][0], 0);
    EXPECT_FLOAT_EQ(substitution_matrices[0].scores[3][7], 67);
    EXPECT_FLOAT_EQ(substitution_matrices[0].scores[19][19], 399);
}

TEST_F(MatrixFileTest, NameIsCutTo49Characters) {
    // No space after MATRIX here, so the kept 49 characters are all n.
    load("COUNT 1\nMATRIX" + std::string(80, 'n') + "\n-1 -1\n" + counting_scores());
    EXPECT_EQ(std::string(substitution_matrices[0].name), std::string(49, 'n'));
}

TEST_F(MatrixFileTest, SurplusBlockOverwritesTheLastMatrix) {
    // The third block exceeds COUNT 2 and replaces the second, so [1][0][0] is 2 from
    // counting_scores(2).
    load("COUNT 2\nMATRIX one\n-1 -1\n" + counting_scores() + "MATRIX two\n-2 -2\n" + counting_scores(1) +
         "MATRIX three\n-3 -3\n" + counting_scores(2));
    ASSERT_EQ(substitution_matrix_count, 2);
    EXPECT_STREQ(substitution_matrices[0].name, " one");
    EXPECT_STREQ(substitution_matrices[1].name, " three");
    EXPECT_FLOAT_EQ(substitution_matrices[1].scores[0][0], 2);
}

TEST_F(MatrixFileTest, UnreadableNumberKeepsScoresReadSoFarAndZerosElsewhere) {
    // Reading stops at oops after four numbers, so matrix one holds 1 to 4 and zeros after them,
    // and the next MATRIX line still starts matrix two.
    load("COUNT 2\nMATRIX one\n-1 -1\n1 2 3\n4 oops 6\nMATRIX two\n-2 -2\n" + counting_scores(5));
    ASSERT_EQ(substitution_matrix_count, 2);
    EXPECT_FLOAT_EQ(substitution_matrices[0].scores[0][3], 4);
    EXPECT_FLOAT_EQ(substitution_matrices[0].scores[0][4], 0);
    EXPECT_FLOAT_EQ(substitution_matrices[0].scores[19][19], 0);
    EXPECT_STREQ(substitution_matrices[1].name, " two");
    EXPECT_FLOAT_EQ(substitution_matrices[1].scores[0][0], 5);
}

}  // namespace
