// Our temporary folders are cleared at exit even where another user may
// write the folder they lie in (no sticky bit): swapping one for a link to
// the user's documents, or exchanging it with a private folder of the
// user's beside it, before the exit or while the exit lists it, takes
// nothing of those documents, and our folder is emptied wherever it went,
// also when a new one was made after it was taken. A folder of ours
// replaced there before it could be opened is not taken. A folder whose
// name was taken is emptied and let go once no work holds it, so that such
// folders do not use up our descriptors, and running out of descriptors is
// said as such. SIGTERM, SIGHUP and SIGINT clear our folders as the exit
// does before they end the program.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/support/fixtures.h"
#include "tests/support/other_user.h"

namespace fs = std::filesystem;

namespace {

std::function<void()> at_first_listing;  // run once, by the next getdents64
std::function<void(const std::string&)> once_made;  // run once, by the next mkdtemp, with the folder made

// Found before any test runs: the listing may be the first one in a signal
// handler.
const auto real_getdents64 = reinterpret_cast<ssize_t (*)(int, void*, size_t)>(dlsym(RTLD_NEXT, "getdents64"));

}  // namespace

// Every getdents64 of this test program's own code passes here and goes on
// to the system.
extern "C" ssize_t getdents64(int fd, void* entries, size_t size) {
    if (at_first_listing) {
        std::function<void()> swap = at_first_listing;
        at_first_listing = nullptr;
        swap();
    }
    return real_getdents64(fd, entries, size);
}

// Every mkdtemp of this test program passes here.
extern "C" char* mkdtemp(char* pattern) {
    static auto real = reinterpret_cast<char* (*)(char*)>(dlsym(RTLD_NEXT, "mkdtemp"));
    char* made = real(pattern);
    if (made && once_made) {
        std::function<void(const std::string&)> replace = once_made;
        once_made = nullptr;
        replace(made);
    }
    return made;
}

