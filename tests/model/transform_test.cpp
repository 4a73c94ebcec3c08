/*
 * Tests the view rotation, centring, window fitting, screen unprojection, collision test and the
 * moving, turning and mirroring of molecules and selected atoms. The expected values are rebuilt
 * independently: Mat and turn_x, turn_y and turn_z write out the screen-axis turns, drawn_at
 * projects a world point as the frame draws it, and pairwise_bumps is a brute-force collision
 * reference. Parameterised suites sweep tables of cases and name each test after its case. The
 * fixture's TearDown restores the collision and picking globals that the tests change, so that
 * each test starts from the same settings.
 */
#include "model/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/config.h"
#include "model/backbone.h"
#include "model/elements.h"
#include "model/geometry.h"
#include "model/selection.h"
#include "model/worlds.h"
#include "tests/support/fixtures.h"

namespace {

// π/2 rounded to f32, so quarter-turn checks use tolerances rather than exact zeros.
const f32 kQuarter = (f32)(M_PI / 2);

class TransformTest : public ModelTest {
protected:
    // The tests change these globals, so they are put back before the base TearDown runs, and the
    // next test starts with the default factor, no excluded volume and no picked atom.
    void TearDown() override {
        excluded_volume = 0;
        bump_factor = 0.75f;
        last_picked_atom = nullptr;
        ModelTest::TearDown();
    }
};

view* cur_view() { return cur_world->view; }

void expect_row(const f64* row, f64 x, f64 y, f64 z, f64 tol = 1e-12) {
    EXPECT_NEAR(row[0], x, tol);
    EXPECT_NEAR(row[1], y, tol);
    EXPECT_NEAR(row[2], z, tol);
}

void expect_frame(const coordinate_frame* f, f32 x, f32 y, f32 z, f32 tol = 1e-5f) {
    EXPECT_NEAR(f->x, x, tol);
    EXPECT_NEAR(f->y, y, tol);
    EXPECT_NEAR(f->z, z, tol);
}

// A command that moves a frame must also refresh pos exactly, which these equality checks require.
void expect_pos_is_frame(const atom* a) {
    EXPECT_EQ(a->pos[0], a->frame->x);
    EXPECT_EQ(a->pos[1], a->frame->y);
    EXPECT_EQ(a->pos[2], a->frame->z);
}

void select_atom(atom* a) {
    a->flag |= FLAG_SELECTED;
    update_selection(nullptr);
}

// The turns about the screen axes, written out as matrices.
struct Mat {
    f64 m[3][3];
};

// Rows of the rotation each view command should apply for a positive angle; where the signs sit
// fixes the direction of turn that ViewTurnTest holds the commands to.
Mat turn_y(f64 a) { return {{{cos(a), 0, sin(a)}, {0, 1, 0}, {-sin(a), 0, cos(a)}}}; }
Mat turn_x(f64 a) { return {{{1, 0, 0}, {0, cos(a), sin(a)}, {0, -sin(a), cos(a)}}}; }
Mat turn_z(f64 a) { return {{{cos(a), -sin(a), 0}, {sin(a), cos(a), 0}, {0, 0, 1}}}; }

Mat mul(const Mat& a, const Mat& b) {
    // Zero-initialised so that the triple loop can accumulate into it.
    Mat r{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

void apply(const Mat& a, f64* v) {
    // The results go to r first, since v is still read while the product is formed.
    f64 r[3];
    for (int i = 0; i < 3; i++) r[i] = a.m[i][0] * v[0] + a.m[i][1] * v[1] + a.m[i][2] * v[2];
    for (int i = 0; i < 3; i++) v[i] = r[i];
}

// ---------------------------------------------------------------------------
// The view

TEST_F(TransformTest, QuarterTurnAboutYOnIdentity) {
    // turn_y(pi/2) has rows (0, 0, 1), (0, 1, 0) and (-1, 0, 0), which the identity view must take
    // on.
    rotate_view_y(kQuarter);
    expect_row(cur_view()->rotx, 0, 0, 1, 1e-7);
    expect_row(cur_view()->roty, 0, 1, 0, 1e-7);
    expect_row(cur_view()->rotz, -1, 0, 0, 1e-7);
}

struct AxisCase {
    const char* name;
    void (*turn)(f32);
    Mat (*expected)(f64);
};

class ViewTurnTest : public TransformTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(ViewTurnTest, TurnIsQTimesR) {
    // Starting away from the identity makes Q·R and R·Q differ, so the check tells which side the
    // turn is applied on.
    rotate_view_x(0.4f);  // a start that is not the identity
    rotate_view_z(-0.9f);
    view before = *cur_view();
    GetParam().turn(0.3f);
    // The angle is widened from the same f32 the command received, so both sides turn by the same
    // amount.
    Mat q = GetParam().expected((f64)0.3f);
    const f64* old_rows[3] = {before.rotx, before.roty, before.rotz};
    const f64* new_rows[3] = {cur_view()->rotx, cur_view()->roty, cur_view()->rotz};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            // Entry (i, j) of Q times the old rows: the new turn is applied on the screen side of
            // the old rotation.
            f64 want = q.m[i][0] * old_rows[0][j] + q.m[i][1] * old_rows[1][j] + q.m[i][2] * old_rows[2][j];
            EXPECT_NEAR(new_rows[i][j], want, 1e-12) << "row " << i << " column " << j;
        }
}

TEST_P(ViewTurnTest, FourQuarterTurnsGiveIdentity) {
    // Four rounded quarter turns come back to the identity only within 1e-6.
    for (int i = 0; i < 4; i++) GetParam().turn(kQuarter);
    expect_row(cur_view()->rotx, 1, 0, 0, 1e-6);
    expect_row(cur_view()->roty, 0, 1, 0, 1e-6);
    expect_row(cur_view()->rotz, 0, 0, 1, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Axes, ViewTurnTest,
                         ::testing::Values(AxisCase{"X", rotate_view_x, turn_x}, AxisCase{"Y", rotate_view_y, turn_y},
                                           AxisCase{"Z", rotate_view_z, turn_z}),
                         [](const ::testing::TestParamInfo<AxisCase>& i) { return std::string(i.param.name); });

TEST_F(TransformTest, RotateAndUnrotateUseRowsAndTranspose) {
    rotate_view_y(0.5f);
    rotate_view_x(1.1f);
    const view* v = cur_view();
    f64 x = 1, y = 0, z = 0;
    view_rotate_d(&x, &y, &z);  // R e1 is R's first column
    EXPECT_DOUBLE_EQ(x, v->rotx[0]);
    EXPECT_DOUBLE_EQ(y, v->roty[0]);
    EXPECT_DOUBLE_EQ(z, v->rotz[0]);
    x = 0, y = 1, z = 0;
    view_unrotate_d(&x, &y, &z);  // R^T e2 is R's second row
    // Tolerance 0: applying Rᵀ to e2 only copies the second row.
    expect_row(v->roty, x, y, z, 0);

    f32 a = 1.5f, b = -2.0f, c = 0.25f;
    view_rotate_f(&a, &b, &c);
    // The expected value is the first row's dot product in double, narrowed to f32.
    f32 rx = (f32)(v->rotx[0] * 1.5 + v->rotx[1] * -2.0 + v->rotx[2] * 0.25);
    EXPECT_FLOAT_EQ(a, rx);
    // Rᵀ undoes R because the rows stay orthonormal, up to f32 rounding.
    view_unrotate_f(&a, &b, &c);
    EXPECT_NEAR(a, 1.5f, 1e-6f);
    EXPECT_NEAR(b, -2.0f, 1e-6f);
    EXPECT_NEAR(c, 0.25f, 1e-6f);
}

TEST_F(TransformTest, ResetViewRestoresIdentityScaleAndShift) {
    rotate_view_z(0.7f);
    rotate_view_y(0.2f);
    // Scale and shift are spoiled by hand so that reset_view must restore them too.
    cur_view()->sc = 0.02f;
    cur_view()->dxdy[0] = 3;
    cur_view()->dxdy[2] = -8;
    reset_view();
    expect_row(cur_view()->rotx, 1, 0, 0, 0);
    expect_row(cur_view()->roty, 0, 1, 0, 0);
    expect_row(cur_view()->rotz, 0, 0, 1, 0);
    EXPECT_EQ(cur_view()->sc, 1.0f);
    for (f32 d : cur_view()->dxdy) EXPECT_EQ(d, 0.0f);
}

TEST_F(TransformTest, AddMoleculeShift) {
    molecule* m = add_molecule();
    m->shift[0] = 1, m->shift[1] = -2, m->shift[2] = 0.5f;
    f32 x = 10, y = 10, z = 10;
    add_molecule_shift(m, &x, &y, &z);
    EXPECT_EQ(x, 11.0f);
    EXPECT_EQ(y, 8.0f);
    EXPECT_EQ(z, 10.5f);
}

// ---------------------------------------------------------------------------
// Centring and fitting

TEST_F(TransformTest, CenterMoleculeCentresItsBoxThroughTheShift) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "LIG", 1);
    add_atom(r, "C1", 2, 10, -4);
    add_atom(r, "C2", 6, 20, 4);
    m->center[0] = 7;
    // The box x 2..6, y 10..20, z -4..4 has centre (4, 15, 0), so the shift becomes its negative;
    // the stray center[0] = 7 must be cleared to 0.
    center_molecule(m);
    EXPECT_EQ(m->shift[0], -4.0f);
    EXPECT_EQ(m->shift[1], -15.0f);
    EXPECT_EQ(m->shift[2], 0.0f);
    for (f32 c : m->center) EXPECT_EQ(c, 0.0f);
    EXPECT_EQ(r->atoms->frame->x, 2.0f);  // coordinates untouched
}

TEST_F(TransformTest, CenterMoleculeWithSelectionCountsSelectedAtomsOnly) {
    molecule* m = add_molecule("A");
    residuum* r = add_residuum(m, "LIG", 1);
    add_atom(r, "C1", 0, 0, 0);
    atom* picked = add_atom(r, "C2", 10, 20, 30);
    molecule* other = add_molecule("B");
    add_atom(add_residuum(other, "LIG", 1), "C1", 5, 5, 5);
    other->shift[0] = 9;
    // Only the selected atom at (10, 20, 30) spans the box, so the shift is its negative.
    select_atom(picked);
    center_all_molecules();
    EXPECT_EQ(m->shift[0], -10.0f);
    EXPECT_EQ(m->shift[1], -20.0f);
    EXPECT_EQ(m->shift[2], -30.0f);
    // No atom of B is selected: B is left as it was.
    EXPECT_EQ(other->shift[0], 9.0f);
}

TEST_F(TransformTest, CenterWorldKeepsRelativePlacement) {
    molecule* a = add_molecule("A");
    atom* a1 = add_atom(add_residuum(a, "LIG", 1), "C1", 0, 0, 0);
    add_atom(a->residua, "C2", 4, 2, 0);
    molecule* b = add_molecule("B");
    atom* b1 = add_atom(add_residuum(b, "LIG", 1), "C1", 20, 10, 6);
    b->shift[2] = 4;
    f32 before = atom_distance(a1, b1);
    center_world();
    EXPECT_FLOAT_EQ(atom_distance(a1, b1), before);
    // Displayed box: x 0..20, y 0..10, z 0..10.
    EXPECT_EQ(a->shift[0], -10.0f);
    EXPECT_EQ(a->shift[1], -5.0f);
    EXPECT_EQ(a->shift[2], -5.0f);
    // B's z shift is 4 - 5 = -1: every molecule loses the box centre (10, 5, 5) from its shift.
    EXPECT_EQ(b->shift[2], -1.0f);
    // Each centre becomes the middle of the molecule's own box without its shift: A spans x 0..4
    // and y 0..2, and B sits at (20, 10, 6).
    EXPECT_EQ(a->center[0], 2.0f);
    EXPECT_EQ(a->center[1], 1.0f);
    EXPECT_EQ(b->center[0], 20.0f);
    EXPECT_EQ(b->center[2], 6.0f);
}

TEST_F(TransformTest, CenterWorldWithSelectionSpansSelectedAtoms) {
    molecule* a = add_molecule("A");
    residuum* r = add_residuum(a, "LIG", 1);
    atom* s1 = add_atom(r, "C1", 2, 2, 2);
    add_atom(r, "C2", 100, 100, 100);
    molecule* b = add_molecule("B");
    atom* s2 = add_atom(add_residuum(b, "LIG", 1), "C1", 6, 2, 2);
    molecule* none = add_molecule("NONE");
    add_atom(add_residuum(none, "LIG", 1), "C1", 50, 50, 50);
    none->center[0] = 5;
    s1->flag |= FLAG_SELECTED;
    s2->flag |= FLAG_SELECTED;
    update_selection(nullptr);
    center_world();
    // Selected atoms at x 2 and 6, both at y 2, give the box centre (4, 2, 2).
    EXPECT_EQ(a->shift[0], -4.0f);
    EXPECT_EQ(a->shift[1], -2.0f);
    EXPECT_EQ(b->shift[0], -4.0f);
    EXPECT_EQ(a->center[0], 2.0f);  // the unselected atom spans nothing
    EXPECT_EQ(none->center[0], 0.0f);  // no counted atom: the bounds cancel
    EXPECT_EQ(none->shift[0], -4.0f);  // but it moves with the world
}

TEST_F(TransformTest, CentringAnEmptyWorldChangesNothing) {
    molecule* m = add_molecule();
    m->shift[1] = 3;
    // A molecule without atoms gives no bounds, and the expected shift shows that neither command
    // then touches it.
    center_world();
    center_all_molecules();
    EXPECT_EQ(m->shift[1], 3.0f);
}

struct FitCase {
    const char* name;
    f32 ex, ey, ez;  // extents of the structure
    f32 width, height;
    f32 sc, maxdist;
};

class FitTest : public TransformTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitTest, ScaleFollowsTheLargestExtent) {
    const FitCase& c = GetParam();
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "LIG", 1);
    add_atom(r, "C1", 5, 5, 5);
    add_atom(r, "C2", 5 + c.ex, 5 + c.ey, 5 + c.ez);
    // The shift only moves the structure; the fit depends on its extent, which the second atom
    // sets relative to the first.
    m->shift[0] = -100;
    fit_to_window(c.width, c.height);
    EXPECT_FLOAT_EQ(cur_view()->sc, c.sc);
    EXPECT_EQ(cur_world->maxdist, c.maxdist);
}

