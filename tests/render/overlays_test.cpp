/*
 * These tests check the overlays drawn over the scene: distance, angle and torsion monitors, RMS
 * read-outs, the edit-mode banner, screen labels, atom labels, the temporary line, the axes, graph
 * panels and distance maps. Each test calls one draw function under GL feedback and checks window
 * positions, colours and the GL state left afterwards. The fixture fixes the scale at 0.1 with
 * antialiasing off, so positions follow its window_x, window_y and window_depth formulas.
 * frame_matrices renders a frame first, so the capture runs with that frame's projection and
 * transform. A few tests render to the surface and count pixels instead.
 */
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "core/config.h"
#include "model/backbone.h"
#include "model/colors.h"
#include "model/elements.h"
#include "model/memdebug.h"
#include "model/records.h"
#include "render/context.h"
#include "render/font.h"
#include "render/overlays.h"
#include "render/scene.h"
#include "tests/render/render_fixture.h"

namespace {

// sc 0.1, identity rotation: world (x, y, z) lands at window
// (100 + 7.5 x, 75 + 7.5 y) with depth (1 - (0.1 z - 10) / 100) / 2.
class OverlayTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        view* v = cur_world->view;
        v->nbg = 0;
        v->bg[0] = 0;
        v->aa = 0;
        v->sc = 0.1f;
        // A monitor colour unlike white, grey or the label green lets expect_color tell which pen
        // drew each item.
        monitor_color[0] = 1.0f;
        monitor_color[1] = 0.5f;
        monitor_color[2] = 0.25f;
    }
    // Leaves the frame's projection and world transform in place and turns
    // lighting on, as the lit styles of a scene leave it.
    void frame_matrices() {
        // The frame sets the projection that the captured draw calls reuse. Without it, feedback
        // coordinates would not follow the fixture formulas.
        gl_render_frame();
        glMatrixMode(GL_MODELVIEW);
        // Lighting is switched on here so tests can check that an overlay turns it off for its own
        // drawing and then restores it.
        glEnable(GL_LIGHTING);
    }
    // Atoms fill m->atoms in list order, and the list length is not checked. The first monitor
    // becomes the list head and later ones are appended, so monitors draw in the order they were
    // added.
    monitor* add_monitor_of(i32 kind, std::initializer_list<atom*> atoms) {
        monitor* m = new_monitor();
        m->kind = kind;
        int i = 0;
        for (atom* a : atoms) m->atoms[i++] = a;
        if (cur_world->monitors)
            append_monitor(cur_world->monitors, m);
        else
            cur_world->monitors = m;
        return m;
    }
    graph* add_graph_of(i32 kind) {
        graph* g = new_graph();
        g->kind = kind;
        if (cur_world->graphs)
            append_graph(cur_world->graphs, g);
        else
            cur_world->graphs = g;
        return g;
    }
    // Worked example: world x -5 gives 100 - 37.5 = 62.5, and window_depth(0) gives (1 + 0.1) / 2
    // = 0.55. A larger z gives a smaller depth.
    static f32 window_x(f32 x) { return 100.0f + 7.5f * x; }
    static f32 window_y(f32 y) { return 75.0f + 7.5f * y; }
    static f32 window_depth(f32 z) { return (1.0f - (0.1f * z - 10.0f) / 100.0f) / 2.0f; }
};

// Feedback vertices hold window x, y and depth in slots 0 to 2, and RGBA in slots 3 to 6. A
// tolerance of 1e-3 allows for colour quantisation.
void expect_color(const feedback_vertex& v, f32 r, f32 g, f32 b, f32 a = 1.0f) {
    EXPECT_NEAR(v[3], r, 1e-3);
    EXPECT_NEAR(v[4], g, 1e-3);
    EXPECT_NEAR(v[5], b, 1e-3);
    EXPECT_NEAR(v[6], a, 1e-3);
}

// Every line and glyph of the overlay in `items` has the given colour.
void expect_all_colored(const std::vector<feedback_item>& items, f32 r, f32 g, f32 b) {
    for (const feedback_item& item : items)
        for (const feedback_vertex& v : item.vertices) expect_color(v, r, g, b);
}

