// The rule for boxes that take a number: what counts as a number of each
// kind, and the one message for text that is none and for a number outside
// the range.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "tests/support/recording_sink.h"
#include "tools/number_box.h"

namespace {

// One row of the table below: the text typed in a box, the kind of number and the range it must
// meet, and either the value expected or the exact message expected.
struct box_case {
    const char* name;
    const char* text;
    number_kind kind;
    number_range range;
    double value;         // what is read when the text is taken
    const char* message;  // null when the text is taken
};

// gtest looks up PrintTo beside the parameter's type when it prints a parameter, so a failing case
// is shown by its name instead of the struct's raw bytes.
void PrintTo(const box_case& c, std::ostream* out) { *out << c.name; }

class NumberBox : public ::testing::TestWithParam<box_case> {};

TEST_P(NumberBox, TakesANumberInRangeAndOtherwiseSaysWhy) {
    const box_case& c = GetParam();
    RecordingSink sink;
    // -12345 matches no value in the table, so a refused read that still wrote to the target shows
    // up as a changed value.
    double v = -12345;
    bool taken = read_box_number(c.text, c.kind, c.range, &v);
    if (c.message) {
        EXPECT_FALSE(taken);
        EXPECT_EQ(v, -12345) << "the target changed";
        // A refusal must report exactly one message, and it must match the table's whole text,
        // range bounds included.
        EXPECT_EQ(sink.calls.errors, std::vector<std::string>{c.message});
    } else {
        EXPECT_TRUE(taken);
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so a decimal text such as 999.99
        // matches the literal in the table.
        EXPECT_DOUBLE_EQ(v, c.value);
        EXPECT_TRUE(sink.calls.errors.empty());
    }
}

// The full range of a 32-bit signed int, written as doubles. -2147483648 is taken and 2147483648
// is refused, as SmallestInt and BeyondInt check.
const number_range ANY_INT = {-2147483648.0, 2147483647.0};
const number_range GAP = {-1000, 0};
// Bounds are inclusive: ColumnTop and ColumnBottom read exactly 999.99 and -99.99.
const number_range COLUMN = {-99.99, 999.99};
// The lower bound is above zero, so "0" is refused as out of range and not as an invalid number.
const number_range EVALUE = {1e-14, 1000};

// Text that is a number but too large, even beyond any double such as 1e400, gets the range
// message. Text that is no number gets the message for its kind: a decimal, a lone sign or empty
// text in a whole-number box, or an unfinished exponent, a comma, inf, nan or hexadecimal in a
// decimal box. The bounds in a message are printed as short as they were written, for example
// 1e-14 and -99.99.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberBox,
    ::testing::Values(
        box_case{"Whole", " 42 ", WHOLE_NUMBER, ANY_INT, 42, nullptr},
        box_case{"SignedWhole", "+7", WHOLE_NUMBER, ANY_INT, 7, nullptr},
        box_case{"SmallestInt", "-2147483648", WHOLE_NUMBER, ANY_INT, -2147483648.0, nullptr},
        box_case{"BeyondInt", "2147483648", WHOLE_NUMBER, ANY_INT, 0,
                 "'2147483648' is out of range; enter a number from -2147483648 to 2147483647."},
        box_case{"BeyondEveryInteger", "99999999999999999999999", WHOLE_NUMBER, ANY_INT, 0,
                 "'99999999999999999999999' is out of range; enter a number from -2147483648 to 2147483647."},
        box_case{"DecimalInWholeBox", "1.5", WHOLE_NUMBER, ANY_INT, 0, "'1.5' is not a valid integer value."},
        box_case{"SignAlone", "-", WHOLE_NUMBER, ANY_INT, 0, "'-' is not a valid integer value."},
        box_case{"Empty", "", WHOLE_NUMBER, ANY_INT, 0, "'' is not a valid integer value."},
        box_case{"Decimal", "-10.5", DECIMAL_NUMBER, GAP, -10.5, nullptr},
        box_case{"Exponent", "1e-14", DECIMAL_NUMBER, EVALUE, 1e-14, nullptr},
        box_case{"PointOnly", ".5", DECIMAL_NUMBER, COLUMN, 0.5, nullptr},
        box_case{"ColumnTop", "999.99", DECIMAL_NUMBER, COLUMN, 999.99, nullptr},
        box_case{"ColumnBottom", "-99.99", DECIMAL_NUMBER, COLUMN, -99.99, nullptr},
        box_case{"AboveColumn", "1e30", DECIMAL_NUMBER, COLUMN, 0,
                 "'1e30' is out of range; enter a number from -99.99 to 999.99."},
        box_case{"BeyondDouble", "1e400", DECIMAL_NUMBER, COLUMN, 0,
                 "'1e400' is out of range; enter a number from -99.99 to 999.99."},
        box_case{"LargeButADouble", "1e300", DECIMAL_NUMBER, COLUMN, 0,
                 "'1e300' is out of range; enter a number from -99.99 to 999.99."},
        box_case{"HugePositiveGap", "99999999999999999999999", DECIMAL_NUMBER, GAP, 0,
                 "'99999999999999999999999' is out of range; enter a number from -1000 to 0."},
        box_case{"BelowEvalue", "0", DECIMAL_NUMBER, EVALUE, 0,
                 "'0' is out of range; enter a number from 1e-14 to 1000."},
        box_case{"UnfinishedExponent", "1e-", DECIMAL_NUMBER, EVALUE, 0, "'1e-' is not a valid floating point value."},
        box_case{"Comma", "5,0", DECIMAL_NUMBER, COLUMN, 0, "'5,0' is not a valid floating point value."},
        box_case{"Infinity", "inf", DECIMAL_NUMBER, COLUMN, 0, "'inf' is not a valid floating point value."},
        box_case{"NotANumber", "nan", DECIMAL_NUMBER, COLUMN, 0, "'nan' is not a valid floating point value."},
        box_case{"Hexadecimal", "0x10", DECIMAL_NUMBER, COLUMN, 0, "'0x10' is not a valid floating point value."}),
    [](const ::testing::TestParamInfo<box_case>& info) { return std::string(info.param.name); });

