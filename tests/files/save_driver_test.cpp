#include "files/save_driver.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/config.h"
#include "model/memdebug.h"
#include "tests/files/file_fixture.h"
#include "tests/support/fsync_hook.h"
#include "tests/support/other_user.h"

namespace fs = std::filesystem;

namespace {

// What one fsync call of the program saw: the file or folder synced, its
// size, owner and permissions, and what the saved file held at that moment.
struct sync_seen {
    std::string path;
    bool folder;
    long long size;
    uid_t owner;
    mode_t mode;
    std::string target_text;
};

std::vector<sync_seen>* syncs_seen = nullptr;  // recording while set
std::string sync_watched;                      // the saved file
int* umask_calls = nullptr;                    // counting while set
// Called with the path of every file (not folder) synced, while set: the
// moment a save has written everything and not yet renamed it.
std::function<void(const std::string&)>* on_file_sync = nullptr;

// What every fsync of this test program sees, while a test watches.
std::function<void(int, const std::string&)> sync_watch = [](int fd, const std::string& synced) {
    struct stat st = {};
    fstat(fd, &st);
    if (syncs_seen)
        syncs_seen->push_back({synced, S_ISDIR(st.st_mode) != 0, (long long)st.st_size, st.st_uid,
                               st.st_mode & 07777, read_file(sync_watched)});
    if (on_file_sync && !S_ISDIR(st.st_mode)) (*on_file_sync)(synced);
};

}  // namespace

// The program's umask calls pass here and are counted.
extern "C" mode_t umask(mode_t mask) {
    if (umask_calls) ++*umask_calls;
    return (mode_t)syscall(SYS_umask, mask);
}

namespace {

class SaveDriverTest : public FileTest {
protected:
    SaveDriverTest() { on_fsync = &sync_watch; }
    ~SaveDriverTest() override { on_fsync = nullptr; }
    std::vector<std::string> files_in_dir() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Saves a PDB file to path, recording every fsync of the save.
    std::vector<sync_seen> save_recording_syncs(const std::string& path, int* result) {
        std::vector<sync_seen> seen;
        sync_watched = path;
        syncs_seen = &seen;
        *result = save_structure_file(path.c_str(), FILE_TYPE_PDB);
        syncs_seen = nullptr;
        return seen;
    }

    // The error box's texts, one after the other.
    std::string saved_errors() {
        std::string all;
        for (const std::string& e : calls().errors) all += e;
        return all;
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
// a user's file: it stays that user's. The new file is the saver's own, and
// no one else may read it, until it is written and on the disk.
TEST_F(SaveDriverTest, ReplacingKeepsTheTargetsOwnerAndMode) {
    add_peptide(1);
    std::string path = put("keep.pdb", "OLD\n");
    chmod(path.c_str(), 0640);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), 12345, 23456), 0);
    }
    struct stat before, after;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    int result;
    std::vector<sync_seen> seen = save_recording_syncs(path, &result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_NE(read_file(path), "OLD\n");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].owner, geteuid()) << "the file was given away before it was written";
    EXPECT_EQ(seen[0].mode, 0600u);
}

