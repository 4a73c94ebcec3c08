/*
 * Checks the colour ramps and colouring schemes by their visible results, using the shared
 * color_ramp as a lookup that reveals which entry each atom took. SetUp replaces the ramp with an
 * indexed one, where entry i has red equal to i, and zeroes the custom stops. paint marks an
 * atom's colour and backbone colour with -1, and entries reads each atom's red back as an entry
 * number, or -1 if nothing wrote it. Ramp tests call make_color_ramp and compare single entries.
 * Scheme tests build molecules, set numbers, flags or ranges, run a colouring call and compare
 * entry lists; clear_world between cases restarts molecule numbering.
 */
#include "model/colors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/elements.h"
#include "model/residues.h"
#include "model/worlds.h"
#include "tests/support/fixtures.h"

namespace {

// Index_ramp puts only 0 to 999 in red, so -1 can never come from a ramp entry and reliably means
// no scheme wrote to the atom.
const f32 UNTOUCHED = -1.0f;

struct rgb {
    f32 r, g, b;
};

// A tolerance of 0 demands exact equality on every channel; the streamed entry number shows which
// index failed inside a loop.
void expect_entry(i32 i, rgb want, f32 tol) {
    EXPECT_NEAR(color_ramp[i][0], want.r, tol) << "entry " << i;
    EXPECT_NEAR(color_ramp[i][1], want.g, tol) << "entry " << i;
    EXPECT_NEAR(color_ramp[i][2], want.b, tol) << "entry " << i;
}

}  // namespace

class ColorsTest : public ModelTest {
protected:
    // The base setup runs first. The ramp and the custom stops are then reset, so each test starts
    // from the indexed ramp and all-black stops, whatever ramp an earlier test built.
    void SetUp() override {
        ModelTest::SetUp();
        index_ramp();
        // CustomRampAllBlackStopsGiveBlack relies on these zeroes, because it never sets a stop
        // itself.
        for (int i = 0; i < CUSTOM_STOP_COUNT; i++) custom_colormap[i] = 0;
    }
    // Entry i carries its own number in red, so an atom's colour tells which
    // entry it took.
    static void index_ramp() {
        // Whole numbers up to 999 are exact in f32, so the (int) cast in entries gets back exactly
        // i; the fixed green and blue only keep the entries distinct from the -1 mark.
        for (int i = 0; i < COLOR_RAMP_SIZE; i++) {
            color_ramp[i][0] = (f32)i;
            color_ramp[i][1] = 0.5f;
            color_ramp[i][2] = 0.25f;
        }
    }
    // Writing all three channels of both colours lets entries, and the direct channel comparisons,
    // tell untouched atoms from written ones after a scheme runs again.
    static void paint(molecule* m) {
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next)
                for (int k = 0; k < 3; k++) a->color[k] = a->bb_color[k] = UNTOUCHED;
    }
    // The entry each atom's colour (or backbone colour) came from, in walk
    // order; -1 for an atom left untouched.
    static std::vector<int> entries(const molecule* m, bool bb = false) {
        std::vector<int> v;
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) {
                const f32* c = bb ? a->bb_color : a->color;
                // The cast truncates, so the entry read back is only meaningful while the indexed
                // ramp is in place; fixed-colour schemes such as SCHEME_SS and SCHEME_CPK are
                // checked channel by channel instead.
                v.push_back(c[0] == UNTOUCHED ? -1 : (int)c[0]);
            }
        return v;
    }
    // A molecule of n residua of one atom each.
    static molecule* chain(int n, const char* res = "ALA") {
        // Residuum i + 1 gets one atom with element 6 and atom number i + 1, placed at x = i, so
        // the residuum and atom orders match the walk order.
        molecule* m = add_molecule();
        for (int i = 0; i < n; i++) add_atom(add_residuum(m, res, i + 1), "CA ", (f32)i, 0, 0, 6, i + 1);
        paint(m);
        return m;
    }
    // With the world flag set, the schemes start honouring the molecule, residuum and atom flags:
    // an unselected molecule is then left alone, as ColorMoleculeAtomsFollowsTheSelection shows.
    static void select_world() { cur_world->flag |= FLAG_SELECTED; }
    static void select(i32* flag) { *flag |= FLAG_SELECTED; }
};

// ---- Ramps ---------------------------------------------------------------

