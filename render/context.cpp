#include "render/context.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>

#include "core/config.h"
#include "core/hooks.h"
#include "model/transform.h"
#include "render/backbone.h"
#include "render/immediate.h"
#include "render/overlays.h"
#include "render/scene.h"
#include "render/shapes.h"
#include "render/surface.h"

render_surface* view_surface = nullptr;
int gl_ready = 0;
uint32_t select_buffer[SELECT_BUFFER_WORDS];
int exporting_ps = 0;

int coaster_index = 0;
int coaster_step = 0;
int coaster_lookahead = 3;
int coaster_reset = 1;
f32 coaster_eye_window[4][3];
f32 coaster_target_window[4][3];
f32 coaster_next_eye[3];
f32 coaster_next_target[3];

namespace {

// The GL error last put in an error box; an error that stays from frame to
// frame (an animation runs a frame per timer tick) is shown only once.
GLenum shown_gl_error = GL_NO_ERROR;

// Colour n of the view's background, channels divided by `divisor`.
void background_color(const view* v, int n, f32 divisor, f32* rgb) {
    i32 packed = v->bg[n];
    rgb[0] = f32(packed & 0xff) / divisor;
    rgb[1] = f32((packed >> 8) & 0xff) / divisor;
    rgb[2] = f32((packed >> 16) & 0xff) / divisor;
}

// A decay below 1 would brighten or divide by zero; it fades as 1 does.
f32 blur_alpha() { return 1.0f / f32(blur_decay > 1 ? blur_decay : 1); }

// A background drawn over the old image: fresh depth, flat colours.
void begin_background_sheet() {
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
}

void gradient_background(const view* v, f32 wp, f32 hp) {
    f32 c[9][3];
    for (int i = 0; i < 9; i++) background_color(v, i, 255.0f, c[i]);
    f32 alpha = v->mb ? blur_alpha() : 1.0f;
    glPushMatrix();
    begin_background_sheet();
    glShadeModel(GL_SMOOTH);
    gradient_quad(alpha, -wp, hp, 0.0f, 0.0f, c[0], c[1], c[3], c[4]);
    gradient_quad(alpha, 0.0f, hp, wp, 0.0f, c[1], c[2], c[4], c[5]);
    gradient_quad(alpha, -wp, 0.0f, 0.0f, -hp, c[3], c[4], c[6], c[7]);
    gradient_quad(alpha, 0.0f, 0.0f, wp, -hp, c[4], c[5], c[7], c[8]);
    glPopMatrix();
}

// Motion blur over a plain background: the old image is not cleared but
// covered by a translucent sheet of the background colour.
void fading_background(const view* v, f32 wp, f32 hp) {
    f32 c[3];
    background_color(v, 0, 256.0f, c);
    begin_background_sheet();
    imm_color4f(c[0], c[1], c[2], blur_alpha());
    imm_begin(GL_POLYGON);
    imm_vertex3f(-wp, -hp, -100.0f);
    imm_vertex3f(wp, -hp, -100.0f);
    imm_vertex3f(wp, hp, -100.0f);
    imm_vertex3f(-wp, hp, -100.0f);
    imm_end();
}

void report_gl_error() {
    GLenum err = glGetError();
    if (err == GL_NO_ERROR || err == shown_gl_error) {
        shown_gl_error = err;
        return;
    }
    shown_gl_error = err;
    char text[256];
    snprintf(text, sizeof text, "OpenGL error: %s\n", reinterpret_cast<const char*>(gluErrorString(err)));
    error_box(text);
}

// screen = M world: the view's rotation rows as the rows of M.
void multiply_view_rotation(const view* v) {
    const f64* rows[3] = {v->rotx, v->roty, v->rotz};
    f64 m[16] = {0};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) m[c * 4 + r] = rows[r][c];
    m[15] = 1.0;
    glMultMatrixd(m);
}

void look_from_front() { gluLookAt(0.0, 0.0, 10.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0); }