// A save learns the permissions of a new file without changing the
// process's umask, which other threads' new files would get meanwhile.
TEST_F(SaveDriverTest, ASaveLeavesTheUmaskAlone) {
    add_peptide(1);
    mode_t mask = umask(027);
    std::string old_file = put("old.pdb", "OLD\n");
    int calls = 0;
    umask_calls = &calls;
    for (const std::string& name : {std::string("new.pdb"), std::string("old.pdb")})
        EXPECT_EQ(save_structure_file((dir_ + "/" + name).c_str(), FILE_TYPE_PDB), 0) << name;
    umask_calls = nullptr;
    umask(mask);
    EXPECT_EQ(calls, 0);
    struct stat st;
    ASSERT_EQ(stat((dir_ + "/new.pdb").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The new text is on the disk before it replaces the old file, and the
// folder's new entry is written after the rename: a crash at any moment
// leaves the old file or the new one, never an empty one.
TEST_F(SaveDriverTest, TheNewFileReachesTheDiskBeforeItReplacesTheOld) {
    add_peptide(3);
    std::string path = put("model.pdb", "OLD\n");
    int result;
    std::vector<sync_seen> seen = save_recording_syncs(path, &result);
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
    add_peptide(1);
    std::string folder = dir_ + "/locked";
    fs::create_directory(folder);
    std::string path = put("locked/model.pdb", "OLD\n");
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    std::string errors;
    uid_t saver = can_act_as_others() ? other_uid() : geteuid();
    int status = as_user(saver, other_gid(), [&](std::string* said) {
        if (access(path.c_str(), W_OK) != 0 || access(folder.c_str(), W_OK) == 0) _exit(4);
        int result = save_structure_file(path.c_str(), FILE_TYPE_PDB);
        *said = saved_errors();
        return result == -1;
    }, &errors);
    chmod(folder.c_str(), 0755);
    ASSERT_NE(status, 3) << "cannot save as another user";
    ASSERT_NE(status, 4) << "the folder is not locked for the user who saves";
    EXPECT_EQ(status, 0) << "the save did not fail";
    EXPECT_EQ(errors, "Can't open output file!\nThe folder " + folder +
                          " refuses new files: a save writes the new file there first and then renames it over the "
                          "old one. Nothing was changed.\n");
    EXPECT_EQ(read_file(path), "OLD\n");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"model.pdb"});
}

// Everything in a folder tree as lstat sees it: type, owner, permissions,
// and what a file holds or a link names.
std::string tree_state(const std::string& root) {
    std::vector<std::string> lines;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st;
        if (lstat(e.path().c_str(), &st) != 0) continue;
        std::string line = e.path().lexically_relative(root).string() + " " + std::to_string(st.st_mode) + " " +
                           std::to_string(st.st_uid) + " ";
        if (S_ISREG(st.st_mode)) line += read_file(e.path().string());
        if (S_ISLNK(st.st_mode)) line += fs::read_symlink(e.path()).string();
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

// Who saves, who made a link, who owns the shared folder.
enum user_role { SAVER, OTHER };

struct planted_link {
    const char* name;  // in the case's folder
    const char* text;  // '@' stands for the case's folder
    user_role maker;
};

struct planted_case {
    const char* name;
    user_role saver_kind;  // SAVER: root; OTHER here means an ordinary user saves
    mode_t shared_mode;    // of the folder "shared"
    user_role shared_owner;
    std::vector<planted_link> links;
    const char* saved;    // the path saved to, in the case's folder
    const char* refused;  // the link the refusal names; null: the save goes through
    const char* written;  // the file that then gets the text
};

// Links in a folder other users may write into, made by another user than
// the one who saves, are not followed, however they are reached: the save
// is refused with a message naming the link, and nothing changes. The
// saver's own links, links of the folder's owner and links in folders
// nobody else may write are followed as before. "own" is the saver's
// folder that nobody else may enter, holding a file "secret.pdb".
TEST_F(SaveDriverTest, LinksAnotherUserPlantedAreNotFollowed) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    const planted_case cases[] = {
        {"dangling", SAVER, 01777, SAVER, {{"shared/out.pdb", "@/own/new.pdb", OTHER}}, "shared/out.pdb",
         "shared/out.pdb", nullptr},
        {"to_an_existing_file", SAVER, 01777, SAVER, {{"shared/out.pdb", "@/own/secret.pdb", OTHER}},
         "shared/out.pdb", "shared/out.pdb", nullptr},
        {"two_links",
         SAVER,
         01777,
         SAVER,
         {{"shared/out.pdb", "mid.pdb", OTHER}, {"shared/mid.pdb", "@/own/new.pdb", OTHER}},
         "shared/out.pdb",
         "shared/out.pdb",
         nullptr},
        {"own_link_to_a_planted_one",
         SAVER,
         01777,
         SAVER,
         {{"shared/out.pdb", "mid.pdb", SAVER}, {"shared/mid.pdb", "@/own/new.pdb", OTHER}},
         "shared/out.pdb",
         "shared/mid.pdb",
         nullptr},
        {"planted_folder_link", SAVER, 01777, SAVER, {{"shared/dir", "@/own", OTHER}}, "shared/dir/new.pdb",
         "shared/dir", nullptr},
        {"folder_not_sticky", SAVER, 0777, SAVER, {{"shared/out.pdb", "@/own/new.pdb", OTHER}}, "shared/out.pdb",
         "shared/out.pdb", nullptr},
        {"ordinary_user_and_profile", OTHER, 01777, SAVER, {{"shared/out.pdb", "@/own/.profile", OTHER}},
         "shared/out.pdb", "shared/out.pdb", nullptr},
        {"own_link", SAVER, 01777, SAVER, {{"shared/out.pdb", "@/own/new.pdb", SAVER}}, "shared/out.pdb", nullptr,
         "own/new.pdb"},
        {"folder_owners_link", SAVER, 01777, OTHER, {{"shared/out.pdb", "@/own/new.pdb", OTHER}}, "shared/out.pdb",
         nullptr, "own/new.pdb"},
        {"folder_only_its_owner_writes", SAVER, 0755, OTHER, {{"shared/out.pdb", "@/own/new.pdb", OTHER}},
         "shared/out.pdb", nullptr, "own/new.pdb"},
    };
    add_peptide(1);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    for (const planted_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = dir_ + "/" + c.name;
        fs::create_directory(folder);
        uid_t saver = c.saver_kind == SAVER ? geteuid() : plain_uid;
        auto uid_of = [&](user_role r) { return r == SAVER ? saver : other_uid(); };
        ASSERT_TRUE(make_shared_folder(folder, folder + "/shared"));
        ASSERT_EQ(chmod((folder + "/shared").c_str(), c.shared_mode), 0);
        ASSERT_EQ(chown((folder + "/shared").c_str(), uid_of(c.shared_owner), (gid_t)-1), 0);
        fs::create_directory(folder + "/own");
        put(std::string(c.name) + "/own/secret.pdb", "SECRET\n");
        ASSERT_EQ(chmod((folder + "/own/secret.pdb").c_str(), 0600), 0);
        ASSERT_EQ(chmod((folder + "/own").c_str(), 0700), 0);
        ASSERT_EQ(chown((folder + "/own").c_str(), saver, (gid_t)-1), 0);
        ASSERT_EQ(chown((folder + "/own/secret.pdb").c_str(), saver, (gid_t)-1), 0);
        for (const planted_link& l : c.links) {
            std::string text = l.text[0] == '@' ? folder + (l.text + 1) : l.text;
            std::string link = folder + "/" + l.name;
            ASSERT_EQ(as_user(uid_of(l.maker), other_gid(),
                              [&](std::string*) { return symlink(text.c_str(), link.c_str()) == 0; }),
                      0);
        }
        std::string before = tree_state(folder);
        std::string path = folder + "/" + c.saved;
        std::string errors;
        int status = as_user(saver, other_gid(), [&](std::string* said) {
            int result = save_structure_file(path.c_str(), FILE_TYPE_PDB);
            *said = saved_errors();
            return result == 0;
        }, &errors);
        if (c.refused) {
            const planted_link* refused = nullptr;
            for (const planted_link& l : c.links)
                if (std::string(l.name) == c.refused) refused = &l;
            ASSERT_NE(refused, nullptr);
            std::string to = refused->text[0] == '@' ? folder + (refused->text + 1) : refused->text;
            EXPECT_EQ(status, 1) << "the save was not refused";
            EXPECT_EQ(errors, "Can't open output file!\n" + folder + "/" + c.refused +
                                  " is a link owned by another user in a shared folder, pointing to " + to +
                                  "; not saved.\n");
            EXPECT_EQ(tree_state(folder), before);
        } else {
            EXPECT_EQ(status, 0) << errors;
            EXPECT_NE(read_file(folder + "/" + c.written).find("ATOM      1  N   ALA"), std::string::npos);
            for (const planted_link& l : c.links) EXPECT_TRUE(fs::is_symlink(folder + "/" + l.name)) << l.name;
        }
        EXPECT_EQ(read_file(folder + "/own/secret.pdb"), "SECRET\n");
    }
}

// The group both users of a team folder share (no name needed).
const gid_t team_gid = 23456;

// A team folder: root's, the team's group, which may write into it; not
// sticky, and new entries take the team's group.
std::string make_team_folder(const std::string& path) {
    if (mkdir(path.c_str(), 0775) != 0 || chown(path.c_str(), 0, team_gid) != 0 || chmod(path.c_str(), 02775) != 0)
        return "";
    return path;
}

// A colleague who keeps exchanging the user's own link in a team folder
// with a link of theirs into the user's home, all through the user's saves,
// never turns one of them into the home: each save writes the file the
// user's link names or is refused for the colleague's link, and the file in
// the home that only the user may read and write is never touched. Both
// are ordinary users, so only the link rule keeps the colleague's link out.
TEST_F(SaveDriverTest, ExchangingLinksDuringSavesNeverTurnsOneElsewhere) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    add_peptide(1);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    std::string home = dir_ + "/home", team = make_team_folder(dir_ + "/team");
    ASSERT_FALSE(team.empty());
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    std::string secret = put("home/secret.pdb", "SECRET\n"), target = home + "/cur.pdb";
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    ASSERT_EQ(chown(secret.c_str(), plain_uid, team_gid), 0);
    ASSERT_EQ(chown(home.c_str(), plain_uid, team_gid), 0);
    std::string mine = team + "/cur.pdb", theirs = team + "/their.pdb";
    auto link_as = [&](uid_t uid, const std::string& to, const std::string& link) {
        return as_user(uid, team_gid, [&](std::string*) { return symlink(to.c_str(), link.c_str()) == 0; });
    };
    ASSERT_EQ(link_as(plain_uid, target, mine), 0);
    ASSERT_EQ(link_as(other_uid(), secret, theirs), 0);
    struct stat before;
    ASSERT_EQ(stat(secret.c_str(), &before), 0);

    // The colleague exchanges the two links until "stop" is made. A process
    // of its own waits for them, so that no thread of this one forks.
    std::string stop = dir_ + "/stop";
    pid_t exchanger = fork();
    if (exchanger == 0) {
        int status = as_user(other_uid(), team_gid, [&](std::string*) {
            for (long n = 0; n % 256 != 0 || access(stop.c_str(), F_OK) != 0; n++)
                if (syscall(SYS_renameat2, AT_FDCWD, mine.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE) != 0)
                    return false;
            return true;
        });
        _exit(status);
    }
    ASSERT_GT(exchanger, 0);
    const int saves = 400;
    const std::string refusal = "Can't open output file!\n" + mine +
                                " is a link owned by another user in a shared folder, pointing to " + secret +
                                "; not saved.\n";
    std::string counts;
    int saver_status = as_user(plain_uid, team_gid, [&](std::string* said) {
        int saved = 0, refused = 0;
        std::string odd;
        for (int i = 0; i < saves; i++) {
            calls().errors.clear();
            if (save_structure_file(mine.c_str(), FILE_TYPE_PDB) == 0)
                saved++;
            else if (calls().errors == std::vector<std::string>{refusal})
                refused++;
            else
                odd = saved_errors();
        }
        *said = std::to_string(saved) + " saved, " + std::to_string(refused) + " refused\n" + odd;
        return odd.empty();
    }, &counts);
    int made = open(stop.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (made >= 0) close(made);
    int exchanger_status = -1;
    ASSERT_EQ(waitpid(exchanger, &exchanger_status, 0), exchanger);

    EXPECT_EQ(saver_status, 0) << counts;
    EXPECT_TRUE(WIFEXITED(exchanger_status) && WEXITSTATUS(exchanger_status) == 0)
        << "the colleague could not exchange the links";
    int saved = 0, refused = 0;
    ASSERT_EQ(sscanf(counts.c_str(), "%d saved, %d refused", &saved, &refused), 2) << counts;
    EXPECT_EQ(saved + refused, saves) << counts;
    // Both links stood under the user's name during the saves.
    EXPECT_GT(saved, 0) << counts;
    EXPECT_GT(refused, 0) << counts;
    struct stat after;
    ASSERT_EQ(stat(secret.c_str(), &after), 0);
    EXPECT_EQ(read_file(secret), "SECRET\n");
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file in the home was replaced";
    EXPECT_NE(read_file(target).find("ATOM      1  N   ALA"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(mine));
    EXPECT_TRUE(fs::is_symlink(theirs));
    std::vector<std::string> in_home;
    for (const auto& e : fs::directory_iterator(home)) in_home.push_back(e.path().filename().string());
    std::sort(in_home.begin(), in_home.end());
    EXPECT_EQ(in_home, (std::vector<std::string>{"cur.pdb", "secret.pdb"}));
}

// A colleague who moves the new file away from beside the target while it
// is written, and puts a link or a file of theirs under its name, does not
// get that put in the target's place: the save is refused with a message
// saying so, the target stays as it was, and what they put there stays.
TEST_F(SaveDriverTest, AFileReplacedBesideTheTargetIsNotPutInItsPlace) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    add_peptide(1);
    for (bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link" : "a file");
        calls().errors.clear();
        std::string folder = dir_ + (link ? "/link" : "/file");
        ASSERT_TRUE(make_shared_folder(dir_, folder, false));
        std::string target = put(fs::path(folder).filename().string() + "/model.pdb", "OLD\n");
        std::string theirs = folder + "/theirs.pdb", moved = folder + "/moved";
        std::string temp;  // the new file's name, as the program shows it
        std::function<void(const std::string&)> swap = [&](const std::string& synced) {
            if (!temp.empty()) return;
            temp = folder + "/" + fs::path(synced).filename().string();
            EXPECT_EQ(as_user(other_uid(), other_gid(), [&](std::string*) {
                          if (rename(temp.c_str(), moved.c_str()) != 0) return false;
                          if (link) return symlink(theirs.c_str(), temp.c_str()) == 0;
                          FILE* f = fopen(temp.c_str(), "w");
                          return f && fputs("THEIRS\n", f) >= 0 && fclose(f) == 0;
                      }),
                      0);
        };
        on_file_sync = &swap;
        int result = save_structure_file(target.c_str(), FILE_TYPE_PDB);
        on_file_sync = nullptr;
        EXPECT_EQ(result, -1);
        ASSERT_FALSE(temp.empty()) << "the new file was never synced";
        EXPECT_EQ(calls().errors, std::vector<std::string>{"The new file " + temp + " beside " + target +
                                                           " was replaced by someone else while it was written; "
                                                           "nothing was saved.\n"});
        EXPECT_NE(calls().status.back(), "File saved.");
        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_EQ(read_file(target), "OLD\n");
        // What the colleague put there is theirs, and stays.
        if (link)
            EXPECT_TRUE(fs::is_symlink(temp));
        else
            EXPECT_EQ(read_file(temp), "THEIRS\n");
        EXPECT_NE(read_file(moved).find("ATOM      1  N   ALA"), std::string::npos);
    }
}

// A colleague who exchanges the new file with a link or a file of theirs in
// the instant between the check that its name still holds it and the
// rename gets their thing put in the target's place, which cannot be
// undone; but the save is not reported done. The user is told that the new
// file was replaced, and nothing more is touched: what stands at the target
// is theirs and stays as it is, and what was written lies under their name.
TEST_F(SaveDriverTest, AFileExchangedJustBeforeTheRenameIsNotReportedSaved) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    add_peptide(1);
    for (bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link" : "a file");
        calls().errors.clear();
        std::string folder = dir_ + (link ? "/exchanged-link" : "/exchanged-file");
        ASSERT_TRUE(make_shared_folder(dir_, folder, false));
        std::string target = put(fs::path(folder).filename().string() + "/model.pdb", "OLD\n");
        std::string theirs = folder + "/theirs.pdb", elsewhere = dir_ + "/elsewhere.pdb";
        ASSERT_EQ(as_user(other_uid(), other_gid(), [&](std::string*) {
                      if (link) return symlink(elsewhere.c_str(), theirs.c_str()) == 0;
                      FILE* f = fopen(theirs.c_str(), "w");
                      return f && fputs("THEIRS\n", f) >= 0 && fclose(f) == 0;
                  }),
                  0);
        std::string temp;  // the new file's name, as the program shows it
        std::function<void(const std::string&, const std::string&)> exchange = [&](const std::string& from,
                                                                                   const std::string& to) {
            if (!temp.empty() || fs::path(to).filename() != "model.pdb") return;
            temp = folder + "/" + fs::path(from).filename().string();
            EXPECT_EQ(as_user(other_uid(), other_gid(), [&](std::string*) {
                          return renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE) == 0;
                      }),
                      0);
        };
        on_renameat = &exchange;
        int result = save_structure_file(target.c_str(), FILE_TYPE_PDB);
        on_renameat = nullptr;
        EXPECT_EQ(result, -1);
        ASSERT_FALSE(temp.empty()) << "the new file was never renamed";
        EXPECT_EQ(calls().errors, std::vector<std::string>{"The new file " + temp + " beside " + target +
                                                           " was replaced by someone else while it was written; "
                                                           "nothing was saved.\n"});
        EXPECT_NE(calls().status.back(), "File saved.");
        struct stat st;
        ASSERT_EQ(lstat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, other_uid());
        if (link)
            EXPECT_EQ(fs::read_symlink(target), elsewhere);
        else
            EXPECT_EQ(read_file(target), "THEIRS\n");
        EXPECT_FALSE(fs::is_symlink(theirs));
        EXPECT_NE(read_file(theirs).find("ATOM      1  N   ALA"), std::string::npos);
        EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
    }
}