TEST_F(ColorsTest, RampTellingEntries) {
    // Each case rebuilds ramp kind `kind` and checks one entry to 1e-5. Worked example for kind 1:
    // green is 0.002 × (i + 1) up to entry 495, giving 0.992 there, then falls by 0.002 per entry,
    // reaching 0.992 − 504 × 0.002 = −0.016 at entry 999.
    const struct {
        i32 kind, entry;
        rgb want;
    } cases[] = {
        {1, 0, {0, 0.002f, 0.99867f}},
        {1, 250, {0, 0.502f, 0.66533f}},
        {1, 251, {0.002f, 0.504f, 0.66399f}},
        {1, 494, {0.488f, 0.99f, 0.33999f}},
        {1, 495, {0.49f, 0.99199f, 0.33866f}},
        {1, 496, {0.492f, 0.98999f, 0.33733f}},
        {1, 749, {0.99799f, 0.484f, 0}},
        {1, 751, {1, 0.48f, 0}},
        {1, 999, {1, -0.016f, 0}},
        {2, 0, {0.99867f, 0.002f, 0}},
        {2, 251, {0.66399f, 0.504f, 0.00133f}},
        {2, 495, {0.33866f, 0.99199f, 0.32667f}},
        {2, 749, {0, 0.484f, 0.66533f}},
        {2, 999, {0, -0.016f, 0.99867f}},
        {3, 0, {1, 0.998999f, 0.998999f}},
        {3, 499, {1, 0.499499f, 0.499499f}},
        {3, 998, {1, 0, 0}},
        {3, 999, {1, 0, 0}},
        {4, 0, {1, 0, 0}},
        {4, 250, {0.499499f, 0, 0}},
        {4, 499, {0.001001f, 0, 0}},
        {4, 500, {0, 0.001001f, 0}},
        {4, 999, {0, 1, 0}},
        {5, 0, {0.998999f, 0.998999f, 0.998999f}},
        {5, 499, {0.499499f, 0.499499f, 0.499499f}},
        {5, 998, {0, 0, 0}},
        {5, 999, {0, 0, 0}},
    };
    // Each ramp is rebuilt before its entry is checked, so the order of the cases does not matter;
    // the trace names the kind on failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        make_color_ramp(c.kind);
        expect_entry(c.entry, c.want, 1e-5f);
    }
}

TEST_F(ColorsTest, BlueGreenRedGreenPeaksAt495AndEndsBelowZero) {
    make_color_ramp(RAMP_BLUE_GREEN_RED);
    int peak = 0;
    // Entry 0 is the starting peak; a later entry only replaces it when its green is strictly
    // higher, so a plateau would report its first entry.
    for (int i = 1; i < COLOR_RAMP_SIZE; i++) {
        if (color_ramp[i][1] > color_ramp[peak][1]) peak = i;
        f32 step = color_ramp[i][1] - color_ramp[i - 1][1];
        // Each step between neighbours must be exactly +0.002 up to and including entry 495 and
        // −0.002 after it, which rules out any clamp on green.
        EXPECT_NEAR(step, i <= 495 ? 0.002f : -0.002f, 1e-5f) << i;
    }
    EXPECT_EQ(peak, 495);
    // Exactly the last nine entries carry negative green.
    EXPECT_GT(color_ramp[990][1], 0.0f);
    for (int i = 991; i < COLOR_RAMP_SIZE; i++) EXPECT_LT(color_ramp[i][1], 0.0f) << i;
    // The growing red is stored as 1 once past it; blue never drops below 0.
    for (int i = 0; i < COLOR_RAMP_SIZE; i++) {
        EXPECT_LE(color_ramp[i][0], 1.0f);
        EXPECT_GE(color_ramp[i][2], 0.0f);
    }
    // Entry 749 sits just under 1 (0.99799 in the table), so 751 is where the stored red has
    // reached its ceiling of exactly 1.
    EXPECT_EQ(color_ramp[751][0], 1.0f);
}

TEST_F(ColorsTest, RedBlackGreenIsComputedPerEntry) {
    make_color_ramp(RAMP_RED_BLACK_GREEN);
    for (int i = 0; i < COLOR_RAMP_SIZE; i++) {
        // Worked example: i = 0 gives d = 999, red 1; i = 499 gives d = 1, red 1/999 ≈ 0.001001; i
        // = 500 gives d = −1, so green 1/999 and red 0. Comparing exactly needs the ramp to use
        // the same f32 division.
        int d = 999 - 2 * i;
        EXPECT_EQ(color_ramp[i][0], d > 0 ? (f32)d / 999.0f : 0.0f) << i;
        EXPECT_EQ(color_ramp[i][1], d < 0 ? (f32)-d / 999.0f : 0.0f) << i;
        EXPECT_EQ(color_ramp[i][2], 0.0f) << i;
    }
}