TEST_F(OverlayTest, DistanceMonitorIsUnlitInMonitorColour) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "GLY", 1);
    atom* a = add_atom(r, "CA", -5, 0, 0);
    atom* b = add_atom(r, "C", 5, 0, 0);
    // The molecule shift is added to its atoms' positions, so the line and text sit at world y 2,
    // which is window y 90.
    m->shift[1] = 2.0f;
    add_monitor_of(MONITOR_DISTANCE, {a, b});
    frame_matrices();
    auto items = capture_feedback(draw_monitors);
    auto lines = items_of(items, GL_LINE_TOKEN);
    auto glyphs = items_of(items, GL_BITMAP_TOKEN);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].vertices[0][0], window_x(-5), 0.01);
    EXPECT_NEAR(lines[0].vertices[0][1], window_y(2), 0.01);
    EXPECT_NEAR(lines[0].vertices[1][0], window_x(5), 0.01);
    // The atoms are 10 apart, which prints as "10.00" and draws one bitmap per character.
    ASSERT_EQ(glyphs.size(), strlen("10.00"));
    EXPECT_NEAR(glyphs[0].vertices[0][0], window_x(0), 0.01);  // at the midpoint
    EXPECT_NEAR(glyphs[0].vertices[0][1], window_y(2), 0.01);
    // The second glyph starts one advance of '1' after the first, so the text runs left to right
    // from the midpoint.
    EXPECT_NEAR(glyphs[1].vertices[0][0] - glyphs[0].vertices[0][0], font_glyphs['1'].advance, 0.01);
    expect_all_colored(items, 1.0f, 0.5f, 0.25f);
    // The state around the overlay is as it was.
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
}

TEST_F(OverlayTest, AngleAndTorsionMonitorsDrawTheirLines) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "GLY", 1);
    atom* a = add_atom(r, "N", -5, 0, 0);
    atom* b = add_atom(r, "CA", 0, 5, 0);
    atom* c = add_atom(r, "C", 5, 0, 0);
    atom* d = add_atom(r, "O", 5, 5, 3);
    // The vectors from b to a, (-5,-5,0), and from b to c, (5,-5,0), have a dot product of 0. The
    // angle is therefore 90 degrees, shown as "90.00".
    add_monitor_of(MONITOR_ANGLE, {a, b, c});
    frame_matrices();
    auto items = capture_feedback(draw_monitors);
    auto lines = items_of(items, GL_LINE_TOKEN);
    // An angle monitor draws two lines. The second runs from window (100, 75) up to the vertex at
    // window y 112.5.
    ASSERT_EQ(lines.size(), 2u);
    // From the midpoint of the outer atoms to the vertex.
    EXPECT_NEAR(lines[1].vertices[0][0], window_x(0), 0.01);
    EXPECT_NEAR(lines[1].vertices[0][1], window_y(0), 0.01);
    EXPECT_NEAR(lines[1].vertices[1][1], window_y(5), 0.01);
    EXPECT_EQ(items_of(items, GL_BITMAP_TOKEN).size(), strlen("90.00"));
    expect_all_colored(items, 1.0f, 0.5f, 0.25f);

    // Clearing the list lets the torsion monitor become the new head. The frame matrices from the
    // earlier frame_matrices call stay in force.
    free_monitors(cur_world);
    add_monitor_of(MONITOR_TORSION, {a, b, c, d});
    add_monitor_of(MONITOR_TORSION, {a, b, c, nullptr});  // incomplete: skipped
    items = capture_feedback(draw_monitors);
    // The complete torsion draws exactly one line. The monitor with a null fourth atom adds
    // nothing.
    EXPECT_EQ(items_of(items, GL_LINE_TOKEN).size(), 1u);
    EXPECT_FALSE(items_of(items, GL_BITMAP_TOKEN).empty());
}

