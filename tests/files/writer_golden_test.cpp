// The PDB writer and the world dump compared byte for byte with stored
// expected files, for a real entry whose serials and residue numbers run
// past their columns into hybrid-36. Any change to how a writer formats
// its numbers shows here first.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "core/config.h"
#include "files/pdb_writer.h"
#include "files/world_dump.h"
#include "model/colors.h"
#include "model/memdebug.h"
#include "model/transform.h"
#include "model/worlds.h"
#include "tests/files/file_fixture.h"

namespace {

class WriterGoldenTest : public FileTest {
protected:
    // The entry as the Open command reads it, then turned, shifted and given
    // frames, labels and a monitor, so that every kind of dump line occurs;
    // a second world holds a small built peptide.
    void build_worlds() {
        opt_save_conect = 1;
        opt_conect_hetero_only = 0;
        opt_skip_water = 0;
        make_color_ramp(RAMP_BLUE_GREEN_RED);  // the ramp outlives a test
        ASSERT_GT(read_pdb_file(data_path("1ubq_h36.pdb")), 600);
        world* entry = cur_world;
        molecule* protein = entry->molecules;
        ASSERT_TRUE(protein && protein->residua && protein->residua->atoms);
        protein->shift[0] = 1.25f;
        protein->shift[2] = -0.5f;
        rotate_view_x(0.35f);
        rotate_view_y(-0.8f);
        atom* first = protein->residua->atoms;
        add_frame(first, 1.0f, 2.0f, 3.0f);
        add_frame(first, -1.0f, -2.0f, -3.5f);
        first->frame = first->frame->next;  // a dump starts at the current frame
        first->label = memdebug_strdup("N-terminus");
        add_label("Ubiquitin", 2.5f, -3.0f, 0.0f);
        monitor* m = new_monitor();
        m->kind = MONITOR_DISTANCE;
        m->atoms[0] = first;
        m->atoms[1] = last_atom(protein->residua->next->atoms);
        entry->monitors = m;

        add_new_world();
        add_peptide(3, "PEP");
        cur_world = entry;
    }

    // Compares with tests/data/golden/<name>; on a difference the text that
    // was written is kept in the system temporary directory for a look.
    void expect_golden(const std::string& text, const char* name) {
        std::string want = read_file(data_path((std::string("golden/") + name).c_str()));
        if (text == want) return;
        std::string kept = (std::filesystem::temp_directory_path() / name).string();
        FILE* f = fopen(kept.c_str(), "wb");
        if (f) {
            fwrite(text.data(), 1, text.size(), f);
            fclose(f);
        }
        std::istringstream a(text), b(want);
        std::string la, lb;
        int line = 1;
        while (std::getline(a, la) && std::getline(b, lb) && la == lb) line++;
        ADD_FAILURE() << name << " differs from line " << line << ":\n  written:  " << la << "\n  expected: " << lb
                      << "\n(" << text.size() << " bytes written, " << want.size() << " expected; kept in " << kept
                      << ")";
    }
};

TEST_F(WriterGoldenTest, PdbFileIsByteIdentical) {
    build_worlds();
    std::string path = dir_ + "/1ubq_h36.pdb";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    EXPECT_EQ(write_pdb(f), 0);
    fclose(f);
    expect_golden(read_file(path), "1ubq_h36.written.pdb");
}

TEST_F(WriterGoldenTest, WorldDumpTextIsByteIdentical) {
    build_worlds();
    std::string path = dir_ + "/1ubq_h36.zel";
    FILE* out = fopen(path.c_str(), "wb");
    ASSERT_TRUE(out);
    EXPECT_EQ(write_world_dump(out, path.c_str()), 0);
    EXPECT_EQ(fclose(out), 0);
    expect_golden(read_gz_file(path), "1ubq_h36.zel.txt");
}

}  // namespace
