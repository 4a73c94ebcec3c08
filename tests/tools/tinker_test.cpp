// The TINKER programs: finding them, the menu captions, the coordinate file
// (read back by openbabel) and the command lines they are started with,
// through stub programs that record their arguments.
#include "tools/tinker.h"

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
#include "tests/support/external_tool.h"
#include "tests/support/fixtures.h"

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
        // The terminal emulator: records its arguments, one a line.
        write_script(bin_dir_ + "/x-terminal-emulator",
                     "printf '%s\\n' \"$@\" > \"" + args_file() + "\"; touch \"" + args_file() + ".done\"\n");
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
    std::vector<std::string> errors() { return calls().errors; }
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
              "     6\n"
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
    EXPECT_EQ(read_file(path), "     1\n     1   C     0.000000    0.000000    0.000000     1\n");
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

// A write that fails on something other than a plain file (here a link to
// a device that is always full) removes nothing: as root, removing the path
// could take a device away.
TEST_F(TinkerTest, AFailedWriteRemovesOnlyAPlainFile) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    if (!S_ISCHR(st.st_mode)) GTEST_SKIP() << "/dev/full is no device here";
    two_residua();
    std::string link = dir_ + "/full.xyz";
    ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
    EXPECT_EQ(tinker_write_xyz(link.c_str()), 0);
    EXPECT_EQ(lstat(link.c_str(), &st), 0) << "the link was removed";
}

TEST_F(TinkerTest, BareProgramsRunInATerminal) {
    install("minimize");
    install("optimize");
    tinker_scan_modules();
    two_residua();
    ASSERT_EQ(tinker_run_module(1), 1);
    EXPECT_EQ(wait_for_lines(args_file()), (std::vector<std::string>{"-e", tinker_dir_ + "/optimize"}));
    EXPECT_TRUE(errors().empty());
}

TEST_F(TinkerTest, DynamicsGetsTheFirstMoleculeAndItsArguments) {
    install("dynamic");
    tinker_scan_modules();
    two_residua();
    ASSERT_EQ(tinker_run_module(0), 1);
    EXPECT_EQ(wait_for_lines(args_file()),
              (std::vector<std::string>{"-e", tinker_dir_ + "/dynamic", dir_ + "/tinker.xyz", "d:/tinker/mm3.prm",
                                        "10000", " ", " ", " "}));
    EXPECT_EQ(read_file(dir_ + "/tinker.xyz").substr(0, 7), "     6\n");
    EXPECT_TRUE(errors().empty());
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
    EXPECT_EQ(errors(), std::vector<std::string>{"Can't open output file!\n"});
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

TEST_F(TinkerTest, OpenbabelReadsTheSameAtomsAndBonds) {
    bool ok = false;
    run_program({"obabel", "-V"}, &ok);
    if (!ok) GTEST_SKIP() << "obabel is not installed";
    for (const char* file : {"1ubq.pdb", "dioxin.mol2"}) {
        SCOPED_TRACE(file);
        destroy_all();
        init_data_model();
        ASSERT_EQ(open_structure_file((std::string(ZEL_TEST_DATA) + "/" + file).c_str(), "", 1), 0);
        std::string path = dir_ + "/tinker.xyz";
        ASSERT_EQ(tinker_write_xyz(path.c_str()), 1);
        // TINKER takes the count alone on the first line, openbabel wants a
        // title after it: it reads a copy with one.
        std::string text = read_file(path);
        std::ofstream(path + ".titled") << text.insert(text.find('\n'), "  titled");
        sd_molecule peer = parse_sd(run_program({"obabel", "-itxyz", path + ".titled", "-osdf"}, &ok));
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
