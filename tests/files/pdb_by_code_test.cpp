/*
 * Checks that structure entries are found by four-character code under a mirror directory and
 * loaded into the current world. Each test gets a fresh temporary mirror root, named in
 * pdb_files_path, with auto-centring on. put_plain and put_gzip lay out entry files. find calls
 * find_file_recursive directly and checks the descriptor it returns. load drives load_pdb_by_id
 * while a RecordingSink records rebuild, render and status calls. The finder is tested for letter
 * case, directory layout, trailing slashes, symbolic links, FIFOs and paths longer than the system
 * limit.
 */
#include "files/pdb_by_code.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "model/memdebug.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_sink.h"

namespace fs = std::filesystem;

namespace {

// The first three atoms of entry 1UBQ; their largest extent is 2.209 (y).
const char kEntry[] =
    "ATOM      1  N   MET A   1      27.340  24.430   2.614  1.00  9.67           N\n"
    "ATOM      2  CA  MET A   1      26.266  25.413   2.842  1.00 10.38           C\n"
    "ATOM      3  C   MET A   1      26.913  26.639   3.531  1.00  9.62           C\n"
    "END\n";

class PdbByCodeTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        root_ = make_temp_dir();
        // snprintf bounds the copy by the buffer size, so a long temporary path is cut short
        // rather than overrunning pdb_files_path.
        snprintf(pdb_files_path, sizeof pdb_files_path, "%s", root_.c_str());
        // Centring is on by default so loads go through the fitting step; the test of an unfitted
        // draw turns it off itself.
        opt_auto_center = 1;
    }
    void TearDown() override {
        fs::remove_all(root_);
        ModelTest::TearDown();
    }

    // A plain entry file at `rel` under the mirror root, directories made.
    std::string put_plain(const std::string& rel, const char* text = kEntry) {
        fs::path p = fs::path(root_) / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
        return p.string();
    }

    // The same entry gzip-compressed, as real mirrors keep them.
    std::string put_gzip(const std::string& rel) {
        fs::path p = fs::path(root_) / rel;
        fs::create_directories(p.parent_path());
        // A failed open is reported through EXPECT_TRUE, and the path is still returned so the
        // test goes on and fails at lookup.
        gzFile out = gzopen(p.c_str(), "wb");
        EXPECT_TRUE(out);
        if (out) {
            gzputs(out, kEntry);
            gzclose(out);
        }
        return p.string();
    }

    // The path find_file_recursive gives for a code, or empty.
    std::string find(const char* code, const std::string& dir = "") {
        int fd = -1;
        // An empty dir means the mirror root, so the trailing-slash and missing-directory tests
        // can start elsewhere.
        char* found = find_file_recursive(dir.empty() ? root_.c_str() : dir.c_str(), code, &fd);
        std::string path = found ? found : "";
        // A found path must come with an open descriptor, which is closed here; the string is
        // copied before memdebug_free releases it, and a null result becomes "".
        if (found) {
            EXPECT_GE(fd, 0);
            close(fd);
        }
        memdebug_free(found);
        return path;
    }

    void load(const char* codes) {
        std::string copy = codes;
        // load_pdb_by_id takes a non-const char*, so the codes are passed through a writable copy
        // rather than a literal.
        load_pdb_by_id(&copy[0]);
    }

    int world_atoms() const {
        int n = 0;
        // Sums over every molecule, so entries loaded as separate molecules all count.
        for (molecule* m = cur_world->molecules; m; m = m->next) n += count_atoms(m);
        return n;
    }

    std::string root_;
};

TEST_F(PdbByCodeTest, LoadsAnEntryTwoLevelsDownAndFitsIt) {
    RecordingSink sink;
    // The readme in aa/ matches no code and must be passed over while the search goes on into
    // ub/q/.
    put_plain("aa/readme.txt", "not an entry\n");
    put_gzip("ub/q/pdb1ubq.ent.gz");
    // With a known starting scale the fitted value can be checked: 0.003 × 480 / 2.209 ≈ 0.6519,
    // where 2.209 is the y extent 26.639 − 24.430.
    cur_world->view->sc = 1.0f;
    load("1ubq");
    EXPECT_EQ(world_atoms(), 3);
    EXPECT_NEAR(cur_world->maxdist, 2.209f, 1e-4f);
    EXPECT_NEAR(cur_world->view->sc, 0.003f * 480.0f / 2.209f, 1e-5f);
    // A single fitted load gives one rebuild request, made with a null molecule, and one render.
    EXPECT_EQ(sink.calls.rebuilds, std::vector<molecule*>{nullptr});
    EXPECT_EQ(sink.calls.renders, 1);
}