// A colleague who watches a team folder and, as each new file of a save
// appears there, keeps exchanging it with a link of theirs until it is
// gone, never has a save reported done that did not put the file written
// in its place: each save either leaves the target holding exactly what
// was written or tells that the new file was replaced.
TEST_F(SaveDriverTest, ExchangingEachNewFileNeverLeavesASaveReportedDoneWithoutIt) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    add_peptide(1);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    std::string team = make_team_folder(dir_ + "/team");
    ASSERT_FALSE(team.empty());
    std::string written = dir_ + "/written.pdb";
    ASSERT_EQ(save_structure_file(written.c_str(), FILE_TYPE_PDB), 0);
    const std::string text = read_file(written), elsewhere = dir_ + "/elsewhere.pdb";

    // The colleague, in a process of its own, so that no thread of this one
    // forks. Each new file is exchanged back and forth with a fresh link
    // until its name is gone or nothing changes it any more.
    std::string stop = dir_ + "/stop";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t colleague = fork();
    if (colleague == 0) {
        close(ready[0]);
        std::string exchanges;
        int status = as_user(other_uid(), team_gid, [&](std::string* said) {
            int watch = inotify_init1(IN_CLOEXEC);
            if (watch < 0 || inotify_add_watch(watch, team.c_str(), IN_CREATE) < 0) return false;
            if (write(ready[1], "!", 1) != 1) return false;
            long made = 0, count = 0;
            std::string link = team + "/link0";
            if (symlink(elsewhere.c_str(), link.c_str()) != 0) return false;
            alignas(inotify_event) char events[4096];
            while (access(stop.c_str(), F_OK) != 0) {
                pollfd p = {watch, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0) continue;
                ssize_t n = read(watch, events, sizeof events);
                for (ssize_t at = 0; n > 0 && at < n;) {
                    const inotify_event* e = reinterpret_cast<const inotify_event*>(events + at);
                    at += (ssize_t)(sizeof(inotify_event) + e->len);
                    if (!e->len || !strstr(e->name, ".pdb.")) continue;
                    std::string temp = team + "/" + e->name;
                    for (int k = 0; k < 2000; k++, count++)
                        if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) != 0) break;
                    link = team + "/link" + std::to_string(++made);
                    if (symlink(elsewhere.c_str(), link.c_str()) != 0) return false;
                }
            }
            *said = std::to_string(count);
            return true;
        }, &exchanges);
        _exit(status == 0 && !exchanges.empty() && exchanges != "0" ? 0 : 1);
    }
    ASSERT_GT(colleague, 0);
    close(ready[1]);
    char go;
    ASSERT_EQ(read(ready[0], &go, 1), 1) << "the colleague does not watch";
    close(ready[0]);

    const int saves = 300;
    std::string counts;
    int saver_status = as_user(plain_uid, team_gid, [&](std::string* said) {
        int saved = 0, refused = 0, wrong = 0;
        std::string odd;
        for (int i = 0; i < saves; i++) {
            calls().errors.clear();
            std::string target = team + "/out" + std::to_string(i) + ".pdb";
            if (save_structure_file(target.c_str(), FILE_TYPE_PDB) == 0) {
                saved++;
                struct stat st;
                if (lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != plain_uid ||
                    read_file(target) != text)
                    wrong++;
            } else if (calls().errors.size() == 1 &&
                       calls().errors[0].find(" was replaced by someone else while it was written; nothing was "
                                              "saved.\n") != std::string::npos) {
                refused++;
            } else {
                odd = saved_errors();
            }
        }
        *said = std::to_string(saved) + " saved, " + std::to_string(refused) + " refused, " +
                std::to_string(wrong) + " saved wrong\n" + odd;
        return odd.empty();
    }, &counts);
    int made = open(stop.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (made >= 0) close(made);
    int colleague_status = -1;
    ASSERT_EQ(waitpid(colleague, &colleague_status, 0), colleague);

    EXPECT_EQ(saver_status, 0) << counts;
    EXPECT_TRUE(WIFEXITED(colleague_status) && WEXITSTATUS(colleague_status) == 0)
        << "the colleague exchanged nothing";
    int saved = 0, refused = 0, wrong = 0;
    ASSERT_EQ(sscanf(counts.c_str(), "%d saved, %d refused, %d saved wrong", &saved, &refused, &wrong), 3) << counts;
    EXPECT_EQ(saved + refused, saves) << counts;
    // Saves went through, and were refused, while the colleague exchanged.
    EXPECT_GT(saved, 0) << counts;
    EXPECT_GT(refused, 0) << counts;
    EXPECT_EQ(wrong, 0) << counts;
}

