// A box waits for the user inside the windows' event loop, where other work
// may run: here the box itself opens a world dump, which replaces every
// world, as a file handed over by a second copy of the program once did.
// Whatever a reader or the open driver says in a box, they say it once the
// model is settled: the world dump then opens on a whole model, and what it
// brings is what stays.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/hooks.h"
#include "files/file_types.h"
#include "files/open_driver.h"
#include "files/save_driver.h"
#include "model/records.h"
#include "tests/files/file_fixture.h"

namespace {

// What the worlds hold, world by world, and which one is current.
struct world_summary {
    int molecules, atoms;
    f32 scale;
    bool current;
    bool operator==(const world_summary& o) const {
        return molecules == o.molecules && atoms == o.atoms && scale == o.scale && current == o.current;
    }
};

std::vector<world_summary> summary() {
    std::vector<world_summary> s;
    for (world* w = world_list; w; w = w->next) {
        int atoms = 0;
        for (molecule* m = w->molecules; m; m = m->next) atoms += count_atoms(m);
        s.push_back({count_molecules(w), atoms, w->view->sc, w == cur_world});
    }
    return s;
}

void PrintTo(const world_summary& w, std::ostream* os) {
    *os << "{" << w.molecules << " molecules, " << w.atoms << " atoms, scale " << w.scale
        << (w.current ? ", current}" : "}");
}

struct box_case {
    const char* name;
    const char* file;
    std::function<std::string()> content;
    const char* box;  // how the box begins
};

void PrintTo(const box_case& c, std::ostream* os) { *os << c.name; }

// A trajectory frame of the three residues of the SEQ file: five header
// numbers, then the two end points around the three C-alpha points.
std::string tra_frame(int shift) {
    std::string f = "0 0 0 0 0\n";
    for (int i = 0; i < 5; i++) f += std::to_string(i + shift) + " 0 0\n";
    return f;
}

std::string the_dump;  // the world dump the box opens
int box_opened = 0;
void (*recording_error_box)(const char*) = nullptr;

void box_that_opens_a_world_dump(const char* text) {
    recording_error_box(text);
    if (box_opened++) return;
    EXPECT_EQ(open_structure_file(the_dump.c_str(), "", 0), OPEN_DONE);
}

class ReaderBoxTest : public FileTest, public ::testing::WithParamInterface<box_case> {
protected:
    void SetUp() override {
        FileTest::SetUp();
        opt_auto_format = 1;
        opt_auto_center = 1;
        opt_replace_worlds = 1;
        opt_first_model_only = 1;
        tra_header = 5;
        tra_size = 1.45f;
        // The dump: a protein fitted into a view of another size than the
        // one the files open into, so a view fitted again shows.
        calls().view_width = 320;
        calls().view_height = 200;
        EXPECT_EQ(open_structure_file(data_path("1ubq.pdb").c_str(), "", 1), OPEN_DONE);
        the_dump = dir_ + "/second.zel";
        EXPECT_EQ(save_structure_file(the_dump.c_str(), FILE_TYPE_WORLD_DUMP), 0);
        calls().view_width = 640;
        calls().view_height = 480;
        // What it holds when it opens alone.
        EXPECT_EQ(open_structure_file(the_dump.c_str(), "", 0), OPEN_DONE);
        expected_ = summary();
        fresh_model();
        calls().errors.clear();
    }

    void fresh_model() {
        destroy_all();
        init_data_model();
    }

    std::vector<world_summary> expected_;
};

TEST_P(ReaderBoxTest, TheBoxComesWhenTheModelIsSettled) {
    const box_case& c = GetParam();
    put("SEQ", "1 ALA\n2 GLY\n3 SER\n");
    std::string path = put(c.file, c.content());
    engine_sink sink = current_engine_sink();
    recording_error_box = sink.error_box;
    sink.error_box = box_that_opens_a_world_dump;
    install_engine_sink(&sink);
    box_opened = 0;
    open_structure_file(path.c_str(), dir_.c_str(), 0);
    ASSERT_EQ(box_opened, 1) << "no box";
    EXPECT_EQ(calls().errors.front().rfind(c.box, 0), 0u) << calls().errors.front();
    EXPECT_EQ(summary(), expected_);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, ReaderBoxTest,
    ::testing::Values(
        box_case{"PdbWithoutAtoms", "none.pdb", [] { return std::string("HEADER    TEST\nEND\n"); },
                 "The file holds no ATOM or HETATM records"},
        box_case{"PdbWithAnUnreadableRecord", "some.pdb",
                 [] {
                     return pdb_record("ATOM", 1, " N  ", ' ', "MET", 'A', 1, ' ', 1, 2, 3) +
                            pdb_record("ATOM", 2, " CA ", ' ', "MET", 'A', 1, ' ', 2, 2, 3) +
                            "ATOM      3  C   MET A   1      xx.xxx  24.430   2.614  1.00  9.67           C\n";
                 },
                 "1 ATOM or HETATM record(s) could not be read"},
        box_case{"Mol2WithoutAtoms", "none.mol2", [] { return std::string("@<TRIPOS>MOLECULE\nempty\n0 0 0\n"); },
                 "The MOL2 file holds no atom"},
        box_case{"WorldDumpCutInItsFirstWorld", "cut.zel",
                 [] { return first_lines(data_path("golden/1ubq_h36.zel.txt"), 3000); }, "The world file is damaged"},
        box_case{"TrajectoryCutInALaterFrame", "TRA1",
                 [] { return tra_frame(0) + tra_frame(1) + "0 0 0 0 0\n0 0 0\n1 0 0\n"; },
                 "Unexpected end of trajectory."},
        box_case{"ChainFileShorterThanItSays", "CHAIN1", [] { return std::string("5\n0 0 0\n1 0 0\n2 0 0\n"); },
                 "The CHAIN file ends after 2 of its 3 atoms"}),
    [](const ::testing::TestParamInfo<box_case>& i) { return std::string(i.param.name); });

}  // namespace