TEST_F(PdbByCodeTest, TwoCodesLoadTwoEntriesEachDrawnAsItArrives) {
    RecordingSink sink;
    put_plain("ub/pdb1ubq.ent");
    put_gzip("hh/pdb2hhb.ent.gz");
    // Codes may be separated by a run of blanks. Both files hold the same three atoms, giving six,
    // and each entry gets its own rebuild and render.
    load("1ubq  2hhb");
    EXPECT_EQ(world_atoms(), 6);
    EXPECT_EQ(sink.calls.rebuilds.size(), 2u);
    EXPECT_EQ(sink.calls.renders, 2);
}

TEST_F(PdbByCodeTest, CodeIsTheFirstFourCharactersAndLetterCaseIsIgnored) {
    std::string lower = put_plain("ub/pdb1ubq.ent");
    struct row {
        const char* code;
        std::string expected;
    };
    // The file name is lower-case, yet upper-case and mixed-case codes find it; a code with no
    // file gives an empty path.
    const row rows[] = {{"1ubq", lower}, {"1UBQ", lower}, {"1Ubq", lower}, {"9xyz", ""}};
    for (const row& w : rows) EXPECT_EQ(find(w.code), w.expected) << w.code;

    RecordingSink sink;
    // Only the first four characters form the code, so the trailing X is ignored and 1ubq loads.
    load("1UBQX");
    EXPECT_EQ(world_atoms(), 3);
}

TEST_F(PdbByCodeTest, MissingCodeIsReportedAndLoadsNothing) {
    RecordingSink sink;
    put_plain("ub/pdb1ubq.ent");
    load("9xyz");
    EXPECT_EQ(world_atoms(), 0);
    // A miss writes one status line naming the code and renders nothing.
    EXPECT_EQ(sink.calls.status, std::vector<std::string>{"PDB entry 9xyz not found."});
    EXPECT_EQ(sink.calls.renders, 0);
}

TEST_F(PdbByCodeTest, ShortMirrorPathDoesNothing) {
    RecordingSink sink;
    put_plain("pdb1ubq.ent");
    // Neither an empty path nor "/" starts a search: nothing loads and not even a not-found status
    // is written.
    for (const char* path : {"", "/"}) {
        snprintf(pdb_files_path, sizeof pdb_files_path, "%s", path);
        load("1ubq");
    }
    EXPECT_EQ(world_atoms(), 0);
    EXPECT_TRUE(sink.calls.status.empty());
}

TEST_F(PdbByCodeTest, DirectoryNamedLikeTheCodeIsSearchedNotOpened) {
    // The directory named 1ubq is entered like any other, and the result is the entry file inside
    // it.
    std::string inside = put_plain("1ubq/entries/pdb1ubq.ent");
    EXPECT_EQ(find("1ubq"), inside);
}

TEST_F(PdbByCodeTest, TrailingSlashOfTheMirrorPathIsNotDoubled) {
    std::string file = put_plain("ub/pdb1ubq.ent");
    // The result must equal the path built with a single separator.
    EXPECT_EQ(find("1ubq", root_ + "/"), file);
}

TEST_F(PdbByCodeTest, UnlistableMirrorFindsNothing) {
    // A start directory that cannot be opened gives a null result.
    EXPECT_EQ(find("1ubq", root_ + "/does-not-exist"), "");
}

TEST_F(PdbByCodeTest, EntryWithoutAtomsLeavesTheViewAlone) {
    RecordingSink sink;
    // The file's name matches but it holds no atom records, so neither the scale nor the sink sees
    // any activity.
    put_plain("pdb1ubq.ent", "HEADER    EMPTY\nEND\n");
    cur_world->view->sc = 0.5f;
    load("1ubq");
    EXPECT_EQ(cur_world->view->sc, 0.5f);
    EXPECT_TRUE(sink.calls.rebuilds.empty());
    EXPECT_EQ(sink.calls.renders, 0);
}

