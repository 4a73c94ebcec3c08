// The scene lists and the atom styles: what each style draws of a real
// protein and of small hand-made molecules, hidden hydrogens, the selection
// colour, the pick table and its names in selection mode, fast manipulation.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/config.h"
#include "model/elements.h"
#include "model/styles.h"
#include "render/context.h"
#include "render/picking.h"
#include "render/scene.h"
#include "tests/render/scene_fixture.h"

namespace {

// --- Every atom style on a real protein. ---

struct atom_style_case {
    i32 bit;
    const char* name;
    int min_lit;  // pixels the style covers at least on ubiquitin
};

// One case per atom style. The name becomes the test suffix, and min_lit is only a lower bound.
const atom_style_case atom_style_cases[] = {
    {STYLE_POINTS, "points", 200},
    {STYLE_SPHERES, "spheres", 1500},
    {STYLE_WIRE, "wire", 400},
    {STYLE_CYLINDER, "cylinder", 500},
    {STYLE_BALLS_STICKS, "balls_sticks", 500},
    {STYLE_POLYGON, "polygon", 150},
    {STYLE_CYLINDER_CAP, "cylinder_cap", 500},
};

class AtomStyleTest : public SceneTest, public ::testing::WithParamInterface<atom_style_case> {};

// Only the atom style is on, so every lit pixel comes from atoms and must fall in the box around
// them.
TEST_P(AtomStyleTest, DrawsWhereTheProteinIsAndNowhereElse) {
    const atom_style_case& c = GetParam();
    open_protein("1ubq.pdb");
    set_atom_style(c.bit);
    set_bb_style(BB_NONE);
    rebuild_and_draw();
    // The largest atom drawn (a sulphur sphere) reaches about 2 units.
    window_box box = atoms_box(int(std::ceil(2.2f * pixels_per_unit())) + 2);
    EXPECT_GE(lit_inside(box), c.min_lit);
    EXPECT_EQ(lit_outside(box), 0);
}

// This is a ModelTest, because write_style_pictures makes its own surface and context.
TEST_F(ModelTest, PictureOfEveryAtomStyle) {
    std::vector<named_style> styles;
    for (const atom_style_case& c : atom_style_cases) styles.push_back({c.bit, c.name});
    write_style_pictures(styles, false, "atom_");
}

// Test names end in the case name, for example
// Styles/AtomStyleTest.DrawsWhereTheProteinIsAndNowhereElse/spheres.
INSTANTIATE_TEST_SUITE_P(Styles, AtomStyleTest, ::testing::ValuesIn(atom_style_cases),
                         [](const ::testing::TestParamInfo<atom_style_case>& i) { return std::string(i.param.name); });

// --- Small molecules in a known view: 10 pixels per unit. ---

class SmallSceneTest : public SceneTest {
protected:
    // Every atom added by put goes into one molecule M with one residue, in a view of 10 pixels
    // per unit, so world x = -2 is window x 80.5.
    void SetUp() override {
        SceneTest::SetUp();
        use_plain_view(10.0f);
        mol = add_molecule("M");
        res = add_residuum(mol, "LIG", 1);
    }
    // The style is ORed into the molecule's atom_styles as well. Pure green lets a selection
    // colour be told apart, and every atom lies in the z = 0 plane.
    atom* put(const char* name, f32 x, f32 y, u8 element, i32 style) {
        atom* a = add_atom(res, name, x, y, 0.0f, element);
        a->style = style;
        mol->atom_styles |= style;
        a->color[0] = 0.0f, a->color[1] = 1.0f, a->color[2] = 0.0f;
        return a;
    }
    bool lit_at(const atom* a) const {
        f32 x, y;
        project(a, &x, &y);
        return lit_near(x, y);
    }
    // Window position of a point at fraction t of the way from a to b.
    bool lit_between(const atom* a, const atom* b, f32 t) const {
        f32 ax, ay, bx, by;
        project(a, &ax, &ay);
        project(b, &bx, &by);
        return lit_near(ax + t * (bx - ax), ay + t * (by - ay));
    }
    molecule* mol = nullptr;
    residuum* res = nullptr;
};

struct hydrogen_case {
    const char* name;
    i32 bit;
    int hydrogen_visible_when_shown;  // a polygon of one bond has no area
    int bond_checked;                 // the half bond lies clear of the heavy atom's own shape
};

class HiddenHydrogenTest : public SmallSceneTest, public ::testing::WithParamInterface<hydrogen_case> {};

// Carbon and hydrogen sit 4 units (40 pixels) apart; at t = 0.15 the checked point is 6 pixels
// from the carbon, on the half bond toward the hydrogen.
TEST_P(HiddenHydrogenTest, HydrogenAndTheHalfBondTowardItFollowTheOption) {
    const hydrogen_case& c = GetParam();
    atom* carbon = put("C1", -2.0f, 0.0f, 6, c.bit);
    atom* hydrogen = put("H1", 2.0f, 0.0f, 1, c.bit);
    bond(carbon, hydrogen);
    // With hydrogens hidden, the rebuild must neither draw the hydrogen nor mark it drawn.
    opt_display_hydrogens = 0;
    rebuild_and_draw();
    EXPECT_FALSE(lit_at(hydrogen));
    EXPECT_EQ(hydrogen->drawn, 0);
    if (c.bond_checked) {
        EXPECT_FALSE(lit_between(carbon, hydrogen, 0.15f));
    }
    // The option changes before each rebuild, so the lists recorded next follow it.
    opt_display_hydrogens = 1;
    rebuild_and_draw();
    EXPECT_EQ(hydrogen->drawn, 1);
    if (c.hydrogen_visible_when_shown) {
        EXPECT_TRUE(lit_at(hydrogen));
    }
    if (c.bond_checked) {
        EXPECT_TRUE(lit_between(carbon, hydrogen, 0.15f));
    }
}

// Bond checks run only for the styles marked, and the polygon skips the visibility check.
INSTANTIATE_TEST_SUITE_P(Styles, HiddenHydrogenTest,
                         ::testing::Values(hydrogen_case{"points", STYLE_POINTS, 1, 0},
                                           hydrogen_case{"spheres", STYLE_SPHERES, 1, 0},
                                           hydrogen_case{"wire", STYLE_WIRE, 1, 1},
                                           hydrogen_case{"cylinders", STYLE_CYLINDER, 1, 1},
                                           hydrogen_case{"balls_sticks", STYLE_BALLS_STICKS, 1, 1},
                                           hydrogen_case{"polygons", STYLE_POLYGON, 0, 0},
                                           hydrogen_case{"capped_cylinders", STYLE_CYLINDER_CAP, 1, 1}),
                         [](const ::testing::TestParamInfo<hydrogen_case>& i) { return std::string(i.param.name); });

// Both atoms get points and spheres and only C2 is selected; magenta against green makes the two
// easy to tell apart.
TEST_F(SmallSceneTest, SelectedAtomsTakeTheSelectionColour) {
    selection_color[0] = 1.0f, selection_color[1] = 0.0f, selection_color[2] = 1.0f;
    atom* plain = put("C1", -3.0f, 0.0f, 6, STYLE_POINTS | STYLE_SPHERES);
    atom* chosen = put("C2", 3.0f, 0.0f, 6, STYLE_POINTS | STYLE_SPHERES);
    chosen->flag |= FLAG_SELECTED;
    cur_world->view->psz = 5.0f;
    rebuild_and_draw();
    f32 x, y;
    project(chosen, &x, &y);
    rgba_pixel p = surface->pixel(int(x), int(y) + 5);  // on the lit sphere
    // Lighting shades the sphere, so only the balance of channels is checked: red and blue must
    // stand well over green.
    EXPECT_GT(p[0], p[1] + 60);
    EXPECT_GT(p[2], p[1] + 60);
    project(plain, &x, &y);
    p = surface->pixel(int(x), int(y) + 5);
    // The unselected atom keeps its green.
    EXPECT_GT(p[1], p[0] + 60);
    EXPECT_GT(p[1], p[2] + 60);
    // Points are unlit: exactly the colour given.
    set_atom_style(STYLE_POINTS);
    rebuild_and_draw();
    project(chosen, &x, &y);
    p = surface->pixel(int(x), int(y));
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 255);
}