struct set_id_case {
    const char* name;
    bool root_saves;  // else an ordinary user of the team
    mode_t mode;      // the mode the saved file has afterwards
    bool owner_kept;  // else the file is the saver's afterwards
};

// A save over a colleague's set-user-id and set-group-id file in a team
// folder gives the saver's new file the old permissions without those two
// bits: the saver's own file would run with the saver's rights for anyone.
// Root saving a user's file gives it back to its owner and group, and that
// file keeps them as it had them.
TEST_F(SaveDriverTest, SetIdBitsStayOnlyWithTheOldOwnerAndGroup) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    add_peptide(1);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    const set_id_case cases[] = {
        {"a colleague's file", false, 0777, false},
        {"root saves a user's file", true, 06777, true},
    };
    for (const set_id_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string team = make_team_folder(dir_ + "/" + (c.root_saves ? "root" : "user"));
        ASSERT_FALSE(team.empty());
        std::string path = team + "/tool.pdb";
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs("OLD\n", f);
        fclose(f);
        ASSERT_EQ(chown(path.c_str(), other_uid(), team_gid), 0);
        ASSERT_EQ(chmod(path.c_str(), 06777), 0);
        uid_t saver = c.root_saves ? geteuid() : plain_uid;
        std::string errors;
        int status = as_user(saver, team_gid, [&](std::string* said) {
            int result = save_structure_file(path.c_str(), FILE_TYPE_PDB);
            *said = saved_errors();
            return result == 0;
        }, &errors);
        EXPECT_EQ(status, 0) << errors;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_NE(read_file(path), "OLD\n");
        EXPECT_EQ(st.st_uid, c.owner_kept ? other_uid() : saver);
        EXPECT_EQ(st.st_gid, team_gid);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
}