INSTANTIATE_TEST_SUITE_P(Extents, FitTest,
                         ::testing::Values(FitCase{"WideInWideView", 40, 10, 5, 800, 600, 0.045f, 40},
                                           FitCase{"SquareInWideView", 30, 30, 10, 800, 600, 0.06f, 30},
                                           FitCase{"ShortWindow", 40, 10, 5, 751, 560, 0.042f, 40},
                                           // Views over 600 pixels high: the extent spans 1.8 of the
                                           // 2 units of the height, or of the 2 w / h of the width.
                                           FitCase{"TallInTallView", 10, 50, 20, 300, 900, 0.012f, 50},
                                           FitCase{"MaximisedWindow", 40, 10, 5, 1592, 1162, 0.045f, 40},
                                           FitCase{"SinglePoint", 0, 0, 0, 800, 600, 1.8f, 0},
                                           FitCase{"SinglePointInTallView", 0, 0, 0, 500, 1000, 0.9f, 0}),
                         [](const ::testing::TestParamInfo<FitCase>& i) { return std::string(i.param.name); });

TEST_F(TransformTest, FitCountsEveryAtomWithItsMoleculeShift) {
    molecule* a = add_molecule("A");
    atom* chosen = add_atom(add_residuum(a, "LIG", 1), "C1", 0, 0, 0);
    molecule* b = add_molecule("B");
    add_atom(add_residuum(b, "LIG", 1), "C1", 0, 0, 0);
    // B's atom lies 60 above A's once its shift is counted, so the extent is 60 and the scale is
    // 1.8 / 60 = 0.03.
    b->shift[1] = 60;
    select_atom(chosen);  // a selection does not narrow the fit
    fit_to_window(800, 600);
    EXPECT_EQ(cur_world->maxdist, 60.0f);
    EXPECT_FLOAT_EQ(cur_view()->sc, 0.03f);
}

