/*
 * Writes small files into the fixture's directory and checks what detect_file_type answers for
 * each, first as a plain file and then as a gzip copy of the same bytes. The gzip copy must give
 * the same answer. The cases show that record names are compared case-sensitively and over their
 * first characters only, that a line of three numbers counts only when the next line also holds
 * three, and that a later rule wins over an earlier one on the same line. Unreadable inputs give
 * -1, and only the first DETECT_PREFIX bytes of the data are judged.
 */
#include "files/detect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/files/file_fixture.h"

namespace {

// dir_, put and put_gzip come from FileTest, and each test gets a fresh directory.
class DetectTest : public FileTest {};

// One input for the detector: a label printed when the check fails, the raw bytes (which may hold
// NUL), and the expected FILE_TYPE_ value.
struct detect_case {
    const char* name;
    std::string content;
    int type;
};

TEST_F(DetectTest, EveryRuleAndItsOrder) {
    const std::vector<detect_case> cases = {
        {"ATOM record", "ATOM      1  N   MET A   1\n", FILE_TYPE_PDB},
        {"ATOM compared over four characters", "ATOMIC\n", FILE_TYPE_PDB},
        {"HEADER first", "HEADER    PROTEIN\nATOM\n", FILE_TYPE_PDB},
        {"HETATM", "HETATM    1 FE   HEM\n", FILE_TYPE_PDB},
        {"REMARK", "REMARK   1\n", FILE_TYPE_PDB},
        {"COMPND", "COMPND    MOL_ID: 1\n", FILE_TYPE_PDB},
        {"records are case-sensitive", "header\natom 1\n", FILE_TYPE_UNKNOWN},
        {"PDB after unknown lines", "TITLE  x\nCRYST1\nATOM\n", FILE_TYPE_PDB},
        {"Alchemy header", "   12 ATOMS,    11 BONDS,     0 CHARGES, MOL\n", FILE_TYPE_ALC},
        {"Alchemy needs all three words", "12 ATOMS 11 BONDS\n", FILE_TYPE_UNKNOWN},
        {"five numbers: trajectory", "1.0 2.0 3.0 4.0 5.0\n", FILE_TYPE_TRA},
        {"four numbers: nothing", "1 2 3 4\n", FILE_TYPE_UNKNOWN},
        {"HyperChem atom line", "mol 1\natom 1 - C ** - 0.0 1.0 2.0 3.0\n", FILE_TYPE_HIN},
        {"HyperChem needs a number", "atom x - C\n", FILE_TYPE_UNKNOWN},
        {"Insight CAR", "!BIOSYM archive 3\n", FILE_TYPE_CAR},
        {"world dump", "%! ZELMORANTHE world dump\n", FILE_TYPE_WORLD_DUMP},
        {"world dump without percent", "! ZELMORANTHE\n", FILE_TYPE_WORLD_DUMP},
        {"MOL2", "# comment\n@<TRIPOS>MOLECULE\n", FILE_TYPE_MOL2},
        {"three numbers twice: chain", "1 2 3\n4 5 6\n", FILE_TYPE_CHAIN},
        {"three numbers once: nothing", "1 2 3\nx\n", FILE_TYPE_UNKNOWN},
        {"memory cleared by another line", "1 2 3\nx\n4 5 6\n", FILE_TYPE_UNKNOWN},
        {"five numbers after three: chain wins", "1 2 3\n1 2 3 4 5\n", FILE_TYPE_CHAIN},
        {"a later rule wins on the same line", "ATOMS BONDS CHARGES\n", FILE_TYPE_ALC},
        {"a PDB record after a line of three numbers", "1 2 3\nATOM 1 2 3\n", FILE_TYPE_PDB},
        {"empty file", "", FILE_TYPE_UNKNOWN},
        {"binary junk", std::string("\x01\x02\xff\0\x7f\nzz\0", 9), FILE_TYPE_UNKNOWN},
        {"Windows line ends", "junk\r\n@<TRIPOS>MOLECULE\r\n", FILE_TYPE_MOL2},
        {"last line without line end", "junk\nHEADER", FILE_TYPE_PDB},
        {"decimal point numbers", "1.5 2.5 3.5\n4.5 5.5 6.5\n", FILE_TYPE_CHAIN},
    };
    // Each case gets its own names, d0 and d0.gz, then d1 and d1.gz, and so on.
    int i = 0;
    for (const detect_case& c : cases) {
        std::string name = "d" + std::to_string(i++);
        EXPECT_EQ(detect_file_type(put(name, c.content).c_str()), c.type) << c.name;
        // The same content, compressed, must give the same type, so detection judges the
        // decompressed bytes.
        EXPECT_EQ(detect_file_type(put_gzip(name + ".gz", c.content).c_str()), c.type) << c.name << " (gzip)";
    }
}

TEST_F(DetectTest, FilesThatCannotBeRead) {
    // A missing path and a folder both give -1, not FILE_TYPE_UNKNOWN.
    EXPECT_EQ(detect_file_type((dir_ + "/missing.pdb").c_str()), -1);
    EXPECT_EQ(detect_file_type(dir_.c_str()), -1);
    // A compressed file broken off before its first line end cannot be read.
    std::string whole = read_file(put_gzip("whole.gz", std::string(200000, 'q') + "\nATOM\n"));
    // put writes the half-length gzip bytes exactly as they are, so the file still begins like a
    // gzip member but ends early.
    EXPECT_EQ(detect_file_type(put("cut.gz", whole.substr(0, whole.size() / 2)).c_str()), -1);
}

// Only the start of a file is looked at: a file without any line end is
// judged on its start, and a format named only beyond it is left to the
// user. Compressed files are judged on the same start of their data.
TEST_F(DetectTest, OnlyTheStartIsLookedAt) {
    // Whole lines, up to 100 bytes before the end of the start and past it.
    std::string near_end, junk;
    while (near_end.size() + 10 < DETECT_PREFIX - 100) near_end += "junk line\n";
    // near_end stops between 110 and 101 bytes short of DETECT_PREFIX. junk then grows in 10-byte
    // lines until it reaches DETECT_PREFIX, so a record placed after junk starts at or past the
    // prefix.
    for (junk = near_end; junk.size() < DETECT_PREFIX;) junk += "junk line\n";
    // The "!BIOSYM" case puts its 7 bytes inside the prefix, while its line runs 200 bytes past
    // it. The "ATOM" case has a line that never ends within the prefix.
    const std::vector<detect_case> cases = {
        {"50 MB without a line end", std::string(50u << 20, '7'), FILE_TYPE_UNKNOWN},
        {"a record whose line has no end", "ATOM  " + std::string(2u << 20, ' '), FILE_TYPE_PDB},
        {"a record cut by the end of the start", near_end + "!BIOSYM" + std::string(200, 'x'), FILE_TYPE_CAR},
        {"a record just inside the start", near_end + "@<TRIPOS>MOLECULE\n", FILE_TYPE_MOL2},
        {"a record beyond the start", junk + "@<TRIPOS>MOLECULE\n", FILE_TYPE_UNKNOWN},
    };
    int i = 0;
    for (const detect_case& c : cases) {
        std::string name = "s" + std::to_string(i++);
        EXPECT_EQ(detect_file_type(put(name, c.content).c_str()), c.type) << c.name;
        EXPECT_EQ(detect_file_type(put_gzip(name + ".gz", c.content).c_str()), c.type) << c.name << " (gzip)";
    }
}

// Real structure files from tests/data, including a compressed one, found through data_path.
TEST_F(DetectTest, RealFiles) {
    EXPECT_EQ(detect_file_type(data_path("1ubq.pdb").c_str()), FILE_TYPE_PDB);
    EXPECT_EQ(detect_file_type(data_path("2hhb.ent").c_str()), FILE_TYPE_PDB);
    EXPECT_EQ(detect_file_type(data_path("1LCD.pdb.gz").c_str()), FILE_TYPE_PDB);
}

}  // namespace
