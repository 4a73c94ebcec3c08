// The MONSSTER trajectory and CHAIN readers with their SEQ files, on files
// written by hand in the program's formats.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/hooks.h"
#include "files/monsster_reader.h"
#include "files/open_driver.h"
#include "tests/files/file_fixture.h"

namespace {

class MonssterTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        opt_auto_center = 0;
        tra_header = 5;
        tra_size = 1.45f;
    }

    int read_trajectory(const std::string& path, const char* seq_dir) {
        FILE* f = fopen(path.c_str(), "rb");
        EXPECT_TRUE(f != nullptr) << path;
        if (!f) return -100;
        int n = read_monsster_trajectory(f, seq_dir, path.c_str());
        fclose(f);
        return n;
    }
    int read_chain_file(const std::string& path, const char* seq_dir) {
        gz_input* f = gz_open_for_reading(path.c_str());
        EXPECT_TRUE(f != nullptr) << path;
        if (!f) return -100;
        int n = read_chain(f, seq_dir, path.c_str());
        gz_close(f);
        return n;
    }
};

// SEQ lines: the repeated residue 2 counts once, a line without a number is
// ignored, "HOH" is no amino acid.
const char* const kSeq =
    "    1 MET\n"
    "    2 GLN\n"
    "    2 GLN\n"
    "header line\n"
    "    3 HOH\n";

const char* const kNames[] = {"MET", "GLN", "UNK"};
const int kTypes[] = {8, 14, 20};

// One frame of three residues: 5 header numbers, then 5 triples of which the
// first and the last are the chain's end points.
std::string frame(int step) {
    std::string s = "1 2 3 4 5\n9 9 9\n";
    for (int i = 0; i < 3; i++) s += std::to_string(i + step) + " 0 " + std::to_string(-i) + "\n";
    return s + "8 8 8\n";
}

std::vector<atom*> chain_atoms() {
    std::vector<atom*> out;
    for (residuum* r = cur_world->molecules->residua; r; r = r->next) out.push_back(r->atoms);
    return out;
}

void expect_counters_match() {
    molecule* m = cur_world->molecules;
    EXPECT_EQ(cur_world->nmols, 1);
    EXPECT_EQ(m->nres, count_residua(m));
    EXPECT_EQ(m->natoms, count_atoms(m));
    EXPECT_EQ(cur_world->natoms, count_atoms(m));
}

TEST_F(MonssterTest, TrajectoryOfThreeFrames) {
    put("SEQ", kSeq);
    std::string path = put("run.tra", frame(0) + frame(1) + frame(2));
    EXPECT_EQ(read_trajectory(path, dir_.c_str()), 3);
    EXPECT_EQ(calls().tra_dialog_modes, std::vector<int>{0});
    ASSERT_EQ(cur_world->nmols, 1);
    molecule* m = cur_world->molecules;
    EXPECT_EQ(m->number, 1);
    EXPECT_EQ(m->nbb, 3);
    EXPECT_EQ(cur_world->max_nbb_atoms, 3);
    EXPECT_EQ(m->bb_styles, BB_WIRE);
    std::vector<atom*> atoms = chain_atoms();
    ASSERT_EQ(atoms.size(), 3u);
    for (int i = 0; i < 3; i++) {
        residuum* r = atoms[i]->residuum;
        EXPECT_EQ(r->number, i + 1);
        EXPECT_STREQ(r->name, kNames[i]);
        EXPECT_EQ(r->type, kTypes[i]);
        EXPECT_EQ(r->flag & RES_AMINO, RES_AMINO);
        atom* a = atoms[i];
        EXPECT_STREQ(a->name, "CA ");
        EXPECT_EQ(a->element, 6);
        EXPECT_EQ(a->flag & (ATOM_MAINCHAIN | ATOM_TRACE), ATOM_MAINCHAIN | ATOM_TRACE);
        EXPECT_EQ(a->style, STYLE_NONE);
        EXPECT_EQ(a->bb_style, BB_WIRE);
        EXPECT_EQ(a->number, i + 1);
        EXPECT_EQ(a->index, 1);
        // Three frames numbered on from the first, the first current.
        coordinate_frame* f = a->frame;
        ASSERT_EQ(f->prev, nullptr);
        for (int step = 0; step < 3; step++, f = f->next) {
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->number, step + 1);
            EXPECT_FLOAT_EQ(f->x, 1.45f * (f32)(i + step));
            EXPECT_FLOAT_EQ(f->z, 1.45f * (f32)-i);
        }
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(a->pos[0], a->frame->x);
    }
    EXPECT_EQ(calls().status.back(), "3 frame(s) of 3 atom(s) loaded.");
    EXPECT_TRUE(calls().errors.empty());
    expect_counters_match();
}

