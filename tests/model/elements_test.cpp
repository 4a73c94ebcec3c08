// The element table: the rows the program fixes outright, the column
// conventions, the names and symbols, and a cross-check of the published
// masses against an independent installed data set.
#include "model/elements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

// Expected symbol of each row, indexed by atomic number, with row 0 the placeholder "X". z_of
// searches this array, so every symbol a test spells out must appear here exactly as written, case
// included.
const char* const kSymbols[ELEMENT_COUNT] = {
    "X",   "H",   "He",  "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al",  "Si",
    "P",   "S",   "Cl",  "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni",  "Cu",
    "Zn",  "Ga",  "Ge",  "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc",  "Ru",
    "Rh",  "Pd",  "Ag",  "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce",  "Pr",
    "Nd",  "Pm",  "Sm",  "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta",  "W",
    "Re",  "Os",  "Ir",  "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra",  "Ac",
    "Th",  "Pa",  "U",   "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr",  "Rf",
    "Db",  "Sg",  "Bh",  "Hs", "Mt", "Uun", "Uuu", "Uub", "???", "Uuq"};

// Names parallel to kSymbols, compared with strcmp, so spellings such as "Aluminum" and "Cesium"
// must match the table character for character.
const char* const kNames[ELEMENT_COUNT] = {
    "Unknown",      "Hydrogen",     "Helium",      "Lithium",     "Beryllium",   "Boron",
    "Carbon",       "Nitrogen",     "Oxygen",      "Fluorine",    "Neon",        "Sodium",
    "Magnesium",    "Aluminum",     "Silicon",     "Phosphorus",  "Sulfur",      "Chlorine",
    "Argon",        "Potassium",    "Calcium",     "Scandium",    "Titanium",    "Vanadium",
    "Chromium",     "Manganese",    "Iron",        "Cobalt",      "Nickel",      "Copper",
    "Zinc",         "Gallium",      "Germanium",   "Arsenic",     "Selenium",    "Bromine",
    "Krypton",      "Rubidium",     "Strontium",   "Yttrium",     "Zirconium",   "Niobium",
    "Molybdenum",   "Technetium",   "Ruthenium",   "Rhodium",     "Palladium",   "Silver",
    "Cadmium",      "Indium",       "Tin",         "Antimony",    "Tellurium",   "Iodine",
    "Xenon",        "Cesium",       "Barium",      "Lanthanum",   "Cerium",      "Praseodymium",
    "Neodymium",    "Promethium",   "Samarium",    "Europium",    "Gadolinium",  "Terbium",
    "Dysprosium",   "Holmium",      "Erbium",      "Thulium",     "Ytterbium",   "Lutetium",
    "Hafnium",      "Tantalum",     "Tungsten",    "Rhenium",     "Osmium",      "Iridium",
    "Platinum",     "Gold",         "Mercury",     "Thallium",    "Lead",        "Bismuth",
    "Polonium",     "Astatine",     "Radon",       "Francium",    "Radium",      "Actinium",
    "Thorium",      "Protactinium", "Uranium",     "Neptunium",   "Plutonium",   "Americium",
    "Curium",       "Berkelium",    "Californium", "Einsteinium", "Fermium",     "Mendelevium",
    "Nobelium",     "Lawrencium",   "Rutherfordium", "Dubnium",   "Seaborgium",  "Bohrium",
    "Hassium",      "Meitnerium",   "Ununnilium",  "Unununium",   "Ununbinium",  "???",
    "Ununquadium"};

// Linear search returning the first row whose symbol matches exactly: z_of("Fe") gives 26, while
// z_of("fe") records a failure and gives 0.
int z_of(const std::string& symbol) {
    for (int z = 0; z < ELEMENT_COUNT; z++)
        if (symbol == kSymbols[z]) return z;
    // ADD_FAILURE is used because the fatal FAIL macro only works in functions returning void.
    // Returning 0 afterwards keeps callers indexing a valid row instead of running past the table.
    ADD_FAILURE() << "no element " << symbol;
    return 0;
}