// A turned view shows the world across other axes: two atoms 40 apart along
// x and along y lie 40 * sqrt(2) apart along the screen's y axis once the
// view is turned by 45 degrees about its z axis. Where the world lies does
// not matter, only how far it reaches from its box's centre.
TEST_F(TransformTest, FitMeasuresTheWorldAcrossTheTurnedView) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "LIG", 1);
    add_atom(r, "C1", 0, 0, 0);
    add_atom(r, "C2", 40, 40, 0);
    m->shift[0] = -100;
    rotate_view_z(0.785398163f);
    fit_to_window(800, 600);
    const f32 diagonal = 40.0f * std::sqrt(2.0f);
    EXPECT_NEAR(cur_world->maxdist, diagonal, 1e-4);
    // The same rule as in FitTest: 0.003 · 600 divided by the extent across the turned view.
    EXPECT_NEAR(cur_view()->sc, 0.003f * 600 / diagonal, 1e-7);
    reset_view();
    fit_to_window(800, 600);
    EXPECT_EQ(cur_world->maxdist, 40.0f);
    EXPECT_FLOAT_EQ(cur_view()->sc, 0.045f);
}

TEST_F(TransformTest, FitOfAnEmptyWorldLeavesScaleAndExtent) {
    add_molecule();
    // Preset values show that a world with no atom leaves both unchanged.
    cur_world->maxdist = 12;
    cur_view()->sc = 0.5f;
    fit_to_window(800, 600);
    EXPECT_EQ(cur_world->maxdist, 12.0f);
    EXPECT_EQ(cur_view()->sc, 0.5f);
}