// The trajectory is a stream of numbers: line breaks do not matter, and
// neither does white space after the last frame, even without a header.
TEST_F(MonssterTest, TrajectoryIsAStreamOfNumbers) {
    put("SEQ", kSeq);
    tra_header = 0;
    // Numbers may touch where a sign begins the next, and run to 64 characters.
    std::string long_zero = "0." + std::string(62, '0');
    std::string path =
        put("run.tra", long_zero + " 0 0  1 0 0 2 0 0\n3 0 0 4 0 0 \n\n 0 0 0 1 1 1 2 2 2 3-3-3 4 4 4\n\n  \n");
    EXPECT_EQ(read_trajectory(path, dir_.c_str()), 3);
    EXPECT_EQ(calls().status.back(), "2 frame(s) of 3 atom(s) loaded.");
    EXPECT_TRUE(calls().errors.empty());
    // With tra_size 1.45 the lattice point (1, 0, 0) is (1.45, 0, 0).
    EXPECT_FLOAT_EQ(chain_atoms()[0]->frame->x, 1.45f);
    EXPECT_FLOAT_EQ(chain_atoms()[0]->frame->next->y, 1.45f);
    EXPECT_FLOAT_EQ(chain_atoms()[2]->frame->next->y, -3 * 1.45f);
}

TEST_F(MonssterTest, TrajectoryEndingInsideALaterFrame) {
    put("SEQ", kSeq);
    std::string third = frame(2);
    std::string path = put("run.tra", frame(0) + frame(1) + third.substr(0, third.size() / 2));
    EXPECT_EQ(read_trajectory(path, dir_.c_str()), 3);
    EXPECT_EQ(calls().errors, std::vector<std::string>{"Unexpected end of trajectory."});
    EXPECT_EQ(calls().status.back(), "2 frame(s) of 3 atom(s) loaded.");
    for (atom* a : chain_atoms()) {
        ASSERT_NE(a->frame->next, nullptr);
        EXPECT_EQ(a->frame->next->next, nullptr);
    }
    expect_counters_match();
}

struct refused_case {
    const char* name;
    std::string content;
};

// A trajectory without one whole frame (empty, cut in its first frame, or
// with text among the numbers) leaves the world untouched.
TEST_F(MonssterTest, TrajectoryWithoutAWholeFrameIsRefused) {
    put("SEQ", kSeq);
    std::string first = frame(0);
    const std::vector<refused_case> cases = {
        {"empty", ""},
        {"header only", "1 2 3 4 5\n"},
        {"cut in the first frame", first.substr(0, first.size() - 8)},
        {"text among the numbers", "1 2 3 4 5\n9 9 9\n0 0 0\nCA 1 1\n"},
        // No coordinate runs to 65 characters; such a run is not gathered.
        {"a number without an end",
         "1 2 3 4 5\n9 9 9\n" + std::string(65, '0') + " 0 0\n1 0 0\n2 0 0\n3 0 0\n8 8 8\n"},
    };
    for (const refused_case& c : cases) {
        calls() = recorded_calls();
        EXPECT_EQ(read_trajectory(put("bad.tra", c.content), dir_.c_str()), READ_FAILED) << c.name;
        EXPECT_EQ(calls().errors,
                  std::vector<std::string>{"The trajectory holds no complete frame; nothing was loaded.\n"})
            << c.name;
        EXPECT_EQ(cur_world->nmols, 0) << c.name;
        EXPECT_EQ(cur_world->natoms, 0) << c.name;
    }
}

