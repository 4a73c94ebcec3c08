// The backbone: the B-spline weights and window, the cartoon's cross
// sections, and what each backbone style draws of a real protein and of
// short hand-made chains.

#include <cmath>
#include <string>

#include "core/config.h"
#include "model/backbone.h"
#include "model/styles.h"
#include "render/backbone.h"
#include "render/scene.h"
#include "tests/render/scene_fixture.h"

namespace {

// --- Pure functions. ---

TEST(BsplineBasis, RowsAreTheUniformCubicWeights) {
    for (int n : {8, 16, 32, 64}) {
        make_bspline_basis(n);
        EXPECT_EQ(spline_steps, n);
        const f32 start[4] = {1.0f / 6, 4.0f / 6, 1.0f / 6, 0.0f};
        const f32 middle[4] = {1.0f / 48, 23.0f / 48, 23.0f / 48, 1.0f / 48};
        for (int j = 0; j < 4; j++) {
            EXPECT_NEAR(bspline_basis[0][j], start[j], 1e-7) << n;
            EXPECT_NEAR(bspline_basis[n / 2][j], middle[j], 1e-7) << n;
        }
        for (int k = 0; k < n; k++) {
            f32 t = f32(k) / f32(n);
            EXPECT_NEAR(bspline_basis[k][0] + bspline_basis[k][1] + bspline_basis[k][2] + bspline_basis[k][3], 1.0f,
                        1e-6);
            EXPECT_NEAR(bspline_basis[k][3], t * t * t / 6.0f, 1e-7);
        }
    }
    make_bspline_basis(500);
    EXPECT_EQ(spline_steps, SPLINE_MAX_STEPS);
    make_bspline_basis(8);
}

spline_point point(f32 base) { return {base, base + 1, base + 2, base + 3, base + 4, base + 5, base + 6}; }

void expect_point(const spline_point& s, f32 base) {
    const f32 got[7] = {s.x, s.y, s.z, s.width, s.nx, s.ny, s.nz};
    for (int i = 0; i < 7; i++) EXPECT_NEAR(got[i], base + f32(i), 1e-4) << i;
}

TEST(SplineWindow, SegmentRunsBetweenTheInnerControlPoints) {
    make_bspline_basis(8);
    spline_start(point(0.0f));
    spline_push(point(10.0f));
    spline_push(point(20.0f));
    spline_push(point(60.0f));
    // [0, 10, 20, 60]: starts at (0 + 40 + 20) / 6 = 10 and heads for
    // (10 + 80 + 60) / 6 = 25, where the next segment starts.
    expect_point(spline_eval(0), 10.0f);
    spline_point before = spline_eval(7);
    EXPECT_GT(before.x, 20.0f);
    EXPECT_LT(before.x, 25.0f);
    spline_push(point(100.0f));
    expect_point(spline_eval(0), 25.0f);
}

TEST(SplineWindow, OnePointRepeatedStaysOnIt) {
    make_bspline_basis(16);
    spline_start(point(3.0f));
    for (int k = 0; k < 16; k++) expect_point(spline_eval(k), 3.0f);
    make_bspline_basis(8);
}

struct section_case {
    const char* name;
    i32 flag, next_flag;
    int second_half, k;
    f32 across, along;
};

class CartoonSectionTest : public ::testing::TestWithParam<section_case> {};

TEST_P(CartoonSectionTest, HalfAxesBySecondaryStructure) {
    const section_case& c = GetParam();
    f32 across = -1, along = -1;
    cartoon_section(c.flag, c.next_flag, c.second_half, c.k, 4, &across, &along);
    EXPECT_FLOAT_EQ(across, c.across);
    EXPECT_FLOAT_EQ(along, c.along);
}

INSTANTIATE_TEST_SUITE_P(
    Sections, CartoonSectionTest,
    ::testing::Values(
        // coil, either half
        section_case{"CoilFirstHalf", RES_COIL, RES_HELIX, 0, 2, 0.5f, 0.5f},
        section_case{"CoilSecondHalf", 0, RES_STRAND, 1, 4, 0.5f, 0.5f},
        // helix: thick, ending thin at the last step before a non-helix
        section_case{"HelixFirstHalf", RES_HELIX, RES_COIL, 0, 7, 4.0f, 4.0f},
        section_case{"HelixBeforeCoilStep3", RES_HELIX, RES_COIL, 1, 3, 4.0f, 4.0f},
        section_case{"HelixBeforeCoilLastStep", RES_HELIX, RES_COIL, 1, 4, 0.5f, 0.5f},
        section_case{"HelixBeforeHelixLastStep", RES_HELIX, RES_HELIX, 1, 4, 4.0f, 4.0f},
        // strand: flat, an arrow head from 6.5 to 0.5 before a non-strand
        section_case{"StrandFirstHalf", RES_STRAND, RES_COIL, 0, 6, 3.0f, 0.5f},
        section_case{"StrandBeforeStrand", RES_STRAND, RES_STRAND, 1, 2, 3.0f, 0.5f},
        section_case{"ArrowHeadStart", RES_STRAND, RES_COIL, 1, 0, 6.5f, 0.5f},
        section_case{"ArrowBeforeHelix", RES_STRAND, RES_HELIX, 1, 2, 3.5f, 0.5f},
        section_case{"ArrowTip", RES_STRAND, RES_COIL, 1, 4, 0.5f, 0.5f}),
    [](const ::testing::TestParamInfo<section_case>& i) { return std::string(i.param.name); });

// --- Every backbone style on a real protein. ---

struct bb_style_case {
    i32 bit;
    const char* name;
    int min_lit;
};

const bb_style_case bb_style_cases[] = {
    {BB_WIRE, "wire", 150},
    {BB_CYLINDER, "cylinder", 200},
    {BB_SPLINE, "spline", 150},
    {BB_FLAT_RIBBON, "flat_ribbon", 400},
    {BB_STRANDS, "strands", 400},
    {BB_CARTOON, "cartoon", 250},
    {BB_LADDER, "ladder", 150},
    {BB_SPRING, "spring", 150},
    {BB_ZIGZAG_RIBBON, "zigzag_ribbon", 500},
    {BB_TUBE, "tube", 200},
    {BB_SOLID_RIBBON, "solid_ribbon", 200},
};

class BackboneStyleTest : public SceneTest, public ::testing::WithParamInterface<bb_style_case> {};

TEST_P(BackboneStyleTest, DrawsWhereTheProteinIsAndNowhereElse) {
    const bb_style_case& c = GetParam();
    open_protein("1ubq.pdb");
    set_atom_style(STYLE_NONE);
    set_bb_style(c.bit);
    rebuild_and_draw();
    // The widest pieces (arrow heads, ribbons) reach less than 2 units beyond
    // the atoms; ladder rungs end at residue centres inside the protein.
    window_box box = atoms_box(int(std::ceil(2.2f * pixels_per_unit())) + 2);
    EXPECT_GE(lit_inside(box), c.min_lit);
    EXPECT_EQ(lit_outside(box), 0);
}

TEST_F(ModelTest, PictureOfEveryBackboneStyle) {
    std::vector<named_style> styles;
    for (const bb_style_case& c : bb_style_cases) styles.push_back({c.bit, c.name});
    write_style_pictures(styles, true, "backbone_");
}

INSTANTIATE_TEST_SUITE_P(Styles, BackboneStyleTest, ::testing::ValuesIn(bb_style_cases),
                         [](const ::testing::TestParamInfo<bb_style_case>& i) { return std::string(i.param.name); });

// --- Short chains: trace atoms 3.8 units apart along x, 10 pixels a unit.

class ChainTest : public SceneTest {
protected:
    void make_chain(int residues) {
        use_plain_view(10.0f);
        chain = add_peptide(residues);
        chain->shift[0] = -1.9f * f32(residues - 1);  // centred in the window
        // A zigzag, so that the guide normals are defined.
        int i = 0;
        for (residuum* r = chain->residua; r; r = r->next, i++)
            for (atom* a = r->atoms; a; a = a->next)
                if (a->flag & ATOM_TRACE) a->pos[1] = i % 2 ? 0.8f : -0.8f;
        set_atom_style(STYLE_NONE);
    }
    // Builds the trace (after any change of the atoms) and gives every
    // trace atom the style, except the one numbered `skip` (from 0).
    void style_trace(i32 bits, int skip = -1) {
        build_backbone(chain);
        int i = 0;
        for (backbone_point* p = chain->backbone; p; p = p->next, i++) p->atom->bb_style = i == skip ? 0 : bits;
        chain->bb_styles = bits;
    }
    atom* trace_atom(int i) const {
        backbone_point* p = chain->backbone;
        while (i-- > 0) p = p->next;
        return p->atom;
    }
    f32 window_x(f32 x) const { return plain_x(x + chain->shift[0]); }
    molecule* chain = nullptr;
};

// Window x of every vertex drawn.
std::vector<f32> vertex_xs(const std::vector<feedback_item>& items) {
    std::vector<f32> xs;
    for (const feedback_item& f : items)
        for (const feedback_vertex& v : f.vertices) xs.push_back(v[FB_X]);
    return xs;
}

int vertices_within(const std::vector<f32>& xs, f32 centre, f32 reach) {
    int n = 0;
    for (f32 x : xs) n += std::fabs(x - centre) <= reach;
    return n;
}

TEST_F(ChainTest, CartoonLeavesAGapAtAResidueWithoutTheStyle) {
    make_chain(5);
    style_trace(BB_CARTOON);
    rebuild_and_draw();
    f32 gap = window_x(trace_atom(2)->pos[0]);
    EXPECT_GT(vertices_within(vertex_xs(feedback_frame()), gap, 10.0f), 0);
    style_trace(BB_CARTOON, 2);
    rebuild_and_draw();
    std::vector<f32> xs = vertex_xs(feedback_frame());
    EXPECT_EQ(vertices_within(xs, gap, 10.0f), 0);
    EXPECT_GT(vertices_within(xs, window_x(trace_atom(4)->pos[0]), 10.0f), 0);
}

TEST_F(ChainTest, SplineStartsOnTheFirstTraceAtomAndEndsJustShortOfTheLast) {
    make_chain(4);
    style_trace(BB_SPLINE);
    rebuild_and_draw();
    std::vector<feedback_item> items = feedback_frame();
    ASSERT_GT(count_items(items, GL_LINE_TOKEN), 0);
    std::vector<f32> xs = vertex_xs(items);
    EXPECT_NEAR(*std::min_element(xs.begin(), xs.end()), window_x(trace_atom(0)->pos[0]), 0.01f);
    // The window of the last segment holds the last point three times; the
    // piece ends at step half + 1 of it.
    f32 t = f32(spline_steps / 2 + 1) / f32(spline_steps);
    f32 short_by = (1.0f - t) * (1.0f - t) * (1.0f - t) / 6.0f * 3.8f;
    EXPECT_NEAR(*std::max_element(xs.begin(), xs.end()), window_x(trace_atom(3)->pos[0] - short_by), 0.01f);
}

TEST_F(ChainTest, LadderRungNeedsACentreApartInEveryCoordinate) {
    make_chain(2);
    // The first residue's centre (its beta carbon) moves off the trace
    // atom's x; the second one keeps it.
    for (atom* a = chain->residua->atoms; a; a = a->next)
        if (!strncmp(a->name, "CB", 2)) a->pos[0] += 0.5f;
    style_trace(BB_LADDER);
    rebuild_and_draw();
    std::vector<f32> xs = vertex_xs(feedback_frame());
    EXPECT_GT(vertices_within(xs, window_x(trace_atom(0)->pos[0]), 10.0f), 0);
    EXPECT_EQ(vertices_within(xs, window_x(trace_atom(1)->pos[0]), 10.0f), 0);
    EXPECT_EQ(trace_atom(1)->drawn, 1);  // marked although no rung was drawn
}

TEST_F(ChainTest, CylinderJointSphereStandsAtTheFirstTraceAtom) {
    make_chain(3);
    style_trace(BB_CYLINDER);
    rebuild_and_draw();
    f32 x, y, next_x, next_y;
    project(trace_atom(0), &x, &y);
    project(trace_atom(1), &next_x, &next_y);
    EXPECT_TRUE(lit_near(x - 1.0f, y));  // inside the joint sphere of radius csc
    EXPECT_FALSE(lit(int(x) - 5, int(y)));
    EXPECT_TRUE(lit_near((x + next_x) / 2, (y + next_y) / 2));  // the cylinder toward the next atom
}

struct marking_case {
    const char* name;
    i32 bit;
    int marks;  // the pass sets the drawn mark of its trace atoms
};

class BackboneMarkTest : public ChainTest, public ::testing::WithParamInterface<marking_case> {};

TEST_P(BackboneMarkTest, OnlyStraightPiecesMarkTheirTraceAtoms) {
    make_chain(3);
    style_trace(GetParam().bit, 1);
    rebuild_and_draw();
    EXPECT_EQ(trace_atom(0)->drawn, GetParam().marks);
    EXPECT_EQ(trace_atom(1)->drawn, 0);
    EXPECT_EQ(trace_atom(2)->drawn, GetParam().marks);
}

INSTANTIATE_TEST_SUITE_P(Styles, BackboneMarkTest,
                         ::testing::Values(marking_case{"wire", BB_WIRE, 1}, marking_case{"cylinders", BB_CYLINDER, 1},
                                           marking_case{"ladder", BB_LADDER, 1}, marking_case{"cartoon", BB_CARTOON, 0},
                                           marking_case{"spline", BB_SPLINE, 0}, marking_case{"tube", BB_TUBE, 0},
                                           marking_case{"spring", BB_SPRING, 0}),
                         [](const ::testing::TestParamInfo<marking_case>& i) { return std::string(i.param.name); });

struct pick_case {
    const char* name;
    i32 bit;
    int on_curve;  // the piece passes the curve point near its atom, else the atom itself
};

class BackbonePickTest : public ChainTest, public ::testing::WithParamInterface<pick_case> {};

// Picking draws only the pieces near the pick box; each piece found there
// still carries its own atom's record, and its tube joins the one before.
TEST_P(BackbonePickTest, EachPieceIsPickedAsItsTraceAtom) {
    make_chain(6);
    // Residue centres (the beta carbons) off the trace atoms' x, for rungs.
    for (residuum* r = chain->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next)
            if (!strncmp(a->name, "CB", 2)) a->pos[0] += 0.5f;
    style_trace(GetParam().bit);
    gl_rebuild_scene(nullptr);
    for (int i = 1; i < 5; i++) {
        const f32* before = trace_atom(i - 1)->pos;
        const f32* at = trace_atom(i)->pos;
        const f32* after = trace_atom(i + 1)->pos;
        f32 x = at[0], y = at[1];
        if (GetParam().on_curve) {
            x = (before[0] + 4.0f * at[0] + after[0]) / 6.0f;
            y = (before[1] + 4.0f * at[1] + after[1]) / 6.0f;
        }
        std::vector<std::vector<GLuint>> hits = select_around(x + chain->shift[0], y, 0.3f);
        int named = 0;
        for (const std::vector<GLuint>& h : hits) {
            if (h.empty()) continue;
            named++;
            ASSERT_EQ(h.size(), 1u);
            EXPECT_EQ(pick_table[h[0]].object, trace_atom(i)) << i;
        }
        EXPECT_GT(named, 0) << i;
    }
    EXPECT_EQ(pick_count, scene_pick_count);
}

INSTANTIATE_TEST_SUITE_P(Styles, BackbonePickTest,
                         ::testing::Values(pick_case{"wire", BB_WIRE, 0}, pick_case{"cylinders", BB_CYLINDER, 0},
                                           pick_case{"ladder", BB_LADDER, 0}, pick_case{"cartoon", BB_CARTOON, 1},
                                           pick_case{"spline", BB_SPLINE, 1}, pick_case{"strands", BB_STRANDS, 1},
                                           pick_case{"flat_ribbon", BB_FLAT_RIBBON, 1}, pick_case{"tube", BB_TUBE, 1},
                                           pick_case{"solid_ribbon", BB_SOLID_RIBBON, 1}),
                         [](const ::testing::TestParamInfo<pick_case>& i) { return std::string(i.param.name); });

TEST_F(ChainTest, FastManipulationDrawsTheTraceAsWire) {
    make_chain(4);
    style_trace(BB_CARTOON | BB_TUBE);
    opt_fast_manipulation = 1;
    manipulating = 1;
    rebuild_and_draw();
    std::vector<feedback_item> items = feedback_frame();
    EXPECT_EQ(count_items(items, GL_POLYGON_TOKEN), 0);
    EXPECT_EQ(count_items(items, GL_LINE_TOKEN), 4 * 2);  // Mp-A and A-Mn per trace atom
    EXPECT_EQ(trace_atom(0)->drawn, 1);
    EXPECT_EQ(pick_count, 1 + 4);
}

TEST_F(ChainTest, SelectedTraceAtomsTakeTheSelectionColour) {
    make_chain(3);
    style_trace(BB_WIRE);
    selection_color[0] = 1.0f, selection_color[1] = 0.0f, selection_color[2] = 1.0f;
    for (backbone_point* p = chain->backbone; p; p = p->next) {
        p->atom->bb_color[0] = 0.0f, p->atom->bb_color[1] = 1.0f, p->atom->bb_color[2] = 0.0f;
    }
    trace_atom(2)->flag |= FLAG_SELECTED;
    rebuild_and_draw();
    std::vector<feedback_item> items = feedback_frame();
    int selected = 0, plain = 0;
    for (const feedback_item& f : items)
        for (const feedback_vertex& v : f.vertices) {
            selected += v[3] == 1.0f && v[4] == 0.0f && v[5] == 1.0f;
            plain += v[3] == 0.0f && v[4] == 1.0f && v[5] == 0.0f;
        }
    EXPECT_EQ(selected, 4);  // the last atom's two half segments
    EXPECT_EQ(plain, 8);
}

}  // namespace
