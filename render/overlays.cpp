/*
 * Draws the overlays that sit over the molecules: monitor lines and values, RMS read-outs, graph
 * panels, the edit-mode banner, world labels, atom labels, the temporary line and the axes. Each
 * public draw_ function brackets its work with begin_overlay and end_overlay, and draws through
 * the imm_ calls, so the same code serves rendering, picking and feedback. Graph panels and world
 * labels push a name from add_pick_name, so a pick can resolve them. set_temp_line and
 * draw_temp_line_and_axes share temp_line and temp_line_pending, and single_atom_mode moves the
 * read-outs below the banner.
 */
#include "render/overlays.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>

#include "core/config.h"
#include "core/hooks.h"
#include "model/colors.h"
#include "model/elements.h"
#include "model/geometry.h"
#include "model/superpose.h"
#include "model/transform.h"
#include "render/context.h"
#include "render/font.h"
#include "render/immediate.h"
#include "render/scene.h"

int single_atom_mode = 0;
int temp_line_pending = 0;

namespace {

// The two end points of the temporary line: the first three floats, then the next three.
// set_temp_line fills them.
f32 temp_line[6];

// Lighting off and the enable, colour and line state saved; restored by
// end_overlay, so that what follows (the other eye) draws as before.
void begin_overlay() {
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
}

void end_overlay() { glPopAttrib(); }

// Both stacks get an identity on top, so what follows is drawn in device coordinates.
// pop_identity_matrices must follow, and it leaves GL_MODELVIEW as the matrix mode.
void push_identity_matrices() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void pop_identity_matrices() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// Text at a window position `down` pixels below the top of the viewport,
// 5 pixels from its left edge, drawn with identity matrices.
void draw_corner_text(const char* text, int down) {
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    push_identity_matrices();
    const GLdouble identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GLdouble x, y, z;
    // Unprojecting through identity matrices turns the window point into device coordinates. For a
    // viewport of 0 0 800 600 and down 0, the window y is 585, 15 pixels below the top.
    gluUnProject(5.0, f64(vp[1] + vp[3] - 15 - down), 0.0, identity, identity, vp, &x, &y, &z);
    draw_text(x, y, z, text);
    pop_identity_matrices();
}

void shifted_position(const atom* a, f32* out) {
    // The molecule's shift is added to the atom's position, giving the place where the atom is
    // drawn.
    const f32* shift = a->residuum->molecule->shift;
    for (int i = 0; i < 3; i++) out[i] = a->pos[i] + shift[i];
}

void midpoint(const f32* a, const f32* b, f32* out) {
    for (int i = 0; i < 3; i++) out[i] = (a[i] + b[i]) * 0.5f;
}

void line(const f32* a, const f32* b) {
    imm_begin(GL_LINES);
    imm_vertex3fv(a);
    imm_vertex3fv(b);
    imm_end();
}

void draw_value(const f32* at, f32 value) {
    char text[64];
    snprintf(text, sizeof text, "%.2f", value);
    draw_text(at[0], at[1], at[2], text);
}

bool atoms_present(const monitor* m, int count) {
    for (int i = 0; i < count; i++)
        if (!m->atoms[i]) return false;
    return true;
}

// A distance, angle or torsion monitor: stippled lines and the live value.
void draw_geometry_monitor(const monitor* m) {
    // Indexed by the kind itself: the count of atoms each monitor kind reads. A monitor with any
    // of them unset draws nothing.
    static const int needed[4] = {0, 2, 3, 4};
    if (!atoms_present(m, needed[m->kind])) return;
    f32 p[4][3], mid[3];
    for (int i = 0; i < needed[m->kind]; i++) shifted_position(m->atoms[i], p[i]);
    imm_color3fv(monitor_color);
    if (m->kind == MONITOR_DISTANCE) {
        line(p[0], p[1]);
        midpoint(p[0], p[1], mid);
        draw_value(mid, atom_distance(m->atoms[0], m->atoms[1]));
    } else if (m->kind == MONITOR_ANGLE) {
        // The line joins the two outer atoms, and a second line runs from its midpoint to the
        // middle atom. The value is written at that midpoint.
        line(p[0], p[2]);
        midpoint(p[0], p[2], mid);
        line(mid, p[1]);
        draw_value(mid, atom_angle(m->atoms[0], m->atoms[1], m->atoms[2]));
    } else {
        // Only the two end atoms are joined; the value sits halfway between them.
        line(p[0], p[3]);
        midpoint(p[0], p[3], mid);
        draw_value(mid, atom_torsion(m->atoms[0], m->atoms[1], m->atoms[2], m->atoms[3]));
    }
}

// An RMS read-out in the top-left corner, recomputed at every frame.
void draw_rms_readout(const monitor* m, int down) {
    static const struct {
        i32 mode;
        const char* name;
    } readouts[3] = {{3, "BEST RMSD"}, {5, "DRMSD"}, {8, "RMSD"}};
    const auto& r = readouts[m->kind - MONITOR_BEST_RMSD];
    f32 value = rmsd_command(r.mode);
    char text[64];
    if (value < 0.0f)
        snprintf(text, sizeof text, "%s: ???", r.name);
    else
        snprintf(text, sizeof text, "%s: %.3f", r.name, value);
    imm_color3fv(monitor_color);
    draw_corner_text(text, down);
}

void outline(f32 x0, f32 y0, f32 x1, f32 y1, f32 z) {
    imm_color3f(1.0f, 1.0f, 1.0f);
    imm_begin(GL_LINE_STRIP);
    imm_vertex3f(x0, y0, z);
    imm_vertex3f(x1, y0, z);
    imm_vertex3f(x1, y1, z);
    imm_vertex3f(x0, y1, z);
    imm_vertex3f(x0, y0, z);
    imm_end();
}

void quad(f32 x0, f32 y0, f32 x1, f32 y1, f32 z) {
    imm_vertex3f(x0, y0, z);
    imm_vertex3f(x1, y0, z);
    imm_vertex3f(x1, y1, z);
    imm_vertex3f(x0, y1, z);
}

// Trace atom positions of the first molecule's backbone; longer traces are
// sampled evenly down to DISTANCE_MAP_MAX_POINTS points.
int distance_map_points(const molecule* m, const f32* points[DISTANCE_MAP_MAX_POINTS]) {
    int n = 0;
    // The count stops at nbb even when the list runs longer.
    for (const backbone_point* p = m->backbone; p && n < m->nbb; p = p->next) n++;
    int cells = n < DISTANCE_MAP_MAX_POINTS ? n : DISTANCE_MAP_MAX_POINTS;
    int i = 0, c = 0;
    for (const backbone_point* p = m->backbone; p && c < cells; p = p->next, i++)
        if (i == int(int64_t(c) * n / cells)) points[c++] = p->atom->pos;
    return cells;
}

void draw_distance_map(const graph* g) {
    const molecule* m = cur_world->molecules;
    // Only the first molecule is mapped. Without trace points, n would be 0, and the cell size
    // below would divide by it.
    if (!m || !m->backbone || m->nbb <= 0) return;
    const f32* pts[DISTANCE_MAP_MAX_POINTS];
    int n = distance_map_points(m, pts);
    outline(g->x, g->y, g->x + g->width, g->y + g->height, g->z);
    f32 cw = g->width / f32(n), ch = g->height / f32(n);
    imm_begin(GL_QUADS);
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) {
            f32 d[3] = {pts[i][0] - pts[j][0], pts[i][1] - pts[j][1], pts[i][2] - pts[j][2]};
            f32 dist = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // Every 30 units of distance span 1000 ramp steps: a distance of 3 gives k = 100. The
            // result is clamped to the ramp's ends.
            int k = int(dist / 30.0f * 1000.0f);
            k = k < 0 ? 0 : (k > COLOR_RAMP_SIZE - 1 ? COLOR_RAMP_SIZE - 1 : k);
            imm_color3fv(color_ramp[k]);
            // Cell (i, j) and its mirror (j, i) get the same colour, so the map is symmetric and
            // the diagonal is drawn twice. All cells share one GL_QUADS primitive, four vertices
            // each.
            quad(g->x + f32(i) * cw, g->y + f32(j) * ch, g->x + f32(i + 1) * cw, g->y + f32(j + 1) * ch, g->z);
            quad(g->x + f32(j) * cw, g->y + f32(i) * ch, g->x + f32(j + 1) * cw, g->y + f32(i + 1) * ch, g->z);
        }
    imm_end();
}