// A selected glass sphere must give every feedback vertex alpha 0.25, and the same sphere as
// plastic must give alpha 1; a rebuild follows the material change.
TEST_F(SmallSceneTest, SelectedGlassIsDrawnInTheSelectionColourWithQuarterAlpha) {
    atom* glass = put("C1", 0.0f, 0.0f, 6, STYLE_SPHERES);
    glass->finish = MATERIAL_GLASS;
    glass->flag |= FLAG_SELECTED;
    rebuild_and_draw();
    std::vector<feedback_item> items = feedback_frame();
    // Guards against an empty capture, which would let the loop pass trivially.
    ASSERT_GT(count_items(items, GL_POLYGON_TOKEN), 0);
    for (const feedback_item& f : items)
        for (const feedback_vertex& v : f.vertices) EXPECT_FLOAT_EQ(v[FB_ALPHA], 0.25f);
    glass->finish = MATERIAL_PLASTIC;
    rebuild_and_draw();
    items = feedback_frame();
    for (const feedback_item& f : items)
        for (const feedback_vertex& v : f.vertices) EXPECT_FLOAT_EQ(v[FB_ALPHA], 1.0f);
}

// The largest window x reached by the primitives drawn.
f32 right_end(const std::vector<feedback_item>& items) {
    // -1e9 comes back when nothing was drawn.
    f32 x = -1e9f;
    for (const feedback_item& f : items)
        for (const feedback_vertex& v : f.vertices) x = std::max(x, v[FB_X]);
    return x;
}

