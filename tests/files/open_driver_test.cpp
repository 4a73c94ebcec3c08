/*
 * Tests open_structure_file, which recognises a file's format, asks the file-type chooser when
 * needed, reads the structure and fits the view to it. Each test writes files into the fixture's
 * directory with put or put_gzip, calls the driver, then checks the status and error messages, the
 * chooser requests recorded in calls() and the atoms left in cur_world. The fixture turns format
 * recognition and automatic centring on and gives an 800 by 600 view, so reading a file changes
 * the view's scale. Cases cover plain and compressed PDB, chooser answers, missing files, folders,
 * truncated gzip streams and long paths.
 */
#include "files/open_driver.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "tests/files/file_fixture.h"

namespace {

// Three atoms of one residue; y runs from 24.430 to 26.639, wider than x (1.074) or z (0.917), so
// y sets the fitted extent.
const std::string kProtein =
    "HEADER    TEST\n"
    "ATOM      1  N   MET A   1      27.340  24.430   2.614  1.00  9.67           N\n"
    "ATOM      2  CA  MET A   1      26.266  25.413   2.842  1.00 10.38           C\n"
    "ATOM      3  C   MET A   1      26.913  26.639   3.531  1.00  9.62           C\n"
    "END\n";

class OpenDriverTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        opt_auto_format = 1;
        opt_auto_center = 1;
        calls().view_width = 800;
        calls().view_height = 600;
    }
    // Reads the world view's scale factor, which stays at 1 when no fit happens.
    f32 scale() const { return cur_world->view->sc; }
};

TEST_F(OpenDriverTest, RecognisedFileIsReadAndFitted) {
    // The same text plain and gzip-compressed, so both must give the same messages and fit.
    for (const std::string& path : {put("p.pdb", kProtein), put_gzip("p.pdb.gz", kProtein)}) {
        clear_world();
        calls().status.clear();
        EXPECT_EQ(open_structure_file(path.c_str(), "", 0), OPEN_DONE);
        EXPECT_EQ(calls().status.front(), "Loading PDB file " + path + "...");
        EXPECT_EQ(calls().status.back(), "1 molecule(s), 3 atom(s) loaded.");
        EXPECT_TRUE(calls().file_type_requests.empty());
        EXPECT_EQ(cur_world->natoms, 3);
        // The largest extent is y: 26.639 - 24.430.
        EXPECT_FLOAT_EQ(cur_world->maxdist, 2.209f);
        // The expected scale is 0.003 times the view height over maxdist: 0.003 × 600 / 2.209 ≈
        // 0.815.
        EXPECT_FLOAT_EQ(scale(), 0.003f * (600.0f / 2.209f));
    }
}

// With centring off, neither the scale nor maxdist moves from its cleared value.
TEST_F(OpenDriverTest, NoFitWithoutAutomaticCentring) {
    opt_auto_center = 0;
    EXPECT_EQ(open_structure_file(put("p.pdb", kProtein).c_str(), "", 0), OPEN_DONE);
    EXPECT_EQ(scale(), 1.0f);
    EXPECT_EQ(cur_world->maxdist, 0.0f);
}

// answer is what the stubbed chooser returns, asked the codes it was called with, result the
// driver's return value.
struct chooser_case {
    const char* name;
    int auto_format, force;
    std::string content;  // empty: no file at all
    int answer;
    std::vector<int> asked;  // what the chooser was shown
    int result;
    std::vector<std::string> errors;
    const char* last_status;
};

TEST_F(OpenDriverTest, ChooserAndMessages) {
    const std::string kMissing = "";
    // Forcing skips the chooser only when recognition is off; an unrecognised file still asks it,
    // and an answer of 42, which is no type, cancels like any other non-type answer.
    const std::vector<chooser_case> cases = {
        {"recognised, chooser not asked", 1, 0, kProtein, 0, {}, OPEN_DONE, {}, "1 molecule(s), 3 atom(s) loaded."},
        {"recognition off: chooser confirms", 0, 0, kProtein, 1, {1}, OPEN_DONE, {}, "1 molecule(s), 3 atom(s) loaded."},
        {"recognition off: chooser cancelled", 0, 0, kProtein, 666, {1}, OPEN_CANCELLED, {},
         "File opearation cancelled."},
        {"recognition off but forced", 0, 1, kProtein, 666, {}, OPEN_DONE, {}, "1 molecule(s), 3 atom(s) loaded."},
        {"unrecognised: chooser cancelled", 1, 0, "junk\n", 666, {666}, OPEN_CANCELLED, {},
         "File opearation cancelled."},
        {"unrecognised: forced does not skip the chooser", 1, 1, "junk\n", 666, {666}, OPEN_CANCELLED, {},
         "File opearation cancelled."},
        {"chooser gives a code that is no type", 0, 0, kProtein, 42, {1}, OPEN_CANCELLED, {},
         "File opearation cancelled."},
        {"missing file", 1, 0, kMissing, 1, {}, OPEN_CANNOT_OPEN, {}, "Can't open input file."},
        {"missing file, recognition off", 0, 0, kMissing, 1, {-1}, OPEN_CANNOT_OPEN, {"Can't find input file!\n"},
         ""},
        // An empty file confirmed as PDB is read, and the reader refuses it.
        {"empty file read as PDB", 1, 0, "\n", 1, {666}, OPEN_REFUSED,
         {"The file holds no ATOM or HETATM records; nothing was loaded.\n"}, ""},
    };
    int i = 0;
    for (const chooser_case& c : cases) {
        clear_world();
        // Setting the scale to 1 before each case lets the check below tell a fitted world by a
        // scale other than 1.
        cur_world->view->sc = 1.0f;
        calls() = recorded_calls();
        calls().file_type_answer = c.answer;
        opt_auto_format = c.auto_format;
        // Each case gets its own name c0, c1 and so on; the missing case builds the path but
        // writes no file.
        std::string path = dir_ + "/c" + std::to_string(i++);
        // i has already been advanced, so i - 1 names this case's file.
        if (c.content != kMissing) put("c" + std::to_string(i - 1), c.content);
        EXPECT_EQ(open_structure_file(path.c_str(), "", c.force), c.result) << c.name;
        EXPECT_EQ(calls().file_type_requests, c.asked) << c.name;
        EXPECT_EQ(calls().errors, c.errors) << c.name;
        EXPECT_EQ(calls().status.back(), c.last_status) << c.name;
        // Only a file that was read is fitted.
        EXPECT_EQ(scale() != 1.0f, c.result == OPEN_DONE) << c.name;
        // Only a read file adds the three atoms; every other result leaves the world empty.
        EXPECT_EQ(cur_world->natoms, c.result == OPEN_DONE ? 3 : 0) << c.name;
    }
}

