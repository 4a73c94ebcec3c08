#include "tools/casp_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "model/transform.h"
#include "tests/files/file_fixture.h"
#include "tests/support/external_tool.h"
#include "tests/support/other_user.h"
#include "tests/tools/peer_scripts.h"

namespace {

class CaspExportTest : public FileTest {
protected:
    casp_fields defaults() {
        casp_fields f;
        f.target = "T0129";
        f.model = "1";
        f.refined = true;
        f.author = "XXXX-XXXX-XXXX";
        f.method = "";
        return f;
    }
    std::vector<std::string> file_lines(const std::string& path) {
        std::vector<std::string> out;
        std::istringstream in(read_file(path));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
};

TEST_F(CaspExportTest, DefaultFieldsGiveTheHeaderThenTheAtomRecords) {
    add_peptide(2, "P");
    std::string path = dir_ + "/model.pdb";
    ASSERT_EQ(export_casp_file(path.c_str(), defaults(), 5.0f), 0);
    std::vector<std::string> lines = file_lines(path);
    ASSERT_EQ(lines.size(), 4u + 10u + 2u);
    EXPECT_EQ(lines[0], "PFRMAT TS");
    EXPECT_EQ(lines[1], "TARGET T0129");
    EXPECT_EQ(lines[2], "MODEL  1 REFINED");
    EXPECT_EQ(lines[3], "AUTHOR XXXX-XXXX-XXXX");
    for (int i = 4; i < 14; i++) {
        EXPECT_EQ(lines[i].substr(0, 6), "ATOM  ") << lines[i];
        EXPECT_EQ(lines[i].substr(54, 12), "  1.00  5.00") << lines[i];
    }
    EXPECT_EQ(lines[14], "TER");
    EXPECT_EQ(lines[15], "END");
    EXPECT_TRUE(calls().errors.empty());
}

struct header_case {
    const char* name;
    const char* model;
    bool refined;
    const char* method;
    std::vector<std::string> want;  // the lines after AUTHOR and before the atoms
    const char* model_line;
};

class CaspHeaderTest : public CaspExportTest, public ::testing::WithParamInterface<header_case> {};

TEST_P(CaspHeaderTest, ModelLineAndRemarks) {
    const header_case& c = GetParam();
    casp_fields f = defaults();
    f.model = c.model;
    f.refined = c.refined;
    f.method = c.method;
    std::string path = dir_ + "/h.pdb";
    ASSERT_EQ(export_casp_file(path.c_str(), f, 5.0f), 0);
    std::vector<std::string> lines = file_lines(path);
    EXPECT_EQ(lines[2], c.model_line);
    std::vector<std::string> remarks(lines.begin() + 4, lines.end() - 1);  // an empty world: then END
    EXPECT_EQ(remarks, c.want);
    EXPECT_EQ(lines.back(), "END");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaspHeaderTest,
    ::testing::Values(
        header_case{"ThreeLinesWithEmptyLinesBetween", "1", true, "Threading\n\nthen refinement\n\nby hand\n",
                    {"REMARK Threading", "REMARK then refinement", "REMARK by hand"}, "MODEL  1 REFINED"},
        header_case{"UnrefinedModelThree", "3", false, "", {}, "MODEL  3 UNREFINED"},
        header_case{"WindowsLineEnds", "5", true, "one\r\n\r\ntwo", {"REMARK one", "REMARK two"},
                    "MODEL  5 REFINED"},
        header_case{"BlankLineIsNotEmpty", "2", true, " \nx", {"REMARK  ", "REMARK x"}, "MODEL  2 REFINED"}),
    [](const ::testing::TestParamInfo<header_case>& info) { return std::string(info.param.name); });

// A line break or another control character (a tab, the other C0 codes,
// DEL) in any field is written as a blank, so every field stays on its
// record's line. Each field here hides an atom record after a line feed or a
// lone carriage return: written as it was, gemmi would refuse the file (an
// atom record before MODEL) or Biopython read one atom too many.
TEST_F(CaspExportTest, ControlCharactersInFieldsAreWrittenAsBlanks) {
    std::string atom = pdb_record("ATOM", 1, " CA ", ' ', "GLY", 'Z', 99, ' ', 1, 2, 3, 1, 5, "C");
    atom.pop_back();  // its line end
    const struct {
        const char* name;
        std::string casp_fields::*field;
        std::string value;
        std::vector<std::string> header;  // the lines after PFRMAT
    } cases[] = {
        {"target, line feed", &casp_fields::target, "T0129\n" + atom,
         {"TARGET T0129 " + atom, "MODEL  1 REFINED", "AUTHOR XXXX-XXXX-XXXX"}},
        {"target, carriage return", &casp_fields::target, "T0129\r" + atom,
         {"TARGET T0129 " + atom, "MODEL  1 REFINED", "AUTHOR XXXX-XXXX-XXXX"}},
        {"model", &casp_fields::model, "1\r\n" + atom,
         {"TARGET T0129", "MODEL  1  " + atom + " REFINED", "AUTHOR XXXX-XXXX-XXXX"}},
        {"author", &casp_fields::author, "XXXX\tYYYY\x01\x1b\x1f\x7fZ\n" + atom,
         {"TARGET T0129", "MODEL  1 REFINED", "AUTHOR XXXX YYYY    Z " + atom}},
        // Line feeds still part the method's lines; a lone carriage return
        // and the other control characters do not.
        {"method", &casp_fields::method, "one\r" + atom + "\r\n\x0b\x0ctwo\x7f\n" + atom,
         {"TARGET T0129", "MODEL  1 REFINED", "AUTHOR XXXX-XXXX-XXXX", "REMARK one " + atom, "REMARK   two ",
          "REMARK " + atom}},
    };
    add_peptide(2, "P");
    bool gemmi = false, ok = false;
    run_program({"gemmi", "--version"}, &gemmi);
    bool biopython = !python_with_biopython().empty();
    for (const auto& c : cases) {
        casp_fields f = defaults();
        f.*c.field = c.value;
        std::string path = dir_ + "/fields.pdb";
        ASSERT_EQ(export_casp_file(path.c_str(), f, 5.0f), 0) << c.name;
        std::vector<std::string> lines = file_lines(path);
        ASSERT_GT(lines.size(), c.header.size() + 10) << c.name;
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 1 + c.header.size()), c.header)
            << c.name;
        EXPECT_EQ(lines[1 + c.header.size()].substr(0, 6), "ATOM  ") << c.name;
        if (gemmi) {
            std::string converted = dir_ + "/gemmi.pdb";
            run_program({"gemmi", "convert", "--to=pdb", path, converted}, &ok);
            ASSERT_TRUE(ok) << c.name << ": gemmi refused the file";
            size_t atoms = 0;
            for (const std::string& line : file_lines(converted)) atoms += line.compare(0, 6, "ATOM  ") == 0;
            EXPECT_EQ(atoms, (size_t)cur_world->natoms) << c.name;
        }
        if (biopython) {
            std::string rows = run_peer_script("atom_records.py", {path}, &ok);
            ASSERT_TRUE(ok) << c.name;
            EXPECT_EQ(split_lines(rows, '|').size(), (size_t)cur_world->natoms) << c.name;
        }
    }
    if (!gemmi || !biopython) GTEST_SKIP() << "gemmi or Biopython is not installed";
}