// The label and graph names of the previous pass are dropped, so that the
// table does not grow from frame to frame; record 0 stays the nothing record.
void rewind_overlay_names() {
    if (pick_count > scene_pick_count) pick_count = scene_pick_count;
    if (pick_count == 0) add_pick_name(nullptr, PICK_NOTHING);
}

void draw_scene_and_overlays() {
    call_scene_lists();
    draw_monitors();
    draw_temp_line_and_axes();
    draw_atom_labels();
}

// The trace point after p; past the last point the trace continues at its
// first.
const backbone_point* next_wrapping(const backbone_point* first, const backbone_point* p) {
    return p->next ? p->next : first;
}

void coaster_shift_windows() {
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 3; i++) {
            coaster_eye_window[k][i] = coaster_eye_window[k + 1][i];
            coaster_target_window[k][i] = coaster_target_window[k + 1][i];
        }
    for (int i = 0; i < 3; i++) {
        coaster_eye_window[3][i] = coaster_next_eye[i];
        coaster_target_window[3][i] = coaster_next_target[i];
    }
}

// The next eye point rides on the trace; the next look target lies 0.1 from
// it toward 0.96 of the mean of six points a few residues ahead. Walks at
// most coaster_index + coaster_lookahead + 7 points.
void coaster_next_points(const molecule* m) {
    if (m->nbb < coaster_index) coaster_index = 0;
    const backbone_point* e = m->backbone;
    for (int i = 0; e && i < coaster_index + 1; i++) e = e->next;
    const f32* eye = (e ? e : m->backbone)->atom->pos;
    const backbone_point* p = m->backbone;
    for (int i = 0; i < coaster_index + coaster_lookahead + 1; i++) p = next_wrapping(m->backbone, p);
    f32 g[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 6; k++, p = next_wrapping(m->backbone, p))
        for (int i = 0; i < 3; i++) g[i] += p->atom->pos[i];
    f32 d[3];
    for (int i = 0; i < 3; i++) {
        g[i] *= 0.16f;
        coaster_next_eye[i] = eye[i];
        d[i] = g[i] - eye[i];
    }
    f32 len = 10.0f * sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; i++) {
        if (fabsf(len) > 0.00001f) d[i] /= len;
        coaster_next_target[i] = coaster_next_eye[i] + d[i];
    }
    coaster_index++;
}

// Where a point of molecule m's display coordinates is drawn: its molecule's
// shift, then the world transform that the frame applies after the camera
// (scale, rotation, shift of the view). The eye and the look target go
// through it, so that the camera rides the chain where it is drawn whatever
// the fit's scale, and follows the view when it turns or moves during the
// ride (the spline of the transformed points is the transformed spline).
void as_drawn(const molecule* m, const f32* p, f64* out) {
    const view* v = cur_world->view;
    for (int i = 0; i < 3; i++) out[i] = f64(p[i] + m->shift[i]) * v->sc;
    view_rotate_d(&out[0], &out[1], &out[2]);
    for (int i = 0; i < 3; i++) out[i] += v->dxdy[i];
}

void coaster_camera() {
    const molecule* m = cur_world->molecules;
    if (!m || !m->backbone) return;
    if (coaster_step >= spline_steps || coaster_reset) {
        coaster_step = 0;
        coaster_shift_windows();
        coaster_next_points(m);
    }
    if (coaster_reset) {
        for (int k = 0; k < 4; k++)
            for (int i = 0; i < 3; i++) {
                coaster_eye_window[k][i] = coaster_next_eye[i];
                coaster_target_window[k][i] = coaster_next_target[i];
            }
        coaster_reset = 0;
    }
    f32 eye[3] = {0.0f, 0.0f, 0.0f}, centre[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 4; k++)
        for (int i = 0; i < 3; i++) {
            eye[i] += bspline_basis[coaster_step][k] * coaster_eye_window[k][i];
            centre[i] += bspline_basis[coaster_step][k] * coaster_target_window[k][i];
        }
    f64 e[3], c[3];
    as_drawn(m, eye, e);
    as_drawn(m, centre, c);
    gluLookAt(e[0], e[1], e[2], c[0], c[1], c[2], 0.0, 1.0, 0.0);
    coaster_step++;
}