TEST_F(ColorsTest, CustomRampAllBlackStopsGiveBlack) {
    // All ten stops are 0 after SetUp, so every entry must be exactly black; interpolating between
    // equal stops must not add rounding error.
    make_color_ramp(RAMP_CUSTOM);
    for (int i = 0; i < COLOR_RAMP_SIZE; i++) expect_entry(i, {0, 0, 0}, 0);
}

TEST_F(ColorsTest, CustomRampWhiteFirstStopFadesOverFirstSpan) {
    // Only the low 24 bits are used, one byte per channel, so 0x00FFFFFF is white.
    custom_colormap[0] = 0x00FFFFFF;
    make_color_ramp(RAMP_CUSTOM);
    expect_entry(0, {1, 1, 1}, 0);
    // Stop 0 sits at entry 0 and stop 1 at entry 111, so entry 110 is 110/111 of the way to black:
    // 1 − 110/111 = 1/111 in each channel.
    expect_entry(110, {1.0f / 111, 1.0f / 111, 1.0f / 111}, 1e-6f);
    for (int i = 1; i <= 110; i++) EXPECT_LT(color_ramp[i][0], color_ramp[i - 1][0]) << i;
    for (int i = 111; i < COLOR_RAMP_SIZE; i++) expect_entry(i, {0, 0, 0}, 0);
}

TEST_F(ColorsTest, CustomRampStopsAreRedInTheLowByteAndLandOnSpanStarts) {
    // Each stop's channels are distinct, so swapping red and blue, or landing a stop on the wrong
    // entry, changes the result.
    const uint32_t stops[CUSTOM_STOP_COUNT] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0x00336699, 0x00FFFFFF,
                                               0x00000000, 0x00808080, 0x00102030, 0x00FF00FF, 0x0000FFFF};
    for (int k = 0; k < CUSTOM_STOP_COUNT; k++) custom_colormap[k] = stops[k];
    make_color_ramp(RAMP_CUSTOM);
    for (int k = 0; k < CUSTOM_STOP_COUNT; k++) {
        // Red comes from bits 0–7, green from bits 8–15 and blue from bits 16–23, each divided by
        // 255.
        rgb want = {(f32)(stops[k] & 0xFF) / 255.0f, (f32)((stops[k] >> 8) & 0xFF) / 255.0f,
                    (f32)((stops[k] >> 16) & 0xFF) / 255.0f};
        // Stop k lands on entry 111 × k; for k = 9 that is 999, the last entry of the ramp.
        expect_entry(k < 9 ? 111 * k : 999, want, 0);
    }
    expect_entry(3 * 111, {0.6f, 0.4f, 0.2f}, 0);  // 0x99, 0x66, 0x33
    // Half way from stop 0 (red) to stop 1 (green), t = 55/111.
    f32 t = 55.0f / 111.0f;
    // Entry 55 is 55/111 of the span from stop 0 at entry 0 to stop 1 at entry 111, so red falls
    // to 1 − t and green rises to t.
    expect_entry(55, {1 - t, t, 0}, 1e-6f);
    // The last span ends on stop 9 itself at entry 999.
    expect_entry(998, {1, 110.0f / 111, 1.0f / 111}, 1e-6f);
}

TEST_F(ColorsTest, UnknownRampKindLeavesRampUnchanged) {
    // Codes 0, 7, −1 and 1000 must not touch the ramp; the red channel still holding i shows the
    // indexed ramp survived each call.
    for (i32 kind : {0, 7, -1, 1000}) {
        make_color_ramp(kind);
        for (int i = 0; i < COLOR_RAMP_SIZE; i++) ASSERT_EQ(color_ramp[i][0], (f32)i) << kind;
    }
}

TEST_F(ColorsTest, ChoosingARampRecoloursNothing) {
    // With three residua, residue order spreads the atoms over entries 0, 499 and 999 of the
    // indexed ramp.
    molecule* m = chain(3);
    set_atom_colors(SCHEME_RES_ORDER);
    make_color_ramp(RAMP_WHITE_BLACK);
    // Rebuilding the ramp afterwards leaves these values in place: atoms keep the colour they were
    // given and do not follow later changes to the ramp.
    EXPECT_EQ(entries(m), (std::vector<int>{0, 499, 999}));
}

// ---- Schemes -------------------------------------------------------------

