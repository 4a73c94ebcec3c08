#include "render/shapes.h"

#include <GL/gl.h>

#include <cmath>
#include <initializer_list>

#include "core/config.h"
#include "model/records.h"
#include "render/backbone.h"
#include "render/immediate.h"

int shape_subdivisions = 8;
f32 cos_table[MAX_SUBDIVISIONS + 1];
f32 sin_table[MAX_SUBDIVISIONS + 1];
f32 material_alpha = 1.0f;

namespace {

// The tube chain: one tube (or spring run) is built at a time.
struct tube_chain {
    int active;
    int rings;
    f32 centre[3];
    f32 ring[MAX_SUBDIVISIONS + 1][3];
    f32 u[3], v[3];
} tube;

void fill_circle_tables(int n) {
    const f32 two_pi = 6.2831855f;
    for (int k = 0; k < n; k++) {
        f32 angle = f32(k + 1) * two_pi / f32(n);
        cos_table[k] = cosf(angle);
        sin_table[k] = sinf(angle);
    }
    cos_table[n] = cos_table[0];
    sin_table[n] = sin_table[0];
}

// The unit shapes are recorded as triangle strips only, caps and poles
// included (a strip that returns to the centre or the pole makes fans).
// Picking and the PostScript export draw them from what these functions
// gather, not from their lists (render/immediate.h).
// Triangle strips, not quad strips: the same vertices in the same order give
// the same faces, and Mesa joins consecutive triangle strips of a list into
// one draw, while it keeps quad strips (and fans and polygons) apart and
// loses a block of memory for every list that holds several of them.
void cylinder_side() {
    int n = shape_subdivisions;
    imm_begin(GL_TRIANGLE_STRIP);
    for (int k = 0; k <= n; k++) {
        imm_normal3f(sin_table[k], 0.0f, cos_table[k]);
        imm_vertex3f(sin_table[k], 1.0f, cos_table[k]);
        imm_vertex3f(sin_table[k], 0.0f, cos_table[k]);
    }
    imm_end();
}

// A cap at height y facing +y (top) or -y (bottom), counter-clockwise seen
// from outside.
void cylinder_cap(f32 y, f32 facing) {
    int n = shape_subdivisions;
    imm_normal3f(0.0f, facing, 0.0f);
    imm_begin(GL_TRIANGLE_STRIP);
    for (int k = 0; k <= n; k++) {
        if (facing > 0.0f) imm_vertex3f(0.0f, y, 0.0f);
        imm_vertex3f(sin_table[k], y, cos_table[k]);
        if (facing < 0.0f) imm_vertex3f(0.0f, y, 0.0f);
    }
    imm_end();
}

// n slices and n stacks with smooth normals; stack j runs from the ring at
// polar angle j pi / n (measured from +y) to the next one.
void sphere_stacks() {
    int n = shape_subdivisions;
    const f32 pi = 3.14159265f;
    for (int j = 0; j < n; j++) {
        f32 y0 = cosf(pi * f32(j) / f32(n)), r0 = sinf(pi * f32(j) / f32(n));
        f32 y1 = cosf(pi * f32(j + 1) / f32(n)), r1 = sinf(pi * f32(j + 1) / f32(n));
        if (j == 0) r0 = 0.0f;
        if (j + 1 == n) r1 = 0.0f;
        imm_begin(GL_TRIANGLE_STRIP);
        for (int k = 0; k <= n; k++) {
            imm_normal3f(r0 * sin_table[k], y0, r0 * cos_table[k]);
            imm_vertex3f(r0 * sin_table[k], y0, r0 * cos_table[k]);
            imm_normal3f(r1 * sin_table[k], y1, r1 * cos_table[k]);
            imm_vertex3f(r1 * sin_table[k], y1, r1 * cos_table[k]);
        }
        imm_end();
    }
}

void closed_cylinder() {
    cylinder_side();
    cylinder_cap(0.0f, -1.0f);
    cylinder_cap(1.0f, 1.0f);
}

// Divides by the length whatever it is (the axis never vanishes).
void normalize_axis(f32 v[3]) {
    f32 len = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; i++) v[i] /= len;
}

enum class placed { open_cylinder, closed_cylinder, sphere };

// Pushes the matrix, moves to p and turns the y axis onto p -> q; draws the
// shape scaled by r (by r, |q - p|, r for a cylinder).
void draw_placed(const f32* p, const f32* q, f32 r, placed shape) {
    f32 d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    f32 len = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    glPushMatrix();
    glTranslatef(p[0], p[1], p[2]);
    if (len >= 0.001f) {
        f32 u[3] = {d[0] / len, d[1] / len, d[2] / len};
        if (fabsf(u[0]) < 1e-8f) u[0] += 1e-8f;
        if (fabsf(u[2]) < 1e-8f) u[2] += 1e-8f;
        // The axis goes to GL at unit length: Mesa takes an axis shorter
        // than 1e-4 for no rotation, which would turn a shape meant to point
        // along -y up along +y.
        f32 axis[3] = {u[2], 0.0f, -u[0]};
        normalize_axis(axis);
        glRotatef(orientation_angle(u[1]), axis[0], axis[1], axis[2]);
    }
    if (shape == placed::sphere) {
        glScalef(r, r, r);
        imm_call_list(LIST_SPHERE);
    } else if (len >= 0.001f) {
        glScalef(r, len, r);
        if (shape == placed::open_cylinder)
            imm_call_list(LIST_OPEN_CYLINDER);
        else
            imm_call_list(LIST_CLOSED_CYLINDER);
    }
    glPopMatrix();
}

