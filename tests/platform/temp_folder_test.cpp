// Our temporary folders are cleared at exit even where another user may
// write the folder they lie in (no sticky bit): swapping one for a link to
// the user's documents, or exchanging it with a private folder of the
// user's beside it, before the exit or while the exit lists it, takes
// nothing of those documents, and our folder is emptied wherever it went,
// also when a new one was made after it was taken. A folder of ours
// replaced there before it could be opened is not taken.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/support/fixtures.h"
#include "tests/support/other_user.h"

namespace fs = std::filesystem;

namespace {

std::function<void()> at_first_listing;  // run once, by the next readdir
std::function<void(const std::string&)> once_made;  // run once, by the next mkdtemp, with the folder made

}  // namespace

// Every readdir of this test program passes here and goes on to the system.
extern "C" dirent* readdir(DIR* d) {
    static auto real = reinterpret_cast<dirent* (*)(DIR*)>(dlsym(RTLD_NEXT, "readdir"));
    if (at_first_listing) {
        std::function<void()> swap = at_first_listing;
        at_first_listing = nullptr;
        swap();
    }
    return real(d);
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
