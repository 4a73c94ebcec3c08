#include "tests/sequence/align_fixture.h"

#include <fstream>

#include "sequence/blast_report.h"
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

void SeqListTest::expect_every_cut_refused(const std::string& packed, const std::string& cut_path) {
    const std::string whole = read_file(packed);
    const std::string ends =
        ": the file could not be read to its end (unexpected end of file); the report was not read.";
    for (size_t cut = 1; cut < whole.size(); cut++) {
        write_file(cut_path, whole.substr(0, cut));
        calls() = recorded_calls();
        EXPECT_EQ(read_blast_report(cut_path.c_str()), -2) << "cut at " << cut << " of " << whole.size();
        EXPECT_EQ(seq_count(), 0) << cut;
        seq_free_all();
        EXPECT_EQ(calls().errors.size(), 1u) << cut;
        if (calls().errors.size() != 1) continue;
        const std::string& said = calls().errors[0];
        EXPECT_EQ(said.rfind("BLAST report " + cut_path + ", line ", 0), 0u) << said;
        ASSERT_GT(said.size(), ends.size()) << said;
        EXPECT_EQ(said.substr(said.size() - ends.size()), ends) << said;
    }
}