namespace {

struct swap_case {
    const char* name;
    bool while_listing;       // else before the exit
    bool exchange;            // with a private folder of the user's beside ours; else ours is
                              // moved aside and a link to that folder put under its name
    bool in_temp_files_path;  // our folder in the temporary files path; else the private one
    bool made_again;          // after the swap, a new folder of ours is made there and used
};

class TempFolderSwap : public ::testing::TestWithParam<swap_case> {};

void PrintTo(const swap_case& c, std::ostream* os) { *os << c.name; }

void write_text(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    fputs(text.c_str(), f);
    fclose(f);
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Our folder: the private temporary folder, made in `shared`, or our folder
// in `shared` as the temporary files path (the private one then made in
// `elsewhere`). Empty when none could be made.
std::string our_folder(const swap_case& c, const std::string& shared, const std::string& elsewhere) {
    setenv("TMPDIR", (c.in_temp_files_path ? elsewhere : shared).c_str(), 1);
    std::string own = private_temp_dir(), path, why;
    if (!c.in_temp_files_path) return own;
    return own_temp_dir_fd(shared.c_str(), &path, &why) < 0 ? "" : path;
}

TEST_P(TempFolderSwap, TheUsersDocumentsStay) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    const swap_case& c = GetParam();
    std::string base = make_temp_dir();
    std::string shared = base + "/tmp", elsewhere = base + "/private";
    std::string docs = c.exchange ? shared + "/docs" : base + "/docs";
    ASSERT_TRUE(make_shared_folder(base, shared, false));
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(docs.c_str(), 0700), 0);
    std::vector<std::string> documents;
    for (int i = 0; i < 20; i++) {
        documents.push_back("doc" + std::to_string(i) + ".pdb");
        write_text(docs + "/" + documents.back(), "document " + std::to_string(i));
    }
    pid_t child = fork();
    if (child == 0) {
        std::string own = our_folder(c, shared, elsewhere);
        if (own.empty()) _exit(2);
        // Our temporary files, some named as documents are.
        for (const char* name : {"doc3.pdb", "doc7.pdb", "doc11.pdb", "zelmoranthe.pov"})
            write_text(own + "/" + name, "temporary");
        std::function<void()> swap = [own, docs, c] {
            as_user(other_uid(), other_gid(), [&](std::string*) {
                if (c.exchange) return renameat2(AT_FDCWD, own.c_str(), AT_FDCWD, docs.c_str(), RENAME_EXCHANGE) == 0;
                return rename(own.c_str(), (own + ".moved").c_str()) == 0 && symlink(docs.c_str(), own.c_str()) == 0;
            });
        };
        if (c.while_listing)
            at_first_listing = swap;
        else
            swap();
        std::string again, why;
        if (c.made_again && (own_temp_dir_fd(shared.c_str(), &again, &why) < 0 || again == own)) _exit(3);
        if (c.made_again) write_text(again + "/zelmoranthe.pov", "temporary");
        exit(0);  // the clean-up runs at exit
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::vector<std::string> shared_names = names_in(shared);
    ASSERT_EQ(shared_names.size(), 2u);
    // Where the user's folder is now, and where ours is: exchanged, each
    // stands under the other's name; else ours was moved aside and a link
    // to the user's folder stands under its name.
    std::string users = docs, ours = shared + "/" + shared_names[1];
    if (c.exchange) {
        users = shared + "/" + shared_names[1];
        ours = docs;
        EXPECT_EQ(shared_names[0], "docs");
    } else {
        EXPECT_TRUE(fs::is_symlink(shared + "/" + shared_names[0]));
    }
    std::sort(documents.begin(), documents.end());
    EXPECT_EQ(names_in(users), documents) << "documents went at the exit";
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(read_file(users + "/doc" + std::to_string(i) + ".pdb"), "document " + std::to_string(i));
    // Our folder was cleared wherever it went; its name, which stands for
    // something else now, was left alone.
    EXPECT_TRUE(names_in(ours).empty());
    fs::remove_all(base);
}

INSTANTIATE_TEST_SUITE_P(Swaps, TempFolderSwap,
                         ::testing::Values(swap_case{"BeforeTheExit", false, false, false, false},
                                           swap_case{"WhileTheExitListsIt", true, false, false, false},
                                           swap_case{"ExchangedBeforeTheExit", false, true, false, false},
                                           swap_case{"ExchangedWhileTheExitListsIt", true, true, false, false},
                                           swap_case{"ExchangedInTheTemporaryFilesPath", false, true, true, false},
                                           swap_case{"SwappedAndMadeAgain", false, false, true, true},
                                           swap_case{"ExchangedAndMadeAgain", false, true, true, true}),
                         [](const ::testing::TestParamInfo<swap_case>& info) { return std::string(info.param.name); });

}  // namespace

struct replaced_case {
    const char* name;
    bool by_link;  // else by a folder of theirs
};

class OwnFolderReplaced : public ::testing::TestWithParam<replaced_case> {};

void PrintTo(const replaced_case& c, std::ostream* os) { *os << c.name; }