// Atomic numbers of a blank-separated list of symbols.
std::set<int> zs(const std::string& symbols) {
    std::set<int> out;
    std::istringstream in(symbols);
    // Extraction splits on any whitespace, and the set drops duplicates, so "H H" gives {1}. An
    // empty string gives an empty set, and a misspelt symbol fails the test through z_of.
    for (std::string s; in >> s;) out.insert(z_of(s));
    return out;
}

// Rows from 95 up are expected to hold zero display radius and zero maximum valence.
bool from_americium_on(int z) { return z >= 95; }

// One row fixed in every column. Brace initialisation is positional, so the initialisers below
// must follow this field order: mass, the three radii, electronegativity, ionisation, specific
// heat, density, bond, display and ball radii, valence, then colour.
struct TellingRow {
    int z;
    const char* symbol;
    const char* name;
    f32 mass, atomic_r, covalent_r, vdw_r, eneg, ionisation, specific_heat, density;
    f32 bond_r, display_r, ball_r;
    int max_valence;
    f32 r, g, b;
};

// Each of these rows is checked column by column. The mass cross-check skips them through
// is_telling_row. In the H row, for example, the ball radius 0.24 is 0.2 × the display radius 1.2.
const TellingRow kTellingRows[] = {
    {0, "X", "Unknown", 1, 1, 1, 1.2f, 1, 1, 1, 1, 0, 0, 0, 0, 0.07f, 0.5f, 0.7f},
    {1, "H", "Hydrogen", 1.0079f, 0.79f, 0.32f, 2.0f, 2.2f, 13.598f, 14.3f, 0, 0.23f, 1.2f, 0.24f,
     1, 1, 1, 1},
    {6, "C", "Carbon", 12.011f, 0.91f, 0.77f, 1.7f, 2.55f, 11.26f, 0.71f, 2.62f, 0.68f, 1.85f,
     0.37f, 4, 0.25f, 0.5f, 0.75f},
    {7, "N", "Nitrogen", 14.0067f, 0.75f, 0.75f, 1.6f, 3.04f, 14.534f, 1.04f, 0, 0.68f, 1.54f,
     0.308f, 5, 0, 0, 1},
    {8, "O", "Oxygen", 15.9994f, 0.65f, 0.73f, 1.5f, 3.44f, 13.618f, 0.92f, 0, 0.68f, 1.4f, 0.28f,
     2, 1, 0, 0},
    {9, "F", "Fluorine", 18.9984f, 0.57f, 0.72f, 2.0f, 3.98f, 17.422f, 0.82f, 0, 0.64f, 1.35f,
     0.27f, 1, 0, 0.3f, 0.1f},
    {11, "Na", "Sodium", 22.9898f, 2.23f, 1.54f, 2.0f, 0.93f, 5.139f, 1.23f, 0.97f, 0.97f, 2.31f,
     0.462f, 1, 0, 0, 0.1f},
    {12, "Mg", "Magnesium", 24.305f, 1.72f, 1.36f, 2.0f, 1.31f, 7.646f, 1.02f, 1.74f, 1.1f, 1.7f,
     0.34f, 2, 0, 0, 0.1f},
    {15, "P", "Phosphorus", 30.9738f, 1.23f, 1.06f, 1.8f, 2.19f, 10.486f, 0.77f, 1.82f, 1.05f,
     1.9f, 0.38f, 5, 0.5f, 0.1f, 0.8f},
    {16, "S", "Sulfur", 32.06f, 1.09f, 1.02f, 1.85f, 2.58f, 10.36f, 0.71f, 2.07f, 1.02f, 1.85f,
     0.37f, 6, 1, 1, 0},
    {17, "Cl", "Chlorine", 35.453f, 0.97f, 0.99f, 2.0f, 3.16f, 12.967f, 0.48f, 0, 0.99f, 1.81f,
     0.362f, 1, 0, 0.3f, 0.1f},
    {20, "Ca", "Calcium", 40.08f, 2.23f, 1.74f, 2.0f, 1.0f, 6.113f, 0.63f, 1.55f, 0.99f, 1.973f,
     0.3946f, 2, 0, 0.3f, 0.1f},
    {26, "Fe", "Iron", 55.847f, 1.72f, 1.17f, 2.0f, 1.83f, 7.87f, 0.44f, 7.86f, 1.34f, 1.7f,
     0.34f, 6, 0.7f, 0, 0.1f},
    {30, "Zn", "Zinc", 65.38f, 1.53f, 1.25f, 2.0f, 1.65f, 9.394f, 0.39f, 7.14f, 1.45f, 1.7f,
     0.34f, 6, 0.05f, 0.05f, 0.5f},
    {34, "Se", "Selenium", 78.96f, 1.22f, 1.16f, 2.0f, 2.55f, 9.752f, 0.32f, 4.8f, 1.22f, 2.0f,
     0.4f, 2, 0.8f, 1, 0.1f},
    {35, "Br", "Bromine", 79.904f, 1.12f, 1.14f, 2.0f, 2.96f, 11.814f, 0.47f, 3.12f, 1.21f, 2.1f,
     0.42f, 1, 0, 0, 0.1f},
    {114, "Uuq", "Ununquadium", 277, 0, 0, 2.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0.05f, 0.05f, 0.5f},
};

