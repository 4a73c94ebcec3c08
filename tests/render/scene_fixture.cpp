/*
 * Builds the scene tests' fixture on the render fixture, with a black background and no
 * antialiasing so that any non-black pixel is something drawn. use_plain_view replaces the view
 * with an unrotated one of known scale. project reproduces the view's mapping from an atom to
 * window pixels, and atoms_box and the lit counts build on it. select_around and feedback_frame
 * instead run a selection or feedback pass and return what GL reported.
 */
#include "tests/render/scene_fixture.h"

#include <GL/glu.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "core/config.h"
#include "files/open_driver.h"
#include "model/colors.h"
#include "model/styles.h"
#include "render/context.h"
#include "render/immediate.h"
#include "render/scene.h"
#include "tests/support/pdb_atoms.h"

namespace {
// Its alpha never matters, because count_differing compares colour only.
const rgba_pixel black = {0, 0, 0, 255};
}

void SceneTest::SetUp() {
    RenderTest::SetUp();
    view* v = cur_world->view;
    v->nbg = 0;  // plain black background, sharp edges
    v->bg[0] = 0;
    v->aa = 0;
}

namespace {

// Multiplies the existing scale, so the zoom is relative to the fit that opening the structure
// chose.
void colour_and_zoom(f32 zoom) {
    set_atom_colors(SCHEME_CPK);
    set_bb_colors(SCHEME_SS);
    cur_world->view->sc *= zoom;
}

}  // namespace

void SceneTest::open_protein(const char* file) {
    open_structure(file);
    colour_and_zoom(2.5f);
}

void write_style_pictures(const std::vector<named_style>& styles, bool backbone, const char* prefix) {
    // Makes its own 640 x 480 surface, separate from any fixture surface, and gl_init comes after
    // it so the context has a surface to draw on.
    render_quality = 3;
    OsmesaSurface big(640, 480);
    ASSERT_TRUE(big.ok());
    gl_init();
    ASSERT_EQ(open_structure_file(test_data_path("1ubq.pdb").c_str(), nullptr, 1), OPEN_DONE);
    colour_and_zoom(1.0f);
    std::string dir = ZEL_RENDER_PNG_DIR;
    mkdir(dir.c_str(), 0755);
    for (const named_style& s : styles) {
        // Only one kind of style is on for each picture; the other kind is cleared.
        set_atom_style(backbone ? STYLE_NONE : s.bit);
        set_bb_style(backbone ? s.bit : BB_NONE);
        gl_rebuild_scene(nullptr);
        gl_render_frame();
        EXPECT_TRUE(big.write_png(dir + "/" + prefix + s.name + ".png"));
    }
    // Released before big goes out of scope at the end of the function.
    gl_done();
}

// The frame's orthographic projection spans -aspect .. aspect by -1 .. 1, so
// a unit of the scaled world is kHeight / 2 pixels on both axes.
void SceneTest::use_plain_view(f32 pixels_per_unit) {
    view* v = cur_world->view;
    for (int i = 0; i < 3; i++) v->rotx[i] = v->roty[i] = v->rotz[i] = 0.0;
    v->rotx[0] = v->roty[1] = v->rotz[2] = 1.0;
    // With 10 pixels per unit and kHeight 150, sc is 20/150, and one unit spans 20/150 * 75 = 10
    // pixels.
    v->sc = 2.0f * pixels_per_unit / f32(kHeight);
    // 1/kHeight times kHeight/2 is half a pixel, which puts world 0 at the pixel centre (100.5,
    // 75.5) that plain_x and plain_y assume.
    v->dxdy[0] = v->dxdy[1] = 1.0f / f32(kHeight);
    v->dxdy[2] = 0.0f;
    v->pe = 0;
    // Kept for plain_x and plain_y; pixels_per_unit() instead derives the value from sc, so it
    // holds for any view.
    pixels_per_unit_ = pixels_per_unit;
}

f32 SceneTest::pixels_per_unit() const { return cur_world->view->sc * kHeight / 2.0f; }

