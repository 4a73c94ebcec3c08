// The TINKER programs: finding them, the menu captions, the coordinate file
// (read back by openbabel) and the command lines they are started with,
// through stub programs that record their arguments and the folder they
// work in, also while another user keeps exchanging our folder with theirs.
#include "tools/tinker.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "core/config.h"
#include "files/open_driver.h"
#include "platform/paths.h"
#include "tests/support/external_tool.h"
#include "tests/support/fixtures.h"
#include "tests/support/other_user.h"

namespace {

void write_script(const std::string& path, const std::string& body, mode_t mode = 0755) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), mode);
}

// Lines of a file that a detached program writes, once it is there.
std::vector<std::string> wait_for_lines(const std::string& path) {
    for (int i = 0; i < 200 && access((path + ".done").c_str(), F_OK) != 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class TinkerTest : public RecordedModelTest {
protected:
    void SetUp() override {
        RecordedModelTest::SetUp();
        dir_ = make_temp_dir();
        tinker_dir_ = dir_ + "/tinker";
        bin_dir_ = dir_ + "/bin";
        mkdir(tinker_dir_.c_str(), 0700);
        mkdir(bin_dir_.c_str(), 0700);
        snprintf(tinker_exe_path, CFG_TEXT_MAX, "%s", tinker_dir_.c_str());
        snprintf(temp_files_path, CFG_TEXT_MAX, "%s", dir_.c_str());
        // The terminal emulator: records the folder it works in, and its
        // arguments, one a line.
        write_script(bin_dir_ + "/x-terminal-emulator",
                     "pwd -P > \"" + args_file() + ".cwd\"; printf '%s\\n' \"$@\" > \"" + args_file() + "\"; touch \"" +
                         args_file() + ".done\"\n");
        old_path_ = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (bin_dir_ + ":" + old_path_).c_str(), 1);
    }
    void TearDown() override {
        tinker_free_modules();
        setenv("PATH", old_path_.c_str(), 1);
        RecordedModelTest::TearDown();
    }
    void install(const char* program, mode_t mode = 0755) {
        write_script(tinker_dir_ + "/" + program, "exit 0\n", mode);
    }
    std::string args_file() const { return dir_ + "/args"; }
    // The folder the terminal emulator was started in.
    std::string run_folder() {
        std::string folder = read_file(args_file() + ".cwd");
        return folder.substr(0, folder.find('\n'));
    }
    std::vector<std::string> errors() { return calls().errors; }
    // The folder of a run: one of its own (this user's alone) in ours
    // inside the temporary files folder, named by the status line.
    void expect_own_run_folder(const std::string& folder) {
        EXPECT_EQ(folder.rfind(dir_ + "/zelmoranthe-", 0), 0u) << folder;
        EXPECT_EQ(folder.find("/tinker-", dir_.size()), folder.rfind('/')) << folder;
        struct stat st;
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(calls().status.back(), "TINKER works in " + folder + "; its results stay there.");
    }
    // A molecule of two residua with three atoms each; the last atom of the
    // first residuum is bonded to the first of the second.
    molecule* two_residua() {
        molecule* m = add_molecule("M");
        residuum* r1 = add_residuum(m, "UNK", 1);
        add_atom(r1, "C1", 1, 2, 3);
        add_atom(r1, "C2", -1.5f, 0.25f, 100.125f);
        atom* a3 = add_atom(r1, "N", 0, 0, 0);
        residuum* r2 = add_residuum(m, "UNK", 2);
        atom* a4 = add_atom(r2, "OXT", 4, 5, 6);
        add_atom(r2, "H", 7, 8, 9);
        add_atom(r2, "CA", 10, 11, 12);
        bond(a3, a4);
        return m;
    }
    std::string dir_, tinker_dir_, bin_dir_, old_path_;
};

TEST_F(TinkerTest, OnlyTheProgramsPresentGetMenuItems) {
    struct scan_case {
        std::vector<const char*> present;
        std::vector<int> rows;
        std::vector<std::string> captions;
    };
    const scan_case cases[] = {
        {{}, {}, {}},
        {{"minimize"}, {1}, {"&Minimize"}},
        {{"optimize", "distgeom"}, {0, 3}, {"Distance &Geometry", "&Optimize"}},
        {{"dynamic", "minimize", "optimize", "distgeom"},
         {0, 1, 2, 3},
         {"Distance &Geometry", "&Minimize", "Molecular &Dynamics", "&Optimize"}},
        // Only the names without ".exe" count.
        {{"minimize.exe"}, {}, {}},
    };
    for (const scan_case& c : cases) {
        SCOPED_TRACE(c.present.size());
        for (const char* p : {"distgeom", "minimize", "dynamic", "optimize", "minimize.exe"})
            unlink((tinker_dir_ + "/" + p).c_str());
        for (const char* p : c.present) install(p);
        EXPECT_EQ(tinker_scan_modules(), 1);
        ASSERT_EQ(tinker_module_count, (int)c.rows.size());
        for (size_t k = 0; k < c.rows.size(); k++) {
            EXPECT_EQ(tinker_found[k], c.rows[k]);
            EXPECT_EQ(tinker_module_caption((int)k), c.captions[k]);
            EXPECT_EQ(std::string(tinker_modules[c.rows[k]].path),
                      tinker_dir_ + "/" + tinker_modules[c.rows[k]].executable);
        }
        EXPECT_STREQ(tinker_module_caption((int)c.rows.size()), "");
    }
}

TEST_F(TinkerTest, TheCoordinateFileNumbersAtomsAndPartnersInOrder) {
    two_residua()->natoms = 99;  // a stale counter must not reach the header
    std::string path = dir_ + "/t.xyz";
    ASSERT_EQ(tinker_write_xyz(path.c_str()), 1);
    EXPECT_EQ(read_file(path),
              "     6  M\n"
              "     1  C1     1.000000    2.000000    3.000000     1\n"
              "     2  C2    -1.500000    0.250000  100.125000     1\n"
              "     3   N     0.000000    0.000000    0.000000     1     4\n"
              "     4 OXT     4.000000    5.000000    6.000000     1     3\n"
              "     5   H     7.000000    8.000000    9.000000     1\n"
              "     6  CA    10.000000   11.000000   12.000000     1\n");
}

TEST_F(TinkerTest, OnlyTheFirstMoleculeIsWrittenAndBondsLeavingItAreDropped) {
    molecule* m = add_molecule("A");
    atom* a = add_atom(add_residuum(m, "UNK", 1), "C", 0, 0, 0);
    atom* b = add_atom(add_residuum(add_molecule("B"), "UNK", 1), "O", 1, 0, 0);
    bond(a, b);
    std::string path = dir_ + "/t.xyz";
    ASSERT_EQ(tinker_write_xyz(path.c_str()), 1);
    EXPECT_EQ(read_file(path), "     1  A\n     1   C     0.000000    0.000000    0.000000     1\n");
}

// The title is the molecule's name on one line; the name field is one word.
TEST_F(TinkerTest, TheTitleIsTheMoleculesNameAndEveryAtomHasAName) {
    struct title_case {
        const char* name;
        const char* title;
    };
    const title_case cases[] = {{"1UBQ", "1UBQ"},
                                {nullptr, "Zelmoranthe"},
                                {"  ", "Zelmoranthe"},
                                {" two\nlines\r ", "two lines"}};
    for (const title_case& c : cases) {
        SCOPED_TRACE(c.title);
        destroy_all();
        init_data_model();
        residuum* r = add_residuum(add_molecule(c.name), "UNK", 1);
        add_atom(r, "", 0, 0, 0, 8);
        add_atom(r, "C 1", 1, 0, 0);
        std::string path = dir_ + "/t.xyz";
        unlink(path.c_str());
        ASSERT_EQ(tinker_write_xyz(path.c_str()), 1);
        EXPECT_EQ(read_file(path), "     2  " + std::string(c.title) +
                                       "\n"
                                       "     1   O     0.000000    0.000000    0.000000     1\n"
                                       "     2  C1     1.000000    0.000000    0.000000     1\n");
    }
}

TEST_F(TinkerTest, AFileThatCannotBeWrittenIsReported) {
    two_residua();
    EXPECT_EQ(tinker_write_xyz((dir_ + "/missing/t.xyz").c_str()), 0);
    EXPECT_EQ(tinker_write_xyz(dir_.c_str()), 0);
    // A file cut short (the disk full): the write fails, no part is left.
    std::string path = dir_ + "/t.xyz";
    int written = with_file_size_limit(100, [&] { return tinker_write_xyz(path.c_str()); });
    EXPECT_EQ(written, 0);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

// The file is always a new one: a link (here to the user's notes, or to a
// device that is always full) is never written through, an existing file
// never overwritten, and neither is removed.
TEST_F(TinkerTest, ALinkOrAnExistingFileIsNeverWrittenThrough) {
    two_residua();
    std::string notes = dir_ + "/notes.txt";
    std::ofstream(notes) << "my notes\n";
    struct target_case {
        const char* what;
        std::string link_to;  // empty: the existing file itself
    };
    const target_case cases[] = {{"link to a file", notes}, {"link to a device", "/dev/full"}, {"existing file", ""}};
    for (const target_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = c.link_to.empty() ? notes : dir_ + "/link.xyz";
        unlink((dir_ + "/link.xyz").c_str());
        if (!c.link_to.empty()) {
            ASSERT_EQ(symlink(c.link_to.c_str(), path.c_str()), 0);
        }
        EXPECT_EQ(tinker_write_xyz(path.c_str()), 0);
        struct stat st;
        EXPECT_EQ(lstat(path.c_str(), &st), 0) << "the name was removed";
        EXPECT_EQ(read_file(notes), "my notes\n");
    }
}

// A bare program asks for its files and may find a key file or a program
// by a relative name: like dynamics, it starts in a folder of its own in
// ours, never in the folder we were started in (which others may write).
TEST_F(TinkerTest, BareProgramsRunInATerminalInAFolderOfTheirOwn) {
    install("minimize");
    install("optimize");
    tinker_scan_modules();
    two_residua();
    std::string shared = dir_ + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    char working[4096];
    ASSERT_TRUE(getcwd(working, sizeof working));
    ASSERT_EQ(chdir(shared.c_str()), 0);
    int started = tinker_run_module(1);
    EXPECT_EQ(chdir(working), 0);
    ASSERT_EQ(started, 1);
    EXPECT_EQ(wait_for_lines(args_file()), (std::vector<std::string>{"-e", tinker_dir_ + "/optimize"}));
    std::string folder = run_folder();
    expect_own_run_folder(folder);
    EXPECT_TRUE(errors().empty());
}

TEST_F(TinkerTest, DynamicsGetsTheFirstMoleculeAndItsArguments) {
    install("dynamic");
    tinker_scan_modules();
    two_residua();
    ASSERT_EQ(tinker_run_module(0), 1);
    std::vector<std::string> args = wait_for_lines(args_file());
    ASSERT_EQ(args.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 2),
              (std::vector<std::string>{"-e", tinker_dir_ + "/dynamic"}));
    EXPECT_EQ(std::vector<std::string>(args.begin() + 3, args.end()),
              (std::vector<std::string>{"d:/tinker/mm3.prm", "10000", " ", " ", " "}));
    // The coordinate file by its name in the folder the program starts in:
    // a folder of its own (this user's alone) in ours inside the temporary
    // files folder.
    EXPECT_EQ(args[2], "tinker.xyz");
    std::string folder = run_folder();
    expect_own_run_folder(folder);
    EXPECT_EQ(read_file(folder + "/tinker.xyz").substr(0, 10), "     6  M\n");
    EXPECT_TRUE(errors().empty());
}

// A link planted in a shared temporary folder under the file's name leads
// nowhere: the file is written in a folder of ours.
TEST_F(TinkerTest, APlantedLinkInASharedFolderIsNotFollowed) {
    install("dynamic");
    tinker_scan_modules();
    two_residua();
    std::string shared = dir_ + "/shared", notes = dir_ + "/notes.txt";
    mkdir(shared.c_str(), 01777);
    chmod(shared.c_str(), 01777);
    std::ofstream(notes) << "my notes\n";
    ASSERT_EQ(symlink(notes.c_str(), (shared + "/tinker.xyz").c_str()), 0);
    snprintf(temp_files_path, CFG_TEXT_MAX, "%s", shared.c_str());
    ASSERT_EQ(tinker_run_module(0), 1);
    std::vector<std::string> args = wait_for_lines(args_file());
    ASSERT_EQ(args.size(), 8u);
    EXPECT_EQ(read_file(notes), "my notes\n");
    EXPECT_EQ(run_folder().rfind(shared + "/zelmoranthe-", 0), 0u) << run_folder();
    EXPECT_EQ(read_file(run_folder() + "/tinker.xyz").substr(0, 10), "     6  M\n");
}

TEST_F(TinkerTest, EachDynamicsRunHasAFolderOfItsOwn) {
    install("dynamic");
    tinker_scan_modules();
    two_residua();
    std::set<std::string> folders;
    for (int run = 0; run < 2; run++) {
        unlink((args_file() + ".done").c_str());
        ASSERT_EQ(tinker_run_module(0), 1);
        std::vector<std::string> args = wait_for_lines(args_file());
        ASSERT_EQ(args.size(), 8u);
        folders.insert(run_folder());
        EXPECT_EQ(read_file(run_folder() + "/tinker.xyz").substr(0, 10), "     6  M\n");
    }
    EXPECT_EQ(folders.size(), 2u);
}

// The program's exit clears its private temporary folder while TINKER may
// still run: the run's folder, with the coordinate file and all TINKER
// wrote beside it, stays. The child process exits for real (atexit runs).
TEST_F(TinkerTest, TheExitKeepsWhatTinkerWrote) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string tmp = dir_ + "/tmp";
    mkdir(tmp.c_str(), 0700);
    // A stand-in dynamics program that writes its archive beside the file.
    write_script(tinker_dir_ + "/dynamic", "echo frame > \"${1%.xyz}.arc\"\n");
    write_script(bin_dir_ + "/x-terminal-emulator", "shift; \"$@\"; touch \"" + args_file() + ".done\"\n");
    std::string old_tmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    EXPECT_EXIT(
        {
            // This process's own private folder, under TMPDIR, is the
            // temporary files folder, as by default.
            snprintf(temp_files_path, CFG_TEXT_MAX, "%s", private_temp_dir());
            tinker_scan_modules();
            two_residua();
            tinker_run_module(0);
            for (int i = 0; i < 400 && access((args_file() + ".done").c_str(), F_OK) != 0; i++) usleep(25000);
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    if (old_tmp.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", old_tmp.c_str(), 1);
    bool listed = false;
    std::string kept = capture_output("find '" + tmp + "' -type f | sort", &listed);
    EXPECT_NE(kept.find("/tinker.xyz\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("/tinker.arc\n"), std::string::npos) << kept;
}

// In a temporary files folder that a group may write, without the sticky
// bit, a colleague keeps exchanging our folder with one of theirs through
// many dynamics runs: nothing is ever made in theirs (no run folder, no
// coordinate file), and each run's program starts in a folder of this
// user's alone and finds the molecule there by the name it was given, or
// the run says that the file could not be written.
TEST_F(TinkerTest, AFolderOfOursExchangedDuringRunsIsNeverLeft) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    install("dynamic");
    tinker_scan_modules();
    two_residua();
    // The terminal emulator tells the owner and mode of the folder it works
    // in and the first line of the coordinate file as the program reads it.
    write_script(bin_dir_ + "/x-terminal-emulator", "{ stat -c '%u %a' .; head -n 1 \"$3\"; } > \"" + args_file() +
                                                        "\"; touch \"" + args_file() + ".done\"\n");
    std::string team = dir_ + "/team", theirs = team + "/theirs";
    ASSERT_TRUE(make_team_folder(dir_, team));
    ASSERT_EQ(as_user(other_uid(), other_gid(),
                      [&](std::string*) {
                          return mkdir(theirs.c_str(), 0777) == 0 && chmod(theirs.c_str(), 0777) == 0;
                      }),
              0);
    int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, theirs.c_str(), IN_CREATE), 0);
    snprintf(temp_files_path, CFG_TEXT_MAX, "%s", team.c_str());
    folder_exchanger colleague;
    start_exchanging(&colleague, team, theirs);
    int started = 0;
    for (int run = 0; run < 20; run++) {
        SCOPED_TRACE("run " + std::to_string(run));
        // (No assertion may leave the loop while the colleague goes on.)
        calls().errors.clear();
        unlink(args_file().c_str());
        unlink((args_file() + ".done").c_str());
        EXPECT_EQ(tinker_run_module(0), 1);
        if (!errors().empty()) {
            EXPECT_EQ(errors().size(), 1u);
            EXPECT_EQ(errors()[0].rfind("Can't open output file!\n", 0), 0u) << errors()[0];
            continue;
        }
        std::vector<std::string> lines = wait_for_lines(args_file());
        unsigned owner = 0, mode = 0;
        EXPECT_EQ(lines.size(), 2u);
        EXPECT_EQ(sscanf(lines.empty() ? "" : lines[0].c_str(), "%u %o", &owner, &mode), 2);
        EXPECT_EQ(owner, geteuid());
        // (The team folder's set-group-id bit is handed down.)
        EXPECT_EQ(mode & 0777, 0700u);
        EXPECT_EQ(lines.size() > 1 ? lines[1] : "", "     6  M");
        started++;
    }
    EXPECT_GT(stop_exchanging(&colleague), 0) << "our folder was never exchanged";
    EXPECT_GT(started, 0);
    EXPECT_TRUE(nothing_seen(watch)) << "something was made in their folder";
}

TEST_F(TinkerTest, WithoutProgramsTheTextNamesTheFolderAndItsSetting) {
    tinker_scan_modules();
    EXPECT_STREQ(tinker_missing_caption(), "No TINKER programs in the folder of \"TINKER executable path\"");
    EXPECT_EQ(tinker_missing_text(), "No TINKER programs (distgeom, minimize, dynamic, optimize) were found in \"" +
                                         tinker_dir_ +
                                         "\", the TINKER directory named by the setting \"TINKER executable path\" "
                                         "in zel.cfg.");
    tinker_exe_path[0] = 0;
    tinker_scan_modules();
    EXPECT_NE(tinker_missing_text().find("found in the root folder \"/\", the TINKER directory"), std::string::npos);
    install("optimize");
    snprintf(tinker_exe_path, CFG_TEXT_MAX, "%s", tinker_dir_.c_str());
    tinker_scan_modules();
    EXPECT_EQ(tinker_missing_text(), "");
    EXPECT_STREQ(tinker_missing_caption(), "");
}

TEST_F(TinkerTest, TheParameterFileIsASetting) {
    install("dynamic");
    tinker_scan_modules();
    two_residua();
    snprintf(tinker_param_file, CFG_TEXT_MAX, "/opt/tinker/params/mm3.prm");
    ASSERT_EQ(tinker_run_module(0), 1);
    EXPECT_EQ(wait_for_lines(args_file()).at(3), "/opt/tinker/params/mm3.prm");
}

TEST_F(TinkerTest, NothingStartsWithoutAMoleculeOrForAnItemThatDoesNotExist) {
    install("minimize");
    tinker_scan_modules();
    EXPECT_EQ(tinker_run_module(0), 0);
    two_residua();
    EXPECT_EQ(tinker_run_module(1), 0);
    EXPECT_EQ(tinker_run_module(-1), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NE(access(args_file().c_str(), F_OK), 0);
    EXPECT_TRUE(errors().empty());
}

TEST_F(TinkerTest, AFailedWriteStartsNothing) {
    install("dynamic");
    tinker_scan_modules();
    two_residua();
    snprintf(temp_files_path, CFG_TEXT_MAX, "%s/missing", dir_.c_str());
    EXPECT_EQ(tinker_run_module(0), 1);
    EXPECT_NE(access((dir_ + "/missing").c_str(), F_OK), 0);
    EXPECT_EQ(errors(), std::vector<std::string>{"Can't open output file!\nNo folder of our own could be made in the "
                                                 "temporary files folder " +
                                                 dir_ + "/missing: No such file or directory."});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NE(access(args_file().c_str(), F_OK), 0);
}

TEST_F(TinkerTest, AFailedStartShowsTheRealError) {
    struct start_case {
        const char* what;
        bool terminal;
        mode_t mode;
        int error;
    };
    const start_case cases[] = {
        {"no terminal emulator", false, 0755, ENOENT},
        {"program not executable", true, 0644, EACCES},
    };
    two_residua();
    for (const start_case& c : cases) {
        SCOPED_TRACE(c.what);
        calls().errors.clear();
        install("dynamic", c.mode);
        install("minimize", c.mode);
        tinker_scan_modules();
        setenv("PATH", c.terminal ? (bin_dir_ + ":" + old_path_).c_str() : (dir_ + "/none").c_str(), 1);
        for (int k : {0, 1}) EXPECT_EQ(tinker_run_module(k), 1);
        std::string message = "Can't execute TINKER module (error " + std::to_string(c.error) + ")";
        EXPECT_EQ(errors(), (std::vector<std::string>{message, message}));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NE(access(args_file().c_str(), F_OK), 0);
    // A run that never started leaves no folder behind.
    bool listed = false;
    EXPECT_EQ(capture_output("find '" + dir_ + "' -name 'tinker-*'", &listed), "");
    EXPECT_TRUE(listed) << "the folder could not be searched";
}

// ---- openbabel reads what we write ---------------------------------------------

// Atom positions and bonds (pairs of 1-based numbers, low first) of a V2000
// SD file.
struct sd_molecule {
    std::vector<std::array<double, 3>> positions;
    std::set<std::pair<int, int>> bonds;
};

sd_molecule parse_sd(const std::string& sd) {
    sd_molecule m;
    std::istringstream in(sd);
    std::string line;
    for (int i = 0; i < 4 && std::getline(in, line); i++) {}
    if (line.size() < 6) return m;
    int atoms = std::stoi(line.substr(0, 3)), bonds = std::stoi(line.substr(3, 3));
    for (int i = 0; i < atoms && std::getline(in, line); i++) {
        std::istringstream f(line);
        std::array<double, 3> p;
        f >> p[0] >> p[1] >> p[2];
        m.positions.push_back(p);
    }
    for (int i = 0; i < bonds && std::getline(in, line); i++) {
        int a = std::stoi(line.substr(0, 3)), b = std::stoi(line.substr(3, 3));
        m.bonds.insert({std::min(a, b), std::max(a, b)});
    }
    return m;
}

// Openbabel reads the file as we write it: proteins with hydrogens, a
// nucleic acid with primed names, small molecules.
TEST_F(TinkerTest, OpenbabelReadsTheSameAtomsAndBonds) {
    bool ok = false;
    run_program({"obabel", "-V"}, &ok);
    if (!ok) GTEST_SKIP() << "obabel is not installed";
    for (const char* file : {"1ubq.pdb", "2EQQ.pdb", "133d.pdb", "dioxin.mol2", "pair.hin"}) {
        SCOPED_TRACE(file);
        destroy_all();
        init_data_model();
        ASSERT_EQ(open_structure_file((std::string(ZEL_TEST_DATA) + "/" + file).c_str(), "", 1), 0);
        std::string path = dir_ + "/" + file + ".xyz";
        ASSERT_EQ(tinker_write_xyz(path.c_str()), 1);
        sd_molecule peer = parse_sd(run_program({"obabel", "-itxyz", path, "-osdf"}, &ok));
        ASSERT_TRUE(ok);
        const molecule* m = cur_world->molecules;
        std::vector<const atom*> atoms;
        for (const residuum* r = m->residua; r; r = r->next)
            for (const atom* a = r->atoms; a; a = a->next) atoms.push_back(a);
        ASSERT_EQ(peer.positions.size(), atoms.size());
        for (size_t i = 0; i < atoms.size(); i++)
            for (int c = 0; c < 3; c++) ASSERT_NEAR(peer.positions[i][c], atoms[i]->pos[c], 1e-4) << i;
        std::set<std::pair<int, int>> ours;
        for (size_t i = 0; i < atoms.size(); i++)
            for (const bond_entry* b = atoms[i]->bonds; b; b = b->next)
                for (size_t j = 0; j < atoms.size(); j++)
                    if (atoms[j] == b->partner) ours.insert({(int)std::min(i, j) + 1, (int)std::max(i, j) + 1});
        EXPECT_FALSE(ours.empty());
        EXPECT_EQ(peer.bonds, ours);
    }
}

}  // namespace
