// The world dump is formatted and compressed on several threads, a large
// molecule in runs of residua and small molecules in runs of molecules: the
// text must still follow the model's order exactly and read back whole, and
// a write that fails must still leave the old file as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "files/file_types.h"
#include "files/save_driver.h"
#include "files/world_dump.h"
#include "tests/files/file_fixture.h"

namespace {

class WorldDumpWriteTest : public FileTest {
protected:
    // Writes the dump straight to a file in the test's directory.
    std::string write_dump(const std::string& name) {
        std::string path = dir_ + "/" + name;
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_TRUE(f);
        if (!f) return path;
        EXPECT_EQ(write_world_dump(f, path.c_str()), 0);
        fclose(f);
        return path;
    }
};

std::vector<int> numbers_in_model() {
    std::vector<int> out;
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) out.push_back(a->number);
    return out;
}

TEST_F(WorldDumpWriteTest, LargeAndSmallMoleculesKeepTheirOrder) {
    add_peptide(3000, "LARGE");  // 15,000 atoms: several runs of residua
    for (int i = 0; i < 2000; i++) add_peptide(1, "SMALL");  // 10,000 atoms: runs of molecules
    add_peptide(1000, "LARGE2");
    int n = 0;
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) a->number = ++n;
    add_label("after the molecules", 0, 0, 0);
    std::vector<int> want = numbers_in_model();

    std::string path = write_dump("order.zel");

    std::istringstream text(read_gz_file(path));
    std::vector<int> got;
    int molecules = 0, ends = 0;
    for (std::string line; std::getline(text, line);) {
        if (!line.compare(0, 3, "an ")) got.push_back(std::stoi(line.substr(3)));
        molecules += !line.compare(0, 9, "molecule ");
        ends += line == "endm";
        if (line == "lab after the molecules") {
            EXPECT_EQ(ends, 2002) << "the label comes after every molecule";
        }
    }
    EXPECT_EQ(molecules, 2002);
    EXPECT_EQ(ends, 2002);
    EXPECT_TRUE(got == want) << got.size() << " atom blocks, " << want.size() << " atoms";

    opt_replace_worlds = 1;
    gz_input* in = gz_open_for_reading(path.c_str());
    ASSERT_TRUE(in);
    read_world_dump(in);
    gz_close(in);
    EXPECT_TRUE(numbers_in_model() == want);
}

// A colour that comes again is copied from the last one written; values
// equal as numbers but written differently (-0 and 0) must not be.
TEST_F(WorldDumpWriteTest, RepeatedColoursAreWrittenAsPrintfWritesThem) {
    add_peptide(2);
    const f32 colors[][3] = {{1.0f, 0.5f, 0.25f}, {1.0f, 0.5f, 0.25f}, {-0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f},
                             {0.0f, -0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {2.5f, 0.0f, 0.0f},
                             {1.0f, 0.5f, 0.25f}, {1.0f, 0.5f, 0.25f}};
    std::vector<std::string> want;
    int i = 0;
    for (residuum* r = cur_world->molecules->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next, i++) {
            const f32* c = colors[i % 10];
            const f32* bb = colors[(i * 3 + 1) % 10];
            memcpy(a->color, c, sizeof a->color);
            memcpy(a->bb_color, bb, sizeof a->bb_color);
            char line[128];
            snprintf(line, sizeof line, "ac %8.3f %8.3f %8.3f", c[0], c[1], c[2]);
            want.push_back(line);
            snprintf(line, sizeof line, "ae %8.3f %8.3f %8.3f", bb[0], bb[1], bb[2]);
            want.push_back(line);
        }
    ASSERT_GE(i, 10);
    std::istringstream text(read_gz_file(write_dump("colours.zel")));
    std::vector<std::string> got;
    for (std::string line; std::getline(text, line);)
        if (!line.compare(0, 3, "ac ") || !line.compare(0, 3, "ae ")) got.push_back(line);
    EXPECT_EQ(got, want);
}

// The file size limit makes the writes fail after 4 KiB, well inside the
// first compressed megabyte.
TEST_F(WorldDumpWriteTest, FailedWriteKeepsTheOldFile) {
    add_peptide(3000);
    std::string path = put("old.zel", "OLD CONTENT\n");
    int result =
        with_file_size_limit(4096, [&] { return save_structure_file(path.c_str(), FILE_TYPE_WORLD_DUMP); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(read_file(path), "OLD CONTENT\n");
    EXPECT_EQ(calls().errors, std::vector<std::string>{"Error writing output file " + path + "; it was not saved.\n"});
}

}  // namespace
