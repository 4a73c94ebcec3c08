/*
 * Test fixtures and builders for the sequence list. SequenceTest fixes the block width before each
 * test. After each test it frees every sequence and the row table before the recorded model is
 * torn down. The builders make molecules and sequences from one-letter strings, and the readers
 * turn a sequence or the list back into text for comparison.
 */
#include "tests/sequence/seq_test_support.h"

#include "model/residues.h"
#include "sequence/seq_rows.h"
#include "sequence/seq_text.h"

void SequenceTest::SetUp() {
    RecordedModelTest::SetUp();
    // A fixed width of 80 slots per block gives every test the same layout of grid rows.
    seq_block_width = 80;
}

void SequenceTest::TearDown() {
    // The list and the row table go first, before the base teardown destroys the model and checks
    // that nothing is left allocated.
    seq_free_all();
    clear_seq_rows();
    RecordedModelTest::TearDown();
}

molecule* protein_from_letters(const char* name, const std::string& letters, world* w) {
    molecule* m = add_molecule(name, w);
    i32 n = 1;
    for (char c : letters) {
        // The letter's index into aa_three_letter picks the residue name, and n numbers the
        // residues from 1.
        residuum* r = add_residuum(m, aa_three_letter[aa_index_of(c)], n++);
        // n has already been incremented, so the k-th residue (from 1) has its CA at x =
        // 3.8*(k+1): the first at 7.6, the second at 11.4, one spacing apart.
        add_atom(r, "CA", 3.8f * (f32)n, 0, 0);
    }
    return m;
}

sequence* own_sequence(const char* name, const std::string& letters) {
    sequence* s = new_sequence(name, (i32)letters.size());
    for (size_t k = 0; k < letters.size(); k++) {
        char c = letters[k];
        // Residues are numbered by their position from 1, gaps included in the count, so in "A-C"
        // the C gets number 3.
        residuum* r = c == '-'   ? seq_new_gap(GAP_TYPED, 0)
                      : c == '=' ? seq_new_gap(GAP_ALIGNED, 0)
                                 : seq_new_residue((u8)aa_index_of(c), (i32)k + 1);
        seq_put_own(s, (i32)k, r);
    }
    // The sequence joins the list only after every slot is filled.
    seq_append(s);
    return s;
}

std::vector<atom*> residue_atoms(const molecule* m) {
    std::vector<atom*> atoms;
    for (residuum* r = m->residua; r; r = r->next) atoms.push_back(r->atoms);
    return atoms;
}

std::string slot_letters(const sequence* s) { return sequence_text(s); }

std::string list_names() {
    std::string names;
    for (sequence* s = seq_list; s; s = s->next) {
        // A comma goes before every name but the first, and a nameless sequence adds an empty
        // field, so two nameless ones give ",".
        if (!names.empty()) names += ',';
        names += s->name ? s->name : "";
    }
    return names;
}

std::string selected_letters(const sequence* s) {
    std::string out;
    for (i32 k = 0; k < s->length; k++)
        out += (s->residua[k]->flag & FLAG_SELECTED) ? seq_slot_letter(s->residua[k]) : '.';
    return out;
}

void mark_sequences(std::initializer_list<sequence*> marked) {
    // This only sets the marks; the shared selected count stays stale until the recount.
    for (sequence* s : marked) s->selected = 1;
    seq_recount_selected();
}