TEST_F(PdbByCodeTest, WithoutAutoCentringTheEntryIsDrawnUnfitted) {
    RecordingSink sink;
    // With auto-centring off the entry still loads and renders once, but the scale set before the
    // load is kept.
    opt_auto_center = 0;
    put_plain("pdb1ubq.ent");
    cur_world->view->sc = 0.5f;
    load("1ubq");
    EXPECT_EQ(world_atoms(), 3);
    EXPECT_EQ(cur_world->view->sc, 0.5f);
    EXPECT_EQ(sink.calls.renders, 1);
}

TEST_F(PdbByCodeTest, SymbolicLinksToFilesCountButLinkLoopsAreNotFollowed) {
    // entry.txt matches no code, so the first search could succeed only by following links, and
    // both directory links lead back into the tree.
    std::string target = put_plain("store/entry.txt");
    fs::create_directories(fs::path(root_) / "tree");
    fs::create_directory_symlink(root_, fs::path(root_) / "tree" / "loop");
    fs::create_directory_symlink(fs::path(root_) / "tree", fs::path(root_) / "tree" / "self");
    EXPECT_EQ(find("1ubq"), "");  // returns although every link leads back up

    fs::create_symlink(target, fs::path(root_) / "tree" / "pdb1ubq.ent");
    // The result is the link's own path, not its target under store.
    EXPECT_EQ(find("1ubq"), root_ + "/tree/pdb1ubq.ent");
}

TEST_F(PdbByCodeTest, SpecialFilesAreNeverCandidates) {
    std::string fifo = root_ + "/pdb1ubq.ent";
    // Opening a named pipe for reading waits for a writer, so the finder has to reject it by file
    // type before any open.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(find("1ubq"), "");  // a FIFO with a matching name neither matches nor blocks
}

// Removes `depth` nested directories named `level` below `dir` and the file
// at the bottom, through descriptors since the whole path is too long.
void remove_deep_tree(const std::string& dir, const std::string& level, int depth, const char* file) {
    // Each level is opened relative to the one above, stopping at the first level that fails, so
    // no single call gets the whole over-long path.
    std::vector<int> fds = {open(dir.c_str(), O_RDONLY | O_DIRECTORY)};
    for (int i = 0; i < depth && fds.back() >= 0; i++)
        fds.push_back(openat(fds.back(), level.c_str(), O_RDONLY | O_DIRECTORY));
    // The file goes first; then, walking back up, each directory is removed through its parent's
    // descriptor, since AT_REMOVEDIR needs the directory to be empty.
    if (fds.back() >= 0) unlinkat(fds.back(), file, 0);
    for (size_t i = fds.size() - 1; i > 0; i--) {
        close(fds[i]);
        if (fds[i - 1] >= 0) unlinkat(fds[i - 1], level.c_str(), AT_REMOVEDIR);
    }
    close(fds[0]);
}

TEST_F(PdbByCodeTest, PathsLongerThanTheSystemLimitAreFoundAndLoaded) {
    // 30 levels of 200-character names: a path of about 6,000 characters,
    // more than the system accepts in one piece.
    int dir = open(root_.c_str(), O_RDONLY | O_DIRECTORY);
    // Each level is created and opened relative to the previous descriptor, which is then closed,
    // so at most two directory descriptors are open at once.
    ASSERT_GE(dir, 0);
    std::string expected = root_;
    const std::string level(200, 'd');
    for (int i = 0; i < 30; i++) {
        ASSERT_EQ(mkdirat(dir, level.c_str(), 0700), 0);
        int sub = openat(dir, level.c_str(), O_RDONLY | O_DIRECTORY);
        close(dir);
        ASSERT_GE(sub, 0);
        dir = sub;
        expected += "/" + level;
    }
    int file = openat(dir, "pdb1ubq.ent", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    close(dir);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, kEntry, strlen(kEntry)), (ssize_t)strlen(kEntry));
    close(file);
    expected += "/pdb1ubq.ent";
    // Thirty levels of "/" plus 200 characters add 6,030 characters to root_, past the 4096 this
    // assertion requires.
    ASSERT_GT(expected.size(), 4096u);

    EXPECT_EQ(find("1ubq"), expected);
    RecordingSink sink;
    load("1ubq");
    EXPECT_EQ(world_atoms(), 3);
    // The deep tree is removed by descriptors before TearDown calls remove_all on the root.
    remove_deep_tree(root_, level, 30, "pdb1ubq.ent");
}

}  // namespace