// Linear scan, so the answer only reflects the rows listed in kTellingRows.
bool is_telling_row(int z) {
    for (const TellingRow& t : kTellingRows)
        if (t.z == z) return true;
    return false;
}

TEST(ElementTable, TellingRowsMatchEveryColumn) {
    for (const TellingRow& t : kTellingRows) {
        SCOPED_TRACE(t.symbol);
        // The row is found by indexing with t.z, so each z listed must be below ELEMENT_COUNT.
        const element_record& e = element_table[t.z];
        EXPECT_EQ(e.atomic_number, t.z);
        EXPECT_STREQ(e.symbol, t.symbol);
        EXPECT_STREQ(e.name, t.name);
        // EXPECT_EQ compares floats exactly, so the table must hold the same float literal, not
        // some value computed to a nearby float.
        EXPECT_EQ(e.mass, t.mass);
        EXPECT_EQ(e.atomic_radius, t.atomic_r);
        EXPECT_EQ(e.covalent_radius, t.covalent_r);
        EXPECT_EQ(e.vdw_radius, t.vdw_r);
        EXPECT_EQ(e.electronegativity, t.eneg);
        EXPECT_EQ(e.ionisation_energy, t.ionisation);
        EXPECT_EQ(e.specific_heat, t.specific_heat);
        EXPECT_EQ(e.density, t.density);
        EXPECT_EQ(e.bond_radius, t.bond_r);
        EXPECT_EQ(e.display_radius, t.display_r);
        // The ball radius is the float product 0.2 x display radius; for H
        // and Na that product is one unit in the last place away from the
        // nearest float to the printed decimal, so compare within rounding.
        EXPECT_FLOAT_EQ(e.ball_radius, t.ball_r);
        EXPECT_EQ(e.max_valence, t.max_valence);
        EXPECT_EQ(e.rgb[0], t.r);
        EXPECT_EQ(e.rgb[1], t.g);
        EXPECT_EQ(e.rgb[2], t.b);
    }
}

TEST(ElementTable, RowIndexIsAtomicNumberAndSymbolsAndNamesFollowTheTable) {
    for (int z = 0; z < ELEMENT_COUNT; z++) {
        SCOPED_TRACE(z);
        EXPECT_EQ(element_table[z].atomic_number, z);
        EXPECT_STREQ(element_table[z].symbol, kSymbols[z]);
        EXPECT_STREQ(element_table[z].name, kNames[z]);
        // A length strictly below the array size means the terminating NUL also fits in the
        // fixed-size field.
        EXPECT_LT(strlen(element_table[z].symbol), sizeof element_table[z].symbol);
        EXPECT_LT(strlen(element_table[z].name), sizeof element_table[z].name);
    }
}

