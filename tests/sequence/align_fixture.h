// Sequences for the alignment, file and search tests, over the sequence-list
// fixture: marked sequences from one-letter text, the matrix file the
// program ships, and a fixture that also leaves no matrices behind.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "tests/sequence/seq_test_support.h"

// own_sequence, marked or not; the marks are counted again.
sequence* append_letters(const char* name, const std::string& letters, bool marked = false);
// The n-th sequence of the list (0-based), null past the end.
sequence* nth_sequence(int n);
// The data/matrix file the program ships.
std::string shipped_matrix_path();
void write_file(const std::string& path, const std::string& text);

class SeqListTest : public SequenceTest {
protected:
    void TearDown() override;
    // The gzip report `packed`, cut at each of its bytes into `cut_path`, is
    // refused whole every time, with one box naming the line where the cut
    // was met and the cut.
    void expect_every_cut_refused(const std::string& packed, const std::string& cut_path);
};