// A folder is no plain file: it is refused at once, by name, also when the
// chooser would otherwise be asked first.
TEST_F(OpenDriverTest, DirectoriesAreRefusedAtOnce) {
    // The expected error names the folder's own path after the general message.
    const std::vector<std::string> refused = {"Can't open input file!\n" + dir_ + " is a folder, not a plain file.\n"};
    for (int auto_format : {1, 0}) {
        calls() = recorded_calls();
        opt_auto_format = auto_format;
        // The chooser would answer PDB, yet its request list must stay empty, showing the folder
        // is refused before the chooser is reached.
        calls().file_type_answer = FILE_TYPE_PDB;
        EXPECT_EQ(open_structure_file(dir_.c_str(), "", 0), OPEN_CANNOT_OPEN);
        EXPECT_EQ(calls().status.back(), "Can't open input file.");
        EXPECT_EQ(calls().errors, refused);
        EXPECT_TRUE(calls().file_type_requests.empty());
    }
}

// A compressed file cut at any of its bytes is never read as whole: cut
// before a line could be recognised, the driver says it could not be read
// and why; cut further on, the reader says where the cut was met.
TEST_F(OpenDriverTest, EveryCutOfACompressedFileIsReported) {
    const std::string whole = read_file(put_gzip("p.pdb.gz", kProtein));
    const std::string cut_path = dir_ + "/cut.pdb.gz";
    const std::string early = "Can't open input file!\n" + cut_path + " could not be read (unexpected end of file).\n";
    int early_cuts = 0;
    // Every proper prefix of the compressed bytes, from one byte to one short of the whole.
    for (size_t cut = 1; cut < whole.size(); cut++) {
        put("cut.pdb.gz", whole.substr(0, cut));
        clear_world();
        calls() = recorded_calls();
        int result = open_structure_file(cut_path.c_str(), "", 0);
        // Exactly one error per cut, whether the driver or the reader reports it.
        ASSERT_EQ(calls().errors.size(), 1u) << "cut at " << cut << " of " << whole.size();
        EXPECT_NE(calls().errors[0].find("unexpected end of file"), std::string::npos) << calls().errors[0];
        // Only cuts the driver refuses must carry its exact message; the others carry the reader's
        // report, checked above only for the end-of-file phrase.
        if (result == OPEN_CANNOT_OPEN) {
            EXPECT_EQ(calls().errors[0], early) << cut;
            EXPECT_EQ(calls().status.back(), "Can't open input file.") << cut;
            early_cuts++;
        }
    }
    // The header and the first deflate bytes hold no whole line.
    EXPECT_GE(early_cuts, 10);
}

TEST_F(OpenDriverTest, RefusedFileIsNotFitted) {
    // A full protein compressed and cut halfway, so the PDB reader meets the cut partway through
    // its records.
    std::string whole = read_file(put_gzip("whole.gz", read_file(data_path("1ubq.pdb"))));
    std::string path = put("cut.pdb.gz", whole.substr(0, whole.size() / 2));
    EXPECT_EQ(open_structure_file(path.c_str(), "", 0), OPEN_REFUSED);
    EXPECT_EQ(scale(), 1.0f);
    EXPECT_EQ(cur_world->nmols, 0);
    ASSERT_EQ(calls().errors.size(), 1u);
    // No status may mention loading, and the last one is left empty.
    for (const std::string& s : calls().status) EXPECT_EQ(s.find("loaded"), std::string::npos);
    EXPECT_EQ(calls().status.back(), "");
}

// Six nested folders of 60-character names make a path over 360 characters, which the status must
// quote in full.
TEST_F(OpenDriverTest, LongPathsAreReportedWhole) {
    std::string sub;
    for (int i = 0; i < 6; i++) {
        sub += "/" + std::string(60, (char)('a' + i));
        mkdir((dir_ + sub).c_str(), 0700);
    }
    std::string path = put(sub.substr(1) + "/p.pdb", kProtein);
    EXPECT_EQ(open_structure_file(path.c_str(), "", 0), OPEN_DONE);
    EXPECT_EQ(calls().status.front(), "Loading PDB file " + path + "...");
}

}  // namespace