TEST_F(ColorsTest, PropertySchemesByResidueType) {
    // type, phi, kd, size; types past the table take the unknown row.
    const struct {
        int type, phi, kd, size;
    } cases[] = {
        {0, 380, 450, 0},    {1, 384, 691, 210},  {2, 346, 406, 348},   {3, 267, 768, 369},
        {4, 379, 955, 407},  {5, 341, 417, 402},  {6, 377, 988, 534},   {7, 419, 318, 377},
        {8, 353, 702, 648},  {9, 0, 109, 537},    {10, 313, 109, 540},  {11, 381, 911, 575},
        {12, 811, 65, 785},  {13, 53, 109, 707},  {14, 342, 109, 699},  {15, 996, 0, 985},
        {16, 558, 142, 745}, {17, 322, 801, 810}, {18, 343, 351, 909},  {19, 371, 395, 955},
        {20, 265, 494, 810}, {21, 265, 494, 810}, {200, 265, 494, 810}, {255, 265, 494, 810},
    };
    // Each residuum is numbered by its case type, and the type is then forced, so the name "ALA"
    // does not set the row that is read.
    molecule* m = add_molecule();
    for (const auto& c : cases) {
        residuum* r = add_residuum(m, "ALA", c.type);
        // The field is a u8, so 255 is the largest type that can be stored; 20, 21, 200 and 255
        // all expect the same values.
        r->type = (u8)c.type;
        add_atom(r, "CA ", 0, 0, 0);
    }
    std::vector<int> phi, kd, size;
    for (const auto& c : cases) {
        phi.push_back(c.phi);
        kd.push_back(c.kd);
        size.push_back(c.size);
    }
    // One molecule is recoloured three times; each scheme overwrites every atom, so no paint is
    // needed between them.
    set_atom_colors(SCHEME_PHI);
    EXPECT_EQ(entries(m), phi);
    set_atom_colors(SCHEME_KD);
    EXPECT_EQ(entries(m), kd);
    set_atom_colors(SCHEME_SIZE);
    EXPECT_EQ(entries(m), size);
}

TEST_F(ColorsTest, NucleotideTypeReadsTheAminoAcidRowOfItsIndex) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "  U", 1);  // type 2, the serine row
    ASSERT_EQ(r->type, 2);
    add_atom(r, "P  ", 0, 0, 0, 15);
    set_atom_colors(SCHEME_PHI);
    // 346 is the phi value of the type-2 row in PropertySchemesByResidueType.
    EXPECT_EQ(entries(m), (std::vector<int>{346}));
}

TEST_F(ColorsTest, MolOrderSpreadsByPositionAndLastNumber) {
    const struct {
        std::vector<i32> numbers;
        std::vector<int> want;
    } cases[] = {
        {{1, 2, 3}, {0, 499, 999}},
        {{1}, {999}},
        {{1, 1, 1}, {999, 999, 999}},   // last number 1: every atom takes 999
        {{7, 8, 2}, {0, 999, 999}},     // positions past L - 1 are held at 999
        {{5, 6, -4}, {999, 999, 999}},  // a last number below 2 gives 999
        {{1, 2, 3, 4, 5}, {0, 249, 499, 749, 999}},
    };
    // Each molecule gets a single atom, so entries(m)[0] is its whole colouring. With L the last
    // molecule's number, position p takes p × 999 / (L − 1), truncated, and is capped at 999: for
    // {1..5}, 1 × 999 / 4 = 249.75 gives 249.
    for (const auto& c : cases) {
        std::vector<molecule*> mols;
        for (i32 n : c.numbers) {
            mols.push_back(chain(1));
            mols.back()->number = n;
        }
        set_atom_colors(SCHEME_MOL_ORDER);
        std::vector<int> got;
        for (molecule* m : mols) got.push_back(entries(m)[0]);
        EXPECT_EQ(got, c.want);
        // Clearing the world makes the next case's molecules the only ones counted, so positions
        // start again at 0.
        clear_world();
    }
}