// Between making our folder in a shared folder without the sticky bit and
// opening it, another user renames it and puts a folder of theirs, or a
// link to the user's documents, under its name: what stands there is not
// taken for ours, and the reason says so.
TEST_P(OwnFolderReplaced, IsNotTaken) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    std::string base = make_temp_dir();
    std::string shared = base + "/tmp", docs = base + "/docs";
    ASSERT_TRUE(make_shared_folder(base, shared, false));
    ASSERT_EQ(mkdir(docs.c_str(), 0700), 0);
    bool by_link = GetParam().by_link;
    ASSERT_STRNE(private_temp_dir(), "");  // made before, so the next folder made is ours in `shared`
    once_made = [&](const std::string& made) {
        as_user(other_uid(), other_gid(), [&](std::string*) {
            return rename(made.c_str(), (made + ".moved").c_str()) == 0 &&
                   (by_link ? symlink(docs.c_str(), made.c_str()) : mkdir(made.c_str(), 0700)) == 0;
        });
    };
    std::string path, why;
    EXPECT_EQ(own_temp_dir_fd(shared.c_str(), &path, &why), -1);
    EXPECT_EQ(why, "the folder made for us there was replaced by someone else before it could be opened");
    // Once nobody gets in the way, a folder of ours is made and held.
    ASSERT_FALSE(once_made);
    int fd = own_temp_dir_fd(shared.c_str(), &path, &why);
    ASSERT_GE(fd, 0) << why;
    struct stat held, named;
    ASSERT_EQ(fstat(fd, &held), 0);
    ASSERT_EQ(lstat(path.c_str(), &named), 0);
    EXPECT_EQ(held.st_ino, named.st_ino);
    EXPECT_EQ(held.st_uid, geteuid());
    EXPECT_EQ(held.st_mode & 07777, 0700u);
    std::string again;
    EXPECT_EQ(own_temp_dir_fd(shared.c_str(), &again, &why), fd);
    EXPECT_EQ(again, path);
    EXPECT_TRUE(names_in(docs).empty());
    fs::remove_all(base);
}

INSTANTIATE_TEST_SUITE_P(Replacements, OwnFolderReplaced,
                         ::testing::Values(replaced_case{"ByAFolderOfTheirs", false},
                                           replaced_case{"ByALinkToTheUsersFolder", true}),
                         [](const ::testing::TestParamInfo<replaced_case>& info) { return std::string(info.param.name); });

namespace {

// How many descriptors this process has open.
int open_descriptors() {
    return (int)std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

// A new file of ours, `name`, in the folder open as `dir`.
bool put_file(int dir, const char* name) {
    FILE* f = create_new_file_at(dir, name);
    return f && fputs("temporary\n", f) >= 0 && fclose(f) == 0;
}

// Runs `work` in a child process of this user with `tmp` as its TMPDIR, so
// that the folders it makes and the limits it sets are its own; the exit
// code and what it said, as as_user gives them.
int in_own_child(const std::string& tmp, const std::function<bool(std::string* said)>& work, std::string* said) {
    return as_user(
        getuid(), getgid(),
        [&](std::string* why_not) {
            setenv("TMPDIR", tmp.c_str(), 1);
            return work(why_not);
        },
        said);
}

}  // namespace

// In a team folder (no sticky bit), a colleague renames each new folder of
// ours away and puts a folder of theirs, with a file, under its name, 1,200
// times, while this process may have no more than 1,024 descriptors open.
// Every call gets a folder of ours (by turns given out for the moment, as
// TINKER's runs take it, and held for a run and given back, as a search or a
// ray trace does); the descriptors open stay few; each folder renamed away
// is left without our files, and every file of the colleague's stays.
TEST(TakenFolders, AreLetGoAndDoNotUseUpDescriptors) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    const int calls = 1200;
    std::string base = make_temp_dir();
    std::string team = base + "/team", tmp = base + "/tmp";
    ASSERT_TRUE(make_team_folder(base, team));
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    std::string said;
    int served = in_own_child(
        tmp,
        [&](std::string* why_not) {
            renaming_colleague colleague;
            if (!start_renaming(&colleague)) return false;
            rlimit limit = {1024, 1024};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
            int before = open_descriptors(), most = before;
            std::string path, why;
            for (int k = 0; k < calls && why_not->empty(); k++) {
                bool held = k % 2 == 1;
                int fd = held ? hold_own_temp_dir(team.c_str(), &path, &why)
                              : own_temp_dir_fd(team.c_str(), &path, &why);
                if (fd < 0 || !put_file(fd, "zelmoranthe.pov")) *why_not = "call " + std::to_string(k) + ": " + why;
                if (held) let_go_own_temp_dir(fd);
                most = std::max(most, open_descriptors());
                if (why_not->empty() && !colleague_renames(&colleague, path, team + "/away" + std::to_string(k)))
                    *why_not = "the colleague could not rename " + path;
            }
            stop_renaming(&colleague);
            // The next call finds the last folder taken too.
            if (why_not->empty() && own_temp_dir_fd(team.c_str(), &path, &why) < 0) *why_not = "last call: " + why;
            if (why_not->empty() && most > before + 3)
                *why_not = std::to_string(most - before) + " descriptors more were open at the most";
            for (int k = 0; k < calls && why_not->empty(); k++)
                if (!names_in(team + "/away" + std::to_string(k)).empty())
                    *why_not = "our file stayed in away" + std::to_string(k);
            return why_not->empty();
        },
        &said);
    EXPECT_EQ(served, 0) << said;
    int theirs = 0;
    for (const auto& e : fs::directory_iterator(team))
        if (e.path().filename().string().rfind("zelmoranthe-", 0) == 0 &&
            read_file(e.path().string() + "/theirs.txt") == "their notes\n")
            theirs++;
    EXPECT_EQ(theirs, calls) << "a file of the colleague's went";
    fs::remove_all(base);
}