struct split_case {
    const char* name;
    i32 bit;
    int van_der_waals;  // else covalent radii
};

class HalfBondTest : public SmallSceneTest, public ::testing::WithParamInterface<split_case> {};

// With the carbon at -4 and the oxygen at 4, the carbon's half ends at -4 + 8 * ro / (rc + ro).
// Equal radii give 0, the middle; an oxygen radius twice the carbon's gives about 1.33.
TEST_P(HalfBondTest, EachAtomDrawsUpToTheSplitPointOfTheRadii) {
    // Only the carbon carries the style, so what is drawn is its half.
    atom* carbon = put("C1", -4.0f, 0.0f, 6, GetParam().bit);
    atom* oxygen = put("O1", 4.0f, 0.0f, 8, STYLE_NONE);
    bond(carbon, oxygen);
    const element_record& c = element_table[6];
    const element_record& o = element_table[8];
    f32 rc = GetParam().van_der_waals ? c.vdw_radius : c.covalent_radius;
    f32 ro = GetParam().van_der_waals ? o.vdw_radius : o.covalent_radius;
    rebuild_and_draw();
    f32 split_x = -4.0f + 8.0f * ro / (rc + ro);
    // The slack is 0.05 pixels.
    EXPECT_NEAR(right_end(feedback_frame()), plain_x(split_x), 0.05f);
}

// Wire splits by covalent radii; the cylinder styles and balls and sticks split by van der Waals
// radii.
INSTANTIATE_TEST_SUITE_P(Styles, HalfBondTest,
                         ::testing::Values(split_case{"wire", STYLE_WIRE, 0}, split_case{"cylinders", STYLE_CYLINDER, 1},
                                           split_case{"capped_cylinders", STYLE_CYLINDER_CAP, 1},
                                           split_case{"balls_sticks", STYLE_BALLS_STICKS, 1}),
                         [](const ::testing::TestParamInfo<split_case>& i) { return std::string(i.param.name); });

// Element 200 lies beyond the element table, and the test expects row 0 to supply its radius. w is
// that row's covalent share, and the point checked lies halfway along the odd atom's part of the
// bond.
TEST_F(SmallSceneTest, ElementBeyondTheTableIsDrawnWithTheUnknownRow) {
    atom* odd = put("X1", -2.0f, 0.0f, 200, STYLE_WIRE);
    atom* carbon = put("C1", 2.0f, 0.0f, 6, STYLE_WIRE);
    bond(odd, carbon);
    rebuild_and_draw();
    f32 w = element_table[0].covalent_radius / (element_table[0].covalent_radius + element_table[6].covalent_radius);
    EXPECT_TRUE(lit_between(odd, carbon, 0.5f * (1.0f - w)));
}

