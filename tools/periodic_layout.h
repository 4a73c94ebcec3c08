// The long form of the periodic table for elements 1..109, and the lines of
// the element data panel.
#pragma once
#include <string>

enum { PERIODIC_ELEMENTS = 109, PERIODIC_COLUMNS = 18 };
// Rows 0..6 hold periods 1..7; row 7 is the gap above the two rows of the
// lanthanides (8) and actinides (9).
enum { PERIODIC_LANTHANIDE_ROW = 8, PERIODIC_ACTINIDE_ROW = 9 };

// Row and column (0-based) of element z; false for z outside 1..109.
bool periodic_cell(int z, int* row, int* column);

// The panel's texts for element z, in the order they are set.
struct element_panel {
    std::string name, symbol, number, mass, atomic_radius, covalent_radius, vdw_radius, density;
};
element_panel element_panel_texts(int z);