// Without a SEQ file the length is 0 unless the user enters one, and a
// length below 1 is refused.
TEST_F(MonssterTest, LengthBelowOneIsRefused) {
    std::string path = put("run.tra", frame(0));
    EXPECT_EQ(read_trajectory(path, dir_.c_str()), READ_FAILED);
    EXPECT_EQ(calls().errors,
              std::vector<std::string>{"The sequence length must be at least 1 (it is 0); nothing was loaded.\n"});
    EXPECT_EQ(cur_world->nmols, 0);
    for (const char* first_line : {"2", "-5", "-2147483648"}) {
        calls() = recorded_calls();
        EXPECT_EQ(read_chain_file(put("c.chain", std::string(first_line) + "\n0 0 0\n1 0 0\n"), dir_.c_str()),
                  READ_FAILED)
            << first_line;
        ASSERT_EQ(calls().errors.size(), 1u);
        EXPECT_EQ(calls().errors[0].rfind("The sequence length must be at least 1", 0), 0u) << calls().errors[0];
        EXPECT_EQ(cur_world->nmols, 0);
    }
}

int enter_length_three(int*, float*, int* length, int mode) {
    EXPECT_EQ(mode, 0);
    *length = 3;
    return 1;
}

TEST_F(MonssterTest, LengthEnteredInTheDialogWithoutSeqFile) {
    engine_sink sink = {};
    sink.show_tra_import_dialog = enter_length_three;
    install_engine_sink(&sink);
    EXPECT_EQ(read_trajectory(put("run.tra", frame(0)), dir_.c_str()), 3);
    for (atom* a : chain_atoms()) {
        EXPECT_EQ(a->residuum->name, nullptr);
        EXPECT_EQ(a->residuum->type, 20);
    }
    EXPECT_STREQ(last_status_text(), "1 frame(s) of 3 atom(s) loaded.");
}

TEST_F(MonssterTest, CancelledImportLeavesTheWorld) {
    put("SEQ", kSeq);
    calls().tra_dialog_answer = 0;
    EXPECT_EQ(read_trajectory(put("run.tra", frame(0)), dir_.c_str()), READ_CANCELLED);
    EXPECT_EQ(read_chain_file(put("c.chain", "5\n0 0 0\n1 0 0\n2 0 0\n3 0 0\n4 0 0\n"), dir_.c_str()), READ_CANCELLED);
    EXPECT_EQ(calls().tra_dialog_modes, (std::vector<int>{0, 1}));
    EXPECT_EQ(calls().status.back(), "Operation cancelled.");
    EXPECT_EQ(cur_world->nmols, 0);
    EXPECT_TRUE(calls().errors.empty());
}

// A CHAIN file whose first line is 12 gives 10 atoms; it may be compressed.
TEST_F(MonssterTest, ChainFile) {
    put("SEQ", kSeq);
    std::string text = "12\n";
    for (int i = 0; i < 12; i++) text += std::to_string(i) + " 1 0\n";
    for (const std::string& path : {put("c.chain", text), put_gzip("c.chain.gz", text)}) {
        clear_world();
        calls() = recorded_calls();
        EXPECT_EQ(read_chain_file(path, dir_.c_str()), 10) << path;
        EXPECT_EQ(calls().tra_dialog_modes, std::vector<int>{1});
        std::vector<atom*> atoms = chain_atoms();
        ASSERT_EQ(atoms.size(), 10u);
        EXPECT_FLOAT_EQ(atoms[0]->frame->x, 1.45f);
        EXPECT_FLOAT_EQ(atoms[9]->frame->x, 1.45f * 10);
        EXPECT_EQ(atoms[9]->frame->next, nullptr);
        EXPECT_STREQ(atoms[1]->residuum->name, "GLN");
        EXPECT_EQ(atoms[5]->residuum->name, nullptr);  // beyond the SEQ file's list
        EXPECT_EQ(cur_world->molecules->nbb, 10);
        EXPECT_EQ(calls().status.back(), "10 atom(s) loaded.");
        EXPECT_TRUE(calls().errors.empty());
        expect_counters_match();
    }
}

// A CHAIN file shorter than announced adds only the atoms it made and says so;
// a huge announced count costs nothing.
TEST_F(MonssterTest, ShortChainFile) {
    for (const char* count : {"12", "2000000000"}) {
        clear_world();
        calls() = recorded_calls();
        std::string path = put("c.chain", std::string(count) + "\n0 0 0\n1 0 0\n2 0 0\n3 0 0\nend\n4 0 0\n");
        EXPECT_EQ(read_chain_file(path, dir_.c_str()), 3) << count;
        EXPECT_EQ(cur_world->natoms, 3);
        EXPECT_EQ(cur_world->molecules->nres, 3);
        EXPECT_EQ(calls().status.back(), "3 atom(s) loaded.");
        EXPECT_EQ(calls().errors,
                  std::vector<std::string>{"The CHAIN file ends after 3 of its " + std::to_string(atol(count) - 2) +
                                           " atoms; the atoms read were loaded.\n"});
        expect_counters_match();
    }
}

