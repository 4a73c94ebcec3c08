#include "render/picking.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "core/config.h"
#include "core/hooks.h"
#include "render/context.h"
#include "render/immediate.h"
#include "render/surface.h"

namespace {

// One scene pass in selection mode through a box x box pixels around the
// point; the number of hit records, negative when the buffer overflowed.
int selection_pass(int x, int y, f32 box, const GLint* vp) {
    f32 w, h;
    get_view_size(&w, &h);
    GLdouble cy = f64(vp[3] - y);
    if (vp[1] < 0) cy += 2.0 * vp[1];
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPickMatrix(f64(x), cy, box, box, const_cast<GLint*>(vp));
    multiply_scene_projection(w, h);
    enter_render_mode(GL_SELECT);
    glInitNames();
    draw_scene_pass();
    return enter_render_mode(GL_RENDER);
}

void report_pick_error() {
    GLenum err = glGetError();
    if (err == GL_INVALID_ENUM) error_box("OpenGL error: GL Invelid Enum");
    if (err == GL_INVALID_OPERATION) error_box("OpenGL error: GL Invelid Operation");
}

// The first name of the nearest hit record; a later record wins a tie.
// Records without a name (what the overlays draw unnamed: the edit-mode
// banner and the RMS read-outs, drawn over the whole window at the nearest
// depth, monitor lines, axes) are passed over: taken, they would hide every
// atom behind them.
int nearest_hit_name(int hits) {
    const int size = int(sizeof select_buffer / sizeof select_buffer[0]);
    uint32_t zbest = 0xffffffffu;
    int best = 0, at = 0;
    for (int i = 0; i < hits && at + 4 <= size; i++) {
        uint32_t names = select_buffer[at], zmin = select_buffer[at + 1], zmax = select_buffer[at + 2];
        at += 3 + int(names);
        if (names == 0) continue;
        bool taken = false;
        if (zmin <= zbest) {
            zbest = zmin;
            taken = true;
        }
        if (zmax <= zbest) {
            zbest = zmax;
            taken = true;
        }
        if (taken) best = int(select_buffer[at - int(names)]);
    }
    return best;
}

}  // namespace

pick_record* pick_object(int x, int y) {
    if (!gl_ready || !cur_world || !pick_table || !view_surface || !view_surface->make_current(view_surface))
        return nullptr;
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    f32 box = pickup_precision;
    int result = 0;
    for (int attempt = 0;; attempt++) {
        int hits = selection_pass(x, y, box, vp);
        report_pick_error();
        result = nearest_hit_name(hits);
        if (attempt == 0) {
            if (hits == 0) break;
            // Too many objects in the box (or none with a name): search
            // outward from a tiny box.
            box = -1.9f;
        }
        box += 2.0f;
        if (result != 0 || box >= pickup_precision) break;
    }
    // A name the table no longer holds counts as nothing.
    if (result < 0 || result >= pick_count) result = 0;
    return &pick_table[result];
}