// The clear fill is what the pick finds; it writes no depth, which at the
// outline's own depth would keep the outline from showing.
void draw_panel(const graph* g) {
    // Alpha 0, and inset one pixel inside the outline.
    imm_color4f(0.5f, 0.5f, 1.0f, 0.0f);
    glDepthMask(GL_FALSE);
    imm_begin(GL_QUADS);
    imm_vertex3f(g->x + 1.0f, g->y + 1.0f, g->z);
    imm_vertex3f(g->x + 1.0f, g->y + g->height - 1.0f, g->z);
    imm_vertex3f(g->x + g->width - 1.0f, g->y + g->height - 1.0f, g->z);
    imm_vertex3f(g->x + g->width - 1.0f, g->y + 1.0f, g->z);
    imm_end();
    glDepthMask(GL_TRUE);
    outline(g->x, g->y, g->x + g->width, g->y + g->height, g->z);
}

// Size of one window pixel in the x direction of the coordinates of the
// scene's projection (without the pick box a pick pass adds), so that a
// label's box is picked as wide as it is drawn.
f64 label_pixel_size() {
    f32 w, h;
    get_view_size(&w, &h);
    GLint vp[4];
    GLdouble mv[16], proj[16];
    glGetIntegerv(GL_VIEWPORT, vp);
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    multiply_scene_projection(w, h);
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    // The scene projection is built on a fresh stack entry and popped again, so the current
    // projection, pick box included, stays as it was.
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    GLdouble x0, x1, y, z;
    // Two window points one pixel apart in x, at the same window depth. Their difference in x is
    // the width of one pixel.
    gluUnProject(0.0, 0.0, 100.0, mv, proj, vp, &x0, &y, &z);
    gluUnProject(1.0, 0.0, 100.0, mv, proj, vp, &x1, &y, &z);
    return x1 - x0;
}

