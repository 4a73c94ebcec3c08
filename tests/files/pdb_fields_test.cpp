/*
 * Table-driven tests of the fixed-column field parsers and element lookups used for PDB records.
 * pdb_int_field reads a fixed-width integer, including hybrid-36 values; pdb_float_field reads an
 * eight-column real; leading_int reads a leading decimal. guess_element_pdb, pdb_record_element
 * and element_by_symbol map names and element columns to atomic numbers. The output is preset to
 * -777 and the value is checked only when parsing should succeed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/pdb_columns.h"
#include "files/pdb_element.h"
#include "platform/c_numeric.h"

namespace {

// One integer case: the field text, its width, whether it parses, and the value expected on
// success.
struct int_case {
    const char* field;
    int width;
    bool ok;
    i32 value;
};

TEST(PdbColumns, IntegerFields) {
    // Hybrid-36 at width 5 starts upper-case codes at 100000, so ZZZZZ is 100000 + (36^5 − 1) −
    // 10·36^4 = 43770015, and lower-case a0000 follows at 43770016; at width 4, A000 is 10000.
    // Blanks may pad either side, but inner blanks, mixed case, stars and a right-aligned short
    // code fail.
    const std::vector<int_case> cases = {
        {"    1", 5, true, 1},       {"12345", 5, true, 12345}, {"99999", 5, true, 99999},
        {"A0000", 5, true, 100000},  {"A0001", 5, true, 100001}, {"ZZZZZ", 5, true, 43770015},
        {"a0000", 5, true, 43770016}, {"zzzzz", 5, true, 87440031}, {"A000", 4, true, 10000},
        {"  -3", 4, true, -3},       {" 52 ", 4, true, 52},       {"*****", 5, false, 0},
        {"     ", 5, false, 0},      {" 1 2 ", 5, false, 0},      {"A00a0", 5, false, 0},
        {"  A00", 5, false, 0},      {"12a4", 4, false, 0},       {"   -", 4, false, 0},
    };
    for (const int_case& c : cases) {
        // The -777 sentinel is not compared on failure, so failing cases test only the returned
        // flag.
        i32 v = -777;
        EXPECT_EQ(pdb_int_field(c.field, c.width, &v), c.ok) << c.field;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.field;
        }
    }
}

struct float_case {
    const char* field;
    bool ok;
    f32 value;
};

TEST(PdbColumns, FloatFieldsStayInTheirColumns) {
    c_numeric_scope numeric;
    // Signs, a missing integer part, a trailing point and exponents parse. Blanks, stray
    // characters, two points, nan, inf, a value too large for f32 such as 1e99, and a lone point
    // or sign are refused.
    const std::vector<float_case> cases = {
        {"  27.340", true, 27.340f}, {" -15.038", true, -15.038f}, {"-999.999", true, -999.999f},
        {"1234.567", true, 1234.567f}, {"    -0.5", true, -0.5f}, {"      .5", true, 0.5f},
        {"   +3.25", true, 3.25f},   {"      7.", true, 7.0f},     {"   1.5e2", true, 150.0f},
        {"        ", false, 0},      {"  12a.34", false, 0},       {"  1.2.3 ", false, 0},
        {"     nan", false, 0},      {"     inf", false, 0},       {"   -    ", false, 0},
        {"   1 2  ", false, 0},      {"    1e99", false, 0},       {"       .", false, 0},
        {"     -. ", false, 0},      {"  +.001 ", true, 0.001f},   {"  -12.  ", true, -12.0f},
    };
    for (const float_case& c : cases) {
        f32 v = -777;
        EXPECT_EQ(pdb_float_field(c.field, 8, &v), c.ok) << c.field;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.field;
        }
    }
    // A full field is not run together with the next one.
    f32 x = 0, y = 0;
    // Two full eight-character fields written back to back; each call must stop at its width.
    const char* xy = "1234.5671234.567";
    ASSERT_TRUE(pdb_float_field(xy, 8, &x));
    ASSERT_TRUE(pdb_float_field(xy + 8, 8, &y));
    EXPECT_EQ(x, 1234.567f);
    EXPECT_EQ(y, 1234.567f);
}

TEST(PdbColumns, FloatFieldsRoundLikeTheLibrary) {
    c_numeric_scope numeric;
    char field[9];
    // Step 37 from -999999 reaches 999999 exactly (37 × 54054 = 1999998), so 54055 fields from
    // "-999.999" to " 999.999" are compared bit for bit with strtof.
    for (int i = -999999; i <= 999999; i += 37) {
        snprintf(field, sizeof field, "%8.3f", i / 1000.0);
        f32 v;
        ASSERT_TRUE(pdb_float_field(field, 8, &v));
        ASSERT_EQ(v, strtof(field, nullptr)) << field;
    }
}

TEST(PdbColumns, LeadingInteger) {
    i32 v = 0;
    EXPECT_TRUE(leading_int("      2", &v));
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(leading_int(" 12 extra", &v));
    EXPECT_EQ(v, 12);
    EXPECT_FALSE(leading_int("   ", &v));
    EXPECT_FALSE(leading_int("x1", &v));
    // A number too large for i32 saturates at 2147483647 and still counts as success.
    EXPECT_TRUE(leading_int("99999999999", &v));
    EXPECT_EQ(v, 2147483647);
}

// One record case: the four-character name field, the element columns, whether the record is
// HETATM, and the atomic number expected, 0 for none.
struct element_case {
    const char* field4;
    const char* columns;  // 77-78
    bool hetero;
    int element;
};

TEST(PdbElement, GuessFromTheNameField) {
    // The name alone gives carbon for CA in either alignment and hydrogen for HG21, but 0 for
    // iron, a leading digit, blanks or X.
    const std::vector<std::pair<const char*, int>> cases = {
        {" CA ", 6}, {"CA  ", 6}, {" N  ", 7}, {" O  ", 8}, {" H1 ", 1}, {"HG21", 1}, {" P  ", 15},
        {" SG ", 16}, {"FE  ", 0}, {" FE ", 0}, {"1HG1", 0}, {"    ", 0}, {" X  ", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(guess_element_pdb(c.first), c.second) << c.first;
}

TEST(PdbElement, ElementOfARecord) {
    // Left-aligned or mixed-case columns still name the element, as "C " and "Fe" show; unknown
    // columns such as XX fall back to the name rules, where NX and C1, not being elements, give
    // nitrogen and carbon.
    const std::vector<element_case> cases = {
        // Columns 77-78 decide when they name an element.
        {" CA ", " C", false, 6},
        {"CA  ", "CA", true, 20},
        {"FE  ", "FE", true, 26},
        {" FE ", "Fe", true, 26},
        {"HG21", " H", false, 1},
        {" SE ", "SE", false, 34},
        {" C1 ", "C ", true, 6},
        // Blank or unknown columns: a two-letter element starting in column
        // 13 of a HETATM record.
        {"CA  ", "  ", true, 20},
        {"CL  ", "  ", true, 17},
        {"NA  ", "  ", true, 11},
        {"ZN  ", "  ", true, 30},
        {"CL1 ", "  ", true, 17},
        {"Mg  ", "  ", true, 12},
        {"HG  ", "  ", true, 80},
        {"CA  ", "XX", true, 20},
        // ... but not in ATOM records, not for four-character hydrogen
        // names, and not when column 13 is blank.
        {"CA  ", "  ", false, 6},
        {"HG21", "  ", true, 1},
        {"HO2'", "  ", true, 1},
        {" CA ", "  ", true, 6},
        {"C1  ", "  ", true, 6},
        {"NX  ", "  ", true, 7},
        {"1HG1", "  ", true, 0},
    };
    for (const element_case& c : cases)
        EXPECT_EQ(pdb_record_element(c.field4, c.columns, c.hetero), c.element)
            << "'" << c.field4 << "' '" << c.columns << "' " << c.hetero;
}

TEST(PdbElement, SymbolLookup) {
    // The lookup ignores letter case, and an empty or unknown symbol gives 0.
    EXPECT_EQ(element_by_symbol("C"), 6);
    EXPECT_EQ(element_by_symbol("cl"), 17);
    EXPECT_EQ(element_by_symbol("FE"), 26);
    EXPECT_EQ(element_by_symbol("X"), 0);
    EXPECT_EQ(element_by_symbol(""), 0);
    EXPECT_EQ(element_by_symbol("Uuq"), 0);  // beyond 112
}

}  // namespace