void draw_mono(const view* v) {
    draw_screen_texts();
    glLoadIdentity();
    if (v->rc) {
        coaster_camera();
    } else {
        look_from_front();
        coaster_reset = 1;
    }
    glTranslatef(v->dxdy[0], v->dxdy[1], v->dxdy[2]);
    multiply_view_rotation(v);
    glScalef(v->sc, v->sc, v->sc);
    glShadeModel(v->sh ? GL_SMOOTH : GL_FLAT);
    draw_scene_and_overlays();
    draw_graphs();
}

// One eye of a two-eye frame: `side` -1 is the first (left, red) eye, +1
// the second (right, blue).
void draw_eye(const view* v, bool side_by_side, int side) {
    glLoadIdentity();
    if (side_by_side) {
        // Each eye keeps its half of the window: x <= 0 for the left one.
        const GLdouble plane[4] = {f64(side), 0.0, 0.0, 0.0};
        GLenum id = side < 0 ? GL_CLIP_PLANE1 : GL_CLIP_PLANE0;
        glClipPlane(id, plane);
        glEnable(id);
    }
    look_from_front();
    glTranslatef(v->dxdy[0], v->dxdy[1], v->dxdy[2]);
    multiply_view_rotation(v);
    if (side_by_side) {
        f32 s[3] = {f32(side) * 0.01f * stereo_separation, 0.0f, 0.0f};
        if (v->pe) s[0] *= 12.0f;
        view_unrotate_f(&s[0], &s[1], &s[2]);
        glTranslatef(s[0], s[1], s[2]);
    } else if (side < 0) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_TRUE);
    } else {
        glClear(GL_DEPTH_BUFFER_BIT);
        glColorMask(GL_FALSE, GL_FALSE, GL_TRUE, GL_TRUE);
    }
    glScalef(v->sc, v->sc, v->sc);
    draw_scene_and_overlays();
    if (side_by_side) glDisable(side < 0 ? GL_CLIP_PLANE1 : GL_CLIP_PLANE0);
}

// Side-by-side stereo (also when anaglyph is set too) or red/blue anaglyph.
// The stored view is turned by the stereo angle for each eye and back again.
void draw_two_eyes(const view* v) {
    bool side_by_side = v->stereo != 0;
    draw_screen_texts();
    glPushMatrix();
    rotate_view_y(stereo_angle);
    draw_eye(v, side_by_side, -1);
    rotate_view_y(-2.0f * stereo_angle);
    draw_eye(v, side_by_side, +1);
    if (!side_by_side) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    rotate_view_y(stereo_angle);
    glPopMatrix();
    draw_graphs();
}

}  // namespace

void gl_init() {
    gl_ready = 0;
    if (!view_surface) {
        error_box("Can't find a drawing device context.");
        return;
    }
    if (!view_surface->make_current(view_surface)) {
        error_box("Cannot initialize graphics display (OpenGL context error)");
        return;
    }
    set_fixed_state();
    build_shape_lists();
    for (int i = 0; i < 2; i++) {
        glClear(GL_COLOR_BUFFER_BIT);
        view_surface->present(view_surface);
    }
    shown_gl_error = GL_NO_ERROR;
    gl_ready = 1;
}