void draw_label(label* l, f64 p) {
    // Popped at the end of the label, so a hit on the box resolves to this label.
    glPushName(GLuint(add_pick_name(l, PICK_LABEL)));
    imm_color4f(0.1f, 0.8f, 0.1f, 0.5f);
    imm_begin(GL_QUADS);
    // The box is as wide as the text, times the pixel size, and 8 pixels high, at z 100.
    quad(l->pos[0], l->pos[1], f32(l->pos[0] + text_width(l->text) * p), f32(l->pos[1] + 8.0 * p), 100.0f);
    imm_end();
    // The box lies at the front of the depth range and the text behind it
    // at the label's own depth: tested against the box, the text would never
    // show. It is written over the box instead and keeps the box's depth.
    imm_color4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_DEPTH_TEST);
    draw_text(l->pos[0], l->pos[1], l->pos[2], l->text);
    glPopAttrib();
    glPopName();
}

void draw_axis_lines() {
    // For each axis, two arrowhead ends one unit back from the tip and one unit to the side. For
    // x: (9, 1, 0) and (9, -1, 0).
    static const f32 heads[3][2][3] = {{{9, 1, 0}, {9, -1, 0}}, {{1, 9, 0}, {-1, 9, 0}}, {{1, 0, 9}, {-1, 0, 9}}};
    imm_color3f(0.5f, 0.5f, 0.5f);
    glLineWidth(1.0f);
    imm_begin(GL_LINES);
    for (int axis = 0; axis < 3; axis++) {
        f32 lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        lo[axis] = -10.0f;
        hi[axis] = 10.0f;
        imm_vertex3fv(lo);
        imm_vertex3fv(hi);
        // Each tip adds two segments, keeping the vertices in whole pairs for GL_LINES.
        for (int h = 0; h < 2; h++) {
            imm_vertex3fv(hi);
            imm_vertex3fv(heads[axis][h]);
        }
    }
    imm_end();
}

}  // namespace

void set_temp_line(f32 x1, f32 y1, f32 z1, f32 x2, f32 y2, f32 z2) {
    const f32 p[6] = {x1, y1, z1, x2, y2, z2};
    for (int i = 0; i < 6; i++) temp_line[i] = p[i];
    // Stays raised until draw_temp_line_and_axes has drawn the line once.
    temp_line_pending = 1;
}