// Read-outs stack downwards from the top-left corner, 15 pixels apart, and
// move down one line under the edit-mode banner.
TEST_F(OverlayTest, RmsReadoutsStackInTheCorner) {
    molecule* m = add_molecule();
    add_atom(add_residuum(m, "GLY", 1), "CA", 0, 0, 0);
    add_monitor_of(MONITOR_BEST_RMSD, {});
    add_monitor_of(MONITOR_RMSD, {});
    frame_matrices();
    // With the banner on, the whole stack moves down by one 15-pixel line, so the first read-out
    // sits at kHeight - 30 instead of kHeight - 15.
    for (int banner : {0, 1}) {
        single_atom_mode = banner;
        auto glyphs = items_of(capture_feedback(draw_monitors), GL_BITMAP_TOKEN);
        ASSERT_EQ(glyphs.size(), strlen("BEST RMSD: ???") + strlen("RMSD: ???"));
        const feedback_vertex& first = glyphs[0].vertices[0];
        const feedback_vertex& second = glyphs[strlen("BEST RMSD: ???")].vertices[0];
        EXPECT_NEAR(first[0], 5.0f, 0.01);
        EXPECT_NEAR(first[1], kHeight - 15.0f - 15.0f * banner, 0.01);
        EXPECT_NEAR(second[0], 5.0f, 0.01);
        EXPECT_NEAR(second[1], first[1] - 15.0f, 0.01);
        expect_all_colored(glyphs, 1.0f, 0.5f, 0.25f);
    }
    // single_atom_mode is global state, so it is reset here to keep it from reaching later tests.
    single_atom_mode = 0;
}

TEST_F(OverlayTest, RmsReadoutShowsTheValue) {
    // Two one-atom molecules at the same point give an RMSD of 0. That prints as "RMSD: 0.000",
    // which is 11 glyphs.
    for (int i = 0; i < 2; i++) add_atom(add_residuum(add_molecule(), "GLY", 1), "CA", 1, 2, 3);
    add_monitor_of(MONITOR_RMSD, {});
    frame_matrices();
    auto glyphs = items_of(capture_feedback(draw_monitors), GL_BITMAP_TOKEN);
    EXPECT_EQ(glyphs.size(), strlen("RMSD: 0.000"));
}

TEST_F(OverlayTest, BannerIsWhiteInTheTopLine) {
    single_atom_mode = 1;
    frame_matrices();
    // Loading the identity drops the world transform the frame left behind, so screen texts are
    // placed by the projection alone.
    glLoadIdentity();
    auto glyphs = items_of(capture_feedback(draw_screen_texts), GL_BITMAP_TOKEN);
    // The flag is reset before the asserts, so a failing assert cannot leave banner mode on.
    single_atom_mode = 0;
    ASSERT_EQ(glyphs.size(), strlen("SINGLE ATOM MODE. Ctrl-Left to add atom, Ctrl-Right to remove atom."));
    EXPECT_NEAR(glyphs[0].vertices[0][0], 5.0f, 0.01);
    EXPECT_NEAR(glyphs[0].vertices[0][1], kHeight - 15.0f, 0.01);
    expect_all_colored(glyphs, 1, 1, 1);
}

// A label is a green box as wide as its text and 8 pixels high, with the
// text in white on it.
TEST_F(OverlayTest, LabelsSitOnGreenBoxes) {
    // Screen units map at 75 pixels each from the window centre. The box's left edge lands at 100
    // + 0.2 * 75 = 115, and the text baseline at 75 + 0.4 * 75 = 105.
    label* l = add_label("Label", 0.2f, 0.4f, 0.0f);
    frame_matrices();
    glLoadIdentity();
    auto items = capture_feedback(draw_screen_texts);
    auto boxes = items_of(items, GL_POLYGON_TOKEN);
    auto glyphs = items_of(items, GL_BITMAP_TOKEN);
    ASSERT_FALSE(boxes.empty());
    f32 xmin = 1e9f, xmax = -1e9f, ymin = 1e9f, ymax = -1e9f;
    for (const feedback_item& b : boxes)
        for (const feedback_vertex& v : b.vertices) {
            // The box is green at half alpha, so the scene stays partly visible through it.
            expect_color(v, 0.1f, 0.8f, 0.1f, 0.5f);
            xmin = std::min(xmin, v[0]);
            xmax = std::max(xmax, v[0]);
            ymin = std::min(ymin, v[1]);
            ymax = std::max(ymax, v[1]);
        }
    EXPECT_NEAR(xmin, 100.0f + 0.2f * 75.0f, 0.01);
    EXPECT_NEAR(xmax - xmin, f32(text_width(l->text)), 0.01);
    EXPECT_NEAR(ymax - ymin, 8.0f, 0.01);
    ASSERT_EQ(glyphs.size(), 5u);
    EXPECT_NEAR(glyphs[0].vertices[0][1], 75.0f + 0.4f * 75.0f, 0.01);
    expect_all_colored(glyphs, 1, 1, 1);
}

