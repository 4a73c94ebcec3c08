// The periodic table: every element in its cell of the long form, the data
// panel's texts, and the symbols and masses compared with openbabel's.
#include "tools/periodic_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>

#include "model/elements.h"
#include "tests/support/external_tool.h"
#include "tests/support/fixtures.h"

namespace {

// Each element from 1 to PERIODIC_ELEMENTS needs a cell inside the table's columns and off row 7.
// Inserting into the set fails on a repeated (row, column) pair, so no two elements may share a
// cell.
TEST(PeriodicLayout, EveryElementHasACellOfItsOwn) {
    std::set<std::pair<int, int>> cells;
    for (int z = 1; z <= PERIODIC_ELEMENTS; z++) {
        int row = -1, column = -1;
        ASSERT_TRUE(periodic_cell(z, &row, &column)) << z;
        EXPECT_GE(column, 0);
        EXPECT_LT(column, PERIODIC_COLUMNS);
        // Row 7 separates the main table from the two f-block rows, which the cases below place at
        // rows 8 and 9.
        EXPECT_NE(row, 7) << "the gap row holds no element";
        EXPECT_TRUE(cells.insert({row, column}).second) << z;
    }
    int row, column;
    // Atomic numbers outside the table, here 0 and 110, must be refused.
    EXPECT_FALSE(periodic_cell(0, &row, &column));
    EXPECT_FALSE(periodic_cell(110, &row, &column));
}

// Rows count periods from 0 and columns count groups from 0, so neon (10) in group 18 sits at row
// 1, column 17. Lanthanum (57) through lutetium (71) fill row 8 from column 2, and hafnium (72)
// returns to row 5 at column 3.
TEST(PeriodicLayout, ElementsSitInTheirGroups) {
    const struct {
        int z, row, column;
    } cases[] = {{1, 0, 0},   {2, 0, 17},  {3, 1, 0},   {5, 1, 12},  {10, 1, 17},  {13, 2, 12}, {19, 3, 0},
                 {21, 3, 2},  {36, 3, 17}, {54, 4, 17}, {56, 5, 1},  {57, 8, 2},   {71, 8, 16}, {72, 5, 3},
                 {86, 5, 17}, {88, 6, 1},  {89, 9, 2},  {103, 9, 16}, {104, 6, 3}, {109, 6, 8}};
    for (const auto& c : cases) {
        int row, column;
        ASSERT_TRUE(periodic_cell(c.z, &row, &column));
        EXPECT_EQ(row, c.row) << c.z;
        EXPECT_EQ(column, c.column) << c.z;
    }
}

// Lanthanum and actinium sit in the f-block rows, so the group 3 cells of periods 6 and 7 (rows 5
// and 6, column 2) must hold no element.
TEST(PeriodicLayout, GroupThreeOfPeriodsSixAndSevenStaysEmpty) {
    for (int z = 1; z <= PERIODIC_ELEMENTS; z++) {
        int row, column;
        periodic_cell(z, &row, &column);
        EXPECT_FALSE((row == 5 || row == 6) && column == 2) << z;
    }
}

// The expected strings fix each field's label, decimals and unit. Hydrogen's density must still
// print as 0.000, and gold's as 19.300.
TEST(PeriodicLayout, ThePanelShowsTheElementsData) {
    element_panel c = element_panel_texts(6);
    EXPECT_EQ(c.name, "Carbon");
    EXPECT_EQ(c.symbol, "C");
    EXPECT_EQ(c.number, "Atomic number: 6");
    element_panel h = element_panel_texts(1);
    EXPECT_EQ(h.mass, "Atomic mass: 1.0079");
    EXPECT_EQ(h.atomic_radius, "Atomic radius: 0.08 nm");
    EXPECT_EQ(h.covalent_radius, "Covalent radius: 0.03 nm");
    EXPECT_EQ(h.vdw_radius, "Van der Waals radius: 0.20 nm");
    EXPECT_EQ(h.density, "Density: 0.000 g/cm3");
    EXPECT_EQ(element_panel_texts(79).density, "Density: 19.300 g/cm3");
}

// openbabel's element data through its own reading of atomic numbers.
TEST(PeriodicLayout, SymbolsAndMassesAgreeWithOpenbabel) {
    bool ok = false;
    run_program({"obabel", "-V"}, &ok);
    if (!ok) GTEST_SKIP() << "obabel is not installed";
    // One XYZ record per element: an atom count of 1, the title Z<n>, and the atom given by its
    // atomic number at the origin. This way openbabel identifies each element from its number, not
    // from a symbol.
    std::string path = make_temp_dir() + "/elements.xyz";
    {
        std::ostringstream xyz;
        for (int z = 1; z <= PERIODIC_ELEMENTS; z++) xyz << "1\nZ" << z << "\n" << z << " 0 0 0\n";
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(xyz.str().c_str(), f);
        fclose(f);
    }
    // The loop below reads each record of the txt output as a title, a formula and a weight. With
    // a single atom, the formula is the element's symbol.
    std::istringstream report(run_program({"obabel", "-ixyz", path, "-otxt", "--append", "formula MW"}, &ok));
    ASSERT_TRUE(ok);
    int z = 0;
    for (std::string title, symbol; report >> title >> symbol;) {
        double mass = 0;
        report >> mass;
        // z counts records in order, so the title check catches a skipped or reordered record.
        z++;
        ASSERT_EQ(title, "Z" + std::to_string(z));
        element_panel p = element_panel_texts(z);
        EXPECT_EQ(p.symbol, symbol) << z;
        // Radioactive elements carry the mass number of their longest-lived
        // isotope, openbabel that isotope's mass.
        EXPECT_NEAR(element_table[z].mass, mass, 0.2) << p.name;
    }
    // Every element must have produced a record, not only those read before the output ended.
    EXPECT_EQ(z, PERIODIC_ELEMENTS);
}

}  // namespace
