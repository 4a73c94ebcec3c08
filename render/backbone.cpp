#include "render/backbone.h"

#include <GL/gl.h>

#include <cmath>

#include "render/immediate.h"
#include "render/scene.h"
#include "render/shapes.h"

f32 bspline_basis[SPLINE_MAX_STEPS][4];
int spline_steps;

namespace {

spline_point spline_window[4];

// --- The passes and their table. ---

enum pass_kind {
    PASS_CYLINDER,  // straight pieces
    PASS_LADDER,
    PASS_WIRE,
    PASS_CARTOON,  // spline walks
    PASS_SPLINE,
    PASS_STRANDS,
    PASS_ZIGZAG,
    PASS_TUBE,
    PASS_SOLID_RIBBON,
    PASS_SPRING,
    PASS_FLAT_RIBBON,
};

enum pass_scale { SCALE_NONE, SCALE_CYLINDER, SCALE_RIBBON };

struct backbone_pass {
    pass_kind kind;
    i32 bit;
    int lit;
    int material;  // switches the material by the trace atom's finish
    int glassy;    // colour alpha is material_alpha (else 1)
    pass_scale scale;
};

// In drawing order.
const backbone_pass passes[] = {
    {PASS_CYLINDER, BB_CYLINDER, 1, 1, 1, SCALE_NONE},
    {PASS_LADDER, BB_LADDER, 1, 1, 1, SCALE_NONE},
    {PASS_CARTOON, BB_CARTOON, 1, 1, 1, SCALE_CYLINDER},
    {PASS_WIRE, BB_WIRE, 0, 0, 0, SCALE_NONE},
    {PASS_SPLINE, BB_SPLINE, 0, 0, 0, SCALE_NONE},
    {PASS_STRANDS, BB_STRANDS, 0, 1, 0, SCALE_RIBBON},
    {PASS_ZIGZAG, BB_ZIGZAG_RIBBON, 0, 1, 0, SCALE_RIBBON},
    {PASS_TUBE, BB_TUBE, 1, 1, 1, SCALE_CYLINDER},
    {PASS_SOLID_RIBBON, BB_SOLID_RIBBON, 1, 1, 1, SCALE_CYLINDER},
    {PASS_SPRING, BB_SPRING, 1, 1, 0, SCALE_NONE},
    {PASS_FLAT_RIBBON, BB_FLAT_RIBBON, 1, 1, 0, SCALE_RIBBON},
};

void set_lighting(int on) {
    if (on)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);
}

void set_culling(int on) {
    if (on)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
}

// Lines and bands take their colour inside their begin/end block, so that
// nothing between the blocks keeps Mesa from merging them in the list.
int colour_inside(pass_kind kind) {
    return kind == PASS_WIRE || kind == PASS_SPLINE || kind == PASS_STRANDS || kind == PASS_ZIGZAG ||
           kind == PASS_FLAT_RIBBON;
}

// Material and (for shapes) colour of a drawn trace atom, then its pick name.
void start_piece(atom* a, const backbone_pass& p) {
    if (p.material) scene_material(a->bb_finish);
    if (!colour_inside(p.kind)) scene_color(a, a->bb_color, p.glassy ? material_alpha : 1.0f);
    scene_name_push(a);
}

void midpoint(const f32* a, const f32* b, f32* out) {
    for (int i = 0; i < 3; i++) out[i] = (a[i] + b[i]) * 0.5f;
}

// --- Straight pieces: the half segments on either side of each trace atom.

void draw_cylinder_piece(const atom* a, const f32* mp, const f32* mn, int prev_drawn, int next_drawn, f32 r) {
    draw_sphere_oriented(a->pos, mp, r);
    // A half that continues into a neighbouring cylinder is left open; the
    // joint sphere covers it, so its inside never shows and may be culled.
    set_culling(prev_drawn);
    if (prev_drawn)
        draw_cylinder_open(mp, a->pos, r);
    else
        draw_cylinder_closed(mp, a->pos, r);
    set_culling(next_drawn);
    if (next_drawn)
        draw_cylinder_open(a->pos, mn, r);
    else
        draw_cylinder_closed(a->pos, mn, r);
}

int rung_visible(const atom* a) {
    const residuum* r = a->residuum;
    if (!r) return 0;
    for (int i = 0; i < 3; i++)
        if (a->pos[i] == r->center[i]) return 0;
    return 1;
}