TEST_F(ColorsTest, ResOrderSpreadsOverTheChain) {
    const struct {
        int nres;
        i32 recorded_nres;
        std::vector<int> want;
    } cases[] = {
        {4, 4, {0, 333, 666, 999}},
        {1, 1, {0}},
        {3, 3, {0, 499, 999}},
        {3, 2, {0, 999, 999}},  // count out of step with the list: held at 999
        {2, 0, {0, 0}},         // no count: entry 0
        {2, -3, {0, 0}},
    };
    for (const auto& c : cases) {
        molecule* m = chain(c.nres);
        // Residue order divides by the stored nres, not by the list length. With 3 residua and
        // nres 2, position 1 gives 999 / 1 = 999 and position 2 is capped at 999; with nres 0 or
        // below every residuum gets 0.
        m->nres = c.recorded_nres;
        set_atom_colors(SCHEME_RES_ORDER);
        EXPECT_EQ(entries(m), c.want) << c.nres << " " << c.recorded_nres;
        clear_world();
    }
}

TEST_F(ColorsTest, SecondaryStructureColours) {
    molecule* m = chain(4);
    residuum* r = m->residua;
    r->flag |= RES_HELIX;
    r->next->flag |= RES_STRAND;
    r->next->next->flag |= RES_HELIX | RES_STRAND;
    set_atom_colors(SCHEME_SS);
    // A residuum flagged both helix and strand takes the helix colour; one with neither flag takes
    // the light grey.
    const rgb want[] = {{0.8f, 0, 0}, {0, 0.2f, 0.8f}, {0.8f, 0, 0}, {0.8f, 0.8f, 0.8f}};
    int i = 0;
    for (; r; r = r->next, i++) {
        EXPECT_EQ(r->atoms->color[0], want[i].r) << i;
        EXPECT_EQ(r->atoms->color[1], want[i].g) << i;
        EXPECT_EQ(r->atoms->color[2], want[i].b) << i;
    }
}

TEST_F(ColorsTest, CpkTakesTheElementColourAndHoldsUnknownNumbers) {
    const struct {
        int element, row;
    } cases[] = {{6, 6}, {8, 8}, {0, 0}, {114, 114}, {115, 0}, {200, 0}, {255, 0}};
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "HOH", 1);
    for (const auto& c : cases) add_atom(r, "X", 0, 0, 0, (u8)c.element);
    set_atom_colors(SCHEME_CPK);
    atom* a = r->atoms;
    for (const auto& c : cases) {
        for (int k = 0; k < 3; k++) EXPECT_EQ(a->color[k], element_table[c.row].rgb[k]) << c.element;
        a = a->next;
    }
}

TEST_F(ColorsTest, ElementColorOutsideTheTableReadsRowZero) {
    for (i32 e : {-1, 115, 1000}) {
        // Starting the outputs at 5 shows that element_color writes all three even for an element
        // outside the table.
        f32 r = 5, g = 5, b = 5;
        element_color(e, &r, &g, &b);
        EXPECT_EQ(r, element_table[0].rgb[0]) << e;
        EXPECT_EQ(g, element_table[0].rgb[1]) << e;
        EXPECT_EQ(b, element_table[0].rgb[2]) << e;
    }
    f32 r, g, b;
    element_color(7, &r, &g, &b);
    EXPECT_EQ(r, element_table[7].rgb[0]);
    EXPECT_EQ(g, element_table[7].rgb[1]);
    EXPECT_EQ(b, element_table[7].rgb[2]);
}

TEST_F(ColorsTest, RandomDrawsOneEntryPerAtomFromOneGeneratorForTheRun) {
    molecule* a = chain(6);
    molecule* b = chain(6);
    // The expected entries assume the scheme draws std::mt19937 values seeded with 77, taken
    // modulo 1000, one per atom in walk order across both molecules: draws 0–5 go to a, 6–11 to b.
    seed_random_colors(77);
    set_atom_colors(SCHEME_RANDOM);
    std::mt19937 gen(77);
    std::vector<int> want;
    for (int i = 0; i < 18; i++) want.push_back((int)(gen() % 1000));
    std::vector<int> got = entries(a), more = entries(b);
    got.insert(got.end(), more.begin(), more.end());
    EXPECT_EQ(got, std::vector<int>(want.begin(), want.begin() + 12));
    // Choosing the scheme again goes on drawing: new colours.
    paint(a);
    // The backbone pass keeps using the same generator, so a's backbone colours take draws 12–17
    // rather than repeating a's first six.
    set_bb_colors(SCHEME_RANDOM);
    std::vector<int> again = entries(a, true);
    EXPECT_EQ(again, std::vector<int>(want.begin() + 12, want.end()));
    EXPECT_NE(again, std::vector<int>(want.begin(), want.begin() + 6));
}

