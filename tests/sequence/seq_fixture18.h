// Sequences for the alignment, file and search tests: built from one-letter
// text, read back as text, and a fixture that leaves the list and the
// matrices empty.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "sequence/sequences.h"
#include "tests/support/fixtures.h"

// A new sequence of own records, one per letter ('-' a gap of type 20),
// appended to the list.
sequence* append_letters(const char* name, const std::string& letters, bool marked = false);
// One letter per slot, '-' for a gap.
std::string letters_of(const sequence* s);
// The n-th sequence of the list (0-based), null past the end.
sequence* nth_sequence(int n);
// The data/matrix file the program ships.
std::string shipped_matrix_path();
void write_file(const std::string& path, const std::string& text);

class SeqListTest : public RecordedModelTest {
protected:
    void TearDown() override;
};
