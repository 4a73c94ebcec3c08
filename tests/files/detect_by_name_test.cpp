// The format a file's name suggests, offered by the chooser when the content
// names none.
#include <gtest/gtest.h>

#include <string>

#include "files/detect.h"

namespace {

// test names the test instance; a type of 0 means the name suggests no format.
struct NameCase {
    const char* test;
    const char* path;
    int type;
};

class TypeByName : public ::testing::TestWithParam<NameCase> {};

// The path is streamed so that a failure shows which name was checked.
TEST_P(TypeByName, SuggestsTheFormatOfTheName) {
    EXPECT_EQ(file_type_by_name(GetParam().path), GetParam().type) << GetParam().path;
}

// Matching ignores case and a trailing .gz, tells .mol from .mol2, and looks for the TRA and CHAIN
// prefixes only in the file name; a point in a directory name gives no format.
INSTANTIATE_TEST_SUITE_P(
    Files, TypeByName,
    ::testing::Values(NameCase{"Pdb", "/data/junk.pdb", FILE_TYPE_PDB},
                      NameCase{"CompressedEntUpperCase", "/data/2HHB.ENT.GZ", FILE_TYPE_PDB},
                      NameCase{"AlchemyMol", "x.mol", FILE_TYPE_ALC},
                      NameCase{"Mol2NotMol", "x.mol2", FILE_TYPE_MOL2},
                      NameCase{"Ml2", "x.ml2.gz", FILE_TYPE_MOL2},
                      NameCase{"Hin", "a/b.hin", FILE_TYPE_HIN},
                      NameCase{"Car", "b.car", FILE_TYPE_CAR},
                      NameCase{"WorldDump", "default.zel", FILE_TYPE_WORLD_DUMP},
                      NameCase{"TrajectoryPrefix", "/runs/TRAF.001", FILE_TYPE_TRA},
                      NameCase{"ChainPrefix", "/runs/CHAIN_A", FILE_TYPE_CHAIN},
                      NameCase{"PrefixOnlyOfTheFileName", "/TRA/notes.txt", 0},
                      NameCase{"NoExtension", "/data/entry", 0},
                      NameCase{"DirectoryWithAPoint", "/data.pdb/entry", 0}),
    [](const ::testing::TestParamInfo<NameCase>& i) { return std::string(i.param.test); });

}  // namespace