// A folder whose name was taken while work in it goes on (a ray trace whose
// picture is still to come, a TINKER run in a folder inside it) keeps the
// work's files until the last holder gives it back; then our files go, the
// run's folder stays with its files, and the folder's descriptor is closed.
// A folder of the test's own, with the folder `shared` inside it taken as
// the temporary files folder by a child of this user (see in_own_child).
class OwnFolderInShared : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(mkdir(shared.c_str(), 0700), 0); }
    void TearDown() override { fs::remove_all(base); }
    std::string base = make_temp_dir(), shared = base + "/shared";
};

TEST_F(OwnFolderInShared, TakenWhileInUseIsClearedWhenGivenBack) {
    std::string said;
    int done = in_own_child(
        base,
        [&](std::string* why_not) {
            std::string path, again, run_name, why;
            int run = hold_own_temp_dir(shared.c_str(), &path, &why), second = -1;
            if (run >= 0) second = hold_own_temp_dir(shared.c_str(), &path, &why);
            int tinker = second < 0 ? -1 : make_own_dir_at(run, "tinker", &run_name);
            if (tinker < 0 || !put_file(run, "picture.png") || !put_file(tinker, "tinker.xyz")) {
                *why_not = "no folder with files: " + why;
                return false;
            }
            close(tinker);
            std::string moved = shared + "/moved";
            if (rename(path.c_str(), moved.c_str()) != 0 || own_temp_dir_fd(shared.c_str(), &again, &why) < 0 ||
                again == path) {
                *why_not = "no new folder: " + why;
                return false;
            }
            int holding = open_descriptors();
            let_go_own_temp_dir(second);
            if (names_in(moved) != std::vector<std::string>{"picture.png", run_name})
                *why_not = "the files went while the folder was held";
            let_go_own_temp_dir(run);
            if (names_in(moved) != std::vector<std::string>{run_name})
                *why_not += " the files stayed after it was given back";
            if (names_in(moved + "/" + run_name) != std::vector<std::string>{"tinker.xyz"})
                *why_not += " the run's folder was emptied";
            if (open_descriptors() != holding - 3) *why_not += " its descriptor stayed open";
            return why_not->empty();
        },
        &said);
    EXPECT_EQ(done, 0) << said;
}

// With every descriptor in use, no folder is made that could not be held,
// and the reason says that no more files can be opened; once descriptors
// are free again, the folder is made.
TEST_F(OwnFolderInShared, WithoutDescriptorsTheReasonSaysSo) {
    std::string said;
    int done = in_own_child(
        base,
        [&](std::string* why_not) {
            if (!*private_temp_dir()) return false;
            rlimit limit = {64, 64};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
            std::vector<int> taken;
            for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
            std::string path, why;
            int fd = own_temp_dir_fd(shared.c_str(), &path, &why);
            *why_not = fd < 0 ? no_own_temp_dir(shared.c_str(), why) : "a folder was had";
            for (int taken_fd : taken) close(taken_fd);
            if (!names_in(shared).empty()) *why_not += "\na folder was left there";
            if (own_temp_dir_fd(shared.c_str(), &path, &why) < 0) *why_not += "\nnone once a descriptor was free";
            return true;
        },
        &said);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(said, "No folder of our own could be made in the temporary files folder " + shared +
                        ": Too many open files.");
}