TEST_F(TransformTest, FitToAViewOfNoSizeKeepsTheScale) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "LIG", 1);
    add_atom(r, "C1", 0, 0, 0);
    add_atom(r, "C2", 20, 0, 0);
    cur_view()->sc = 0.5f;
    // The expected values show the extent still measured while the scale is kept.
    fit_to_window(0, 600);
    EXPECT_EQ(cur_view()->sc, 0.5f);
    EXPECT_EQ(cur_world->maxdist, 20.0f);
}

// ---------------------------------------------------------------------------
// Screen points

TEST_F(TransformTest, UnprojectionMatchesTheProjection) {
    // Orthographic: the viewport spans -aspect..aspect by -1..1 at z = 100.
    f64 p[3];
    cur_view()->pe = 0;
    // The corner x = 640, y = 40 + 480 of a 640 × 480 viewport starting at y 40 maps to (aspect,
    // 1), with aspect 640 / 480 = 4/3.
    unproject_near(640, 40 + 480, 0, 40, 640, 480, p);
    EXPECT_NEAR(p[0], 4.0 / 3, 1e-6);
    EXPECT_NEAR(p[1], 1, 1e-12);
    EXPECT_EQ(p[2], 100);
    // Perspective: the near plane at z = -1 spans tan(0.33 fov / 2).
    cur_view()->pe = 1;
    // fov 100 gives the 33-degree field named in the comment above.
    fov = 100;
    // The middle column, x = 320, lies on the axis.
    unproject_near(320, 240 + 480 / 2, 0, 240, 640, 480, p);
    EXPECT_NEAR(p[0], 0, 1e-12);
    // The corner (0, 0) reaches -aspect · tan(16.5°) and -tan(16.5°) on the plane z = -1.
    unproject_near(0, 0, 0, 0, 640, 480, p);
    f64 half = tan(33.0 / 2 * M_PI / 180);
    EXPECT_NEAR(p[0], -4.0 / 3 * half, 1e-6);
    EXPECT_NEAR(p[1], -half, 1e-12);
    EXPECT_EQ(p[2], -1);
}

// Where the frame draws the world point q in a w x h view, in pixels from
// the view's top-left corner: the camera 10 units in front of the origin,
// then the view's shift, rotation and scale, then the scene projection
// (a perspective of 0.33 fov degrees, or the box -aspect..aspect by -1..1).
void drawn_at(const f32* q, f64 w, f64 h, f64* px) {
    const view* v = cur_view();
    const f64* rows[3] = {v->rotx, v->roty, v->rotz};
    f64 e[3];
    for (int i = 0; i < 3; i++) e[i] = v->dxdy[i] + v->sc * (rows[i][0] * q[0] + rows[i][1] * q[1] + rows[i][2] * q[2]);
    e[2] -= 10.0;
    f64 aspect = w / h, nx = e[0] / aspect, ny = e[1];
    if (v->pe) {
        f64 f = 1.0 / tan(0.33 * fov / 2 * M_PI / 180);
        // Perspective divides by the distance in front of the eye, -e[2], and scales by the
        // cotangent of half the field of view.
        nx = f / aspect * e[0] / -e[2];
        ny = f * e[1] / -e[2];
    }
    px[0] = (nx + 1) / 2 * w;
    // Pixel rows count down from the top, hence h minus the upward coordinate.
    px[1] = h - (ny + 1) / 2 * h;
}