f32 distance(const f32* a, const f32* b) {
    f32 d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    return sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// How far a straight piece reaches from its trace atom.
f32 straight_reach(const atom* a, const f32* mp, const f32* mn, pass_kind kind, const view* v) {
    f32 reach =
        kind == PASS_LADDER ? distance(a->pos, a->residuum->center) : fmaxf(distance(a->pos, mp), distance(a->pos, mn));
    return kind == PASS_WIRE ? reach : reach + v->csc;
}

void draw_straight_pass(molecule* m, const backbone_pass& p, int every_point, const view* v) {
    const backbone_point* prev = nullptr;
    for (const backbone_point* bp = m->backbone; bp; prev = bp, bp = bp->next) {
        atom* a = bp->atom;
        if (!every_point && !(a->bb_style & p.bit)) continue;
        a->drawn = 1;
        if (p.kind == PASS_LADDER && !rung_visible(a)) continue;
        f32 mp[3], mn[3];
        midpoint(prev ? prev->atom->pos : a->pos, a->pos, mp);
        midpoint(a->pos, bp->next ? bp->next->atom->pos : a->pos, mn);
        if (scene_may_skip(false) && scene_outside_view(a->pos, straight_reach(a, mp, mn, p.kind, v))) {
            scene_name_skip();
            continue;
        }
        start_piece(a, p);
        if (p.kind == PASS_CYLINDER) {
            int prev_drawn = prev && (prev->atom->bb_style & p.bit);
            int next_drawn = bp->next && (bp->next->atom->bb_style & p.bit);
            draw_cylinder_piece(a, mp, mn, prev_drawn, next_drawn, v->csc);
        } else if (p.kind == PASS_LADDER) {
            draw_cylinder_closed(a->pos, a->residuum->center, v->csc);
        } else {
            imm_begin(GL_LINE_STRIP);
            scene_color(a, a->bb_color, 1.0f);
            imm_vertex3fv(mp);
            imm_vertex3fv(a->pos);
            imm_vertex3fv(mn);
            imm_end();
        }
        scene_name_pop();
    }
    set_culling(0);
}

// --- The spline walk. ---

struct spline_walk {
    const backbone_pass* pass;
    const view* v;
    atom* trace;      // trace atom of the piece
    i32 next_flag;    // residuum flag of the point after it (its own at the end)
    int drawn;        // the atom has the pass's style
    int culled;       // ... but its piece lies outside the pick box
    int prime;        // ... and the next piece's tube must join it
    int second_half;  // steps after the trace atom
    int half;
    spline_point end;   // where the previous piece ended
    spline_point last;  // the point evaluated last
    f32 prev_step[3];   // position of the previous band step
};

spline_point control_point(const backbone_point* bp, f32 scale) {
    const f32* p = bp->atom->pos;
    return {p[0], p[1], p[2], bp->width * scale, bp->normal[0], bp->normal[1], bp->normal[2]};
}

f32 scale_of(const backbone_pass& p, const view* v) {
    switch (p.scale) {
        case SCALE_CYLINDER: return v->csc;
        case SCALE_RIBBON: return v->rsc;
        default: return 1.0f;
    }
}

void band_edges(const spline_point& s) {
    imm_vertex3f(s.x - s.width * s.nx, s.y - s.width * s.ny, s.z - s.width * s.nz);
    imm_vertex3f(s.x + s.width * s.nx, s.y + s.width * s.ny, s.z + s.width * s.nz);
}

void open_piece(spline_walk& w) {
    const backbone_pass& p = *w.pass;
    start_piece(w.trace, p);
    switch (p.kind) {
        case PASS_SPLINE:
            imm_begin(GL_LINE_STRIP);
            scene_color(w.trace, w.trace->bb_color, 1.0f);
            imm_vertex3f(w.end.x, w.end.y, w.end.z);
            break;
        case PASS_STRANDS:
        case PASS_FLAT_RIBBON:
        case PASS_ZIGZAG:
            imm_begin(p.kind == PASS_ZIGZAG ? GL_LINE_STRIP : GL_TRIANGLE_STRIP);
            scene_color(w.trace, w.trace->bb_color, 1.0f);
            band_edges(w.end);
            w.prev_step[0] = w.end.x;
            w.prev_step[1] = w.end.y;
            w.prev_step[2] = w.end.z;
            break;
        default: break;
    }
}

void emit_ring(spline_walk& w, const spline_point& s, int k) {
    f32 across = 1.0f, along = 1.0f;
    if (w.pass->kind == PASS_CARTOON) {
        i32 flag = w.trace->residuum ? w.trace->residuum->flag : 0;
        cartoon_section(flag, w.next_flag, w.second_half, k, w.half, &across, &along);
    } else if (w.pass->kind == PASS_SOLID_RIBBON) {
        across = 0.5f;
        along = 1.5f * w.v->rsc;
    }
    const f32 c[3] = {s.x, s.y, s.z}, g[3] = {s.nx, s.ny, s.nz};
    tube_ring(c, g, s.width, across, along);
}

// The normal of a lit band: the step direction crossed with the guide
// normal, applying to the vertices after it.
void band_normal(spline_walk& w, const spline_point& s) {
    f32 d[3] = {s.x - w.prev_step[0], s.y - w.prev_step[1], s.z - w.prev_step[2]};
    imm_normal3f(d[1] * s.nz - d[2] * s.ny, d[2] * s.nx - d[0] * s.nz, d[0] * s.ny - d[1] * s.nx);
    w.prev_step[0] = s.x;
    w.prev_step[1] = s.y;
    w.prev_step[2] = s.z;
}

int is_ring(pass_kind kind) { return kind == PASS_CARTOON || kind == PASS_TUBE || kind == PASS_SOLID_RIBBON; }

void emit_step(spline_walk& w, int k) {
    spline_point s;
    spline_eval_step(&s, k);
    w.last = s;
    if (!w.drawn) return;
    if (w.culled) {
        // Its last two rings start the tube, so that the next piece joins
        // it as it does in the lists.
        if (w.prime && w.second_half && k >= w.half - 1) emit_ring(w, s, k);
        return;
    }
    switch (w.pass->kind) {
        case PASS_SPLINE: imm_vertex3f(s.x, s.y, s.z); break;
        case PASS_ZIGZAG: band_edges(s); break;
        case PASS_STRANDS:
        case PASS_FLAT_RIBBON:
            band_edges(s);
            band_normal(w, s);
            break;
        case PASS_SPRING: {
            const f32 p[3] = {s.x, s.y, s.z};
            chain_cylinder_alternate(p, w.v->csc * s.width);
            break;
        }
        default: emit_ring(w, s, k); break;
    }
}

// Ends the piece; the next one starts where this one ended.
void close_piece(spline_walk& w) {
    pass_kind kind = w.pass->kind;
    spline_point end = kind == PASS_SPLINE ? spline_eval(w.half + 1) : w.last;
    if (w.drawn && !w.culled) {
        if (kind == PASS_SPLINE) imm_vertex3f(end.x, end.y, end.z);
        if (kind == PASS_STRANDS || kind == PASS_FLAT_RIBBON || kind == PASS_ZIGZAG) band_edges(w.last);
        if (kind == PASS_SPLINE || kind == PASS_STRANDS || kind == PASS_FLAT_RIBBON || kind == PASS_ZIGZAG) imm_end();
        scene_name_pop();
    }
    w.end = end;
}

// A piece lies within the convex hull of the control points two either
// side of its trace atom, widened by its cross-section. The spring is never
// passed over: its dashes alternate along the whole chain.
bool piece_hidden(const backbone_point* bp, const backbone_pass& p, const view* v, f32 scale) {
    if (!scene_may_skip(is_ring(p.kind))) return false;
    f32 across = 1.0f;
    switch (p.kind) {
        case PASS_SPRING: return false;
        case PASS_SPLINE: across = 0.0f; break;
        case PASS_CARTOON: across = 6.5f; break;
        case PASS_SOLID_RIBBON: across = fmaxf(0.5f, 1.5f * v->rsc); break;
        default: break;
    }
    const f32* centre = bp->atom->pos;
    f32 reach = 0.0f;
    const backbone_point* first = bp;
    for (int i = 0; i < 2 && first->prev; i++) first = first->prev;
    const backbone_point* q = first;
    for (int i = 0; i < 5 && q; i++, q = q->next) {
        f32 normal =
            fmaxf(1.0f, sqrtf(q->normal[0] * q->normal[0] + q->normal[1] * q->normal[1] + q->normal[2] * q->normal[2]));
        reach = fmaxf(reach, distance(centre, q->atom->pos) + fabsf(q->width * scale) * across * normal);
    }
    return scene_outside_view(centre, reach);
}

void draw_spline_pass(molecule* m, const backbone_pass& p, const view* v) {
    const int steps = spline_steps;
    const f32 scale = scale_of(p, v);
    spline_walk w{};
    w.pass = &p;
    w.v = v;
    w.half = steps / 2;
    const backbone_point* fetched = m->backbone;
    w.end = control_point(fetched, scale);
    spline_start(w.end);
    spline_push(w.end);
    if (fetched->next) {
        fetched = fetched->next;
        spline_push(control_point(fetched, scale));
    }
    break_tube_chain();
    int k = 0;
    bool hidden = piece_hidden(m->backbone, p, v, scale);
    for (const backbone_point* bp = m->backbone; bp; bp = bp->next) {
        w.trace = bp->atom;
        w.drawn = (w.trace->bb_style & p.bit) != 0;
        w.culled = w.drawn && hidden;
        hidden = bp->next && piece_hidden(bp->next, p, v, scale);
        w.prime = w.culled && is_ring(p.kind) && bp->next && (bp->next->atom->bb_style & p.bit) && !hidden;
        if (!w.drawn)
            break_tube_chain();
        else if (w.culled)
            scene_name_skip();
        else
            open_piece(w);
        w.second_half = 0;
        for (; k < steps; k++) emit_step(w, k);
        if (bp->next && bp->next->next) fetched = bp->next->next;
        spline_push(control_point(fetched, scale));
        const atom* ahead = bp->next ? bp->next->atom : w.trace;
        w.next_flag = ahead->residuum ? ahead->residuum->flag : 0;
        w.second_half = 1;
        for (k = 0; k <= w.half; k++) emit_step(w, k);
        // The repeated end point leaves the curve short of the last trace
        // atom; one more spring point reaches it.
        if (p.kind == PASS_SPRING && w.drawn && !bp->next) chain_cylinder_alternate(w.trace->pos, v->csc * bp->width);
        close_piece(w);
        k = w.half + 1;
    }
}

}  // namespace