namespace {

struct signal_case {
    const char* name;
    int sig;
    int second;  // sent while the first one clears (0: none)
};

class EndingSignal : public ::testing::TestWithParam<signal_case> {};

void PrintTo(const signal_case& c, std::ostream* os) { *os << c.name; }

// Starts the program that is ended by a signal (ended_by_signal.cpp) with
// `tmp` as its TMPDIR; its process id, its standard input (left open, so
// that it waits) and its output in *to and *from.
pid_t start_ended_by_signal(const std::string& tmp, const std::string& temp, int second, int* to, int* from) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return -1;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    pid_t child = fork();
    if (child == 0) {
        setenv("TMPDIR", tmp.c_str(), 1);
        if (dup2(in[0], STDIN_FILENO) >= 0 && dup2(out[1], STDOUT_FILENO) >= 0)
            execl(ZEL_ENDED_BY_SIGNAL, ZEL_ENDED_BY_SIGNAL, temp.c_str(), (temp + "/moved").c_str(),
                  std::to_string(second).c_str(), (char*)nullptr);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    *to = in[1];
    *from = out[0];
    return child;
}

}  // namespace

// A program ended by SIGTERM, SIGHUP or SIGINT while it waits in a call that
// never returns clears its folders as the exit does (a folder whose name was
// taken is emptied where it went), and ends by that signal. A second signal
// that comes while the first one clears reaches another thread of the
// program: it neither clears beside the first nor ends the program by
// itself. The user's folders and files beside ours stay.
TEST_P(EndingSignal, ClearsOurFoldersAndEndsByIt) {
    const signal_case& c = GetParam();
    std::string base = make_temp_dir();
    std::string tmp = base + "/tmp", temp = base + "/temp", mine = tmp + "/zelmoranthe-mine";
    for (const std::string& folder : {tmp, temp, mine}) ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    write_text(tmp + "/notes.txt", "my notes");
    write_text(mine + "/draft.pdb", "my draft");
    write_text(temp + "/report.txt", "my report");
    int to = -1, from = -1;
    pid_t child = start_ended_by_signal(tmp, temp, c.second, &to, &from);
    ASSERT_GT(child, 0);
    char said[5] = {};
    bool ready = read(from, said, sizeof said) == (ssize_t)sizeof said;
    if (ready) kill(child, c.sig);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(to);
    close(from);
    ASSERT_TRUE(ready) << "the folders were not made: " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    ASSERT_TRUE(WIFSIGNALED(status)) << "ended with exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_EQ(names_in(tmp), (std::vector<std::string>{"notes.txt", "zelmoranthe-mine"}));
    EXPECT_EQ(names_in(mine), std::vector<std::string>{"draft.pdb"});
    EXPECT_EQ(names_in(temp), (std::vector<std::string>{"moved", "report.txt"}));
    EXPECT_TRUE(names_in(temp + "/moved").empty());
    EXPECT_EQ(read_file(tmp + "/notes.txt"), "my notes");
    EXPECT_EQ(read_file(mine + "/draft.pdb"), "my draft");
    EXPECT_EQ(read_file(temp + "/report.txt"), "my report");
    fs::remove_all(base);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(signal_case{"Term", SIGTERM, 0}, signal_case{"Hangup", SIGHUP, 0},
                                           signal_case{"Interrupt", SIGINT, 0},
                                           signal_case{"TermThenHangup", SIGTERM, SIGHUP},
                                           signal_case{"InterruptThenTerm", SIGINT, SIGTERM}),
                         [](const ::testing::TestParamInfo<signal_case>& info) { return std::string(info.param.name); });
