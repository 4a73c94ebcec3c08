#include "files/save_driver.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config.h"
#include "model/memdebug.h"
#include "tests/files/file_fixture.h"

namespace fs = std::filesystem;

namespace {

// What one fsync call of the program saw: the file or folder synced, its
// size, and what the saved file held at that moment.
struct sync_seen {
    std::string path;
    bool folder;
    long long size;
    std::string target_text;
};

std::vector<sync_seen>* syncs_seen = nullptr;  // recording while set
std::string sync_watched;                      // the saved file

}  // namespace

// Every fsync of this test program passes here, so that a test can see what
// a save puts on the disk and when; the call itself goes to the system.
extern "C" int fsync(int fd) {
    if (syncs_seen) {
        char link[64], path[PATH_MAX];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = readlink(link, path, sizeof path);
        struct stat st = {};
        fstat(fd, &st);
        syncs_seen->push_back({n > 0 ? std::string(path, (size_t)n) : "", S_ISDIR(st.st_mode) != 0,
                               (long long)st.st_size, read_file(sync_watched)});
    }
    return (int)syscall(SYS_fsync, fd);
}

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

// Where root runs the tests, the file is another user's, as when root saves
// a user's file: it stays that user's.
TEST_F(SaveDriverTest, ReplacingKeepsTheTargetsOwnerAndMode) {
    add_peptide(1);
    std::string path = put("keep.pdb", "OLD\n");
    chmod(path.c_str(), 0640);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), 12345, 23456), 0);
    }
    struct stat before, after;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    EXPECT_EQ(save_structure_file(path.c_str(), FILE_TYPE_PDB), 0);
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_NE(read_file(path), "OLD\n");
}

// The new text is on the disk before it replaces the old file, and the
// folder's new entry is written after the rename: a crash at any moment
// leaves the old file or the new one, never an empty one.
TEST_F(SaveDriverTest, TheNewFileReachesTheDiskBeforeItReplacesTheOld) {
    add_peptide(3);
    std::string path = put("model.pdb", "OLD\n");
    std::vector<sync_seen> seen;
    sync_watched = path;
    syncs_seen = &seen;
    int result = save_structure_file(path.c_str(), FILE_TYPE_PDB);
    syncs_seen = nullptr;
    ASSERT_EQ(result, 0);
    std::string saved = read_file(path);
    std::string folder = fs::canonical(dir_).string();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].folder);
    EXPECT_EQ(fs::path(seen[0].path).parent_path().string(), folder);
    EXPECT_NE(seen[0].path, fs::canonical(path).string()) << "the old file was written over";
    EXPECT_EQ(seen[0].size, (long long)saved.size()) << "synced before it was complete";
    EXPECT_EQ(seen[0].target_text, "OLD\n") << "synced after the rename";
    EXPECT_TRUE(seen[1].folder);
    EXPECT_EQ(seen[1].path, folder);
    EXPECT_EQ(seen[1].target_text, saved) << "the folder was synced before the rename";
}

struct link_case {
    const char* name;
    // Links made before the save: the link's name and what it holds, '@'
    // standing for the test's folder. The first one is saved to.
    std::vector<std::pair<std::string, std::string>> links;
    const char* written;  // the file that gets the text; null: the save fails
};

// Saving to a link writes the file it names and keeps the link, also when
// that file does not exist yet; a loop of links is refused.
TEST_F(SaveDriverTest, SavingThroughLinksKeepsThem) {
    const link_case cases[] = {
        {"live", {{"link.pdb", "real.pdb"}}, "real.pdb"},
        {"dangling", {{"link.pdb", "new.pdb"}}, "new.pdb"},
        {"dangling_absolute", {{"link.pdb", "@/new.pdb"}}, "new.pdb"},
        {"dangling_into_a_folder", {{"link.pdb", "sub/new.pdb"}}, "sub/new.pdb"},
        {"chain_relative_to_each_link", {{"link.pdb", "sub/mid.pdb"}, {"sub/mid.pdb", "../new.pdb"}}, "new.pdb"},
        {"loop", {{"link.pdb", "other.pdb"}, {"other.pdb", "link.pdb"}}, nullptr},
    };
    add_peptide(1);
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.name);
        calls().errors.clear();
        std::string folder = dir_ + "/" + c.name;
        fs::create_directories(folder + "/sub");
        put(std::string(c.name) + "/real.pdb", "OLD\n");
        for (const auto& [name, to] : c.links) {
            std::string text = to[0] == '@' ? folder + to.substr(1) : to;
            ASSERT_EQ(symlink(text.c_str(), (folder + "/" + name).c_str()), 0);
        }
        std::string link = folder + "/" + c.links[0].first;
        EXPECT_EQ(save_structure_file(link.c_str(), FILE_TYPE_PDB), c.written ? 0 : -1);
        for (const auto& l : c.links) EXPECT_TRUE(fs::is_symlink(folder + "/" + l.first)) << l.first;
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (fs::is_regular_file(e.symlink_status())) files.push_back(fs::relative(e.path(), folder).string());
        std::sort(files.begin(), files.end());
        std::vector<std::string> expected = {"real.pdb"};
        if (c.written && c.written != expected[0]) expected.push_back(c.written);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files, expected);
        if (c.written) {
            EXPECT_NE(read_file(folder + "/" + c.written).find("ATOM      1  N   ALA"), std::string::npos);
        } else {
            EXPECT_EQ(calls().errors, std::vector<std::string>{"Can't open output file!\n"});
        }
    }
}

// As another user where root runs the tests, since root may write in any
// folder: the file may be written, its folder may not take new files.
TEST_F(SaveDriverTest, AFolderThatRefusesNewFilesKeepsTheOldFile) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() == 0 && !nobody) GTEST_SKIP() << "no user nobody to save as";
    add_peptide(1);
    std::string folder = dir_ + "/locked";
    fs::create_directory(folder);
    std::string path = put("locked/model.pdb", "OLD\n");
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        if (geteuid() == 0) {
            bool dropped = setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0;
            if (!dropped) _exit(3);
        }
        if (access(path.c_str(), W_OK) != 0 || access(folder.c_str(), W_OK) == 0) _exit(4);
        int result = save_structure_file(path.c_str(), FILE_TYPE_PDB);
        std::string errors;
        for (const std::string& e : calls().errors) errors += e;
        bool told = write(out[1], errors.data(), errors.size()) == (ssize_t)errors.size();
        _exit(result == -1 && told ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    close(out[1]);
    std::string errors;
    char block[256];
    for (ssize_t n; (n = read(out[0], block, sizeof block)) > 0;) errors.append(block, (size_t)n);
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(folder.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "cannot save as another user";
    ASSERT_NE(WEXITSTATUS(status), 4) << "the folder is not locked for the user who saves";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not fail";
    EXPECT_EQ(errors, "Can't open output file!\nThe folder " + folder +
                          " refuses new files: a save writes the new file there first and then renames it over the "
                          "old one. Nothing was changed.\n");
    EXPECT_EQ(read_file(path), "OLD\n");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"model.pdb"});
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
    // One message: the file is not saved (not also "written incomplete").
    EXPECT_EQ(calls().errors,
              std::vector<std::string>{"Some values do not fit the PDB format; the file was not saved.\n"});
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
