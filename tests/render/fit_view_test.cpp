// A structure opened with automatic centring is fitted to the view it is
// drawn in: its box stays inside the view whatever the view's size, and
// views up to 600 pixels high keep the scale of 0.003 a pixel of their
// shorter side over the largest extent.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "model/records.h"
#include "model/styles.h"
#include "tests/render/render_fixture.h"

namespace {

struct view_size_case {
    const char* name;
    int width, height;
};

class FitViewTest : public RenderTest, public ::testing::WithParamInterface<view_size_case> {};

// Window coordinates of the corners of the box of every atom (current
// frame plus its molecule's shift) under the matrices of the last frame.
std::vector<std::array<GLdouble, 2>> projected_box_corners() {
    f32 lo[3] = {1e10f, 1e10f, 1e10f}, hi[3] = {-1e10f, -1e10f, -1e10f};
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) {
                const f32 p[3] = {a->frame->x, a->frame->y, a->frame->z};
                for (int i = 0; i < 3; i++) {
                    lo[i] = std::min(lo[i], p[i] + m->shift[i]);
                    hi[i] = std::max(hi[i], p[i] + m->shift[i]);
                }
            }
    GLdouble mv[16], proj[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::vector<std::array<GLdouble, 2>> corners;
    for (int k = 0; k < 8; k++) {
        GLdouble x, y, z;
        gluProject(k & 1 ? hi[0] : lo[0], k & 2 ? hi[1] : lo[1], k & 4 ? hi[2] : lo[2], mv, proj, viewport, &x, &y,
                   &z);
        corners.push_back({x, y});
    }
    return corners;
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

}  // namespace