TEST_F(ColorsTest, CheckerAlternatesOverSelectedAtomsAndRestartsWhite) {
    // The world and both molecules are selected, but only residua 0, 2 and 4 of each, together
    // with their atoms, so residua 1 and 3 stay -1.
    select_world();
    std::vector<molecule*> mols = {chain(5), chain(5)};
    for (molecule* m : mols) {
        select(&m->flag);
        int i = 0;
        for (residuum* r = m->residua; r; r = r->next, i++)
            if (i % 2 == 0) {  // residua 0, 2 and 4 with their atoms
                select(&r->flag);
                select(&r->atoms->flag);
            }
    }
    auto greys = [&]() {
        std::vector<f32> v;
        for (molecule* m : mols)
            for (residuum* r = m->residua; r; r = r->next) v.push_back(r->atoms->color[0]);
        return v;
    };
    set_atom_colors(SCHEME_CHECKER);
    const f32 U = UNTOUCHED;
    // The grey alternates over selected atoms across the whole world: molecule 0 gets white,
    // black, white, and molecule 1 continues with black, white, black instead of starting again.
    std::vector<f32> want = {1, U, 0, U, 1, 0, U, 1, U, 0};
    EXPECT_EQ(greys(), want);
    // A second call gives the same pattern, so the alternation starts again from white on each
    // call.
    set_atom_colors(SCHEME_CHECKER);
    EXPECT_EQ(greys(), want);
    // White and black are written to all channels, not just red: green is 1 on the first atom and
    // blue 0 on the third.
    EXPECT_EQ(mols[0]->residua->atoms->color[1], 1.0f);
    EXPECT_EQ(mols[0]->residua->next->next->atoms->color[2], 0.0f);
}

TEST_F(ColorsTest, OccupancyAndTemperatureWithinTheMoleculeRange) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const struct {
        f32 lo, hi;
        std::vector<f32> values;
        std::vector<int> want;
    } cases[] = {
        {0, 1, {0, 0.5f, 1}, {0, 499, 999}},
        {10, 30, {10, 20, 30}, {0, 499, 999}},
        {0, 1, {-2, 3, nan}, {0, 999, 0}},   // values outside the range held inside the ramp
        {1, 1, {1, 1, 1}, {-1, -1, -1}},     // empty range: colours kept
        {2, 1, {1, 2, 3}, {-1, -1, -1}},     // inverted range
        {nan, 1, {0, 1, 2}, {-1, -1, -1}},
    };
    // Each case sets one field per atom and the matching molecule range, then reads entry (v − lo)
    // / (hi − lo) × 999, truncated: 0.5 in 0..1 gives 499.5, read back as 499. Values below lo or
    // NaN give 0, above hi 999; an empty, inverted or NaN range writes nothing.
    for (i32 scheme : {SCHEME_OCCUP, SCHEME_TEMP}) {
        for (const auto& c : cases) {
            molecule* m = chain((int)c.values.size());
            int i = 0;
            for (residuum* r = m->residua; r; r = r->next, i++) {
                (scheme == SCHEME_OCCUP ? r->atoms->occupancy : r->atoms->temp) = c.values[i];
                // The other field is set so that it cannot be mistaken for this one.
                (scheme == SCHEME_OCCUP ? r->atoms->temp : r->atoms->occupancy) = c.lo;
            }
            (scheme == SCHEME_OCCUP ? m->occ_min : m->temp_min) = c.lo;
            (scheme == SCHEME_OCCUP ? m->occ_max : m->temp_max) = c.hi;
            set_atom_colors(scheme);
            EXPECT_EQ(entries(m), c.want) << scheme << " " << c.lo << ".." << c.hi;
            clear_world();
        }
    }
}

TEST_F(ColorsTest, AtomOrderByNumberHeldInsideTheRamp) {
    const struct {
        i32 number, natoms;
        int want;
    } cases[] = {
        {1, 4, 249},        {2, 4, 499},         {4, 4, 999},  {0, 4, 0},
        {8, 4, 999},        {-5, 4, 0},          {7, 0, 0},    {7, -2, 0},
        {3000000, 4, 999},  {2147483647, 4, 999}, {-2147483647 - 1, 4, 0},
        {500000, 1000000, 499},
    };
    for (const auto& c : cases) {
        molecule* m = chain(1);
        m->residua->atoms->number = c.number;
        m->natoms = c.natoms;
        // The entry is number × 999 / natoms, truncated and kept within 0..999: 1/4 gives 249.75,
        // read as 249, and 500000/1000000 gives 499. Numbers near INT_MAX or INT_MIN still give
        // 999 or 0, and natoms of 0 or below gives 0.
        set_atom_colors(SCHEME_ATOM_ORDER);
        EXPECT_EQ(entries(m)[0], c.want) << c.number << "/" << c.natoms;
        // The count goes back to the molecule's one atom before the world is cleared.
        m->natoms = 1;
        clear_world();
    }
}