TEST(ElementTable, VanDerWaalsRadiusIsTwoExceptTheListedRows) {
    // Rows not in this map must hold exactly 2.0f. Carbon (6) finds 1.7f, while iron (26) is
    // absent and so expects 2.0f.
    const std::map<int, f32> exceptions = {{0, 1.2f}, {6, 1.7f},  {7, 1.6f},
                                           {8, 1.5f}, {15, 1.8f}, {16, 1.85f}};
    for (int z = 0; z < ELEMENT_COUNT; z++) {
        SCOPED_TRACE(z);
        auto it = exceptions.find(z);
        EXPECT_EQ(element_table[z].vdw_radius, it == exceptions.end() ? 2.0f : it->second);
    }
}

TEST(ElementTable, DisplayRadiusPatternAndBallIsAFifthOfIt) {
    const std::map<std::string, f32> listed = {
        {"H", 1.2f},   {"He", 1.22f}, {"Li", 1.52f}, {"B", 2.08f},   {"C", 1.85f},
        {"N", 1.54f},  {"O", 1.4f},   {"F", 1.35f},  {"Ne", 1.6f},   {"Na", 2.31f},
        {"Al", 2.05f}, {"Si", 2.0f},  {"P", 1.9f},   {"S", 1.85f},   {"Cl", 1.81f},
        {"Ar", 1.91f}, {"K", 2.31f},  {"Ca", 1.973f}, {"As", 2.0f},  {"Se", 2.0f},
        {"Br", 2.1f},  {"Sb", 2.2f},  {"Te", 2.2f},  {"I", 2.15f},   {"Pu", 0.9f}};
    for (int z = 0; z < ELEMENT_COUNT; z++) {
        SCOPED_TRACE(z);
        const element_record& e = element_table[z];
        auto it = listed.find(kSymbols[z]);
        // Order of precedence: row 0 and rows from 95 up are zero before the listed values are
        // consulted. Plutonium (94) therefore keeps its listed 0.9, americium (95) expects 0, and
        // an unlisted row such as iron expects 1.7.
        f32 expected = 1.7f;
        if (z == 0 || from_americium_on(z)) expected = 0;
        else if (it != listed.end()) expected = it->second;
        EXPECT_EQ(e.display_radius, expected);
        // Exact comparison against a float product computed here, so the table must form the ball
        // radius as the same float multiplication. A zero display radius requires a zero ball
        // radius.
        EXPECT_EQ(e.ball_radius, 0.2f * e.display_radius);
    }
}

TEST(ElementTable, CpkColourPattern) {
    struct Group {
        const char* symbols;
        f32 r, g, b;
    };
    const Group groups[] = {
        {"X B", 0.07f, 0.5f, 0.7f},          {"H", 1, 1, 1},
        {"He Be Ne Ar Kr", 1, 0.37f, 0.08f}, {"Li Na Mg Al Br", 0, 0, 0.1f},
        {"F Cl K Ca", 0, 0.3f, 0.1f},        {"Si Fe", 0.7f, 0, 0.1f},
        {"C", 0.25f, 0.5f, 0.75f},           {"N", 0, 0, 1},
        {"O", 1, 0, 0},                      {"P", 0.5f, 0.1f, 0.8f},
        {"S", 1, 1, 0},                      {"As", 0.4f, 1, 0.1f},
        {"Se", 0.8f, 1, 0.1f},
    };
    for (int z = 0; z < ELEMENT_COUNT; z++) {
        SCOPED_TRACE(z);
        // Default colour for any row in no group. Each matching group overwrites want, so a symbol
        // placed in two groups takes the colour of the later one. Fe matches "Si Fe" and expects
        // (0.7, 0, 0.1), while Xe keeps the default.
        f32 want[3] = {0.05f, 0.05f, 0.5f};
        for (const Group& grp : groups)
            if (zs(grp.symbols).count(z)) {
                want[0] = grp.r;
                want[1] = grp.g;
                want[2] = grp.b;
            }
        for (int c = 0; c < 3; c++) EXPECT_EQ(element_table[z].rgb[c], want[c]);
    }
}

