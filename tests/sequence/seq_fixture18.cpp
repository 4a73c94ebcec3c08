/*
 * Builds test sequences from one-letter text and reads them back as letters, finds list entries by
 * position, and on teardown empties the sequence list and the substitution matrices and restores
 * the gap penalties.
 */
#include "tests/sequence/seq_fixture18.h"

#include <fstream>
#include <sstream>

#include "model/residues.h"
#include "sequence/matrices.h"

sequence* append_letters(const char* name, const std::string& letters, bool marked) {
    sequence* s = new_sequence(name, (i32)letters.size());
    for (size_t k = 0; k < letters.size(); k++) {
        char c = letters[k];
        // Residues are numbered by their 1-based position, so a gap still uses up a number.
        residuum* r = c == '-' ? seq_new_gap(GAP_ALIGNED, 0) : seq_new_residue((u8)aa_index_of(c), (i32)k + 1);
        if (c == '-') r->flag |= RES_AMINO;
        seq_put_own(s, (i32)k, r);
    }
    s->selected = marked;
    seq_append(s);
    // The recount comes after the mark is set, so a marked sequence enters the selected count.
    seq_recount_selected();
    return s;
}

std::string letters_of(const sequence* s) {
    std::string out;
    for (i32 k = 0; k < s->length; k++)
        out += seq_is_gap(s->residua[k]) ? '-' : aa_one_letter[s->residua[k]->type <= 20 ? s->residua[k]->type : 20];
    return out;
}

sequence* nth_sequence(int n) {
    sequence* s = seq_list;
    while (s && n-- > 0) s = s->next;
    return s;
}

std::string shipped_matrix_path() { return std::string(ZEL_SOURCE_DIR) + "/data/matrix"; }

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

void SeqListTest::TearDown() {
    seq_free_all();
    free_substitution_matrices();
    gap_open = -1.0f;
    gap_extend = -0.1f;
    RecordedModelTest::TearDown();
}