TEST_F(ColorsTest, SsOrderNumbersHelixAndStrandRuns) {
    const struct {
        const char* pattern;  // H helix, E strand, - coil, one residuum each
        std::vector<int> want;
    } cases[] = {
        {"HH-E--H", {333, 333, -1, 666, -1, -1, 999}},
        {"HE-H", {499, 499, -1, 999}},  // helix directly followed by strand: one run
        {"---", {-1, -1, -1}},
        {"EEE", {999, 999, 999}},
        {"-H-H-H-H", {-1, 249, -1, 499, -1, 749, -1, 999}},
    };
    for (const auto& c : cases) {
        std::string p = c.pattern;
        molecule* m = chain((int)p.size());
        int i = 0;
        for (residuum* r = m->residua; r; r = r->next, i++)
            r->flag |= p[i] == 'H' ? RES_HELIX : p[i] == 'E' ? RES_STRAND : 0;
        // Helix and strand residua form runs; with R runs, every residuum of run k (counted from
        // 1) takes k × 999 / R, and coil stays untouched. "HH-E--H" has three runs, giving 333,
        // 666 and 999; "HE-H" has only two, because a strand straight after a helix joins its run.
        set_atom_colors(SCHEME_SS_ORDER);
        EXPECT_EQ(entries(m), c.want) << p;
        clear_world();
    }
}