// An atom label stands in front of its atom, by 1.5 van der Waals radii
// times the sphere scale for a sphere, 0.25 otherwise; only drawn atoms.
TEST_F(OverlayTest, AtomLabelsStandInFrontOfDrawnAtoms) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "GLY", 1);
    atom* sphere = add_atom(r, "C", -5, 0, 0, 6);
    atom* wire = add_atom(r, "N", 5, 0, 0, 7);
    atom* hidden = add_atom(r, "O", 0, 5, 0, 8);
    for (atom* a : {sphere, wire, hidden}) a->label = memdebug_strdup("X");
    sphere->style = STYLE_SPHERES;
    wire->style = STYLE_WIRE;
    hidden->style = STYLE_NONE;
    m->atom_styles = STYLE_SPHERES | STYLE_WIRE;
    // Rebuilding and drawing sets each atom's drawn flag. draw_atom_labels labels only atoms with
    // that flag set.
    rebuild_and_draw();
    ASSERT_TRUE(sphere->drawn && wire->drawn && !hidden->drawn);
    frame_matrices();
    auto glyphs = items_of(capture_feedback(draw_atom_labels), GL_BITMAP_TOKEN);
    ASSERT_EQ(glyphs.size(), 2u);
    f32 r_sphere = 1.5f * element_table[6].vdw_radius;  // 2.55 for carbon
    EXPECT_NEAR(r_sphere, 2.55f, 1e-5);
    EXPECT_NEAR(glyphs[0].vertices[0][0], window_x(-5), 0.01);
    // The sphere label stands 2.55 + 0.1 = 2.65 in front of its atom, giving (1 + 0.09735) / 2 ≈
    // 0.54868. The wire label, at 0.35, gives ≈ 0.54983.
    EXPECT_NEAR(glyphs[0].vertices[0][2], window_depth(r_sphere + 0.1f), 1e-5);
    EXPECT_NEAR(glyphs[1].vertices[0][2], window_depth(0.25f + 0.1f), 1e-5);
    expect_all_colored(glyphs, 0.9f, 0.9f, 0.9f);
}

TEST_F(OverlayTest, TemporaryLineLastsOneFrame) {
    // Setting the line arms temp_line_pending. Each draw of the line clears it again, so the line
    // shows in one frame only.
    set_temp_line(-5, 0, 0, 5, 0, 0);
    EXPECT_EQ(temp_line_pending, 1);
    frame_matrices();
    // The frame drew it and disarmed it.
    EXPECT_EQ(temp_line_pending, 0);
    set_temp_line(-5, 0, 0, 5, 0, 0);
    auto lines = items_of(capture_feedback(draw_temp_line_and_axes), GL_LINE_TOKEN);
    ASSERT_EQ(lines.size(), 1u);
    expect_all_colored(lines, 1, 1, 1);
    // The capture just before this one disarmed the line, so a second draw has nothing to show.
    EXPECT_TRUE(items_of(capture_feedback(draw_temp_line_and_axes), GL_LINE_TOKEN).empty());
}

