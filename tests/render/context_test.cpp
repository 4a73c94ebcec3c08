#include <GL/gl.h>
#include <GL/osmesa.h>

#include <array>
#include <cmath>
#include <vector>

#include "core/config.h"
#include "core/hooks.h"
#include "model/records.h"
#include "model/styles.h"
#include "model/transform.h"
#include "render/backbone.h"
#include "render/context.h"
#include "render/render_sink.h"
#include "render/scene.h"
#include "render/shapes.h"
#include "render/surface.h"
#include "tests/render/render_fixture.h"

namespace {

class ContextTest : public RenderTest {
protected:
    // First and last column with a pixel that is not black.
    int first_column() const {
        for (int x = 0; x < kWidth; x++)
            if (count_differing(x, 0, x + 1, kHeight, {0, 0, 0, 255})) return x;
        return kWidth;
    }
    int last_column() const {
        for (int x = kWidth - 1; x >= 0; x--)
            if (count_differing(x, 0, x + 1, kHeight, {0, 0, 0, 255})) return x;
        return -1;
    }
};

const rgba_pixel kBlack = {0, 0, 0, 255};

void plain_background(i32 color) {
    view* v = cur_world->view;
    v->nbg = 0;
    v->mb = 0;
    v->bg[0] = color;
}

// One atom of element `element` at (x, y, z) in a molecule of its own, drawn
// in `style`; colour white.
atom* lone_atom(f32 x, f32 y, f32 z, i32 style, u8 element = 6) {
    molecule* m = add_molecule("ONE");
    residuum* r = add_residuum(m, "HOH", 1);
    atom* a = add_atom(r, "C", x, y, z, element);
    a->style = style;
    m->atom_styles |= style;
    for (int i = 0; i < 3; i++) a->color[i] = 1.0f;
    return a;
}

TEST(ContextStart, WithoutSurfaceNothingDraws) {
    RecordingSink sink;
    view_surface = nullptr;
    gl_init();
    EXPECT_EQ(gl_ready, 0);
    ASSERT_EQ(sink.calls.errors.size(), 1u);
    EXPECT_EQ(sink.calls.errors[0], "Can't find a drawing device context.");
    gl_render_frame();  // returns at once
    EXPECT_EQ(gl_rebuild_scene(nullptr), 0);
}

TEST(ContextStart, FailingContextIsReported) {
    RecordingSink sink;
    render_surface broken = {[](render_surface*) { return false; }, [](render_surface*) {},
                             [](render_surface*, int* w, int* h) { *w = *h = 1; }, 0, nullptr, nullptr, nullptr};
    view_surface = &broken;
    gl_init();
    view_surface = nullptr;
    EXPECT_EQ(gl_ready, 0);
    ASSERT_EQ(sink.calls.errors.size(), 1u);
    EXPECT_EQ(sink.calls.errors[0], "Cannot initialize graphics display (OpenGL context error)");
}

TEST_F(ContextTest, InitSetsTheFixedStateAndClearsToBlack) {
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
    EXPECT_TRUE(near_color(surface->pixel(10, 10), 0, 0, 0, 0));
    EXPECT_TRUE(surface->sink.calls.errors.empty());
}

// The lists go with the renderer, in the view's own context whatever
// context was current: what the driver holds for a list lives until the
// list is deleted.
TEST_F(ContextTest, DoneDeletesTheSceneAndShapeListsInTheViewsContext) {
    atom* a = lone_atom(0, 0, 0, STYLE_SPHERES);
    lone_atom(1, 0, 0, STYLE_SPHERES);
    gl_rebuild_scene(a->residuum->molecule);  // a drag records two scene lists
    const unsigned lists[] = {scene_list, moving_list, LIST_OPEN_CYLINDER, LIST_CLOSED_CYLINDER, LIST_SPHERE};
    for (unsigned l : lists) ASSERT_TRUE(glIsList(l)) << l;
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    gl_done();
    ASSERT_TRUE(surface->surface.make_current(&surface->surface));
    for (unsigned l : lists) EXPECT_FALSE(glIsList(l)) << l;
    EXPECT_EQ(scene_list, 0u);
    EXPECT_EQ(moving_list, 0u);
}

TEST_F(ContextTest, DoneClearsReadyAndThePickTable) {
    lone_atom(0, 0, 0, STYLE_SPHERES);
    rebuild_and_draw();
    ASSERT_NE(pick_table, nullptr);
    gl_done();
    EXPECT_EQ(gl_ready, 0);
    EXPECT_EQ(pick_table, nullptr);
    EXPECT_EQ(pick_count, 0);
    std::vector<uint8_t> before = surface->read_pixels();
    gl_render_frame();
    EXPECT_EQ(surface->read_pixels(), before);
    gl_init();
    EXPECT_EQ(gl_ready, 1);
}

// A view of no height (a minimised window) would divide the aspect by zero.
TEST_F(ContextTest, EmptyViewDrawsNothing) {
    plain_background(0xffffff);
    surface->sink.calls.view_height = 0;
    std::vector<uint8_t> before = surface->read_pixels();
    gl_render_frame();
    EXPECT_EQ(surface->read_pixels(), before);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(surface->sink.calls.errors.empty());
}

TEST_F(ContextTest, FrameWithoutWorldDrawsNothing) {
    world* w = cur_world;
    cur_world = nullptr;
    std::vector<uint8_t> before = surface->read_pixels();
    gl_render_frame();
    cur_world = w;
    EXPECT_EQ(surface->read_pixels(), before);
}

// A plain background's channels are divided by 256, so 255 does not reach
// full intensity; the same colour in the gradient or the fog gives 1.0.
TEST_F(ContextTest, PlainBackgroundDividesBy256) {
    const struct {
        i32 packed;
        int r, g, b;
    } cases[] = {{0xffffff, 254, 254, 254}, {0x0000ff, 254, 0, 0}, {0x804020, 32, 64, 128}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        plain_background(c.packed);
        gl_render_frame();
        EXPECT_TRUE(near_color(surface->pixel(kWidth / 2, kHeight / 2), c.r, c.g, c.b, 1)) << std::hex << c.packed;
        EXPECT_EQ(count_differing(0, 0, kWidth, kHeight, surface->pixel(0, 0), 0), 0) << std::hex << c.packed;
    }
}

TEST_F(ContextTest, GradientBackgroundPutsTheNineColoursOnAGrid) {
    view* v = cur_world->view;
    v->nbg = 1;
    const i32 colors[9] = {0x0000ff, 0x00ff00, 0xff0000, 0xffffff, 0xffffff, 0xffffff, 0x000000, 0x00ffff, 0xff00ff};
    for (int i = 0; i < 9; i++) v->bg[i] = colors[i];
    gl_render_frame();
    save_png("background_gradient");
    EXPECT_TRUE(near_color(surface->pixel(0, kHeight - 1), 255, 0, 0, 8));          // colour 0, top left
    EXPECT_TRUE(near_color(surface->pixel(kWidth / 2, kHeight - 1), 0, 255, 0, 8));  // 1, top middle
    EXPECT_TRUE(near_color(surface->pixel(kWidth - 1, kHeight - 1), 0, 0, 255, 8));  // 2, top right
    EXPECT_TRUE(near_color(surface->pixel(kWidth / 2, kHeight / 2), 255, 255, 255, 6));  // 4: full white
    EXPECT_TRUE(near_color(surface->pixel(0, 0), 0, 0, 0, 8));                      // 6, bottom left
    EXPECT_TRUE(near_color(surface->pixel(kWidth / 2, 0), 255, 255, 0, 8));          // 7, bottom middle
    EXPECT_TRUE(near_color(surface->pixel(kWidth - 1, 0), 255, 0, 255, 8));          // 8, bottom right
    // The middle of the top-left quadrant mixes colours 0, 1, 3 and 4 evenly.
    EXPECT_TRUE(near_color(surface->pixel(kWidth / 4, 3 * kHeight / 4), 191, 191, 128, 8));
    EXPECT_EQ(surface->pixel(kWidth / 2, kHeight / 2 - 1)[0], 255);  // white in a gradient is 1.0
}

TEST_F(ContextTest, FogDarkensWithDepth) {
    plain_background(0);
    view* v = cur_world->view;
    v->sc = 0.1f;
    v->dc = 1;
    // Same atom style and colour; eye distances 7 and 13 with the camera 10
    // units out and fog from 6 to 16.
    lone_atom(-4, 0, 30, STYLE_SPHERES);
    lone_atom(4, 0, -30, STYLE_SPHERES);
    rebuild_and_draw();
    save_png("fog_depth");
    double near_red = mean_channel(kWidth / 2 - 35, kHeight / 2 - 5, kWidth / 2 - 25, kHeight / 2 + 5, 0);
    double far_red = mean_channel(kWidth / 2 + 25, kHeight / 2 - 5, kWidth / 2 + 35, kHeight / 2 + 5, 0);
    EXPECT_GT(near_red, 40.0);
    EXPECT_LT(far_red, near_red * 0.5);
    GLfloat fog[4];
    glGetFloatv(GL_FOG_COLOR, fog);
    EXPECT_EQ(fog[0], 0.0f);

    v->dc = 0;
    gl_render_frame();
    double unfogged_near = mean_channel(kWidth / 2 - 35, kHeight / 2 - 5, kWidth / 2 - 25, kHeight / 2 + 5, 0);
    double unfogged_far = mean_channel(kWidth / 2 + 25, kHeight / 2 - 5, kWidth / 2 + 35, kHeight / 2 + 5, 0);
    EXPECT_NEAR(unfogged_near, unfogged_far, 2.0);
    EXPECT_GT(unfogged_near, near_red);
}

TEST_F(ContextTest, WhiteFogColourIsFullWhite) {
    plain_background(0xffffff);
    cur_world->view->dc = 1;
    gl_render_frame();
    GLfloat fog[4];
    glGetFloatv(GL_FOG_COLOR, fog);
    EXPECT_EQ(fog[0], 1.0f);
    GLfloat start, end;
    glGetFloatv(GL_FOG_START, &start);
    glGetFloatv(GL_FOG_END, &end);
    EXPECT_FLOAT_EQ(start, 6.0f);
    EXPECT_FLOAT_EQ(end, 16.0f);
}

// The left and right halves each show the molecule, shifted apart; after the
// frame no clip plane stays on and the view's rotation is back.
TEST_F(ContextTest, SideBySideStereoDrawsTwoHalves) {
    open_structure("1ubq.pdb");
    set_atom_style(STYLE_SPHERES);
    plain_background(0);
    view* v = cur_world->view;
    rebuild_and_draw();
    int mono_first = first_column(), mono_last = last_column();
    ASSERT_GT(mono_first, 25);
    ASSERT_LT(mono_last, kWidth - 25);
    view before = *v;
    v->stereo = 1;
    gl_render_frame();
    save_png("stereo_side_by_side");
    EXPECT_GT(count_differing(0, 0, kWidth / 2, kHeight, kBlack), 200);
    EXPECT_GT(count_differing(kWidth / 2, 0, kWidth, kHeight, kBlack), 200);
    // The left eye is shifted 0.25 units (19 pixels) left, the right eye as
    // far right.
    int stereo_first = first_column(), stereo_last = last_column();
    EXPECT_NEAR(stereo_first, mono_first - 19, 5);
    EXPECT_NEAR(stereo_last, mono_last + 19, 5);
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE1));
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(v->rotx[i], before.rotx[i], 1e-6);
        EXPECT_NEAR(v->rotz[i], before.rotz[i], 1e-6);
    }
}