// A file that cannot be created is reported and nothing appears.
TEST_F(CaspExportTest, AFileThatCannotBeCreatedIsReported) {
    std::string path = dir_ + "/no/such/dir/model.pdb";
    EXPECT_EQ(export_casp_file(path.c_str(), defaults(), 5.0f), -1);
    EXPECT_EQ(calls().errors, std::vector<std::string>{"Can't open output file!\n" + dir_ + "/no: no such folder.\n"});
    EXPECT_FALSE(std::filesystem::exists(path));
    calls().errors.clear();
    EXPECT_EQ(export_casp_file("", defaults(), 5.0f), -1);
    EXPECT_EQ(calls().errors.size(), 1u);
}

// A link another user planted in a shared folder is not followed: the
// message names it, and nothing is made where it points.
TEST_F(CaspExportTest, ALinkAnotherUserPlantedIsNotFollowed) {
    if (!can_act_as_others()) GTEST_SKIP() << "only root can act as two users";
    std::string shared = dir_ + "/shared", own = dir_ + "/own";
    ASSERT_TRUE(make_shared_folder(dir_, shared));
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    std::string link = shared + "/model.pdb";
    ASSERT_TRUE(plant_link(own + "/model.pdb", link));
    add_peptide(1, "P");
    EXPECT_EQ(export_casp_file(link.c_str(), defaults(), 5.0f), -1);
    EXPECT_EQ(calls().errors, std::vector<std::string>{"Can't open output file!\n" + link +
                                                       " is a link owned by another user in a shared folder, "
                                                       "pointing to " + own + "/model.pdb; not saved.\n"});
    EXPECT_TRUE(std::filesystem::is_empty(own));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// A write that fails (here a coordinate too large for its columns) leaves
// the earlier file as it was and no temporary file behind, and says so once:
// a first word that the file was written incomplete would contradict it.
TEST_F(CaspExportTest, AFailedWriteKeepsTheEarlierFile) {
    std::string path = put("model.pdb", "earlier\n");
    molecule* m = add_peptide(1, "P");
    m->residua->atoms->pos[0] = 1e9f;
    EXPECT_EQ(export_casp_file(path.c_str(), defaults(), 5.0f), -1);
    EXPECT_EQ(read_file(path), "earlier\n");
    EXPECT_EQ(calls().errors,
              std::vector<std::string>{"Some values do not fit the PDB format; the file was not saved.\n"});
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(CaspExportTest, ATargetThatIsADirectoryIsNotReplaced) {
    std::string path = dir_ + "/sub";
    std::filesystem::create_directory(path);
    add_peptide(1, "P");
    EXPECT_EQ(export_casp_file(path.c_str(), defaults(), 5.0f), -1);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

TEST_F(CaspExportTest, AnExistingFileIsReplacedAndKeepsItsPermissions) {
    std::string path = put("model.pdb", "earlier\n");
    chmod(path.c_str(), 0640);
    add_peptide(1, "P");
    ASSERT_EQ(export_casp_file(path.c_str(), defaults(), 2.5f), 0);
    EXPECT_EQ(read_file(path).substr(0, 10), "PFRMAT TS\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Biopython reads the atom records of the file with the same atoms, an
// occupancy of 1.00 and the error estimate as temperature factor.
TEST_F(CaspExportTest, BiopythonReadsTheSameAtoms) {
    if (python_with_biopython().empty()) GTEST_SKIP() << "Biopython is not installed";
    ASSERT_GT(read_pdb_file(data_path("1ubq.pdb")), 0);
    std::string path = dir_ + "/ubq_ts.pdb";
    casp_fields f = defaults();
    f.method = "Homology\nmodel";
    ASSERT_EQ(export_casp_file(path.c_str(), f, 3.25f), 0);
    bool ok = false;
    auto rows = split_lines(run_peer_script("atom_records.py", {path}, &ok), '|');
    ASSERT_TRUE(ok);
    size_t i = 0;
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next, i++) {
                ASSERT_LT(i, rows.size());
                const auto& w = rows[i];
                ASSERT_EQ(w.size(), 9u);
                EXPECT_EQ(std::stoi(w[0]), a->number);
                std::string name = a->name;
                name.erase(0, name.find_first_not_of(' '));
                name.erase(name.find_last_not_of(' ') + 1);
                EXPECT_EQ(w[1], name);
                EXPECT_EQ(w[2], r->name);
                EXPECT_EQ(std::stoi(w[3]), r->number);
                // The records hold what the screen shows: shifted and turned.
                f32 p[3] = {a->pos[0], a->pos[1], a->pos[2]};
                add_molecule_shift(m, &p[0], &p[1], &p[2]);
                view_rotate_f(&p[0], &p[1], &p[2]);
                for (int k = 0; k < 3; k++) EXPECT_NEAR(std::stod(w[4 + k]), p[k], 0.0015);
                EXPECT_EQ(w[7], "1.00");
                EXPECT_EQ(w[8], "3.25");
            }
    EXPECT_EQ(i, rows.size());
    EXPECT_EQ(i, (size_t)cur_world->natoms);
}

}  // namespace