TEST_F(ColorsTest, SelectionKeepsUnselectedColoursButPositionsCountThem) {
    molecule* m1 = chain(3);
    molecule* m2 = chain(3);
    molecule* m3 = chain(3);
    select_world();
    select(&m2->flag);
    select(&m3->flag);
    // m2: all residua selected, the middle atom not; m3: only the last residuum.
    for (residuum* r = m2->residua; r; r = r->next) {
        select(&r->flag);
        if (r != m2->residua->next) select(&r->atoms->flag);
    }
    residuum* last = last_residuum(m3->residua);
    select(&last->flag);
    select(&last->atoms->flag);
    // m1 itself is left unselected, so its selected residuum and atom must not be coloured.
    select(&m1->residua->flag);  // a selected residuum of an unselected molecule
    select(&m1->residua->atoms->flag);

    // The molecules are numbered 1, 2 and 3, so L = 3: m2 at position 1 gets 499 and m3 at
    // position 2 gets 999, even though m1 is skipped; unselected atoms stay -1.
    set_atom_colors(SCHEME_MOL_ORDER);
    EXPECT_EQ(entries(m1), (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(entries(m2), (std::vector<int>{499, -1, 499}));
    EXPECT_EQ(entries(m3), (std::vector<int>{-1, -1, 999}));

    paint(m2);
    paint(m3);
    // Residue positions count unselected residua too: m3's only selected residuum is still the
    // third of three, so it gets 999.
    set_atom_colors(SCHEME_RES_ORDER);
    EXPECT_EQ(entries(m2), (std::vector<int>{0, -1, 999}));
    EXPECT_EQ(entries(m3), (std::vector<int>{-1, -1, 999}));

    // Run numbers count the unselected runs too.
    for (residuum* r = m3->residua; r; r = r->next) r->flag |= RES_HELIX;
    m3->residua->next->flag &= ~RES_HELIX;
    paint(m3);
    // m3 now has helix runs at residua 0 and 2; the first run is unselected but still counted, so
    // the last run is 2 of 2 and gets 999.
    set_atom_colors(SCHEME_SS_ORDER);
    EXPECT_EQ(entries(m3), (std::vector<int>{-1, -1, 999}));
}

TEST_F(ColorsTest, AtomAndBackboneColoursAreWrittenSeparately) {
    molecule* m = chain(3);
    // set_bb_colors writes only bb_color; the later set_atom_colors changes only color and leaves
    // the backbone entries as they were.
    set_bb_colors(SCHEME_RES_ORDER);
    EXPECT_EQ(entries(m, true), (std::vector<int>{0, 499, 999}));
    EXPECT_EQ(entries(m), (std::vector<int>{-1, -1, -1}));
    set_atom_colors(SCHEME_MOL_ORDER);
    EXPECT_EQ(entries(m), (std::vector<int>{999, 999, 999}));
    EXPECT_EQ(entries(m, true), (std::vector<int>{0, 499, 999}));
}

TEST_F(ColorsTest, SchemeCodesOutsideTheTableChangeNothing) {
    molecule* m = chain(2);
    // Code 1 is a valid ramp kind but not a scheme here; none of the four colouring calls may
    // write either colour for any of these codes.
    for (i32 scheme : {0, 1, 15, 100, -3}) {
        set_atom_colors(scheme);
        set_bb_colors(scheme);
        color_molecule_atoms(scheme, m);
        color_molecule(m, scheme);
        EXPECT_EQ(entries(m), (std::vector<int>{-1, -1})) << scheme;
        EXPECT_EQ(entries(m, true), (std::vector<int>{-1, -1})) << scheme;
    }
}

TEST_F(ColorsTest, EmptyWorldAndNullMoleculeAreLeftAlone) {
    // In an empty world these calls must return without creating or touching anything, and the
    // null-molecule calls must be ignored.
    set_atom_colors(SCHEME_MOL_ORDER);
    set_bb_colors(SCHEME_CHECKER);
    color_molecule_atoms(SCHEME_CPK, nullptr);
    color_molecule(nullptr, SCHEME_CPK);
    EXPECT_EQ(cur_world->molecules, nullptr);
}

TEST_F(ColorsTest, ColorMoleculeWritesBothColoursIgnoringTheSelection) {
    // m sits between a two-residue and a one-residue molecule, so molecule order has neighbours on
    // both sides to count.
    chain(2);
    molecule* m = chain(3);
    chain(1);
    select_world();  // nothing of m is selected
    // The world is selected but m is not, and color_molecule still writes both colours.
    color_molecule(m, SCHEME_RES_ORDER);
    EXPECT_EQ(entries(m), (std::vector<int>{0, 499, 999}));
    EXPECT_EQ(entries(m, true), (std::vector<int>{0, 499, 999}));
    paint(m);
    // m is second of the three molecules, numbered 1, 2 and 3, so it gets 1 × 999 / 2 = 499.5,
    // read back as 499.
    color_molecule(m, SCHEME_MOL_ORDER);  // second of molecules numbered 1, 2, 3
    EXPECT_EQ(entries(m), (std::vector<int>{499, 499, 499}));
    color_molecule(m, SCHEME_CPK);
    // chain atoms are element 6, so the CPK backbone colour is row 6 of the element table.
    EXPECT_EQ(m->residua->atoms->bb_color[0], element_table[6].rgb[0]);
}

TEST_F(ColorsTest, ColorMoleculeSkipsAMoleculeOutsideTheCurrentWorld) {
    molecule* m = chain(3);
    // m now belongs to a world that is not current, so color_molecule must leave it untouched.
    add_new_world();  // now current, and empty
    color_molecule(m, SCHEME_RES_ORDER);
    EXPECT_EQ(entries(m), (std::vector<int>{-1, -1, -1}));
    molecule* loose = new_molecule();  // in no world at all
    color_molecule(loose, SCHEME_CPK);
    delete_molecule(loose);
    // This makes the first world current again; after that, the same call colours m.
    cur_world = world_list;
    color_molecule(m, SCHEME_RES_ORDER);
    EXPECT_EQ(entries(m), (std::vector<int>{0, 499, 999}));
}

TEST_F(ColorsTest, ColorMoleculeAtomsFollowsTheSelection) {
    molecule* m = chain(3);
    // With no world selection, every atom is coloured; only color is written, never bb_color.
    color_molecule_atoms(SCHEME_RES_ORDER, m);
    EXPECT_EQ(entries(m), (std::vector<int>{0, 499, 999}));
    EXPECT_EQ(entries(m, true), (std::vector<int>{-1, -1, -1}));

    paint(m);
    select_world();
    // Once the world is selected, an unselected molecule is skipped as a whole.
    color_molecule_atoms(SCHEME_RES_ORDER, m);  // molecule not selected
    EXPECT_EQ(entries(m), (std::vector<int>{-1, -1, -1}));

    select(&m->flag);
    residuum* mid = m->residua->next;
    select(&mid->flag);
    select(&mid->atoms->flag);
    color_molecule_atoms(SCHEME_RES_ORDER, m);
    // Only the middle residuum and its atom are selected; that atom keeps its place in the order,
    // 499, while the others stay untouched.
    EXPECT_EQ(entries(m), (std::vector<int>{-1, 499, -1}));
}