void make_bspline_basis(int n) {
    if (n < 2) n = 2;
    if (n > SPLINE_MAX_STEPS) n = SPLINE_MAX_STEPS;
    spline_steps = n;
    const double sixth = 0.16666666666666666;
    for (int k = 0; k < n; k++) {
        f32 t = f32(k) / f32(n);
        f32 u = 1.0f - t;
        bspline_basis[k][0] = f32(u * u * u * sixth);
        bspline_basis[k][1] = f32((3.0f * t * t * t - 6.0f * t * t + 4.0f) * sixth);
        bspline_basis[k][2] = f32((-3.0f * t * t * t + 3.0f * t * t + 3.0f * t + 1.0f) * sixth);
        bspline_basis[k][3] = f32(t * t * t * sixth);
    }
}

void spline_start(const spline_point& p) {
    for (spline_point& slot : spline_window) slot = p;
}

void spline_push(const spline_point& p) {
    spline_window[0] = spline_window[1];
    spline_window[1] = spline_window[2];
    spline_window[2] = spline_window[3];
    spline_window[3] = p;
}

spline_point spline_eval(int k) {
    const f32* b = bspline_basis[k];
    auto blend = [b](f32 spline_point::*field) {
        f32 sum = 0.0f;
        for (int j = 0; j < 4; j++) sum += b[j] * (spline_window[j].*field);
        return sum;
    };
    return {blend(&spline_point::x),  blend(&spline_point::y),  blend(&spline_point::z), blend(&spline_point::width),
            blend(&spline_point::nx), blend(&spline_point::ny), blend(&spline_point::nz)};
}

int spline_eval_step(spline_point* out, int k) {
    *out = spline_eval(k);
    return 1;
}

void cartoon_section(i32 flag, i32 next_flag, int second_half, int k, int half, f32* across, f32* along) {
    *across = 0.5f;
    *along = 0.5f;
    if (flag & RES_HELIX) {
        if (!second_half || k != half || (next_flag & RES_HELIX)) *across = *along = 4.0f;
    } else if (flag & RES_STRAND) {
        *across = 3.0f;
        if (second_half && !(next_flag & RES_STRAND)) *across = 6.0f * (1.0f - f32(k) / f32(half)) + 0.5f;
    }
}

void draw_backbone_styles(molecule* m, int fast) {
    const view* v = cur_world->view;
    for (const backbone_pass& p : passes) {
        if (fast && p.kind != PASS_WIRE) continue;
        if (!fast && !(m->bb_styles & p.bit)) continue;
        set_lighting(p.lit);
        if (p.kind <= PASS_WIRE)
            draw_straight_pass(m, p, fast, v);
        else
            draw_spline_pass(m, p, v);
    }
}