TEST_F(OverlayTest, AxesAreGreyWithArrowHeads) {
    cur_world->view->axes = 1;
    frame_matrices();
    auto lines = items_of(capture_feedback(draw_temp_line_and_axes), GL_LINE_TOKEN);
    ASSERT_EQ(lines.size(), 9u);
    expect_all_colored(lines, 0.5f, 0.5f, 0.5f);
    EXPECT_NEAR(lines[0].vertices[0][0], window_x(-10), 0.01);
    EXPECT_NEAR(lines[0].vertices[1][0], window_x(10), 0.01);
    EXPECT_NEAR(lines[1].vertices[1][1], window_y(1), 0.01);  // x head to (9, 1, 0)
    cur_world->view->axes = 0;
    // With the axes off and no temporary line armed, draw_temp_line_and_axes emits no lines.
    EXPECT_TRUE(items_of(capture_feedback(draw_temp_line_and_axes), GL_LINE_TOKEN).empty());
}

TEST_F(OverlayTest, PanelIsAnOutlinedClearQuad) {
    add_graph_of(GRAPH_2D);
    frame_matrices();
    auto items = capture_feedback(draw_graphs);
    auto polygons = items_of(items, GL_POLYGON_TOKEN);
    auto lines = items_of(items, GL_LINE_TOKEN);
    ASSERT_FALSE(polygons.empty());
    for (const feedback_item& p : polygons)
        for (const feedback_vertex& v : p.vertices) expect_color(v, 0.5f, 0.5f, 1.0f, 0.0f);
    EXPECT_EQ(lines.size(), 4u);
    expect_all_colored(lines, 1, 1, 1);
    // Lighting is still enabled after the panel, which shows the draw restored it after its unlit
    // outline.
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    // In a frame the outline shows: the clear fill does not hide it.
    gl_render_frame();
    save_png("graph_panel");
    // Panel x -0.5 lands at window x 100 - 0.5 * 75 = 62.5, where the white outline should leave
    // pixels that are not opaque black.
    EXPECT_GT(count_differing(60, 70, 65, 80, {0, 0, 0, 255}, 100), 5);  // left edge, x = -0.5
    // The window centre lies inside the panel, and its pixel keeps the clear colour with zero
    // alpha.
    EXPECT_TRUE(near_color(surface->pixel(100, 75), 0, 0, 0, 0));             // the fill is clear
}

TEST_F(OverlayTest, DistanceMapNeedsATrace) {
    add_graph_of(GRAPH_DISTANCE_MAP);
    frame_matrices();
    EXPECT_TRUE(capture_feedback(draw_graphs).empty());  // no molecule
    add_atom(add_residuum(add_molecule(), "HOH", 1), "O", 0, 0, 0, 8);
    // A water molecule has no trace points, so the map draws nothing at all.
    EXPECT_TRUE(capture_feedback(draw_graphs).empty());  // no trace: not even the outline
}

TEST_F(OverlayTest, DistanceMapColoursCellsByDistance) {
    make_color_ramp(RAMP_BLUE_GREEN_RED);
    molecule* m = add_peptide(3);
    // A three-residue peptide gives three trace points, which makes a 3 by 3 grid of cells.
    ASSERT_GT(build_backbone(m), 0);
    ASSERT_EQ(m->nbb, 3);
    graph* g = add_graph_of(GRAPH_DISTANCE_MAP);
    frame_matrices();
    auto items = capture_feedback(draw_graphs);
    auto lines = items_of(items, GL_LINE_TOKEN);
    EXPECT_EQ(lines.size(), 4u);
    // Cell (column 2, row 0): trace atoms 7.6 apart; window coordinates of
    // the projection alone (identity model-view).
    int k = int(7.6f / 30.0f * 1000.0f);
    // The centre of column 2 of 3 lies 2.5 thirds across the graph, and the centre of row 0 lies
    // half a third up. Both are converted at 75 pixels per unit.
    f32 cell_x = 100.0f + (g->x + 2.5f * g->width / 3.0f) * 75.0f;
    f32 cell_y = 75.0f + (g->y + 0.5f * g->height / 3.0f) * 75.0f;
    bool found = false;
    for (const feedback_item& p : items_of(items, GL_POLYGON_TOKEN)) {
        f32 x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (const feedback_vertex& v : p.vertices) {
            x0 = std::min(x0, v[0]);
            x1 = std::max(x1, v[0]);
            y0 = std::min(y0, v[1]);
            y1 = std::max(y1, v[1]);
        }
        // Strict bounds keep the cell centre from matching a polygon that only touches it at an
        // edge.
        if (x0 < cell_x && cell_x < x1 && y0 < cell_y && cell_y < y1) {
            found = true;
            expect_color(p.vertices[0], color_ramp[k][0], color_ramp[k][1], color_ramp[k][2]);
        }
    }
    EXPECT_TRUE(found);
}

