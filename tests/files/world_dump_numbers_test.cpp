// The world dump reader takes every number spelling as the C library's
// strtod and strtoll take it: the same value, bit for bit, and the same end,
// so that the values after it on the line read the same too.
#include <cfloat>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/config.h"
#include "files/world_dump.h"
#include "model/records.h"
#include "model/worlds.h"
#include "tests/files/file_fixture.h"

namespace {

std::string dump_with(const std::string& view_line, const std::string& atom_line) {
    return "%! ZELMORANTHE 0.75\n\n%! DATA\nworld 1\nwname \n" + view_line +
           "\nmolecule M\nresiduum GLY\natom CA \n" + atom_line +
           "\na 1 0.0 0.0 0.0\nenda\nendr\nendm\nendw\n%! END OF DUMP gzFile\n";
}

// The values a line gives by the C library, as the reader uses them: all
// of them, or none when one cannot be read.
bool library_values(const char* text, bool real, int count, double* out) {
    for (int i = 0; i < count; i++) {
        char* end;
        out[i] = real ? strtod(text, &end) : (double)strtoll(text, &end, 10);
        if (end == text) return false;
        text = end;
    }
    return true;
}

class WorldDumpNumbersTest : public FileTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        FileTest::SetUp();
        opt_replace_worlds = 1;
    }

    void read_text(const std::string& text) {
        std::string path = put("numbers" + std::to_string(serial_++) + ".zel", text);
        gz_input* in = gz_open_for_reading(path.c_str());
        ASSERT_NE(in, nullptr);
        read_world_dump(in);
        gz_close(in);
    }

    atom* the_atom() { return cur_world->molecules->residua->atoms; }

    int serial_ = 0;
};

// A spelling is read as the first of three reals (a double field, so that
// no rounding to float hides a difference) and as an integer (an atom
// number), both followed by more values.
TEST_P(WorldDumpNumbersTest, ReadAsTheCLibraryReadsIt) {
    read_text(dump_with("", ""));
    double defaults[3];
    for (int i = 0; i < 3; i++) defaults[i] = cur_world->view->rotx[i];
    const i32 default_number = the_atom()->number;

    std::string spelling = GetParam();
    std::string reals = spelling + " 0.25 -2.5";
    read_text(dump_with("wrotx " + reals, "an " + spelling));
    double expected[3] = {defaults[0], defaults[1], defaults[2]};
    double read[3];
    if (library_values(reals.c_str(), true, 3, read))
        for (int i = 0; i < 3; i++) expected[i] = read[i];
    for (int i = 0; i < 3; i++) {
        double got = cur_world->view->rotx[i];
        if (!(expected[i] >= -DBL_MAX && expected[i] <= DBL_MAX)) expected[i] = defaults[i];  // out of range
        EXPECT_EQ(memcmp(&got, &expected[i], sizeof got), 0) << i << ": " << got << " against " << expected[i];
    }
    double number;
    i32 expected_number = default_number;
    if (library_values(spelling.c_str(), false, 1, &number) && number >= INT32_MIN && number <= INT32_MAX)
        expected_number = (i32)number;
    EXPECT_EQ(the_atom()->number, expected_number);
}

const char* const kSpellings[] = {
    "1.5",
    "-12.345",
    "-0.000",
    "-0",
    "+7.25",
    "  3.5",
    "\t2.5",
    "1.",
    ".5",
    "-.5",
    ".",
    "0.1",
    "0.30000000000000004",
    "123456789012345678",
    "1234567890123456789",
    "9007199254740993",
    "9007199254740992.5",
    "0.0000000000000000000000123",
    "00000000000000000000001.25",
    "3.14159265358979323846264338327950288",
    "2147483647",
    "-2147483648",
    "2147483648",
    "99999999999999999999",
    "1.5e2",
    "1.5E-3",
    "5e",
    "0x1p3",
    "0X10",
    "1.5x",
    "12.7",
    "inf",
    "nan",
    "+-3",
    "- 3",
    "",
    "7\x01",
};

std::string spelling_name(const ::testing::TestParamInfo<const char*>& info) {
    std::string name = "n" + std::to_string(info.index) + "_";
    for (const char* p = info.param; *p; p++) name += isalnum((unsigned char)*p) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Spellings, WorldDumpNumbersTest, ::testing::ValuesIn(kSpellings), spelling_name);

}  // namespace
