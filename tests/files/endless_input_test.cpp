// Input that never ends, given to every reader that the user reaches with a
// path: a device that gives bytes for ever (/dev/zero), a named pipe that
// nobody writes (opening it would wait for a writer), and a 50 MB plain file
// without a line break. Each must end with a message that says what went
// wrong, leaving the worlds, the sequence list and the settings as they
// were. A read that never ends is caught by a watchdog that fails the test
// program instead of holding the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "files/file_types.h"
#include "files/open_driver.h"
#include "sequence/seq_files.h"
#include "sequence/seq_io.h"
#include "sequence/seq_rows.h"
#include "sequence/sequences.h"
#include "tests/files/file_fixture.h"
#include "tests/support/watchdog.h"

namespace {

// ---- The three inputs -------------------------------------------------------

enum input_kind { DEV_ZERO, FIFO, NO_LINE_BREAK };
const char* const kind_names[] = {"/dev/zero", "a FIFO without a writer", "50 MB without a line break"};

// 50 MB of digits: no line break anywhere, and to the number readers one
// number without an end.
const size_t HUGE_SIZE = 50u << 20;

class EndlessInputTest : public FileTest {
protected:
    static void SetUpTestSuite() {
        shared_dir = make_temp_dir();
        huge_path = shared_dir + "/digits";
        std::ofstream out(huge_path, std::ios::binary);
        std::string block(1 << 20, '7');
        for (size_t n = 0; n < HUGE_SIZE; n += block.size()) out << block;
        // A trajectory opened from here finds residues to read frames for.
        std::ofstream(shared_dir + "/SEQ") << "1 ALA\n2 GLY\n3 VAL\n";
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(shared_dir); }

    // The settings are the built-in ones (automatic recognition on).
    void TearDown() override {
        seq_free_all();
        clear_seq_rows();
        FileTest::TearDown();
    }

    // The input of that kind at `at`, or, with `at` empty, at a path of its
    // own (/dev/zero itself, a new FIFO, the 50 MB file).
    std::string input(input_kind kind, const std::string& at = "") {
        std::string path = at.empty() ? (kind == DEV_ZERO        ? "/dev/zero"
                                         : kind == NO_LINE_BREAK ? huge_path
                                                                 : dir_ + "/pipe")
                                      : at;
        if (kind == FIFO) {
            EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
        } else if (!at.empty()) {
            EXPECT_EQ(symlink(kind == DEV_ZERO ? "/dev/zero" : huge_path.c_str(), at.c_str()), 0) << at;
        }
        return path;
    }
    std::string refused(const std::string& path, input_kind kind) {
        return path + (kind == FIFO ? " is a named pipe (FIFO)" : " is a character device") + ", not a plain file.";
    }