// A decimal comma in the user's locale changes nothing: boxes take a point.
TEST(NumberBoxLocale, PointWhateverTheLocale) {
    // The test switches the C library's numeric locale to one with a decimal comma. When that
    // locale is not installed, setlocale returns null and the test is skipped.
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no decimal-comma locale installed";
    RecordingSink sink;
    double v = 0;
    EXPECT_TRUE(read_box_number("2.5", DECIMAL_NUMBER, {0, 10}, &v));
    EXPECT_DOUBLE_EQ(v, 2.5);
    // This message is built while the comma locale is active, and it must still read as it does
    // under the C locale.
    EXPECT_TRUE(read_box_number("0", DECIMAL_NUMBER, {1e-14, 1000}, &v) == false);
    // The C locale is restored before the last check, so the other tests in the binary run under
    // it.
    setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(sink.calls.errors, std::vector<std::string>{"'0' is out of range; enter a number from 1e-14 to 1000."});
}

// The boxes of settings take the ranges that the configuration reads back.
TEST(NumberBoxSettings, RangesOfTheConfigurationKeys) {
    // setting_range looks up a range by the label of a configuration key. Both bounds are compared
    // exactly.
    number_range r = setting_range("Neighborhood size");
    EXPECT_EQ(r.min, 0);
    EXPECT_EQ(r.max, 100);
    r = setting_range("PSI-BLAST expectation value");
    EXPECT_EQ(r.min, 1e-14);
    EXPECT_EQ(r.max, 1000);
    r = setting_range("TRA header");
    EXPECT_EQ(r.min, 0);
    EXPECT_EQ(r.max, 256);
}

}  // namespace