void draw_monitors() {
    if (!cur_world || !cur_world->monitors) return;
    begin_overlay();
    glLineWidth(1.0f);
    glLineStipple(2, 0x5555);
    glEnable(GL_LINE_STIPPLE);
    // In single-atom mode the banner takes the top row, so the read-outs start 15 pixels lower.
    // Each read-out moves the next one down another 15 pixels.
    int down = single_atom_mode ? 15 : 0;
    for (const monitor* m = cur_world->monitors; m; m = m->next) {
        // Kinds outside both ranges draw nothing.
        if (m->kind >= MONITOR_DISTANCE && m->kind <= MONITOR_TORSION) {
            draw_geometry_monitor(m);
        } else if (m->kind >= MONITOR_BEST_RMSD && m->kind <= MONITOR_RMSD) {
            draw_rms_readout(m, down);
            down += 15;
        }
    }
    end_overlay();
}

void draw_graphs() {
    if (opt_hide_graphs || !cur_world || !cur_world->graphs) return;
    begin_overlay();
    glPushMatrix();
    // Graph coordinates are taken under the current projection with an identity modelview.
    glLoadIdentity();
    for (graph* g = cur_world->graphs; g; g = g->next) {
        // Every graph gets a pick name, even one of a kind that draws nothing.
        glPushName(GLuint(add_pick_name(g, PICK_GRAPH)));
        if (g->kind == GRAPH_DISTANCE_MAP)
            draw_distance_map(g);
        else if (g->kind == GRAPH_2D)
            draw_panel(g);
        glPopName();
    }
    glPopMatrix();
    end_overlay();
}

void draw_screen_texts() {
    if (!cur_world) return;
    begin_overlay();
    if (single_atom_mode) {
        imm_color3f(1.0f, 1.0f, 1.0f);
        draw_corner_text("SINGLE ATOM MODE. Ctrl-Left to add atom, Ctrl-Right to remove atom.", 0);
    }
    if (cur_world->labels) {
        f64 p = label_pixel_size();
        for (label* l = cur_world->labels; l; l = l->next) draw_label(l, p);
    }
    end_overlay();
}

void draw_atom_labels() {
    if (!cur_world) return;
    begin_overlay();
    const view* v = cur_world->view;
    // The vector (0, 0, 1) is passed through view_unrotate_f. Each label is moved along it by the
    // atom's radius.
    f32 u[3] = {0.0f, 0.0f, 1.0f};
    view_unrotate_f(&u[0], &u[1], &u[2]);
    imm_color3f(0.9f, 0.9f, 0.9f);
    for (const molecule* m = cur_world->molecules; m; m = m->next) {
        glPushMatrix();
        // The shift is applied per molecule and popped after it, so the labels follow the drawn
        // positions.
        glTranslatef(m->shift[0], m->shift[1], m->shift[2]);
        for (const residuum* r = m->residua; r; r = r->next)
            for (const atom* a = r->atoms; a; a = a->next) {
                if (!a->label || !a->drawn) continue;
                // An element outside the table takes entry 0's radius.
                int e = a->element < ELEMENT_COUNT ? a->element : 0;
                // In sphere style the offset is 1.5 times the van der Waals radius, scaled by the
                // view's ssc. Otherwise it is a fixed 0.25.
                f32 radius = (a->style & STYLE_SPHERES) ? 1.5f * element_table[e].vdw_radius * v->ssc : 0.25f;
                draw_text(a->pos[0] + radius * u[0], a->pos[1] + radius * u[1], a->pos[2] + radius * u[2], a->label);
            }
        glPopMatrix();
    }
    end_overlay();
}

void draw_temp_line_and_axes() {
    if (!cur_world) return;
    begin_overlay();
    if (temp_line_pending) {
        glLineWidth(1.0f);
        glLineStipple(2, 0x5555);
        glEnable(GL_LINE_STIPPLE);
        imm_color3f(1.0f, 1.0f, 1.0f);
        line(temp_line, temp_line + 3);
        glDisable(GL_LINE_STIPPLE);
        // Cleared once drawn, so the line shows for a single frame unless armed again.
        temp_line_pending = 0;
    }
    if (cur_world->view->axes) draw_axis_lines();
    end_overlay();
}