    static std::string shared_dir, huge_path;
};

std::string EndlessInputTest::shared_dir, EndlessInputTest::huge_path;

// What each reader said: its error boxes in order, then the last status text.
struct outcome {
    std::vector<std::string> errors;
    std::string status;
};

void PrintTo(const outcome& o, std::ostream* os) {
    for (const std::string& e : o.errors) *os << "error: " << e << "\n";
    *os << "status: " << o.status;
}

bool operator==(const outcome& a, const outcome& b) { return a.errors == b.errors && a.status == b.status; }

// ---- Structure files ----------------------------------------------------------

struct structure_case {
    const char* name;
    int chosen;  // the chooser's answer for a file it recognises not
    // What the reader says of the 50 MB file.
    std::vector<std::string> errors;
    const char* status;
};

// Each structure reader, chosen for the 50 MB file that names no format,
// reads it to a refusal; the two others are refused before any of them.
TEST_F(EndlessInputTest, StructureFiles) {
    const std::vector<structure_case> cases = {
        {"chooser cancelled", FILE_TYPE_UNKNOWN, {}, "File opearation cancelled."},
        {"PDB", FILE_TYPE_PDB, {"The file holds no ATOM or HETATM records; nothing was loaded.\n"}, ""},
        {"trajectory", FILE_TYPE_TRA, {"The trajectory holds no complete frame; nothing was loaded.\n"}, ""},
        {"Alchemy",
         FILE_TYPE_ALC,
         {"The Alchemy header (atom, bond and charge counts) cannot be read; nothing was loaded.\n"},
         ""},
        {"HyperChem",
         FILE_TYPE_HIN,
         {"The HyperChem file holds no atom that could be read; nothing was loaded.\n"},
         ""},
        {"CAR", FILE_TYPE_CAR, {"The CAR file holds no atom that could be read; nothing was loaded.\n"}, ""},
        // A file without a world block changes nothing, silently.
        {"world dump", FILE_TYPE_WORLD_DUMP, {}, "Ready."},
        {"MOL2", FILE_TYPE_MOL2, {"The MOL2 file holds no atom that could be read; nothing was loaded.\n"}, ""},
        {"CHAIN", FILE_TYPE_CHAIN, {"The CHAIN file holds no point that could be read; nothing was loaded.\n"}, ""},
    };
    world* first = world_list;
    for (input_kind kind : {DEV_ZERO, FIFO, NO_LINE_BREAK})
        for (const structure_case& c : cases) {
            std::string name = std::string(kind_names[kind]) + ", " + c.name;
            watchdog dog(name);
            calls() = recorded_calls();
            calls().file_type_answer = c.chosen;
            std::string path = input(kind);
            int result = open_structure_file(path.c_str(), "", 0);
            outcome said = {calls().errors, calls().status.empty() ? "" : calls().status.back()};
            if (kind == NO_LINE_BREAK) {
                EXPECT_EQ(result, c.chosen == FILE_TYPE_UNKNOWN      ? OPEN_CANCELLED
                                  : c.chosen == FILE_TYPE_WORLD_DUMP ? OPEN_DONE
                                                                      : OPEN_REFUSED)
                    << name;
                EXPECT_EQ(said, (outcome{c.errors, c.status})) << name;
                EXPECT_EQ(calls().file_type_requests, std::vector<int>{FILE_TYPE_UNKNOWN}) << name;
            } else {
                EXPECT_EQ(result, OPEN_CANNOT_OPEN) << name;
                EXPECT_EQ(said, (outcome{{"Can't open input file!\n" + refused(path, kind) + "\n"},
                                         "Can't open input file."}))
                    << name;
                EXPECT_TRUE(calls().file_type_requests.empty()) << name << ": the chooser was asked";
            }
            EXPECT_EQ(world_list, first) << name;
            EXPECT_EQ(first->next, nullptr) << name;
            EXPECT_EQ(cur_world->nmols, 0) << name;
            EXPECT_EQ(cur_world->natoms, 0) << name;
            if (kind == FIFO) unlink(path.c_str());
        }
}

// The SEQ file beside a trajectory names its residues. One that never ends
// is not read; the import then has no residues and loads nothing.
TEST_F(EndlessInputTest, TheSeqFileBesideATrajectory) {
    std::string frame = "1 2 3 4 5\n0 0 0\n1 0 0\n2 0 0\n3 0 0\n4 0 0\n";
    for (input_kind kind : {DEV_ZERO, FIFO, NO_LINE_BREAK}) {
        std::string dir = dir_ + "/" + std::to_string(kind);
        std::filesystem::create_directory(dir);
        std::string tra = dir + "/run.tra";
        std::ofstream(tra) << frame;
        std::string seq = input(kind, dir + "/SEQ");
        watchdog dog(std::string("SEQ file: ") + kind_names[kind]);
        calls() = recorded_calls();
        EXPECT_EQ(open_structure_file(tra.c_str(), dir.c_str(), 0), OPEN_REFUSED) << kind_names[kind];
        std::vector<std::string> errors;
        if (kind != NO_LINE_BREAK)
            errors.push_back("The SEQ file was not read: " + refused(seq, kind) + "\nThe residues get no names.\n");
        errors.push_back("The sequence length must be at least 1 (it is 0); nothing was loaded.\n");
        EXPECT_EQ(calls().errors, errors) << kind_names[kind];
        EXPECT_EQ(cur_world->nmols, 0) << kind_names[kind];
    }
}

// ---- Sequence files and the BLAST report ---------------------------------------

TEST_F(EndlessInputTest, SequenceFilesAndBlastReports) {
    sequence* kept = new_sequence("kept", 0);
    seq_append(kept);
    const struct {
        const char* name;
        int filter;
    } readers[] = {{"MONSSTER SEQ", OPEN_MONSSTER_SEQ},
                   {"BLAST report", OPEN_BLAST},
                   {"FASTA", OPEN_FASTA},
                   {"PIR", OPEN_PIR}};
    for (input_kind kind : {DEV_ZERO, FIFO, NO_LINE_BREAK})
        for (const auto& r : readers) {
            std::string name = std::string(kind_names[kind]) + ", " + r.name;
            watchdog dog(name);
            calls() = recorded_calls();
            std::string path = input(kind);
            open_sequence_file(path.c_str(), r.filter);
            std::string said;
            if (kind != NO_LINE_BREAK)
                said = "Can't open input file!\n" + refused(path, kind) + "\n";
            else if (r.filter == OPEN_BLAST)
                said = "BLAST report " + path +
                       ", line 1: a line longer than 1048576 bytes, which no report has; the report was not read.";
            else
                said = path + " holds a line longer than 1048576 bytes, which no sequence file has; it was read no "
                              "further.\n";
            EXPECT_EQ(calls().errors, std::vector<std::string>{said}) << name;
            EXPECT_EQ(seq_count(), 1) << name;
            EXPECT_EQ(seq_list, kept) << name;
            if (kind == FIFO) unlink(path.c_str());
        }
}

// A line longer than any sequence file holds stops the reader there: what
// came before it is kept, the sequence it stopped in named cut, nothing
// after it is read, and the user is told; the same in a gzip-compressed
// file.
TEST_F(EndlessInputTest, ASequenceFileIsReadUpToALineTooLong) {
    std::string text = ">first\nACDE\n>second\n" + std::string(TEXT_LINE_MAX + 1, 'A') + "\n>third\nGG\n";
    for (const std::string& path : {put("three.fa", text), put_gzip("three.fa.gz", text)}) {
        watchdog dog("a FASTA file with a line too long");
        seq_free_all();
        calls() = recorded_calls();
        EXPECT_EQ(read_fasta_sequences(path.c_str()), 0);
        ASSERT_EQ(seq_count(), 2);
        EXPECT_STREQ(seq_list->name, "first");
        EXPECT_EQ(seq_list->length, 4);
        EXPECT_STREQ(seq_list->next->name, "second (cut after 0 letters)");
        EXPECT_EQ(seq_list->next->length, 0);
        EXPECT_EQ(calls().errors, std::vector<std::string>{path + " holds a line longer than 1048576 bytes, which no "
                                                                  "sequence file has; it was read no further.\n"});
    }
}

// ---- Settings ---------------------------------------------------------------------

// Every setting as the file would be written now.
std::string written_settings(const std::string& dir) {
    snprintf(program_dir, sizeof program_dir, "%s", dir.c_str());
    EXPECT_EQ(write_config(), 0);
    return read_file(dir + "/zel.cfg");
}

TEST_F(EndlessInputTest, Settings) {
    std::string snapshot_dir = dir_ + "/snapshot";
    std::filesystem::create_directory(snapshot_dir);
    std::string before = written_settings(snapshot_dir);
    for (input_kind kind : {DEV_ZERO, FIFO, NO_LINE_BREAK}) {
        std::string dir = dir_ + "/" + std::to_string(kind);
        std::filesystem::create_directory(dir);
        std::string cfg = input(kind, dir + "/zel.cfg");
        watchdog dog(std::string("settings: ") + kind_names[kind]);
        calls() = recorded_calls();
        snprintf(program_dir, sizeof program_dir, "%s", dir.c_str());
        read_config();
        std::string said = kind == NO_LINE_BREAK
                               ? "The configuration file " + cfg +
                                     " holds a line longer than 8192 characters (line 1); the settings after it "
                                     "were not read.\n"
                               : "Can't read configuration file!\n" + refused(cfg, kind) + "\n";
        ASSERT_FALSE(calls().errors.empty()) << kind_names[kind];
        EXPECT_EQ(calls().errors.front(), said) << kind_names[kind];
        EXPECT_EQ(written_settings(snapshot_dir), before) << kind_names[kind];
    }
}

}  // namespace