TEST_F(SmallSceneTest, AtomsWithoutRadiiSplitTheirBondInTheMiddle) {
    // The test relies on element 97 having a zero covalent radius; with no radii to weigh, the
    // split falls at the middle, x = 0, window x 100.5.
    ASSERT_EQ(element_table[97].covalent_radius, 0.0f);
    atom* a = put("BK1", -4.0f, 0.0f, 97, STYLE_WIRE);
    atom* b = put("BK2", 4.0f, 0.0f, 97, STYLE_NONE);
    bond(a, b);
    rebuild_and_draw();
    std::vector<feedback_item> lines = items_of(feedback_frame(), GL_LINE_TOKEN);
    // Only a carries a style, so one line is drawn: its half.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].vertices[1][FB_X], plain_x(0.0f), 0.05f);
}

// Atoms are added in the order H1, C1, O1, H2. The carbon's polygon must reach H1, 30 pixels
// above, but not H2, 30 pixels below, so its lowest vertex stays on the carbon's row, where the
// oxygen lies.
TEST_F(SmallSceneTest, PolygonTakesOnlyHydrogensThatComeEarlier) {
    opt_display_hydrogens = 1;
    atom* early = put("H1", -3.0f, 3.0f, 1, STYLE_NONE);
    atom* carbon = put("C1", 0.0f, 0.0f, 6, STYLE_POLYGON);
    atom* oxygen = put("O1", 4.0f, 0.0f, 8, STYLE_NONE);
    atom* late = put("H2", -3.0f, -3.0f, 1, STYLE_NONE);
    bond(carbon, early);
    bond(carbon, oxygen);
    bond(carbon, late);
    rebuild_and_draw();
    std::vector<feedback_item> items = feedback_frame();
    ASSERT_GT(count_items(items, GL_POLYGON_TOKEN), 0);
    f32 lowest = 1e9f, highest = -1e9f;
    for (const feedback_item& f : items)
        for (const feedback_vertex& v : f.vertices)
            lowest = std::min(lowest, v[FB_Y]), highest = std::max(highest, v[FB_Y]);
    f32 cx, cy;
    project(carbon, &cx, &cy);
    EXPECT_GT(highest, cy + 5.0f);   // toward the earlier hydrogen
    EXPECT_NEAR(lowest, cy, 0.05f);  // nothing toward the later one
}

// While manipulating with fast manipulation on, spheres and cylinders give way to wire. That means
// no polygons, one line per atom's half of the a-b bond, and a point for the unstyled lone carbon.
// The lone hydrogen stays hidden because hydrogens are off.
TEST_F(SmallSceneTest, FastManipulationRecordsWireOnly) {
    atom* a = put("C1", -3.0f, 0.0f, 6, STYLE_SPHERES);
    atom* b = put("C2", 3.0f, 0.0f, 6, STYLE_CYLINDER);
    atom* lone = put("C3", 0.0f, 5.0f, 6, STYLE_NONE);
    atom* hydrogen = put("H1", 0.0f, -5.0f, 1, STYLE_NONE);
    bond(a, b);
    opt_display_hydrogens = 0;
    opt_fast_manipulation = 1;
    manipulating = 1;
    rebuild_and_draw();
    std::vector<feedback_item> items = feedback_frame();
    EXPECT_EQ(count_items(items, GL_POLYGON_TOKEN), 0);
    EXPECT_EQ(count_items(items, GL_LINE_TOKEN), 2);   // the two half bonds
    EXPECT_EQ(count_items(items, GL_POINT_TOKEN), 1);  // the unstyled lone atom, not the lone hydrogen
    EXPECT_EQ(lone->drawn, 1);
    EXPECT_EQ(hydrogen->drawn, 0);
    // Once manipulation ends, the rebuild restores the recorded styles and drops the lone point.
    manipulating = 0;
    rebuild_and_draw();
    items = feedback_frame();
    EXPECT_GT(count_items(items, GL_POLYGON_TOKEN), 0);
    EXPECT_EQ(count_items(items, GL_LINE_TOKEN), 0);
    EXPECT_EQ(lone->drawn, 0);
}