TEST_F(ContextTest, AnaglyphHasNoGreenAndRestoresTheColourMask) {
    open_structure("1ubq.pdb");
    set_atom_style(STYLE_SPHERES);
    set_atom_rgb(1, 1, 1);
    cur_world->view->rb = 1;
    rebuild_and_draw();
    save_png("anaglyph");
    std::vector<uint8_t> px = surface->read_pixels();
    int red = 0, blue = 0, green = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        green += px[i + 1] != 0;
        red += px[i] > 100 && px[i + 2] == 0;
        blue += px[i + 2] > 100 && px[i] == 0;
    }
    EXPECT_EQ(green, 0);
    EXPECT_GT(red, 10);   // the first eye alone
    EXPECT_GT(blue, 10);  // the second eye alone
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (GLboolean m : mask) EXPECT_TRUE(m);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// With both switches on the frame is side-by-side stereo without colour
// masks; the state is clean afterwards.
TEST_F(ContextTest, StereoWinsOverAnaglyph) {
    open_structure("1ubq.pdb");
    set_atom_style(STYLE_SPHERES);
    set_atom_rgb(1, 1, 1);
    plain_background(0);
    cur_world->view->stereo = 1;
    cur_world->view->rb = 1;
    rebuild_and_draw();
    std::vector<uint8_t> px = surface->read_pixels();
    int green = 0;
    for (size_t i = 0; i < px.size(); i += 4) green += px[i + 1] > 100;
    EXPECT_GT(green, 100);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (GLboolean m : mask) EXPECT_TRUE(m);
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE1));
}