void SceneTest::project(const atom* a, f32* x, f32* y) const {
    const view* v = cur_world->view;
    const f32* shift = a->residuum->molecule->shift;
    // The molecule's shift is added to the stored position before rotating.
    f64 p[3] = {a->pos[0] + shift[0], a->pos[1] + shift[1], a->pos[2] + shift[2]};
    // Only the first two rotation rows are used, since depth does not move a point in an
    // orthographic view. In the plain view at 10 pixels per unit, an atom at x = -2 lands at 100 +
    // (1/150 - 2 * 20/150) * 75 = 80.5.
    f64 sx = v->rotx[0] * p[0] + v->rotx[1] * p[1] + v->rotx[2] * p[2];
    f64 sy = v->roty[0] * p[0] + v->roty[1] * p[1] + v->roty[2] * p[2];
    *x = f32(kWidth / 2.0 + (v->dxdy[0] + v->sc * sx) * kHeight / 2.0);
    *y = f32(kHeight / 2.0 + (v->dxdy[1] + v->sc * sy) * kHeight / 2.0);
}

window_box SceneTest::atoms_box(int margin) const {
    // The extremes start inverted; with no atoms, the clipped box stays inverted (x0 = kWidth - 1,
    // x1 = 0) and lit_inside counts nothing.
    f32 x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) {
                f32 x, y;
                project(a, &x, &y);
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    // Floors to a pixel index and clamps into 0 .. size - 1, so the bounds stay inclusive and
    // inside the window.
    auto clip = [](f32 v, int size) { return std::max(0, std::min(size - 1, int(std::floor(v)))); };
    return {clip(x0 - margin, kWidth), clip(y0 - margin, kHeight), clip(x1 + margin, kWidth),
            clip(y1 + margin, kHeight)};
}

bool SceneTest::lit(int x, int y) const {
    rgba_pixel p = surface->pixel(x, y);
    return p[0] || p[1] || p[2];
}

bool SceneTest::lit_near(f32 x, f32 y) const {
    // Looks at the 3 x 3 block around the floored pixel, trimmed at the window edges; x = 80.5
    // checks columns 79 to 81.
    int cx = int(std::floor(x)), cy = int(std::floor(y));
    return count_differing(std::max(cx - 1, 0), std::max(cy - 1, 0), std::min(cx + 2, kWidth),
                           std::min(cy + 2, kHeight), black, 0) > 0;
}

int SceneTest::lit_inside(const window_box& b) const {
    // The +1 turns the box's inclusive bounds into the exclusive ones count_differing takes.
    return count_differing(b.x0, b.y0, b.x1 + 1, b.y1 + 1, black, 0);
}

int SceneTest::lit_outside(const window_box& b) const {
    // The box is clipped inside the window, so the inside count is part of the total.
    return count_differing(0, 0, kWidth, kHeight, black, 0) - lit_inside(b);
}

std::vector<feedback_item> SceneTest::feedback_frame(size_t size) { return capture_feedback(gl_render_frame, size); }

int count_items(const std::vector<feedback_item>& items, GLenum token) { return int(items_of(items, token).size()); }

std::vector<std::vector<GLuint>> select_around(f32 x, f32 y, f32 size) {
    // One buffer of 65,536 words is reused by every call.
    static GLuint buffer[1 << 16];
    glSelectBuffer(1 << 16, buffer);
    enter_render_mode(GL_SELECT);
    glInitNames();
    // A fixed 1000 x 1000 viewport, independent of the surface size; the frame's matrices are
    // replaced and the modelview is left at identity, so coordinates stay in world units. x = -6
    // gives a pick centre of 440, and size 0.2 gives a 2-pixel box.
    GLint viewport[4] = {0, 0, 1000, 1000};
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // World [-50, 50] maps onto the 1000-pixel viewport.
    gluPickMatrix((x + 50.0) * 10.0, (y + 50.0) * 10.0, size * 10.0, size * 10.0, viewport);
    glOrtho(-50, 50, -50, 50, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    call_scene_lists();
    // The count is negative on overflow, and then no hits are decoded.
    GLint hits = enter_render_mode(GL_RENDER);
    std::vector<std::vector<GLuint>> out;
    // Each record is a name count, two depths, then the names; only the names are kept.
    for (GLint h = 0, i = 0; h < hits; h++) {
        GLuint names = buffer[i];
        out.emplace_back(buffer + i + 3, buffer + i + 3 + names);
        i += 3 + int(names);
    }
    return out;
}