// In a sticky folder only a file's owner may replace it: a save over
// another user's file there says that, not that writing failed, and
// nothing changes.
TEST_F(SaveDriverTest, AStickyFolderKeepsAnotherUsersFile) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    add_peptide(1);
    std::string shared = dir_ + "/shared";
    ASSERT_TRUE(make_shared_folder(dir_, shared));
    std::string path = put("shared/model.pdb", "THEIRS\n");
    ASSERT_EQ(chown(path.c_str(), other_uid(), other_gid()), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    std::string errors;
    int status = as_user(plain_uid, other_gid(), [&](std::string* said) {
        int result = save_structure_file(path.c_str(), FILE_TYPE_PDB);
        *said = saved_errors();
        return result == -1;
    }, &errors);
    EXPECT_EQ(status, 0) << "the save was not refused";
    EXPECT_EQ(errors, "The sticky bit of the folder " + shared + " keeps another user's file " + path +
                          " from being replaced; nothing was changed.\n");
    EXPECT_EQ(read_file(path), "THEIRS\n");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(shared)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"model.pdb"});
}

// A target that is no plain file is never replaced by a new file: as root
// that would take a device away. The refusal says what the target is.
TEST_F(SaveDriverTest, WhatIsNoPlainFileIsNeverReplaced) {
    struct stat st;
    if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full device";
    add_peptide(1);
    struct odd_case {
        const char* name;
        std::string path;    // what the user saves to
        std::string target;  // what that leads to, as the refusal names it
        const char* kind;
        mode_t type;
    };
    std::string fifo = dir_ + "/pipe.pdb", folder = dir_ + "/folder.pdb";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string link = dir_ + "/full.pdb";
    ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
    const odd_case cases[] = {
        {"link to a device", link, "/dev/full", "a character device", S_IFCHR},
        {"named pipe", fifo, fifo, "a named pipe (FIFO)", S_IFIFO},
        {"folder", folder, folder, "a folder", S_IFDIR},
    };
    for (const odd_case& c : cases) {
        SCOPED_TRACE(c.name);
        calls().errors.clear();
        EXPECT_EQ(save_structure_file(c.path.c_str(), FILE_TYPE_PDB), -1);
        EXPECT_EQ(calls().errors, std::vector<std::string>{"Can't open output file!\n" + c.target + " is " + c.kind +
                                                           ", not a plain file. A save would put a new file in its "
                                                           "place; nothing was changed.\n"});
        ASSERT_EQ(stat(c.target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.type);
    }
    EXPECT_TRUE(fs::is_symlink(link));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"folder.pdb", "full.pdb", "pipe.pdb"}));
}