class MotionBlurTest : public RenderTest {
protected:
    // A frame with a white atom at the centre, then frames without it; the
    // red channel at the centre after each.
    std::vector<int> fade(int decay, int frames) {
        blur_decay = decay;
        atom* a = lone_atom(0, 0, 0, STYLE_SPHERES);
        cur_world->view->sc = 0.2f;
        plain_background(0);
        gl_render_frame();  // clears once
        cur_world->view->mb = 1;
        rebuild_and_draw();
        std::vector<int> reds = {surface->pixel(kWidth / 2, kHeight / 2)[0]};
        a->style = STYLE_NONE;
        gl_rebuild_scene(nullptr);
        for (int i = 0; i < frames; i++) {
            gl_render_frame();
            reds.push_back(surface->pixel(kWidth / 2, kHeight / 2)[0]);
        }
        return reds;
    }
};

TEST_F(MotionBlurTest, OldFramesFadeTowardTheBackground) {
    std::vector<int> reds = fade(4, 6);
    EXPECT_GT(reds[0], 100);
    for (size_t i = 1; i < reds.size(); i++) {
        EXPECT_LT(reds[i], reds[i - 1]) << i;
        EXPECT_GT(reds[i], 0) << i;
    }
    // Each frame keeps about 3/4 of the difference to the background.
    EXPECT_NEAR(reds[1], reds[0] * 0.75, 3);
}