TEST(ElementTable, MaximumValencePattern) {
    const std::set<int> none = zs("X He Ne Ar Kr Xe Rn");
    const std::pair<int, const char*> listed[] = {
        {1, "H Li F Na Cl K Br Rb I Cs At Fr"},
        {2, "Be O Mg Ca Se Sr Te Ba Po Ra"},
        {3, "B Ga As In Sb Tl Bi"},
        {4, "C Ge Sn Pb"},
        {5, "N P"},
        {8, "Mn"},
        {12, "La"},
    };
    for (int z = 0; z < ELEMENT_COUNT; z++) {
        SCOPED_TRACE(z);
        // Default of 6 unless a listing says otherwise. Mn expects 8 and Fe, being unlisted,
        // expects 6.
        int want = 6;
        for (const auto& l : listed)
            if (zs(l.second).count(z)) want = l.first;
        // Applied after the listings, so the zero rule for the named gases and for rows from 95 up
        // wins over any listing.
        if (none.count(z) || from_americium_on(z)) want = 0;
        EXPECT_EQ(element_table[z].max_valence, want);
    }
}

TEST(ElementTable, PublishedColumnsHaveNoValueWhereNoneExists) {
    // The sets iterate in ascending atomic number, and SCOPED_TRACE tags each failure with its
    // symbol.
    for (int z : zs("H He N O F Ne Cl Ar Kr Xe Rn")) {
        SCOPED_TRACE(kSymbols[z]);
        EXPECT_EQ(element_table[z].density, 0.0f) << "gases have no tabulated density";
    }
    for (int z : zs("He Ne Ar Kr Xe Rn")) {
        SCOPED_TRACE(kSymbols[z]);
        EXPECT_EQ(element_table[z].electronegativity, 0.0f);
    }
    // From row 104 to the end, bond radius must be zero.
    for (int z = 104; z < ELEMENT_COUNT; z++) {
        SCOPED_TRACE(z);
        EXPECT_EQ(element_table[z].bond_radius, 0.0f);
    }
    // The sweep starts at 1, which leaves the placeholder row 0 out.
    for (int z = 1; z < ELEMENT_COUNT; z++) {
        SCOPED_TRACE(z);
        const element_record& e = element_table[z];
        const f32 values[] = {e.mass,         e.atomic_radius,     e.covalent_radius,
                              e.electronegativity, e.ionisation_energy, e.specific_heat,
                              e.density,      e.bond_radius};
        // isfinite rejects NaN and infinity. Zero is allowed here because missing values are
        // stored as 0, but mass is then required to be strictly positive.
        for (f32 v : values) EXPECT_TRUE(std::isfinite(v) && v >= 0) << v;
        EXPECT_GT(e.mass, 0.0f);
    }
}