TEST_F(SaveDriverTest, OutputThatCannotBeCreated) {
    std::string path = dir_ + "/missing/model.pdb";
    EXPECT_EQ(save_structure_file(path.c_str(), FILE_TYPE_PDB), -1);
    EXPECT_EQ(calls().status, (std::vector<std::string>{"Saving " + path + "...", ""}));
    EXPECT_EQ(calls().errors,
              std::vector<std::string>{"Can't open output file!\n" + dir_ + "/missing: no such folder.\n"});
    EXPECT_FALSE(fs::exists(dir_ + "/missing"));
}

// A folder on the way that cannot be used is named, with why: one that is
// not there (also where a link leads), a file where a folder should be, and
// one the user who saves may not enter. Nothing is made anywhere.
TEST_F(SaveDriverTest, AFolderOnTheWayThatCannotBeUsedIsNamed) {
    add_peptide(1);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    put("plain.txt", "TEXT\n");
    ASSERT_EQ(symlink((dir_ + "/nowhere").c_str(), (dir_ + "/gone").c_str()), 0);
    ASSERT_EQ(mkdir((dir_ + "/closed").c_str(), 0766), 0);
    struct folder_case {
        const char* saved;   // in the test's folder
        const char* folder;  // what the message names, in the test's folder
        const char* why;
        bool other_user;     // only a user other than the folder's owner and root is kept out
    };
    const folder_case cases[] = {
        {"missing/model.pdb", "missing", "no such folder", false},
        {"gone/model.pdb", "nowhere", "no such folder", false},
        {"plain.txt/model.pdb", "plain.txt", "not a folder", false},
        {"closed/model.pdb", "closed", "no permission to enter this folder", true},
    };
    std::string before = tree_state(dir_);
    for (const folder_case& c : cases) {
        SCOPED_TRACE(c.saved);
        if (c.other_user && !can_act_as_others()) continue;
        std::string path = dir_ + "/" + c.saved, errors;
        uid_t saver = c.other_user ? plain_uid : geteuid();
        int status = as_user(saver, other_gid(), [&](std::string* said) {
            int result = save_structure_file(path.c_str(), FILE_TYPE_PDB);
            *said = saved_errors();
            return result == -1;
        }, &errors);
        EXPECT_EQ(status, 0) << "the save was not refused";
        EXPECT_EQ(errors, "Can't open output file!\n" + dir_ + "/" + c.folder + ": " + c.why + ".\n");
    }
    EXPECT_EQ(tree_state(dir_), before);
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