TEST_F(MotionBlurTest, DecayOfOneOrLessReplacesTheImage) {
    for (int decay : {1, 0, -5}) {
        std::vector<int> reds = fade(decay, 1);
        EXPECT_GT(reds[0], 100) << decay;
        EXPECT_EQ(reds[1], 0) << decay;
        destroy_all();
        init_data_model();
    }
}

TEST_F(ContextTest, GradientWithBlurFadesToo) {
    view* v = cur_world->view;
    for (int i = 0; i < 9; i++) v->bg[i] = 0;
    v->nbg = 1;
    gl_render_frame();  // the frame state (blending) of a running view
    v->mb = 1;
    blur_decay = 2;
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gl_render_frame();
    EXPECT_NEAR(surface->pixel(5, 5)[0], 128, 2);
    gl_render_frame();
    EXPECT_NEAR(surface->pixel(5, 5)[0], 64, 2);
}

// The lights follow their settings at every frame, without a new context.
TEST_F(ContextTest, LightsAreSetAtEveryFrame) {
    lone_atom(0, 0, 0, STYLE_SPHERES);
    plain_background(0);
    view* v = cur_world->view;
    v->sc = 0.2f;
    rebuild_and_draw();
    int lit = surface->pixel(kWidth / 2, kHeight / 2)[0];
    for (light& l : v->lights) l.enabled = 0;
    gl_render_frame();
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_LT(surface->pixel(kWidth / 2, kHeight / 2)[0], lit - 40);
    v->lights[2].enabled = 1;
    for (int i = 0; i < 4; i++) v->lights[2].diffuse[i] = 1.0f;
    v->lights[2].position[2] = 1.0f;
    gl_render_frame();
    EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
    GLfloat pos[4];
    glGetLightfv(GL_LIGHT2, GL_POSITION, pos);
    EXPECT_FLOAT_EQ(pos[2], 1.0f);  // set under the identity model-view
    EXPECT_GT(surface->pixel(kWidth / 2, kHeight / 2)[0], lit - 40);
}