// --- The pick table. ---

TEST_F(SmallSceneTest, PickTableAfterARebuild) {
    atom* a = put("C1", -3.0f, 0.0f, 6, STYLE_WIRE | STYLE_POINTS);
    atom* b = put("C2", 0.0f, 0.0f, 6, STYLE_WIRE);
    atom* c = put("C3", 3.0f, 0.0f, 6, STYLE_POINTS);
    rebuild_and_draw();
    // Record 0 is nothing; then one record per atom and pass, the points
    // pass before the wire pass.
    const atom* order[] = {nullptr, a, c, a, b};
    // a has a record in both passes, so 1 + 2 + 1 + 1 = 5.
    ASSERT_EQ(pick_count, 5);
    EXPECT_EQ(scene_pick_count, 5);
    EXPECT_EQ(pick_table[0].kind, PICK_NOTHING);
    for (int i = 0; i < 5; i++) EXPECT_EQ(pick_table[i].object, order[i]) << i;
    for (int i = 1; i < 5; i++) EXPECT_EQ(pick_table[i].kind, PICK_ATOM) << i;
    // A second rebuild leaves the count at 5, so the table starts over rather than growing.
    rebuild_and_draw();
    EXPECT_EQ(pick_count, 5);
}

// Record 0 is added first, and the table starts with room for 30,000. Doubling would reach a
// million through 60k, 120k, 240k, 480k, 960k and 1.92M: six growths, the bound checked below.
TEST_F(ModelTest, PickTableGrowsGeometricallyAndKeepsItsRecords) {
    EXPECT_EQ(add_pick_name(nullptr, PICK_NOTHING), 0);
    EXPECT_EQ(pick_capacity, 30000);
    // Its address is the object of every record.
    static char object;
    // Each growth copies the whole table: a fixed step of 30,000 records
    // would copy a million-atom scene's table some 33 times over.
    int growths = 0;
    for (int i = 1; i < 1000000; i++) {
        int capacity = pick_capacity;
        ASSERT_EQ(add_pick_name(&object, PICK_LABEL), i);
        growths += pick_capacity != capacity;
    }
    EXPECT_LE(growths, 6);
    EXPECT_EQ(pick_table[0].kind, PICK_NOTHING);
    EXPECT_EQ(pick_table[999999].kind, PICK_LABEL);
    EXPECT_EQ(pick_table[123456].object, &object);
    // Clearing frees the table and zeroes both count and capacity.
    clear_pick_names();
    EXPECT_EQ(pick_table, nullptr);
    EXPECT_EQ(pick_count, 0);
    EXPECT_EQ(pick_capacity, 0);
}

// Peptides of 3 and 2 residues; the counts below take 15 wire records for the first and 10 for the
// second, after record 0.
class DragTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        use_plain_view(10.0f);
        first = add_peptide(3, "A");
        second = add_peptide(2, "B");
        set_atom_style(STYLE_WIRE);
    }
    molecule* first = nullptr;
    molecule* second = nullptr;
};

TEST_F(DragTest, DraggingTheSameMoleculeRewindsThePickTable) {
    // Dragging second: the still scene holds record 0 and the first molecule's 15 records, and
    // saved_pick_count marks where the moving molecule's records begin.
    gl_rebuild_scene(second);
    unsigned scene = scene_list;
    int count = pick_count;
    EXPECT_EQ(moving_molecule, second);
    EXPECT_EQ(saved_pick_count, 1 + 15);
    EXPECT_EQ(count, 1 + 15 + 10);
    EXPECT_EQ(pick_table[saved_pick_count].object, second->residua->atoms);
    // Repeated drags of the same molecule keep the scene list and rewind the table to
    // saved_pick_count before recording the moving list again, so the count stays at 26.
    for (int i = 0; i < 5; i++) gl_rebuild_scene(second);
    unsigned moving = moving_list;
    EXPECT_EQ(pick_count, count);
    EXPECT_EQ(scene_pick_count, count);
    EXPECT_EQ(scene_list, scene);
    EXPECT_NE(moving_list, 0u);
    EXPECT_NE(moving_list, scene);
    EXPECT_TRUE(glIsList(moving));
}