struct PlanePointCase {
    const char* name;
    u8 pe;
    f32 sc;
    f32 dxdy[3];
    f32 ay, ax, az;  // turns of the view
    f64 x, y;        // the pixel
    bool in_plane;   // the origin lies in front of the near plane
};

// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const PlanePointCase& c, std::ostream* os) { *os << c.name; }

class PlanePointTest : public TransformTest, public ::testing::WithParamInterface<PlanePointCase> {};

// The point lies under the centre of the pixel and, when the world's origin
// is in sight, in the plane through it that faces the viewer.
TEST_P(PlanePointTest, IsDrawnUnderThePixel) {
    const PlanePointCase& c = GetParam();
    const f32 w = 748, h = 466;
    fov = 100;
    view* v = cur_view();
    v->pe = c.pe;
    v->sc = c.sc;
    memcpy(v->dxdy, c.dxdy, sizeof c.dxdy);
    rotate_view_y(c.ay);
    rotate_view_x(c.ax);
    rotate_view_z(c.az);
    f32 p[3];
    view_plane_point(c.x, c.y, w, h, p);
    f64 px[2];
    drawn_at(p, w, h, px);
    // The point must land under the pixel's centre, half a pixel in from its corner.
    EXPECT_NEAR(px[0], c.x + 0.5, 0.01);
    EXPECT_NEAR(px[1], c.y + 0.5, 0.01);
    if (c.in_plane) {
        // rotz is the world direction along the screen's z axis, so a zero dot product puts p in
        // the plane through the origin that faces the viewer.
        const f64* z = v->rotz;
        EXPECT_NEAR(z[0] * p[0] + z[1] * p[1] + z[2] * p[2], 0.0, 1e-3);
    }
}