// A few published values of rows the conventions leave open, in the table's
// units (eV for ionisation, J/(g K), g/cm3, angstroms).
TEST(ElementTable, PublishedValuesOfOpenRows) {
    // The expected values are compared exactly against the table, so they must be the same float
    // literals the table holds. Helium's zero density agrees with the gas rule above.
    struct Known {
        const char* symbol;
        f32 mass, ionisation, specific_heat, density, covalent_r, bond_r;
    };
    const Known known[] = {
        {"He", 4.002602f, 24.587f, 5.193f, 0, 0.32f, 0.93f},
        {"Cu", 63.546f, 7.727f, 0.385f, 8.96f, 1.38f, 1.52f},
        {"Au", 196.966569f, 9.225f, 0.129f, 19.3f, 1.44f, 1.5f},
        {"Hg", 200.59f, 10.438f, 0.14f, 13.534f, 1.49f, 1.7f},
        {"U", 238.02891f, 6.194f, 0.116f, 19.1f, 1.96f, 1.58f},
    };
    for (const Known& k : known) {
        SCOPED_TRACE(k.symbol);
        // A misspelt symbol would record a failure in z_of and then compare against row 0.
        const element_record& e = element_table[z_of(k.symbol)];
        EXPECT_EQ(e.mass, k.mass);
        EXPECT_EQ(e.ionisation_energy, k.ionisation);
        EXPECT_EQ(e.specific_heat, k.specific_heat);
        EXPECT_EQ(e.density, k.density);
        EXPECT_EQ(e.covalent_radius, k.covalent_r);
        EXPECT_EQ(e.bond_radius, k.bond_r);
    }
}

// One `"Sym": weight,` entry of a Python dict literal; false for other lines.
bool parse_weight_entry(const std::string& line, std::string* symbol, double* weight) {
    // Only the first pair of double quotes counts, and the colon must follow the closing quote
    // directly. For `    "Fe": 55.845,` this gives symbol Fe and weight 55.845, since extraction
    // stops at the comma.
    size_t open = line.find('"');
    // With no opening quote, close stays npos, so the single check below covers both missing
    // quotes.
    size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos || line.compare(close + 1, 1, ":") != 0) return false;
    *symbol = line.substr(open + 1, close - open - 1);
    // Skips the closing quote and the colon. Leading blanks are skipped by the extraction, and a
    // value that is not a number makes it fail, which returns false.
    std::istringstream rest(line.substr(close + 2));
    return static_cast<bool>(rest >> *weight);
}

// Atomic weights by symbol from Biopython's IUPAC data module, when installed.
std::map<std::string, double> read_biopython_weights() {
    std::map<std::string, double> out;
    // A file that cannot be opened yields no lines, so the map comes back empty and the test below
    // skips.
    std::ifstream in("/usr/lib/python3/dist-packages/Bio/Data/IUPACData.py");
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!inside) {
            // rfind with position 0 is a starts-with test, so the dict header must begin in the
            // first column. Every line before it is ignored.
            inside = line.rfind("atom_weights = {", 0) == 0;
            continue;
        }
        // A closing brace in the first column ends the dict. Lines inside it that do not parse are
        // ignored, and a repeated symbol overwrites the earlier weight.
        if (line.rfind("}", 0) == 0) break;
        std::string symbol;
        double weight;
        if (parse_weight_entry(line, &symbol, &weight)) out[symbol] = weight;
    }
    return out;
}

// Masses of the rows the conventions leave open agree with an independent
// data set. Up to Z 103 the sources differ only by revisions of the standard
// weights or by rounding of isotope masses; the transactinides are left out
// because tables pick different isotopes for them.
TEST(ElementTable, MassesAgreeWithInstalledIupacData) {
    const std::map<std::string, double> weights = read_biopython_weights();
    // An empty map means the data could not be read, and that case is skipped rather than failed.
    if (weights.empty()) GTEST_SKIP() << "Biopython's IUPAC data is not installed";
    int compared = 0;
    for (int z = 1; z <= 103; z++) {
        auto it = weights.find(kSymbols[z]);
        // Rows fixed in kTellingRows are already checked exactly, and symbols the data set lacks
        // are passed over.
        if (is_telling_row(z) || it == weights.end()) continue;
        // A tolerance of 0.15 in mass units covers the revision and rounding differences described
        // above.
        EXPECT_NEAR(element_table[z].mass, it->second, 0.15) << kSymbols[z];
        compared++;
    }
    // Requiring at least 80 comparisons catches a parse that silently found only a few entries.
    EXPECT_GE(compared, 80) << "the data file did not parse as expected";
}

}  // namespace
