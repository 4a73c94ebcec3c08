#include "files/save_driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config.h"
#include "model/memdebug.h"
#include "tests/files/file_fixture.h"

namespace fs = std::filesystem;

namespace {

class SaveDriverTest : public FileTest {
protected:
    std::vector<std::string> files_in_dir() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string name_for(const std::string& path, int type) {
        char* name = save_file_name(path.c_str(), type);
        std::string s = name ? name : "(null)";
        memdebug_free(name);
        return s;
    }
};

struct name_case {
    const char* path;
    int type;
    const char* file_name;
};

TEST_F(SaveDriverTest, FileNames) {
    const std::vector<name_case> cases = {
        {"model", FILE_TYPE_PDB, "model.pdb"},
        {"model.ent", FILE_TYPE_PDB, "model.ent"},
        {"model.", FILE_TYPE_PDB, "model..pdb"},
        {"model.tar.gz", FILE_TYPE_PDB, "model.tar.gz"},
        {"world", FILE_TYPE_WORLD_DUMP, "world.zel"},
        {"world.", FILE_TYPE_WORLD_DUMP, "world..zel"},
        // Only the file name is looked at, not the directories above it.
        {"/data/v1.2/model", FILE_TYPE_PDB, "/data/v1.2/model.pdb"},
        {"./model", FILE_TYPE_PDB, "./model.pdb"},
        {"../x.y/model.pdb", FILE_TYPE_PDB, "../x.y/model.pdb"},
        {".hidden", FILE_TYPE_PDB, ".hidden"},
    };
    for (const name_case& c : cases) EXPECT_EQ(name_for(c.path, c.type), c.file_name) << c.path;
}

TEST_F(SaveDriverTest, SavesPdbBesideNoLeftovers) {
    add_peptide(2);
    fs::create_directory(dir_ + "/out.d");
    std::string path = dir_ + "/out.d/model";
    EXPECT_EQ(save_structure_file(path.c_str(), FILE_TYPE_PDB), 0);
    EXPECT_EQ(calls().status, (std::vector<std::string>{"Saving " + path + ".pdb...", "File saved."}));
    EXPECT_TRUE(calls().errors.empty());
    std::string text = read_file(path + ".pdb");
    EXPECT_EQ(text.compare(0, 23, "HEADER Zelmoranthe 0.75"), 0);
    EXPECT_NE(text.find("ATOM      1  N   ALA"), std::string::npos);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_ + "/out.d")) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"model.pdb"});
    // A new file gets the usual permissions, not the temporary file's.
    mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat((path + ".pdb").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(SaveDriverTest, ReplacingKeepsTheTargetsMode) {
    add_peptide(1);
    std::string path = put("keep.pdb", "OLD\n");
    chmod(path.c_str(), 0640);
    EXPECT_EQ(save_structure_file(path.c_str(), FILE_TYPE_PDB), 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_NE(read_file(path), "OLD\n");
}

// Saving to a link writes the file it names and keeps the link.
TEST_F(SaveDriverTest, SavingThroughALinkKeepsTheLink) {
    add_peptide(1);
    std::string real = put("real.pdb", "OLD\n");
    std::string link = dir_ + "/link.pdb";
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    EXPECT_EQ(save_structure_file(link.c_str(), FILE_TYPE_PDB), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(read_file(real).find("ATOM      1  N   ALA"), std::string::npos);
}

// A target that is no plain file (here a link to a device) is never
// replaced by a new file: as root that would take the device away.
TEST_F(SaveDriverTest, ADeviceIsNeverReplaced) {
    struct stat st;
    if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full device";
    add_peptide(1);
    std::string link = dir_ + "/full.pdb";
    ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
    EXPECT_EQ(save_structure_file(link.c_str(), FILE_TYPE_PDB), -1);
    EXPECT_EQ(calls().errors, std::vector<std::string>{"Can't open output file!\n"});
    EXPECT_TRUE(fs::is_symlink(link));
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(SaveDriverTest, OutputThatCannotBeCreated) {
    std::string path = dir_ + "/missing/model.pdb";
    EXPECT_EQ(save_structure_file(path.c_str(), FILE_TYPE_PDB), -1);
    EXPECT_EQ(calls().status, (std::vector<std::string>{"Saving " + path + "...", ""}));
    EXPECT_EQ(calls().errors, std::vector<std::string>{"Can't open output file!\n"});
    EXPECT_FALSE(fs::exists(dir_ + "/missing"));
}

// A write that fails half-way leaves the old file as it was.
TEST_F(SaveDriverTest, FailedWriteKeepsTheOldFile) {
    add_peptide(200);
    std::string path = put("old.pdb", "OLD CONTENT\n");
    int result = with_file_size_limit(4096, [&] { return save_structure_file(path.c_str(), FILE_TYPE_PDB); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(read_file(path), "OLD CONTENT\n");
    EXPECT_EQ(calls().status.back(), "");
    EXPECT_EQ(calls().errors, std::vector<std::string>{"Error writing output file " + path + "; it was not saved.\n"});
    EXPECT_EQ(files_in_dir(), std::vector<std::string>{"old.pdb"});
}

TEST_F(SaveDriverTest, WriterErrorKeepsTheOldFile) {
    molecule* m = add_peptide(1);
    m->residua->atoms->pos[0] = 1.0e9f;
    std::string path = put("old.pdb", "OLD CONTENT\n");
    EXPECT_EQ(save_structure_file(path.c_str(), FILE_TYPE_PDB), -1);
    EXPECT_EQ(read_file(path), "OLD CONTENT\n");
    ASSERT_FALSE(calls().errors.empty());
    EXPECT_EQ(calls().errors.back(), "Error writing output file " + path + "; it was not saved.\n");
    EXPECT_NE(calls().status.back(), "File saved.");
    EXPECT_EQ(files_in_dir(), std::vector<std::string>{"old.pdb"});
}

TEST_F(SaveDriverTest, TypesThatCannotBeSaved) {
    std::string path = dir_ + "/w";
    EXPECT_EQ(save_structure_file(path.c_str(), FILE_TYPE_MOL2), -1);
    EXPECT_EQ(calls().errors.back(), "Only PDB files and Zelmoranthe worlds can be saved.\n");
    EXPECT_TRUE(files_in_dir().empty());
}

}  // namespace