// A GL error that comes back at every frame is reported once; after a clean
// frame a new error is reported again.
TEST_F(ContextTest, PersistentGlErrorIsShownOnce) {
    view* v = cur_world->view;
    v->lwd = -1.0f;  // glLineWidth refuses it at every frame
    for (int i = 0; i < 4; i++) gl_render_frame();
    ASSERT_EQ(surface->sink.calls.errors.size(), 1u);
    EXPECT_EQ(surface->sink.calls.errors[0], "OpenGL error: invalid value\n");
    v->lwd = 1.0f;
    gl_render_frame();
    v->lwd = -1.0f;
    gl_render_frame();
    gl_render_frame();
    EXPECT_EQ(surface->sink.calls.errors.size(), 2u);
}

TEST_F(ContextTest, RenderSinkDrawsThroughTheEngineHooks) {
    lone_atom(0, 0, 0, STYLE_SPHERES);
    plain_background(0);
    cur_world->view->sc = 0.2f;
    engine_sink s = {};
    s.get_view_size = [](float* w, float* h) {
        *w = float(kWidth);
        *h = float(kHeight);
    };
    bind_renderer(&s);
    install_engine_sink(&s);
    rebuild_scene(nullptr);
    render_frame();
    EXPECT_GT(surface->pixel(kWidth / 2, kHeight / 2)[0], 50);
}

class CoasterTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        cur_world->view->rc = 1;
    }
};

TEST_F(CoasterTest, WithoutMoleculeTheCameraStaysAtTheOrigin) {
    gl_render_frame();
    GLdouble mv[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    EXPECT_DOUBLE_EQ(mv[14], 0.0);  // no look-at: no 10-unit step back
    EXPECT_EQ(coaster_reset, 1);
}

TEST_F(CoasterTest, EyeAdvancesOneTracePointPerSegment) {
    open_structure("1ubq.pdb");
    render_quality = 1;
    build_shape_lists();
    gl_render_frame();
    EXPECT_EQ(coaster_reset, 0);
    EXPECT_EQ(coaster_index, 1);
    EXPECT_EQ(coaster_step, 1);
    // The windows start filled with the first points: the eye on trace
    // point 1, looking 0.1 toward 0.16 times the sum of points 4 to 9.
    std::vector<const f32*> trace;
    for (backbone_point* p = cur_world->molecules->backbone; p; p = p->next) trace.push_back(p->atom->pos);
    f32 g[3] = {0, 0, 0}, d[3];
    for (int k = 4; k < 10; k++)
        for (int i = 0; i < 3; i++) g[i] += trace[k][i];
    for (int i = 0; i < 3; i++) d[i] = g[i] * 0.16f - trace[1][i];
    f32 len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 4; k++)
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(coaster_eye_window[k][i], trace[1][i]);
            EXPECT_NEAR(coaster_target_window[k][i], trace[1][i] + 0.1f * d[i] / len, 1e-5);
        }
    for (int frame = 1; frame < spline_steps; frame++) gl_render_frame();
    EXPECT_EQ(coaster_index, 1);
    gl_render_frame();
    EXPECT_EQ(coaster_index, 2);
    EXPECT_EQ(coaster_step, 1);
    // The look target lies 0.1 from the eye.
    f32 step = 0;
    for (int i = 0; i < 3; i++)
        step += (coaster_next_target[i] - coaster_next_eye[i]) * (coaster_next_target[i] - coaster_next_eye[i]);
    EXPECT_NEAR(std::sqrt(step), 0.1f, 1e-5);
}

