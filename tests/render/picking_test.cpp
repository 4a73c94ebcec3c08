#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/config.h"
#include "core/hooks.h"
#include "files/open_driver.h"
#include "model/backbone.h"
#include "model/records.h"
#include "model/styles.h"
#include "render/context.h"
#include "render/font.h"
#include "render/overlays.h"
#include "render/picking.h"
#include "render/scene.h"
#include "render/surface.h"
#include "tests/render/render_fixture.h"
#include "tests/support/pdb_atoms.h"

namespace {

// sc 0.1 and no rotation: world (x, y) lies at window pixel
// (100 + 7.5 x, 75 - 7.5 y) counted from the top.
class PickTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        cur_world->view->sc = 0.1f;
        cur_world->view->nbg = 0;
        mol = add_molecule();
        res = add_residuum(mol, "HOH", 1);
    }
    atom* atom_at(f32 x, f32 y, f32 z, i32 style = STYLE_SPHERES) {
        atom* a = add_atom(res, "C", x, y, z, 6);
        a->style = style;
        mol->atom_styles |= style;
        return a;
    }
    static int px(f32 x) { return int(100.0f + 7.5f * x); }
    static int py(f32 y) { return int(75.0f - 7.5f * y); }
    molecule* mol = nullptr;
    residuum* res = nullptr;
};

TEST_F(PickTest, NearerOfTwoAtomsWins) {
    atom* near_left = atom_at(-4, 0, 5);
    atom_at(-4, 0, -5);
    atom_at(4, 0, -5);
    atom* near_right = atom_at(4, 0, 5);
    rebuild_and_draw();
    for (auto [x, expected] : {std::make_pair(-4.0f, near_left), std::make_pair(4.0f, near_right)}) {
        pick_record* hit = pick_object(px(x), py(0));
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->kind, PICK_ATOM);
        EXPECT_EQ(hit->object, expected) << x;
    }
}

TEST_F(PickTest, EqualDepthsGoToTheLaterAtom) {
    atom_at(0, 0, 0);
    atom* later = atom_at(0, 0, 0);
    rebuild_and_draw();
    pick_record* hit = pick_object(px(0), py(0));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->object, later);
}

TEST_F(PickTest, BackgroundGivesTheNothingRecord) {
    atom_at(0, 0, 0);
    rebuild_and_draw();
    pick_record* hit = pick_object(px(8), py(8));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit, &pick_table[0]);
    EXPECT_EQ(hit->kind, PICK_NOTHING);
    EXPECT_EQ(hit->object, nullptr);
}

// More points than the buffer holds hits lie within the 10-pixel box, on a
// ring around the pointer; the retry with a 0.1-pixel box finds the one
// under the pointer.
TEST_F(PickTest, OverflowRetriesWithATinyBox) {
    const int ring = SELECT_BUFFER_WORDS / 4 + 50;
    for (int i = 0; i < ring; i++) {
        f32 a = 6.2831853f * f32(i) / f32(ring);
        atom_at(0.3f * cosf(a), 0.3f * sinf(a), 0, STYLE_POINTS);
    }
    atom* centre = atom_at(0, 0, 0, STYLE_POINTS);
    rebuild_and_draw();
    pick_record* hit = pick_object(kWidth / 2, kHeight / 2);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->object, centre);
}

// Spheres stacked in depth under the pointer, as in any protein drawn as
// spheres: the nearest is picked.
TEST_F(PickTest, StackedSpheresPickTheNearest) {
    atom* nearest = nullptr;
    for (int z = -7; z <= 7; z++) nearest = atom_at(0, 0, f32(z));
    rebuild_and_draw();
    pick_record* hit = pick_object(kWidth / 2, kHeight / 2);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->object, nearest);
}

// More atoms on one spot than the buffer holds hits overflow every box:
// nothing is picked, also with a one-pixel box that stops after its first
// retry.
TEST_F(PickTest, OverflowInEveryBoxPicksNothing) {
    for (int i = 0; i < SELECT_BUFFER_WORDS / 4 + 50; i++) atom_at(0, 0, 0, STYLE_POINTS);
    rebuild_and_draw();
    for (f32 precision : {10.0f, 1.0f}) {
        pickup_precision = precision;
        pick_record* hit = pick_object(kWidth / 2, kHeight / 2);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->kind, PICK_NOTHING) << precision;
    }
}