// In the last case the z shift of 12 puts the origin 2 units behind the eye at z 10, so only the
// pixel is checked.
INSTANTIATE_TEST_SUITE_P(
    Views, PlanePointTest,
    ::testing::Values(PlanePointCase{"OrthoCentre", 0, 1.0f, {0, 0, 0}, 0, 0, 0, 373, 232, true},
                      PlanePointCase{"OrthoFittedShiftedTurned", 0, 0.035f, {0.3f, -0.2f, 0.5f}, 0.7f, -0.4f, 1.1f, 37,
                                     411, true},
                      PlanePointCase{"PerspectiveCentre", 1, 1.0f, {0, 0, 0}, 0, 0, 0, 373, 232, true},
                      PlanePointCase{"PerspectiveFittedShiftedTurned", 1, 0.035f, {0.3f, -0.2f, -2.0f}, 0.7f, -0.4f,
                                     1.1f, 700, 12, true},
                      PlanePointCase{"PerspectiveOriginBehindTheEye", 1, 0.035f, {0, 0, 12.0f}, 0.2f, 0, 0, 100,
                                     300, false}),
    [](const ::testing::TestParamInfo<PlanePointCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Collision test and moving molecules

f32 vdw(u8 element) { return element_table[element].vdw_radius; }

// The collision test as defined: every atom of every other molecule against
// every atom of m.
int pairwise_bumps(molecule* m) {
    for (molecule* n = cur_world->molecules; n; n = n->next) {
        if (n == m) continue;
        for (residuum* rn = n->residua; rn; rn = rn->next)
            for (atom* a = rn->atoms; a; a = a->next)
                for (residuum* rm = m->residua; rm; rm = rm->next)
                    for (atom* b = rm->atoms; b; b = b->next) {
                        f32 sum = vdw(a->element) + vdw(b->element);
                        f32 threshold = bump_factor * sum;
                        if (atom_distance(a, b) < threshold) return 1;
                    }
    }
    return 0;
}

molecule* single_atom_molecule(const char* name, f32 x, f32 y, f32 z, u8 element = 6) {
    molecule* m = add_molecule(name);
    add_atom(add_residuum(m, "LIG", 1), "X", x, y, z, element);
    return m;
}

// A fixed-seed linear congruential generator, so each run builds the same clouds; next keeps the
// top 24 of the 32 bits and scales them into [0, 1).
struct Lcg {
    uint32_t state;
    f32 next() {
        state = state * 1664525u + 1013904223u;
        return (f32)(state >> 8) * (1.0f / 16777216.0f);
    }
};

TEST_F(TransformTest, CollisionTestAgreesWithPairwiseDefinition) {
    Lcg rng{12345};
    const u8 elements[] = {1, 6, 7, 8, 16, 0};
    auto cloud = [&](const char* name, int n, f32 size, f32 x0) {
        molecule* mol = add_molecule(name);
        residuum* r = add_residuum(mol, "LIG", 1);
        for (int i = 0; i < n; i++)
            add_atom(r, "X", x0 + size * rng.next(), size * rng.next(), size * rng.next(), elements[i % 6]);
        return mol;
    };
    cloud("A", 80, 20, 0)->shift[1] = 1.5f;
    molecule* m = cloud("M", 25, 6, 0);
    // B outnumbers the rest, so its test puts the other side into the grid.
    molecule* b = cloud("B", 200, 20, 30);
    int hits = 0, misses = 0;
    for (f32 factor : {0.75f, 0.4f, 1.3f}) {
        bump_factor = factor;
        for (int step = 0; step < 300; step++) {
            // M sweeps along x through both clouds while y swings and z jumps, giving positions
            // that are clear of A and B and positions that touch them.
            m->shift[0] = -12 + 0.17f * (f32)step;
            m->shift[1] = 8 * (f32)sin(0.1 * step);
            m->shift[2] = 24 * rng.next() - 6;
            for (molecule* moved : {m, b}) {
                // Both the small moved molecule and the large B are checked against the
                // brute-force count at every position.
                int want = pairwise_bumps(moved);
                ASSERT_EQ(molecule_bumps(moved), want) << moved->name << " factor " << factor << " step " << step;
                (want ? hits : misses)++;
            }
        }
    }
    // Both outcomes must occur, or the agreement would prove nothing about one of them.
    EXPECT_GT(hits, 0);
    EXPECT_GT(misses, 0);
}

TEST_F(TransformTest, CollisionNeedsDistanceStrictlyBelowThreshold) {
    single_atom_molecule("A", 0, 0, 0, 6);
    molecule* b = single_atom_molecule("B", 0, 0, 0, 8);
    const f32 threshold = 0.75f * (vdw(6) + vdw(8));
    // At exactly the threshold there is no bump: the distance must be strictly below it.
    b->shift[0] = threshold;
    EXPECT_EQ(molecule_bumps(b), 0);
    bool seen[2] = {false, false};
    f32 x = threshold;
    // Step 4 ulps down, then walk 9 adjacent floats up across the threshold, comparing each with
    // the reference.
    for (int k = 0; k < 4; k++) x = nextafterf(x, 0.0f);
    for (int k = -4; k <= 4; k++, x = nextafterf(x, 100.0f)) {
        b->shift[0] = x;
        int got = molecule_bumps(b);
        EXPECT_EQ(got, pairwise_bumps(b)) << "offset " << k << " ulp";
        seen[got] = true;
    }
    // Both answers must appear within those 9 values, so the boundary lies among them.
    EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(TransformTest, CollisionTestWithoutThresholdOrPartners) {
    molecule* a = single_atom_molecule("A", 0, 0, 0);
    EXPECT_EQ(molecule_bumps(a), 0);  // no other molecule
    molecule* b = single_atom_molecule("B", 0, 0, 0);
    // Two atoms at the same place bump under the default factor.
    EXPECT_EQ(molecule_bumps(b), 1);
    for (f32 factor : {0.0f, -1.0f}) {
        bump_factor = factor;
        EXPECT_EQ(molecule_bumps(b), 0) << factor;  // nothing lies below 0
    }
    bump_factor = 0.75f;
    // A molecule without atoms has nothing to bump with.
    EXPECT_EQ(molecule_bumps(add_molecule("EMPTY")), 0);
}

TEST_F(TransformTest, ElementBeyondTheTableCountsAsUnrecognised) {
    // Row 0's radius decides: just inside and just outside its threshold.
    const f32 threshold = 0.75f * (vdw(6) + vdw(0));
    single_atom_molecule("A", 0, 0, 0, 6);
    // Elements 200 and 255 are expected to take row 0's radius: 0.05 inside the threshold bumps,
    // and 0.05 beyond it does not.
    molecule* inside = single_atom_molecule("IN", threshold - 0.05f, 0, 0, 200);
    molecule* outside = single_atom_molecule("OUT", -(threshold + 0.05f), 0, 0, 255);
    EXPECT_EQ(molecule_bumps(inside), 1);
    EXPECT_EQ(molecule_bumps(outside), 0);
}

struct MoveCase {
    const char* name;
    i32 excluded;
    f32 dx;
    bool moves;
};

class MoveTest : public TransformTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveTest, ExcludedVolumeRefusesCollidingMoves) {
    molecule* a = single_atom_molecule("A", 0, 0, 0);
    // A sits at x 0.1 and B at 3.3; a step of 3 would bring them 0.2 apart, a step of 0.5 leaves
    // them 2.7 apart, and -1 moves A away.
    single_atom_molecule("B", 3.3f, 0, 0);
    a->shift[0] = 0.1f;
    a->shift[1] = 0.25f;
    excluded_volume = GetParam().excluded;
    // The y step of 0.5 is applied together with x or not at all, so a refused move keeps the
    // whole old shift.
    move_molecule(a, GetParam().dx, 0.5f, 0);
    if (GetParam().moves) {
        EXPECT_EQ(a->shift[0], 0.1f + GetParam().dx);
        EXPECT_EQ(a->shift[1], 0.75f);
    } else {
        // Exactly the old shift: (0.1f + 3.0f) - 3.0f would not give 0.1f.
        EXPECT_EQ(a->shift[0], 0.1f);
        EXPECT_EQ(a->shift[1], 0.25f);
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, MoveTest,
                         ::testing::Values(MoveCase{"IntoNeighbourRefused", 1, 3.0f, false},
                                           MoveCase{"ExcludedVolumeOff", 0, 3.0f, true},
                                           MoveCase{"AwayFromNeighbour", 1, -1.0f, true},
                                           MoveCase{"CloserStillClear", 1, 0.5f, true}),
                         [](const ::testing::TestParamInfo<MoveCase>& i) { return std::string(i.param.name); });

TEST_F(TransformTest, OverlappingMoleculesCannotMoveAtAll) {
    molecule* a = single_atom_molecule("A", 0, 0, 0);
    molecule* b = single_atom_molecule("B", 0.5f, 0, 0);
    excluded_volume = 1;
    // The pair already collides, so even a step that takes A further from B is refused.
    move_molecule(a, -0.1f, 0, 0);
    move_molecule(b, 0.1f, 0.1f, 0);
    for (f32 s : a->shift) EXPECT_EQ(s, 0.0f);
    for (f32 s : b->shift) EXPECT_EQ(s, 0.0f);
}

// ---------------------------------------------------------------------------
// Turning molecules

TEST_F(TransformTest, QuarterTurnOfMoleculeAboutScreenY) {
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "LIG", 1);
    atom* a = add_atom(r, "C1", 2, 1, 0);
    atom* b = add_atom(r, "C2", 0, 1, 0);
    // The offsets from the centroid (1, 1, 0) are (±1, 0, 0); turn_y(pi/2) maps (1, 0, 0) to (0,
    // 0, -1), so A lands at (1, 1, -1).
    rotate_molecule(m, kQuarter, 0, 0);
    expect_frame(a->frame, 1, 1, -1);  // about the centroid (1, 1, 0)
    expect_frame(b->frame, 1, 1, 1);
    expect_pos_is_frame(a);
}

TEST_F(TransformTest, RotateMoleculeTurnsEveryFrameInScreenSpace) {
    rotate_view_x(0.7f);
    rotate_view_z(0.4f);
    molecule* m = add_molecule();
    residuum* r = add_residuum(m, "LIG", 1);
    atom* atoms[3] = {add_atom(r, "C1", 1, 2, 3), add_atom(r, "C2", -2, 0.5f, 1), add_atom(r, "C3", 0, -1, -4)};
    coordinate_frame* current = add_frame(atoms[0], 5, 6, 7);
    // add_frame leaves the atom on its old frame, which 1390's test also relies on, so the atom is
    // pointed at the new frame by hand.
    atoms[0]->frame = current;  // the first frame is now a past one
    coordinate_frame* past = current->prev;
    // pos is refreshed from the new current frame before the centroid is taken from pos.
    update_display_coords(atoms[0]);
    m->shift[0] = 10;  // plays no part
    f64 p[3] = {0, 0, 0};
    // The pivot is the mean of the displayed positions; the molecule's shift is not added.
    for (atom* a : atoms)
        for (int i = 0; i < 3; i++) p[i] += a->pos[i] / 3.0;
    const f32 ay = 0.3f, ax = -0.5f, az = 1.2f;
    const view* v = cur_view();
    Mat R = {{{v->rotx[0], v->rotx[1], v->rotx[2]}, {v->roty[0], v->roty[1], v->roty[2]}, {v->rotz[0], v->rotz[1], v->rotz[2]}}};
    Mat Rt;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) Rt.m[i][j] = R.m[j][i];
    // A frame turns about the pivot by Rᵀ · Z · X · Y · R: into screen space, the three turns in
    // the order y, x, z, and back.
    Mat whole = mul(Rt, mul(mul(turn_z(az), mul(turn_x(ax), turn_y(ay))), R));
    auto expected = [&](const coordinate_frame* f) {
        f64 d[3] = {f->x - p[0], f->y - p[1], f->z - p[2]};
        apply(whole, d);
        return std::vector<f64>{p[0] + d[0], p[1] + d[1], p[2] + d[2]};
    };
    std::vector<std::vector<f64>> want;
    const coordinate_frame* frames[4] = {current, past, atoms[1]->frame, atoms[2]->frame};
    // Past frames are expected to turn with the current ones.
    for (const coordinate_frame* f : frames) want.push_back(expected(f));
    rotate_molecule(m, ay, ax, az);
    for (int k = 0; k < 4; k++) expect_frame(frames[k], (f32)want[k][0], (f32)want[k][1], (f32)want[k][2]);
    for (atom* a : atoms) expect_pos_is_frame(a);
    EXPECT_EQ(m->shift[0], 10.0f);
}

TEST_F(TransformTest, RotateMoleculeRecomputesNormalsAndKeepsWidths) {
    molecule* m = add_molecule();
    // Five CA atoms 3 apart along x, zig-zagging in y, all in the z = 0 plane; the assertion below
    // expects build_backbone to give each point the normal (0, 0, -1).
    for (int i = 0; i < 5; i++) add_atom(add_residuum(m, "ALA", i + 1), "CA", 3.0f * i, (i % 2) ? 2.0f : 0.0f, 0);
    ASSERT_EQ(build_backbone(m), 5);
    f32 width = 0.5f;
    for (backbone_point* q = m->backbone; q; q = q->next, width += 0.75f) {
        q->width = width;
        ASSERT_FLOAT_EQ(q->normal[2], -1.0f);
    }
    rotate_molecule(m, 0, kQuarter, 0);  // about screen x: -z turns into -y
    width = 0.5f;
    for (backbone_point* q = m->backbone; q; q = q->next, width += 0.75f) {
        // Widths set by hand survive the turn, while the normals are recomputed.
        EXPECT_EQ(q->width, width);
        EXPECT_NEAR(q->normal[0], 0.0f, 1e-5f);
        EXPECT_NEAR(q->normal[1], -1.0f, 1e-5f);
        EXPECT_NEAR(q->normal[2], 0.0f, 1e-5f);
    }
}

TEST_F(TransformTest, TurningNothingIsHarmless) {
    // Null molecules must be accepted without a crash.
    rotate_molecule(nullptr, 1, 1, 1);
    move_selected_atoms(nullptr, 1, 1, 1);
    rotate_selected_atoms(nullptr, 1, 1, 1);
    molecule* empty = add_molecule();
    rotate_molecule(empty, 1, 1, 1);
    EXPECT_EQ(empty->residua, nullptr);
}

// ---------------------------------------------------------------------------
// Selected atoms

struct Pair {
    molecule* m;
    atom* chosen;
    atom* other;
};

// One molecule with a selected and an unselected atom.
Pair selected_pair(f32 x1, f32 x2) {
    molecule* m = add_molecule("SEL");
    residuum* r = add_residuum(m, "LIG", 1);
    Pair p{m, add_atom(r, "C1", x1, 0, 0), add_atom(r, "C2", x2, 0, 0)};
    select_atom(p.chosen);
    return p;
}

TEST_F(TransformTest, MoveSelectedAtomsMovesOnlyTheirCurrentFrame) {
    Pair p = selected_pair(1, 3);
    // A second frame of the chosen atom, which is not its current one, must stay where it is.
    coordinate_frame* later = add_frame(p.chosen, 9, 9, 9);
    molecule* plain = single_atom_molecule("PLAIN", 4, 4, 4);
    move_selected_atoms(p.m, 1, 2, 3);
    // (1, 0, 0) + (1, 2, 3) = (2, 2, 3), checked with tolerance 0.
    expect_frame(p.chosen->frame, 2, 2, 3, 0);
    expect_pos_is_frame(p.chosen);
    expect_frame(later, 9, 9, 9, 0);
    expect_frame(p.other->frame, 3, 0, 0, 0);
    move_selected_atoms(plain, 1, 1, 1);  // a molecule without selection
    expect_frame(plain->residua->atoms->frame, 4, 4, 4, 0);
}

TEST_F(TransformTest, RotateSelectedAtomsAboutTheirMean) {
    Pair p = selected_pair(1, 3);
    atom* third = add_atom(p.m->residua, "C3", 3, 0, 0);
    select_atom(third);
    // With no picked atom, the pivot is the mean of the selected atoms.
    last_picked_atom = nullptr;
    rotate_selected_atoms(p.m, 0, 0, kQuarter);  // mean (2, 0, 0)
    // The offsets (-1, 0, 0) and (1, 0, 0) from the mean turn into (0, -1, 0) and (0, 1, 0) under
    // turn_z(pi/2).
    expect_frame(p.chosen->frame, 2, -1, 0);
    expect_frame(third->frame, 2, 1, 0);
    expect_pos_is_frame(third);
    expect_frame(p.other->frame, 3, 0, 0, 0);
}

TEST_F(TransformTest, RotateSelectedAtomsAboutThePickedAtom) {
    Pair p = selected_pair(1, 3);
    atom* third = add_atom(p.m->residua, "C3", 3, 0, 0);
    select_atom(third);
    // With a picked atom the turn is about that atom, so the chosen atom stays put and the third,
    // 2 away along x, ends at (1, 2, 0).
    last_picked_atom = p.chosen;
    rotate_selected_atoms(p.m, 0, 0, kQuarter);
    expect_frame(p.chosen->frame, 1, 0, 0);
    expect_frame(third->frame, 1, 2, 0);
}

TEST_F(TransformTest, FullTurnOfSelectedAtomsReturnsThem) {
    // A turned view makes the turns pass through screen space, yet full turns must still bring
    // every atom back to within 1e-5.
    rotate_view_y(0.3f);
    Pair p = selected_pair(1, 3);
    atom* third = add_atom(p.m->residua, "C3", -2, 5, 1);
    select_atom(third);
    last_picked_atom = nullptr;
    const f32 full = (f32)(2 * M_PI);
    for (int axis = 0; axis < 3; axis++) {
        rotate_selected_atoms(p.m, axis == 0 ? full : 0, axis == 1 ? full : 0, axis == 2 ? full : 0);
        expect_frame(p.chosen->frame, 1, 0, 0);
        expect_frame(third->frame, -2, 5, 1);
    }
}

// ---------------------------------------------------------------------------
// Mirror image

TEST_F(TransformTest, MirrorWithoutSelectionFlipsEveryMoleculesCurrentFrame) {
    molecule* a = single_atom_molecule("A", 1, 2, 3);
    atom* x = a->residua->atoms;
    coordinate_frame* later = add_frame(x, 4, 5, 6);
    molecule* b = single_atom_molecule("B", 0, 0, -7);
    a->shift[2] = 2;
    // Only z flips, and only in current frames; the non-current frame and the shift keep their
    // values.
    mirror_image();
    expect_frame(x->frame, 1, 2, -3, 0);
    EXPECT_EQ(x->pos[2], -3.0f);
    expect_frame(later, 4, 5, 6, 0);
    EXPECT_EQ(b->residua->atoms->frame->z, 7.0f);
    EXPECT_EQ(b->residua->atoms->pos[2], 7.0f);
    EXPECT_EQ(a->shift[2], 2.0f);
}

TEST_F(TransformTest, MirrorWithSelectionFlipsSelectedMoleculesWhole) {
    Pair p = selected_pair(1, 3);
    p.chosen->frame->z = 2;
    p.other->frame->z = 5;
    molecule* b = single_atom_molecule("B", 0, 0, 4);
    // A's chosen atom is selected, so both of A's atoms flip; B has no selected atom and stays as
    // it was.
    mirror_image();
    EXPECT_EQ(p.chosen->frame->z, -2.0f);
    EXPECT_EQ(p.other->frame->z, -5.0f);
    EXPECT_EQ(b->residua->atoms->frame->z, 4.0f);
}

}  // namespace