// Each switch between molecules records both lists afresh, and the old lists are deleted.
TEST_F(DragTest, DraggingAnotherMoleculeRecordsBothListsAgain) {
    std::vector<unsigned> names;
    for (int i = 0; i < 5; i++) {
        gl_rebuild_scene(second);
        names.push_back(scene_list), names.push_back(moving_list);
        gl_rebuild_scene(first);
        names.push_back(scene_list), names.push_back(moving_list);
    }
    // Only the two lists of the last drag are left.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    int alive = 0;
    for (unsigned name : names) alive += glIsList(name) == GL_TRUE;
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(moving_molecule, first);
    // After dragging first, second belongs to the still scene and owns records 1 to 10, so
    // saved_pick_count is 11.
    EXPECT_EQ(saved_pick_count, 1 + 10);
    EXPECT_EQ(pick_table[1].object, second->residua->atoms);
    // A rebuild with no molecule ends the drag: one scene list holding all 26 records.
    gl_rebuild_scene(nullptr);
    EXPECT_EQ(moving_list, 0u);
    EXPECT_EQ(moving_molecule, nullptr);
    EXPECT_EQ(pick_count, 1 + 25);
    EXPECT_TRUE(glIsList(scene_list));
}

// The 100-unit box covers the whole [-50, 50] pick volume, so after the deletion the hits must be
// exactly the first molecule's 15 atoms.
TEST_F(DragTest, SelectionPassSkipsADraggedMoleculeThatWasDeleted) {
    gl_rebuild_scene(second);
    delete_molecule(second);  // the caller has not rebuilt the scene yet
    second = nullptr;
    std::vector<std::vector<GLuint>> hits = select_around(0.0f, 0.0f, 100.0f);
    EXPECT_EQ(hits.size(), 15u);  // the first molecule's atoms
}

TEST_F(SmallSceneTest, SelectionPassNamesEveryAtomByItsRecord) {
    // Atoms 6 units apart and a 0.2-unit (2-pixel) pick box give one hit per atom.
    atom* lone = put("C1", -6.0f, 0.0f, 6, STYLE_BALLS_STICKS);
    atom* a = put("C2", 0.0f, 0.0f, 6, STYLE_BALLS_STICKS);
    atom* b = put("C3", 6.0f, 0.0f, 6, STYLE_BALLS_STICKS);
    bond(a, b);
    gl_rebuild_scene(nullptr);
    // A label name added by the overlays after the scene's own.
    static char label_object;
    // Hits must name records below scene_pick_count, and the selection passes must add none, so
    // the count stays at label + 1.
    int label = add_pick_name(&label_object, PICK_LABEL);
    for (atom* target : {lone, a, b}) {
        std::vector<std::vector<GLuint>> hits = select_around(target->pos[0], target->pos[1], 0.2f);
        ASSERT_EQ(hits.size(), 1u);
        ASSERT_EQ(hits[0].size(), 1u);  // every name was popped again
        ASSERT_LT(int(hits[0][0]), scene_pick_count);
        EXPECT_EQ(pick_table[hits[0][0]].object, target);
    }
    EXPECT_EQ(pick_count, label + 1);
    EXPECT_EQ(pick_table[label].object, &label_object);
}