// Each eye's clip plane holds in selection mode: at the spot where the left
// eye shows atom a, the right eye would show atom b, but clipped away.
TEST_F(PickTest, StereoPicksTheEyeWhoseHalfIsUnderThePointer) {
    stereo_angle = 0;
    cur_world->view->stereo = 1;
    atom* a = atom_at(1, 0, 0);    // left eye: 1 - 2.5 = -1.5
    atom* b = atom_at(-4, 0, 0);  // right eye: -4 + 2.5 = -1.5, clipped
    rebuild_and_draw();
    save_png("stereo_pick");
    pick_record* hit = pick_object(px(-1.5f), py(0));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->object, a);
    hit = pick_object(px(-6.5f), py(0));  // b in the left eye
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->object, b);
    hit = pick_object(px(3.5f), py(0));  // a in the right eye
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->object, a);
}

// A label is picked over the whole of its box, after a frame that left the
// world transform in the model-view matrix.
TEST_F(PickTest, LabelsArePickedWhereTheyAreDrawn) {
    label* l = add_label("A label", 0.2f, 0.4f, 0.0f);
    // A graph after it takes the next names, which must not be the label's.
    graph* g = new_graph();
    g->kind = GRAPH_2D;
    g->x = -1.2f;
    g->y = -0.9f;
    g->width = g->height = 0.3f;
    cur_world->graphs = g;
    cur_world->view->dxdy[0] = 0.3f;
    rebuild_and_draw();
    save_png("label");
    int x0 = 100 + int(0.2f * 75.0f), y = 75 - int(0.4f * 75.0f) - 4;
    for (int x : {x0 + 1, x0 + text_width(l->text) - 2}) {
        pick_record* hit = pick_object(x, y);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->kind, PICK_LABEL) << x;
        EXPECT_EQ(hit->object, l) << x;
    }
    pick_record* hit = pick_object(x0 + text_width(l->text) + 6, y);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->kind, PICK_NOTHING);
}

TEST_F(PickTest, GraphsArePicked) {
    graph* g = new_graph();
    g->kind = GRAPH_2D;
    cur_world->graphs = g;
    atom_at(8, 8, 0);
    rebuild_and_draw();
    pick_record* hit = pick_object(kWidth / 2, kHeight / 2);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->kind, PICK_GRAPH);
    EXPECT_EQ(hit->object, g);
}

// Frames and picks add the label and graph names anew each time; the table
// keeps its size.
TEST_F(PickTest, TableDoesNotGrowFromFrameToFrame) {
    atom_at(0, 0, 0);
    add_label("one", -0.5f, 0.5f, 0);
    add_label("two", -0.5f, -0.5f, 0);
    graph* g = new_graph();
    g->kind = GRAPH_2D;
    cur_world->graphs = g;
    rebuild_and_draw();
    int count = pick_count;
    EXPECT_EQ(count, scene_pick_count + 3);
    for (int i = 0; i < 5; i++) {
        gl_render_frame();
        pick_object(px(0), py(0));
    }
    cur_world->view->stereo = 1;
    gl_render_frame();
    pick_object(px(0), py(0));
    EXPECT_EQ(pick_count, count);
    EXPECT_EQ(pick_table[0].kind, PICK_NOTHING);
    EXPECT_EQ(pick_table[0].object, nullptr);
}

TEST_F(PickTest, NoContextOrNoTableGivesNull) {
    atom_at(0, 0, 0);
    EXPECT_EQ(pick_object(px(0), py(0)), nullptr);  // no rebuild yet
    // Labels drawn before any rebuild leave record 0 the nothing record.
    add_label("early", 0.5f, 0.5f, 0);
    gl_render_frame();
    ASSERT_NE(pick_table, nullptr);
    EXPECT_EQ(pick_table[0].kind, PICK_NOTHING);
    EXPECT_EQ(pick_table[1].kind, PICK_LABEL);
    rebuild_and_draw();
    EXPECT_NE(pick_object(px(0), py(0)), nullptr);
    gl_done();
    EXPECT_EQ(pick_object(px(0), py(0)), nullptr);
    gl_init();
}

// The pick of a viewport that starts below the window (y0 < 0) is centred
// 2 y0 pixels higher.
TEST_F(PickTest, NegativeViewportOriginMovesThePickCentre) {
    atom_at(0, 0, 0, STYLE_POINTS);
    rebuild_and_draw();
    // The atom lies at the viewport's centre, 65 pixels from the top.
    glViewport(0, -10, kWidth, kHeight);
    pick_record* hit = pick_object(px(0), py(0) - 10);
    glViewport(0, 0, kWidth, kHeight);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->kind, PICK_ATOM);
}

}  // namespace