TEST_F(MonssterTest, ChainWithoutPointsIsRefused) {
    put("SEQ", kSeq);
    for (const char* text : {"", "5\n", "5\n0 0 0\n"}) {
        calls() = recorded_calls();
        EXPECT_EQ(read_chain_file(put("c.chain", text), dir_.c_str()), READ_FAILED) << text;
        EXPECT_EQ(calls().errors,
                  std::vector<std::string>{"The CHAIN file holds no point that could be read; nothing was loaded.\n"});
        EXPECT_EQ(cur_world->nmols, 0);
    }
    calls() = recorded_calls();
    std::string whole = read_file(put_gzip("w.gz", "50\n" + std::string(20000, ' ') + "\n0 0 0\n"));
    EXPECT_EQ(read_chain_file(put("cut.chain.gz", whole.substr(0, whole.size() - 12)), dir_.c_str()), READ_FAILED);
    EXPECT_EQ(calls().errors,
              std::vector<std::string>{"The CHAIN file could not be read to its end; nothing was loaded.\n"});
}

struct seq_place_case {
    const char* name;
    const char* seq_file;  // where the SEQ file lies, relative to the test directory
    const char* seq_dir;   // null: none given; else relative to the test directory
    bool named;
};

// Without a directory the SEQ file is looked for beside the data file, as
// "SEQ" or "seq"; a given directory is used as it is.
TEST_F(MonssterTest, WhereTheSeqFileIsFound) {
    const std::vector<seq_place_case> cases = {
        {"beside, upper case", "data/SEQ", nullptr, true},
        {"beside, lower case", "data/seq", nullptr, true},
        {"given directory", "other/SEQ", "other", true},
        {"given directory with a slash", "other/seq", "other/", true},
        {"beside, but another directory given", "data/SEQ", "other", false},
    };
    for (const seq_place_case& c : cases) {
        std::filesystem::remove_all(dir_ + "/data");
        std::filesystem::remove_all(dir_ + "/other");
        std::filesystem::create_directories(dir_ + "/data");
        std::filesystem::create_directories(dir_ + "/other");
        put(c.seq_file, kSeq);
        std::string path = put("data/c.chain", "5\n0 0 0\n1 0 0\n2 0 0\n3 0 0\n4 0 0\n");
        std::string seq_dir = c.seq_dir ? dir_ + "/" + c.seq_dir : "";
        for (const char* given : {c.seq_dir ? seq_dir.c_str() : nullptr, c.seq_dir ? seq_dir.c_str() : ""}) {
            clear_world();
            EXPECT_EQ(read_chain_file(path, given), 3) << c.name;
            residuum* r = cur_world->molecules->residua;
            if (c.named) {
                EXPECT_STREQ(r->name, "MET") << c.name;
            } else {
                EXPECT_EQ(r->name, nullptr) << c.name;
            }
        }
    }
}

// Through the open driver, as from the command line: no directory given.
TEST_F(MonssterTest, OpenDriverFindsTheSeqFileBesideTheData) {
    opt_auto_format = 1;
    put("seq", kSeq);
    std::string tra = put("run.tra", frame(0) + frame(1));
    EXPECT_EQ(open_structure_file(tra.c_str(), "", 0), OPEN_DONE);
    EXPECT_EQ(calls().status.front(), "Loading trajectory file " + tra + "...");
    EXPECT_STREQ(cur_world->molecules->residua->name, "MET");
    EXPECT_EQ(calls().status.back(), "2 frame(s) of 3 atom(s) loaded.");
    std::string chain = put("c.chain", "5\n0 0 0\n1 0 0\n2 0 0\n3 0 0\n4 0 0\n");
    calls() = recorded_calls();
    EXPECT_EQ(open_structure_file(chain.c_str(), nullptr, 0), OPEN_DONE);
    EXPECT_EQ(calls().status.front(), "Loading CHAIN file " + chain + "...");
    EXPECT_EQ(cur_world->nmols, 2);
    calls() = recorded_calls();
    calls().tra_dialog_answer = 0;
    EXPECT_EQ(open_structure_file(tra.c_str(), "", 0), OPEN_CANCELLED);
    EXPECT_EQ(cur_world->nmols, 2);
}

}  // namespace