void cross3(const f32* a, const f32* b, f32* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void set_material_values(f32 ambient_diffuse, f32 emission, f32 specular, f32 shininess) {
    const f32 ad[4] = {ambient_diffuse, ambient_diffuse, ambient_diffuse, 1.0f};
    const f32 em[4] = {emission, emission, emission, 1.0f};
    const f32 sp[4] = {specular, specular, specular, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, ad);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, em);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, sp);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

}  // namespace

int subdivisions_for_quality(int quality) {
    switch (quality) {
        case 2: return 16;
        case 3: return 32;
        case 4: return 64;
        default: return 8;
    }
}

void build_shape_lists() {
    int n = subdivisions_for_quality(render_quality);
    shape_subdivisions = n;
    make_bspline_basis(n);
    fill_circle_tables(n);
    imm_new_list(LIST_OPEN_CYLINDER, cylinder_side);
    imm_new_list(LIST_CLOSED_CYLINDER, closed_cylinder);
    imm_new_list(LIST_SPHERE, sphere_stacks);
}

void delete_shape_lists(bool context_current) {
    for (unsigned name : {LIST_OPEN_CYLINDER, LIST_CLOSED_CYLINDER, LIST_SPHERE}) imm_delete_list(name, context_current);
}

void draw_sphere(const f32* p, f32 r) {
    glPushMatrix();
    glTranslatef(p[0], p[1], p[2]);
    glScalef(r, r, r);
    imm_call_list(LIST_SPHERE);
    glPopMatrix();
}

void draw_sphere_oriented(const f32* p, const f32* q, f32 r) { draw_placed(p, q, r, placed::sphere); }
void draw_cylinder_closed(const f32* p, const f32* q, f32 r) { draw_placed(p, q, r, placed::closed_cylinder); }
void draw_cylinder_open(const f32* p, const f32* q, f32 r) { draw_placed(p, q, r, placed::open_cylinder); }

f32 orientation_angle(f32 cos_angle) {
    // Rounding can push the cosine a hair past 1 for a direction along y,
    // and acos would give no angle at all.
    return acosf(fminf(1.0f, fmaxf(-1.0f, cos_angle))) * 57.29578f;
}

void normalize3(f32 v[3]) {
    f32 len = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len < 0.0001f) return;
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
}

void tube_ring(const f32* c, const f32* g, f32 w, f32 a, f32 b) {
    if (!tube.active) {
        tube.active = 1;
        tube.rings = 0;
        for (int i = 0; i < 3; i++) tube.centre[i] = c[i];
        return;
    }
    f32 t[3] = {tube.centre[0] - c[0], tube.centre[1] - c[1], tube.centre[2] - c[2]};
    f32 gn[3] = {g[0], g[1], g[2]};
    f32 u[3], v[3];
    normalize3(t);
    normalize3(gn);
    cross3(t, gn, u);
    cross3(t, u, v);
    normalize3(u);
    normalize3(v);
    int n = shape_subdivisions;
    // A triangle strip, for the reason the unit shapes are made of them: a
    // tube puts a strip per step into the scene list.
    imm_begin(GL_TRIANGLE_STRIP);
    for (int k = 0; k <= n; k++) {
        f32 ck = cos_table[k % n], sk = sin_table[k % n];
        f32 ring[3];
        for (int i = 0; i < 3; i++) ring[i] = c[i] + w * (a * ck * u[i] + b * sk * v[i]);
        if (tube.rings > 0) {
            imm_normal3f(ck * u[0] + sk * v[0], ck * u[1] + sk * v[1], ck * u[2] + sk * v[2]);
            imm_vertex3fv(ring);
            imm_normal3f(ck * tube.u[0] + sk * tube.v[0], ck * tube.u[1] + sk * tube.v[1],
                         ck * tube.u[2] + sk * tube.v[2]);
            imm_vertex3fv(tube.ring[k]);
        }
        for (int i = 0; i < 3; i++) tube.ring[k][i] = ring[i];
    }
    imm_end();
    for (int i = 0; i < 3; i++) {
        tube.u[i] = u[i];
        tube.v[i] = v[i];
        tube.centre[i] = c[i];
    }
    tube.rings++;
}

void break_tube_chain() { tube.active = 0; }

void chain_cylinder_alternate(const f32* p, f32 r) {
    if (tube.active) {
        draw_cylinder_open(tube.centre, p, r);
        tube.active = 0;
    } else {
        tube.active = 1;
    }
    for (int i = 0; i < 3; i++) tube.centre[i] = p[i];
}

void set_lights() {
    if (!cur_world) return;
    const view* v = cur_world->view;
    for (int i = 0; i < 8; i++) {
        GLenum id = GLenum(GL_LIGHT0 + i);
        const light& l = v->lights[i];
        if (!l.enabled) {
            glDisable(id);
            continue;
        }
        glEnable(id);
        glLightfv(id, GL_POSITION, l.position);
        glLightfv(id, GL_AMBIENT, l.ambient);
        glLightfv(id, GL_DIFFUSE, l.diffuse);
        glLightfv(id, GL_SPECULAR, l.specular);
    }
}

void set_material(int code) {
    switch (code) {
        case MATERIAL_GLASS: set_material_values(0.3f, 0.1f, 0.8f, 100.0f); break;
        case MATERIAL_DULL_METAL: set_material_values(0.5f, 0.1f, 0.9f, 15.0f); break;
        case MATERIAL_GLOSSY_METAL: set_material_values(0.4f, 0.0f, 1.0f, 45.0f); break;
        default: set_material_values(0.5f, 0.1f, 0.2f, 90.0f); break;
    }
    material_alpha = code == MATERIAL_GLASS ? 0.25f : 1.0f;
}