void set_fixed_state() {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glSelectBuffer(SELECT_BUFFER_WORDS, select_buffer);
    if (cur_world) {
        glLineWidth(cur_world->view->lwd);
        glPointSize(cur_world->view->psz);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    set_lights();
}

void gl_done() {
    clear_pick_names();
    // The lists are freed while their context still exists: the driver
    // keeps what a list holds until the list is deleted.
    bool current = gl_ready && view_surface && view_surface->make_current(view_surface);
    delete_shape_lists(current);
    drop_scene_lists(current);
    // Without a context nothing may draw until the next gl_init.
    gl_ready = 0;
}

void multiply_scene_projection(f32 w, f32 h) {
    view* v = cur_world->view;
    f32 aspect = w / h;
    if (v->pe)
        gluPerspective(0.33 * fov, aspect, 1.0, 100.0);
    else
        glOrtho(-aspect, aspect, -1.0, 1.0, -100.0, 100.0);
}

namespace {

// The frame into the current context, unshown; false when the view has no
// size to draw in.
bool draw_frame() {
    f32 w, h;
    get_view_size(&w, &h);
    if (w < 1.0f || h < 1.0f) return false;
    f32 wp = 0.05f * w, hp = 0.05f * h;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-wp, wp, -hp, hp, -100.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // With the identity model-view the lights stay fixed to the viewer; set
    // at every frame, they follow the light settings and each world's own.
    set_lights();
    if (!exporting_ps || ps_background) draw_background();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    multiply_scene_projection(w, h);
    set_frame_state();
    glMatrixMode(GL_MODELVIEW);
    draw_scene_pass();
    glFlush();
    return true;
}

}  // namespace

void gl_render_frame() {
    if (!gl_ready || !cur_world || !view_surface || !view_surface->make_current(view_surface)) return;
    if (!draw_frame()) return;
    view_surface->present(view_surface);
    report_gl_error();
}

void draw_unshown_frame() {
    if (gl_ready && cur_world && draw_frame()) report_gl_error();
}

void draw_background() {
    const view* v = cur_world->view;
    f32 w, h;
    get_view_size(&w, &h);
    f32 wp = 0.05f * w, hp = 0.05f * h;
    if (v->nbg) {
        gradient_background(v, wp, hp);
    } else if (v->mb) {
        fading_background(v, wp, hp);
    } else {
        f32 c[3];
        background_color(v, 0, 256.0f, c);
        glClearColor(c[0], c[1], c[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
}

void gradient_quad(f32 alpha, f32 x0, f32 y0, f32 x1, f32 y1, const f32* a, const f32* b, const f32* c,
                   const f32* d) {
    int n = shape_subdivisions;
    for (int i = 0; i < n; i++) {
        const f32 ts[2] = {f32(i) / f32(n), f32(i + 1) / f32(n)};
        imm_begin(GL_QUAD_STRIP);
        for (int j = 0; j <= n; j++) {
            f32 s = f32(j) / f32(n);
            for (f32 t : ts) {
                f32 rgb[3];
                for (int k = 0; k < 3; k++)
                    rgb[k] = (1.0f - s) * ((1.0f - t) * a[k] + t * b[k]) + s * ((1.0f - t) * c[k] + t * d[k]);
                imm_color4f(rgb[0], rgb[1], rgb[2], alpha);
                imm_vertex3f(x0 + t * (x1 - x0), y0 + s * (y1 - y0), -100.0f);
            }
        }
        imm_end();
    }
}

void set_frame_state() {
    const view* v = cur_world->view;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (v->aa) {
        glEnable(GL_POINT_SMOOTH);
        glEnable(GL_LINE_SMOOTH);
    } else {
        glDisable(GL_POINT_SMOOTH);
        glDisable(GL_LINE_SMOOTH);
    }
    glLineWidth(v->lwd);
    glPointSize(v->psz);
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glDepthFunc(GL_LESS);
    glDepthRange(0.0, 1.0);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(v->sh ? GL_SMOOTH : GL_FLAT);
    if (!v->dc) {
        glDisable(GL_FOG);
        return;
    }
    f32 fog_color[4];
    background_color(v, 0, 255.0f, fog_color);
    fog_color[3] = 1.0f;
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogfv(GL_FOG_COLOR, fog_color);
    glFogf(GL_FOG_START, f32(fog_front) * 0.1f);
    glFogf(GL_FOG_END, f32(fog_back) * 0.1f);
    glHint(GL_FOG_HINT, GL_NICEST);
    glEnable(GL_FOG);
}

void draw_scene_pass() {
    const view* v = cur_world->view;
    // The frame and the pick pass start alike, so that what the overlays
    // draw before the camera (the labels) is picked where it is drawn.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    rewind_overlay_names();
    if (v->stereo || v->rb)
        draw_two_eyes(v);
    else
        draw_mono(v);
}