namespace {

// Texts drawn without a name (the edit-mode banner, the RMS read-outs) do
// not stand in front of the atoms.
TEST_F(PickTest, UnnamedTextsDoNotHideAtoms) {
    atom* a = atom_at(0, 0, 0);
    monitor* m = new_monitor();
    m->kind = MONITOR_RMSD;
    cur_world->monitors = m;
    single_atom_mode = 1;
    rebuild_and_draw();
    pick_record* hit = pick_object(px(0), py(0));
    single_atom_mode = 0;
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->object, a);
}

}  // namespace

namespace {

class StylePickTest : public RenderTest, public ::testing::WithParamInterface<style_case> {};

// Window position of an atom, y from the top, with the matrices the last
// mono frame left.
void window_point(const atom* a, int* x, int* y) {
    GLdouble mv[16], proj[16], wx, wy, wz;
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    glGetIntegerv(GL_VIEWPORT, vp);
    const f32* shift = a->residuum->molecule->shift;
    gluProject(a->pos[0] + shift[0], a->pos[1] + shift[1], a->pos[2] + shift[2], mv, proj, vp, &wx, &wy, &wz);
    *x = int(wx);
    *y = vp[3] - 1 - int(wy);
}

// Every style of a real protein is drawn with pick names: a click on a trace
// atom picks an atom, and a frame renders in feedback mode (Mesa crashes on
// lists of mixed primitives in both modes).
TEST_P(StylePickTest, PickedAndFedBack) {
    const style_case& c = GetParam();
    ASSERT_EQ(open_structure_file(test_data_path("1ubq.pdb").c_str(), nullptr, 1), OPEN_DONE);
    set_atom_style(c.atom_style);
    set_bb_style(c.bb_style);
    cur_world->view->sc *= 2.5f;
    // Trace atoms at the right rim of the molecule, in spheres a third of
    // their size: more than the four hit records the 16-word buffer holds
    // lie under nearly any point of a full sphere model.
    cur_world->view->ssc = 0.3f;
    rebuild_and_draw();
    std::vector<std::pair<int, int>> points;
    for (backbone_point* p = cur_world->molecules->backbone; p; p = p->next) {
        int x, y;
        window_point(p->atom, &x, &y);
        points.emplace_back(x, y);
    }
    std::sort(points.begin(), points.end(), std::greater<std::pair<int, int>>());
    points.resize(5);
    int hits = 0;
    for (auto [x, y] : points) {
        pick_record* hit = pick_object(x, y);
        ASSERT_NE(hit, nullptr);
        hits += hit->kind == PICK_ATOM && hit->object;
    }
    EXPECT_GT(hits, 0);
    auto items = capture_feedback(gl_render_frame, 1 << 24);
    EXPECT_FALSE(items.empty());
}

// A selection pass through a box of `box` pixels at the middle of the
// view, drawn as picks draw or vertex by vertex (the unit shapes from their
// lists): the words of its hit records.
std::vector<GLuint> middle_hits(f32 box, bool gathered) {
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    f32 w, h;
    get_view_size(&w, &h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPickMatrix(vp[2] / 2.0, vp[3] / 2.0, box, box, vp);
    multiply_scene_projection(w, h);
    return capture_selection(draw_scene_pass, gathered);
}

// A pick joins what it may of the drawing, but never across an atom's
// name: the hit records, with their depths, are those of the scene drawn
// vertex by vertex.
TEST_P(StylePickTest, HitsAreThoseOfVertexByVertexDrawing) {
    const style_case& c = GetParam();
    ASSERT_EQ(open_structure_file(test_data_path("1ubq.pdb").c_str(), nullptr, 1), OPEN_DONE);
    set_atom_style(c.atom_style);
    set_bb_style(c.bb_style);
    rebuild_and_draw();
    std::vector<GLuint> by_vertex = middle_hits(40.0f, false);
    EXPECT_GT(by_vertex.size(), 5u * 4u) << "too few atoms in the box";
    EXPECT_EQ(middle_hits(40.0f, true), by_vertex);
}

INSTANTIATE_TEST_SUITE_P(EveryStyle, StylePickTest, ::testing::ValuesIn(every_style_case),
                         [](const ::testing::TestParamInfo<style_case>& i) { return std::string(i.param.name); });

}  // namespace
