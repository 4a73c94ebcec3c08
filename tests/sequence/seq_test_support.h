// Sequence-list tests: a fixture that frees the list and the row table before
// the model, and builders of molecules and sequences from one-letter text.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "sequence/sequences.h"
#include "tests/support/fixtures.h"

class SequenceTest : public RecordedModelTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A molecule whose residua have the three-letter names of `letters`
// ("AGV" gives ALA GLY VAL), numbered from 1, each with one CA atom.
molecule* protein_from_letters(const char* name, const std::string& letters, world* w = nullptr);
// A sequence of own records appended to the list: letters become residues,
// '-' a gap of type 255, '=' a gap of type 20.
sequence* own_sequence(const char* name, const std::string& letters);
// The first atom of every residuum of m, in order (as the structural
// alignment hands them over).
std::vector<atom*> residue_atoms(const molecule* m);
// One letter per slot, '-' for gaps.
std::string slot_letters(const sequence* s);
// The names of the sequences of the list, joined by ','.
std::string list_names();
// Letters of slots whose records are selected, '.' for the others.
std::string selected_letters(const sequence* s);
// Marks the sequences in the name column (other marks stay) and recounts.
void mark_sequences(std::initializer_list<sequence*> marked);
