// A structure opened with automatic centring is fitted to the view it is
// drawn in: its box stays inside the view whatever the view's size, and
// views up to 600 pixels high keep the scale of 0.003 a pixel of their
// shorter side over the largest extent. Fit keeps a turned world inside the
// view with the same margin.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "model/records.h"
#include "model/styles.h"
#include "model/transform.h"
#include "tests/support/fixtures.h"
#include "tests/render/render_fixture.h"

namespace {

struct view_size_case {
    const char* name;
    int width, height;
};

class FitViewTest : public RenderTest, public ::testing::WithParamInterface<view_size_case> {};

// Window coordinates of world points under the matrices of the last frame.
std::vector<std::array<GLdouble, 2>> window_points(const std::vector<std::array<f32, 3>>& points) {
    GLdouble mv[16], proj[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::vector<std::array<GLdouble, 2>> out;
    for (const auto& p : points) {
        GLdouble x, y, z;
        gluProject(p[0], p[1], p[2], mv, proj, viewport, &x, &y, &z);
        out.push_back({x, y});
    }
    return out;
}

// Every atom of the current world where it is drawn: its current frame plus
// its molecule's shift.
std::vector<std::array<f32, 3>> atom_points() {
    std::vector<std::array<f32, 3>> points;
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next)
                points.push_back({a->frame->x + m->shift[0], a->frame->y + m->shift[1], a->frame->z + m->shift[2]});
    return points;
}

// The box of the atoms along the model's axes.
void atom_box(f32* lo, f32* hi) {
    for (int i = 0; i < 3; i++) {
        lo[i] = 1e10f;
        hi[i] = -1e10f;
    }
    for (const auto& p : atom_points())
        for (int i = 0; i < 3; i++) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
}

// Window coordinates of the corners of the box of every atom.
std::vector<std::array<GLdouble, 2>> projected_box_corners() {
    f32 lo[3], hi[3];
    atom_box(lo, hi);
    std::vector<std::array<f32, 3>> corners;
    for (int k = 0; k < 8; k++)
        corners.push_back({k & 1 ? hi[0] : lo[0], k & 2 ? hi[1] : lo[1], k & 4 ? hi[2] : lo[2]});
    return window_points(corners);
}

// The span, in units of the view's 2-unit height, that the fit gives the
// world's extent in a view of this size.
f32 fitted_span(int width, int height) {
    const f32 shorter = f32(std::min(width, height));
    return height <= 600 ? 0.003f * shorter : 1.8f * shorter / f32(height);
}

TEST_P(FitViewTest, OpenedStructureLiesInsideTheView) {
    const view_size_case& c = GetParam();
    use_surface(c.width, c.height);
    open_structure("7DDO.pdb.gz");
    view* v = cur_world->view;
    v->nbg = 0;
    v->bg[0] = 0;
    v->aa = 0;
    set_bb_rgb(1, 1, 1);
    rebuild_and_draw();
    save_png(std::string("fit_") + c.name);

    const f32 e = cur_world->maxdist;
    const f32 shorter = f32(std::min(c.width, c.height));
    if (c.height <= 600)
        EXPECT_FLOAT_EQ(v->sc, 0.003f * shorter / e);
    else  // nine tenths of the shorter side of the view's 2 by 2 w / h units
        EXPECT_FLOAT_EQ(v->sc * e, 1.8f * shorter / f32(c.height));

    for (const auto& p : projected_box_corners()) {
        EXPECT_GE(p[0], 0.0) << "left of the view";
        EXPECT_LE(p[0], c.width) << "right of the view";
        EXPECT_GE(p[1], 0.0) << "below the view";
        EXPECT_LE(p[1], c.height) << "above the view";
    }
    const rgba_pixel black = {0, 0, 0, 255};
    const int w = c.width, h = c.height;
    EXPECT_GT(count_differing(0, 0, w, h, black), 1000) << "the structure is drawn";
    EXPECT_EQ(count_differing(0, 0, w, 2, black), 0) << "bottom edge";
    EXPECT_EQ(count_differing(0, h - 2, w, h, black), 0) << "top edge";
    EXPECT_EQ(count_differing(0, 0, 2, h, black), 0) << "left edge";
    EXPECT_EQ(count_differing(w - 2, 0, w, h, black), 0) << "right edge";
}

INSTANTIATE_TEST_SUITE_P(Sizes, FitViewTest,
                         ::testing::Values(view_size_case{"WideView", 800, 600}, view_size_case{"Window", 751, 560},
                                           view_size_case{"MaximisedWindow", 1592, 1162},
                                           view_size_case{"TallNarrowView", 500, 1000}),
                         [](const ::testing::TestParamInfo<view_size_case>& i) { return std::string(i.param.name); });

// ---- Fit after the view was turned ---------------------------------------------

// The worlds fitted: a small real protein, three entries in one world, and a
// block of atoms (a box is widest seen across its diagonal).
enum fit_world { ONE_ENTRY, THREE_ENTRIES, BLOCK };
const char* const fit_world_names[] = {"OneEntry", "ThreeEntries", "Block"};

// A turn of the view about the screen's y, x and z axes, in that order.
struct turn_case {
    const char* name;
    f32 ay, ax, az;
};

const f32 eighth_turn = 0.785398163f;
const turn_case dragged_turn = {"Dragged", 0.7f, -1.1f, 0.4f};
const turn_case fit_turns[] = {{"Unturned", 0, 0, 0},
                               {"X45", 0, eighth_turn, 0},
                               {"Y45", eighth_turn, 0, 0},
                               {"Z45", 0, 0, eighth_turn},
                               dragged_turn};
const view_size_case fit_sizes[] = {{"Window", 751, 560}, {"TallNarrowView", 500, 1000}, {"LargeView", 1600, 1200}};

void PrintTo(const turn_case& c, std::ostream* os) { *os << c.name; }
void PrintTo(const view_size_case& c, std::ostream* os) { *os << c.name; }

// The world, the turn, the view's size, and whether it is seen in perspective.
using turned_fit_case = std::tuple<fit_world, turn_case, view_size_case, bool>;

class TurnedFitTest : public RenderTest, public ::testing::WithParamInterface<turned_fit_case> {
protected:
    void make_world(fit_world kind) {
        if (kind == ONE_ENTRY) {
            open_structure("1ubq.pdb");
        } else if (kind == THREE_ENTRIES) {
            for (const char* f : {"2hhb.ent", "1hel.pdb", "1ubq.pdb"}) open_structure(f);
        } else {
            // 12 x 12 x 12 atoms 3 units apart, each bonded to its
            // neighbours along the axes: a lattice drawn in wire.
            const int n = 12;
            std::vector<atom*> lattice;
            molecule* m = add_molecule("BLOCK");
            for (int i = 0; i < n; i++) {
                residuum* r = add_residuum(m, "LIG", i + 1);
                for (int j = 0; j < n; j++)
                    for (int k = 0; k < n; k++) lattice.push_back(add_atom(r, "C", 3.0f * i, 3.0f * j, 3.0f * k));
            }
            for (int i = 0; i < n; i++)
                for (int j = 0; j < n; j++)
                    for (int k = 0; k < n; k++) {
                        atom* a = lattice[(i * n + j) * n + k];
                        if (i + 1 < n) bond(a, lattice[((i + 1) * n + j) * n + k]);
                        if (j + 1 < n) bond(a, lattice[(i * n + j + 1) * n + k]);
                        if (k + 1 < n) bond(a, lattice[(i * n + j) * n + k + 1]);
                    }
            set_atom_style(STYLE_WIRE);
        }
    }
};

TEST_P(TurnedFitTest, FitKeepsTheDrawnWorldInsideTheView) {
    const auto& [kind, turn, size, perspective] = GetParam();
    const int w = size.width, h = size.height;
    use_surface(w, h);
    make_world(kind);
    if (HasFatalFailure()) return;
    view* v = cur_world->view;
    v->nbg = 0;
    v->bg[0] = 0;
    v->aa = 0;
    v->pe = perspective;
    set_atom_rgb(1, 1, 1);
    set_bb_rgb(1, 1, 1);
    rotate_view_y(turn.ay);
    rotate_view_x(turn.ax);
    rotate_view_z(turn.az);
    // What Fit does: the view's shift cleared, the world centred and fitted.
    for (f32& d : v->dxdy) d = 0;
    center_world();
    fit_to_window(f32(w), f32(h));
    rebuild_and_draw();
    save_png(std::string("fit_turned_") + fit_world_names[kind] + "_" + turn.name + "_" + size.name +
             (perspective ? "_perspective" : ""));

    // Every atom's centre lies at least a twentieth of the shorter side
    // inside each edge, as in a view seen along the model's axes.
    const double shorter = std::min(w, h);
    const double margin = 0.05 * shorter - 1.0;
    double reach = 0;  // farthest from the middle along the view's axes
    for (const auto& p : window_points(atom_points())) {
        EXPECT_GE(p[0], margin) << "left of the view";
        EXPECT_LE(p[0], w - margin) << "right of the view";
        EXPECT_GE(p[1], margin) << "below the view";
        EXPECT_LE(p[1], h - margin) << "above the view";
        reach = std::max({reach, std::fabs(p[0] - 0.5 * w), std::fabs(p[1] - 0.5 * h)});
        if (HasFailure()) break;
    }
    const rgba_pixel black = {0, 0, 0, 255};
    EXPECT_GT(count_differing(0, 0, w, h, black), 300) << "the world is drawn";
    EXPECT_EQ(count_differing(0, 0, w, 2, black), 0) << "bottom edge";
    EXPECT_EQ(count_differing(0, h - 2, w, h, black), 0) << "top edge";
    EXPECT_EQ(count_differing(0, 0, 2, h, black), 0) << "left edge";
    EXPECT_EQ(count_differing(w - 2, 0, w, h, black), 0) << "right edge";

    // Seen along the model's axes the fit spans the largest extent along
    // them. Turned, it is no smaller than the turn needs: the atoms farthest
    // out reach the edge of the fitted span (half of it at h / 2 pixels a
    // unit, without perspective), unless that extent is the larger.
    f32 lo[3], hi[3];
    atom_box(lo, hi);
    const f32 e = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    const f32 along_axes = fitted_span(w, h) / e;
    if (turn.ay == 0 && turn.ax == 0 && turn.az == 0) {
        EXPECT_FLOAT_EQ(v->sc, along_axes);
    } else if (!perspective) {
        EXPECT_LE(v->sc, along_axes * 1.00001f);
        if (v->sc < along_axes * 0.99999f) {
            EXPECT_NEAR(reach, fitted_span(w, h) * h / 4.0, 1.0);
        }
    }
}

std::string turned_fit_name(const ::testing::TestParamInfo<turned_fit_case>& i) {
    const auto& [kind, turn, size, perspective] = i.param;
    return std::string(fit_world_names[kind]) + turn.name + size.name + (perspective ? "Perspective" : "");
}

INSTANTIATE_TEST_SUITE_P(Turns, TurnedFitTest,
                         ::testing::Combine(::testing::Values(ONE_ENTRY, THREE_ENTRIES, BLOCK),
                                            ::testing::ValuesIn(fit_turns), ::testing::ValuesIn(fit_sizes),
                                            ::testing::Values(false)),
                         turned_fit_name);
INSTANTIATE_TEST_SUITE_P(PerspectiveTurns, TurnedFitTest,
                         ::testing::Combine(::testing::Values(ONE_ENTRY, THREE_ENTRIES, BLOCK),
                                            ::testing::Values(dragged_turn), ::testing::ValuesIn(fit_sizes),
                                            ::testing::Values(true)),
                         turned_fit_name);

}  // namespace