// a loses its spheres and c gains them, with no rebuild after. The hits at b and c must carry name
// 0, the nothing record, rather than a record of another atom.
TEST_F(SmallSceneTest, SelectionPassAfterAChangeWithoutRebuildNamesNothingWrong) {
    atom* a = put("C1", -6.0f, 0.0f, 6, STYLE_SPHERES);
    atom* b = put("C2", 6.0f, 0.0f, 6, STYLE_SPHERES);
    atom* c = put("C3", 0.0f, 0.0f, 6, STYLE_NONE);
    gl_rebuild_scene(nullptr);
    a->style = STYLE_NONE;  // no rebuild follows
    c->style = STYLE_SPHERES;
    for (atom* target : {b, c}) {
        std::vector<std::vector<GLuint>> hits = select_around(target->pos[0], target->pos[1], 0.2f);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0][0], 0u);
    }
}

TEST_F(SmallSceneTest, PickObjectFindsTheAtomUnderThePoint) {
    put("C1", -6.0f, 0.0f, 6, STYLE_SPHERES);
    atom* b = put("C2", 6.0f, 0.0f, 6, STYLE_SPHERES);
    rebuild_and_draw();
    f32 x, y;
    project(b, &x, &y);
    // pick_object counts y from the top: a bottom-up y of 75.5 becomes 150 - 1 - 75 = 74.
    pick_record* hit = pick_object(int(x), kHeight - 1 - int(y));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->kind, PICK_ATOM);
    EXPECT_EQ(hit->object, b);
}

// Mesa crashes when a list of mixed primitives is called in selection or
// feedback mode; every style is drawn in both here.
TEST_F(SceneTest, EveryStyleSurvivesSelectionAndFeedback) {
    open_protein("1ubq.pdb");
    // Every atom style and every backbone style at once.
    set_atom_style(STYLE_POINTS | STYLE_SPHERES | STYLE_WIRE | STYLE_CYLINDER | STYLE_BALLS_STICKS | STYLE_POLYGON |
                   STYLE_CYLINDER_CAP);
    set_bb_style(BB_WIRE | BB_CYLINDER | BB_SPLINE | BB_FLAT_RIBBON | BB_STRANDS | BB_CARTOON | BB_LADDER | BB_SPRING |
                 BB_ZIGZAG_RIBBON | BB_TUBE | BB_SOLID_RIBBON);
    rebuild_and_draw();
    // The names recorded by the rebuild; neither the pick, the selection pass nor the feedback
    // frame may add any.
    int names = pick_count;
    f32 x, y;
    project(cur_world->molecules->backbone->atom, &x, &y);
    EXPECT_NE(pick_object(int(x), kHeight - 1 - int(y)), nullptr);
    std::vector<std::vector<GLuint>> hits = select_around(0.0f, 0.0f, 100.0f);
    EXPECT_GT(hits.size(), 100u);
    for (const std::vector<GLuint>& h : hits) {
        // Each hit holds exactly one name, and it must be an atom record.
        ASSERT_EQ(h.size(), 1u);
        EXPECT_EQ(pick_table[h[0]].kind, PICK_ATOM);
    }
    // 32M floats, enough room for every style's primitives at once.
    std::vector<feedback_item> items = feedback_frame(1 << 25);
    EXPECT_GT(count_items(items, GL_POINT_TOKEN), 0);
    EXPECT_GT(count_items(items, GL_LINE_TOKEN), 0);
    EXPECT_GT(count_items(items, GL_POLYGON_TOKEN), 0);
    EXPECT_EQ(pick_count, names);
}

// Even an empty world gets a scene list, and the table holds only record 0.
TEST_F(SceneTest, EmptyWorldDrawsNothingInEveryMode) {
    rebuild_and_draw();
    EXPECT_NE(scene_list, 0u);
    EXPECT_EQ(pick_count, 1);
    EXPECT_TRUE(select_around(0.0f, 0.0f, 100.0f).empty());
    EXPECT_TRUE(feedback_frame().empty());
}

// Without a context the rebuild returns 0, leaves the table empty and records no list.
TEST_F(SceneTest, RebuildWithoutContextDoesNothing) {
    gl_done();
    add_peptide(2);
    set_atom_style(STYLE_WIRE);
    EXPECT_EQ(gl_rebuild_scene(nullptr), 0);
    EXPECT_EQ(pick_count, 0);
    EXPECT_EQ(scene_list, 0u);
}

}  // namespace