// A long chain is mapped through evenly spaced trace points, so a frame
// costs no more than a map of DISTANCE_MAP_MAX_POINTS residues.
TEST_F(OverlayTest, DistanceMapOfALongChainIsSampled) {
    molecule* m = add_peptide(DISTANCE_MAP_MAX_POINTS + 100);
    ASSERT_GT(build_backbone(m), 0);
    add_graph_of(GRAPH_DISTANCE_MAP);
    frame_matrices();
    size_t quads = 0;
    // The feedback buffer is enlarged so a full map fits. Four-vertex polygons count as two
    // triangles and three-vertex ones as one.
    for (const feedback_item& p : items_of(capture_feedback(draw_graphs, 1 << 25), GL_POLYGON_TOKEN))
        quads += p.vertices.size() == 4 ? 2 : 1;
    const size_t n = DISTANCE_MAP_MAX_POINTS;
    // For example, with n = 100 the expected count is 2 * 100 * 101 = 20200.
    EXPECT_EQ(quads, 2 * n * (n + 1));  // two triangles for each of the n(n+1) cells drawn
}

TEST_F(OverlayTest, HiddenGraphsDrawNothing) {
    add_graph_of(GRAPH_2D);
    // opt_hide_graphs suppresses graph drawing entirely, outline included.
    opt_hide_graphs = 1;
    frame_matrices();
    EXPECT_TRUE(capture_feedback(draw_graphs).empty());
}

}  // namespace

namespace {

// The white text shows on its box, and the molecules drawn after the labels
// stay behind both.
TEST_F(OverlayTest, LabelTextShowsOnItsBox) {
    label* l = add_label("WWWW", -0.2f, 0.0f, 0.0f);
    molecule* m = add_molecule();
    // The atom at z 50 has depth (1 + 0.05) / 2 = 0.525, nearer than a label at z 0. It is drawn
    // after the labels, and the test expects it to stay hidden behind them anyway.
    atom* a = add_atom(add_residuum(m, "HOH", 1), "O", 0, 0, 50, 8);
    a->style = STYLE_SPHERES;
    m->atom_styles = STYLE_SPHERES;
    for (f32& c : a->color) c = 1.0f;
    // Setting green to 0 makes the sphere magenta, and none of the magenta thresholds below can
    // match white text or a green box.
    a->color[1] = 0.0f;  // magenta, told apart from the white text
    rebuild_and_draw();
    save_png("label_on_box");
    // x0 is 100 - 0.2 * 75 = 85, the label's left edge. The window spans the text width and the
    // box's 8-pixel height from y 75.
    int x0 = 100 - 15, x1 = x0 + text_width(l->text), y0 = 75, y1 = 75 + 8;
    int white = 0, green = 0, magenta = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            rgba_pixel p = surface->pixel(x, y);
            // The three tests do not overlap: white needs red above 200, and green needs red below
            // 60.
            white += p[0] > 200 && p[1] > 200 && p[2] > 200;
            green += p[1] > 60 && p[0] < 60;
            magenta += p[0] > 100 && p[1] < 60 && p[2] > 100;
        }
    EXPECT_GT(white, 10);
    EXPECT_GT(green, 10);
    // Any magenta pixel inside the box means the sphere was drawn over the label.
    EXPECT_EQ(magenta, 0);
}

}  // namespace
