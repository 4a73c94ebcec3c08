#include "tests/sequence/align_fixture.h"

#include <fstream>

#include "sequence/matrices.h"

sequence* append_letters(const char* name, const std::string& letters, bool marked) {
    sequence* s = own_sequence(name, letters);
    s->selected = marked;
    seq_recount_selected();
    return s;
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
    free_substitution_matrices();
    gap_open = -1.0f;
    gap_extend = -0.1f;
    SequenceTest::TearDown();
}