TEST_F(CoasterTest, ShortTraceRestartsAndFixedCameraRequestsRefill) {
    open_structure("1ubq.pdb");
    coaster_index = 100000;
    gl_render_frame();
    EXPECT_EQ(coaster_index, 1);
    cur_world->view->rc = 0;
    gl_render_frame();
    EXPECT_EQ(coaster_reset, 1);
    EXPECT_EQ(coaster_index, 1);  // the ride continues where it stopped
}

// Eye-space point of display coordinates p of molecule m under the
// model-view of the last frame.
std::array<f64, 3> in_eye_space(const molecule* m, const f32* p) {
    GLdouble mv[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    std::array<f64, 3> out;
    for (int r = 0; r < 3; r++) {
        out[r] = mv[12 + r];
        for (int c = 0; c < 3; c++) out[r] += mv[c * 4 + r] * (f64(p[c]) + m->shift[c]);
    }
    return out;
}

// The camera stands on the chain where it is drawn, whatever the view's
// scale, turn and shift: the first frame puts the eye on trace point 1 and
// its look target straight ahead.
TEST_F(CoasterTest, EyeStandsOnTheDrawnChain) {
    open_structure("1ubq.pdb");
    view* v = cur_world->view;
    rotate_view_y(0.7f);
    rotate_view_x(-0.4f);
    v->dxdy[0] = 0.3f;
    v->dxdy[1] = -0.2f;
    v->dxdy[2] = 0.1f;
    gl_render_frame();
    const molecule* m = cur_world->molecules;
    std::array<f64, 3> eye = in_eye_space(m, m->backbone->next->atom->pos);
    for (f64 x : eye) EXPECT_NEAR(x, 0.0, 1e-5);
    std::array<f64, 3> ahead = in_eye_space(m, coaster_target_window[0]);
    EXPECT_NEAR(ahead[0], 0.0, 1e-5);
    EXPECT_NEAR(ahead[1], 0.0, 1e-5);
    EXPECT_NEAR(ahead[2], -0.1 * v->sc, 1e-5);
}

// On a protein fitted to a window of ordinary size every frame of the ride
// shows the chain, also in the middle of the view, where the line of sight
// runs along it; once the eye has left the first point (its windows start
// filled with it and take it once more), the view moves at every frame.
TEST_F(CoasterTest, RideShowsTheFittedChainAndMoves) {
    const int w = 759, h = 560;
    use_surface(w, h);
    cur_world->view->rc = 1;
    open_structure("7DDO.pdb.gz");
    set_bb_rgb(1, 1, 1);
    plain_background(0);
    cur_world->view->aa = 0;
    rebuild_and_draw();
    std::vector<uint8_t> before = surface->read_pixels();
    for (int frame = 1; frame <= 4 * spline_steps; frame++) {
        gl_render_frame();
        EXPECT_GT(count_differing(0, 0, w, h, kBlack), 2000) << frame;
        EXPECT_GT(count_differing(w / 2 - 40, h / 2 - 40, w / 2 + 40, h / 2 + 40, kBlack), 100) << frame;
        std::vector<uint8_t> now = surface->read_pixels();
        if (frame > 3 * spline_steps) {
            int changed = 0;
            for (size_t i = 0; i < now.size(); i += 4) changed += now[i] != before[i];
            EXPECT_GT(changed, 1000) << frame;
        }
        before = now;
    }
    save_png("roller_coaster");
}

}  // namespace
