/*
 * Maps atomic numbers to periodic-table cells through a table of runs of consecutive elements, and
 * formats the element panel's lines from the element table.
 */
#include "tools/periodic_layout.h"

#include <cstdio>

#include "model/elements.h"

namespace {

// First element of each period and the column it starts a run in; the runs
// of a period fill their columns left to right.
struct run {
    int first, last, row, column;
};
// Each entry is first, last, row and start column; z 26 falls in {19, 36, 3, 0}, giving row 3 and
// column 7.
const run runs[] = {
    {1, 1, 0, 0},     {2, 2, 0, 17},    {3, 4, 1, 0},    {5, 10, 1, 12},  {11, 12, 2, 0},   {13, 18, 2, 12},
    {19, 36, 3, 0},   {37, 54, 4, 0},   {55, 56, 5, 0},  {57, 71, PERIODIC_LANTHANIDE_ROW, 2},
    {72, 86, 5, 3},   {87, 88, 6, 0},   {89, 103, PERIODIC_ACTINIDE_ROW, 2},  {104, 109, 6, 3},
};

std::string format(const char* prefix, const char* number_format, double value, const char* unit) {
    char text[64];
    snprintf(text, sizeof text, number_format, value);
    return std::string(prefix) + text + unit;
}

}  // namespace

// A z outside every run leaves row and column untouched.
bool periodic_cell(int z, int* row, int* column) {
    for (const run& r : runs)
        if (z >= r.first && z <= r.last) {
            *row = r.row;
            *column = r.column + (z - r.first);
            return true;
        }
    return false;
}

element_panel element_panel_texts(int z) {
    // An out-of-range z shows record 0's data, while the number line still shows z.
    const element_record& e = element_table[z >= 0 && z < ELEMENT_COUNT ? z : 0];
    element_panel p;
    p.name = e.name;
    p.symbol = e.symbol;
    p.number = "Atomic number: " + std::to_string(z);
    p.mass = format("Atomic mass: ", "%.4f", e.mass, "");
    // The table's radii are multiplied by 0.1 before they are printed as nm.
    p.atomic_radius = format("Atomic radius: ", "%.2f", 0.1f * e.atomic_radius, " nm");
    p.covalent_radius = format("Covalent radius: ", "%.2f", 0.1f * e.covalent_radius, " nm");
    p.vdw_radius = format("Van der Waals radius: ", "%.2f", 0.1f * e.vdw_radius, " nm");
    p.density = format("Density: ", "%.3f", e.density, " g/cm3");
    return p;
}
