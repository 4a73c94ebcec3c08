#include "model/transform.h"

#include <cmath>

#include "core/config.h"
#include "core/hooks.h"
#include "model/backbone.h"
#include "model/elements.h"
#include "model/geometry.h"
#include "model/memdebug.h"
#include "model/spatial_grid.h"
#include "model/worlds.h"

i32 excluded_volume = 0;
f32 bump_factor = 0.75f;

// ---------------------------------------------------------------------------
// Matrix arithmetic

// v := M v, or M^T v when transposed; M given by its rows, products in double.
template <class F>
static void multiply_rows(const f64* r0, const f64* r1, const f64* r2, bool transposed, F* v) {
    f64 x = v[0], y = v[1], z = v[2];
    if (transposed) {
        v[0] = (F)(r0[0] * x + r1[0] * y + r2[0] * z);
        v[1] = (F)(r0[1] * x + r1[1] * y + r2[1] * z);
        v[2] = (F)(r0[2] * x + r1[2] * y + r2[2] * z);
    } else {
        v[0] = (F)(r0[0] * x + r0[1] * y + r0[2] * z);
        v[1] = (F)(r1[0] * x + r1[1] * y + r1[2] * z);
        v[2] = (F)(r2[0] * x + r2[1] * y + r2[2] * z);
    }
}

template <class F>
static void apply_view(F* v, bool transposed) {
    if (!cur_world) return;
    const view* w = cur_world->view;
    multiply_rows(w->rotx, w->roty, w->rotz, transposed, v);
}

template <class F>
static void apply_view(F* x, F* y, F* z, bool transposed) {
    F v[3] = {*x, *y, *z};
    apply_view(v, transposed);
    *x = v[0];
    *y = v[1];
    *z = v[2];
}

void view_rotate_f(f32* x, f32* y, f32* z) { apply_view(x, y, z, false); }
void view_rotate_d(f64* x, f64* y, f64* z) { apply_view(x, y, z, false); }
void view_unrotate_f(f32* x, f32* y, f32* z) { apply_view(x, y, z, true); }
void view_unrotate_d(f64* x, f64* y, f64* z) { apply_view(x, y, z, true); }

// Replaces rows a and b by c a + s b and c b - s a: a turn of R about the
// screen axis that neither row stands for.
static void turn_rows(f64* a, f64* b, f32 angle) {
    f64 c = cos((f64)angle), s = sin((f64)angle);
    for (int i = 0; i < 3; i++) {
        f64 na = c * a[i] + s * b[i];
        f64 nb = c * b[i] - s * a[i];
        a[i] = na;
        b[i] = nb;
    }
}

void rotate_view_y(f32 angle) {
    if (cur_world) turn_rows(cur_world->view->rotx, cur_world->view->rotz, angle);
}

void rotate_view_x(f32 angle) {
    if (cur_world) turn_rows(cur_world->view->roty, cur_world->view->rotz, angle);
}

void rotate_view_z(f32 angle) {
    if (cur_world) turn_rows(cur_world->view->roty, cur_world->view->rotx, angle);
}

static void set_identity(f64* r0, f64* r1, f64* r2) {
    for (int i = 0; i < 3; i++) r0[i] = r1[i] = r2[i] = 0.0;
    r0[0] = r1[1] = r2[2] = 1.0;
}

void reset_view() {
    if (!cur_world) return;
    view* v = cur_world->view;
    set_identity(v->rotx, v->roty, v->rotz);
    v->sc = 1.0f;
    for (int i = 0; i < 3; i++) v->dxdy[i] = 0.0f;
}

void add_molecule_shift(molecule* m, f32* x, f32* y, f32* z) {
    *x += m->shift[0];
    *y += m->shift[1];
    *z += m->shift[2];
}

// ---------------------------------------------------------------------------
// Screen points

void unproject_near(f64 wx, f64 wy, f64 vx, f64 vy, f64 w, f64 h, f64* out) {
    out[0] = out[1] = out[2] = 0.0;
    if (!cur_world || w < 1.0 || h < 1.0) return;
    f64 nx = 2.0 * (wx - vx) / w - 1.0, ny = 2.0 * (wy - vy) / h - 1.0;
    f64 aspect = (f32)((f32)w / (f32)h);  // the renderer's aspect is a float
    if (cur_world->view->pe) {
        // gluPerspective's near plane (z = -1) spans tan(fovy / 2) per unit.
        const f64 pi = 3.14159265358979323846;
        f64 half = tan(0.33 * fov * pi / 360.0);
        out[0] = nx * aspect * half;
        out[1] = ny * half;
        out[2] = -1.0;
    } else {
        // glOrtho(-aspect, aspect, -1, 1, -100, 100): depth 0 is z = 100.
        out[0] = nx * aspect;
        out[1] = ny;
        out[2] = 100.0;
    }
}

void view_plane_point(f64 x, f64 y, f32 w, f32 h, f32* p) {
    p[0] = p[1] = p[2] = 0.0f;
    if (!cur_world) return;
    const view* v = cur_world->view;
    // The frame draws a world point q at eye (0, 0, -VIEW_EYE_DISTANCE) +
    // dxdy + sc R q; the origin's plane lies `depth` in front of the eye.
    f64 e[3];
    unproject_near(x + 0.5, (f64)h - (y + 0.5), 0.0, 0.0, w, h, e);
    f64 depth = VIEW_EYE_DISTANCE - (f64)v->dxdy[2];
    if (v->pe) {
        // Along the ray from the eye through the near-plane point; with the
        // origin at or behind the near plane, at the camera's own distance.
        f64 t = depth > 1.0 ? depth : VIEW_EYE_DISTANCE;
        for (f64& c : e) c *= t;
    } else {
        e[2] = -depth;
    }
    f64 q[3] = {e[0] - v->dxdy[0], e[1] - v->dxdy[1], e[2] + VIEW_EYE_DISTANCE - v->dxdy[2]};
    for (f64& c : q) c /= v->sc;
    view_unrotate_d(&q[0], &q[1], &q[2]);
    for (int i = 0; i < 3; i++) p[i] = (f32)q[i];
}

// The turn of a molecule in screen space, first about y, then x, then z;
// built by turning the identity as the view operations turn the view.
struct screen_turn {
    f64 row[3][3];
};

static screen_turn make_turn(f32 ay, f32 ax, f32 az) {
    screen_turn t;
    set_identity(t.row[0], t.row[1], t.row[2]);
    turn_rows(t.row[0], t.row[2], ay);
    turn_rows(t.row[1], t.row[2], ax);
    turn_rows(t.row[1], t.row[0], az);
    return t;
}

// Turns the frame's point about pivot p: into screen axes, turned there, and
// back into world axes, with intermediate vectors of type F.
template <class F>
static void turn_frame(coordinate_frame* f, const F* p, const screen_turn& t) {
    F d[3] = {f->x - p[0], f->y - p[1], f->z - p[2]};
    apply_view(d, false);
    multiply_rows(t.row[0], t.row[1], t.row[2], false, d);
    apply_view(d, true);
    f->x = (f32)(p[0] + d[0]);
    f->y = (f32)(p[1] + d[1]);
    f->z = (f32)(p[2] + d[2]);
}

// ---------------------------------------------------------------------------
// Walking atoms and boxes

template <class Fn>
static void each_atom(molecule* m, Fn fn) {
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) fn(a);
}

static bool world_has_selection() { return cur_world->flag & FLAG_SELECTED; }

static bool is_selected(i32 flag) { return flag & FLAG_SELECTED; }

struct bounds {
    f32 lo[3], hi[3];
    i32 count;
};

static bounds empty_bounds() {
    bounds b;
    for (int i = 0; i < 3; i++) {
        b.lo[i] = 1e10f;
        b.hi[i] = -1e10f;
    }
    b.count = 0;
    return b;
}

static void extend(bounds& b, const f32* v) {
    for (int i = 0; i < 3; i++) {
        if (v[i] < b.lo[i]) b.lo[i] = v[i];
        if (v[i] > b.hi[i]) b.hi[i] = v[i];
    }
    b.count++;
}

static f32 middle(const bounds& b, int i) { return (b.lo[i] + b.hi[i]) * 0.5f; }

// The current frame's coordinates, plus a shift when one is given.
static void frame_point(const atom* a, const f32* shift, f32* out) {
    out[0] = a->frame->x;
    out[1] = a->frame->y;
    out[2] = a->frame->z;
    if (shift)
        for (int i = 0; i < 3; i++) out[i] += shift[i];
}

// ---------------------------------------------------------------------------
// Centring and fitting

void center_molecule(molecule* m) {
    if (!m || !cur_world) return;
    bool only_selected = world_has_selection();
    bounds b = empty_bounds();
    each_atom(m, [&](atom* a) {
        if (only_selected && !is_selected(a->flag)) return;
        f32 v[3];
        frame_point(a, nullptr, v);
        extend(b, v);
    });
    if (!b.count) return;
    for (int i = 0; i < 3; i++) {
        m->shift[i] = -middle(b, i);
        m->center[i] = 0.0f;
    }
}

void center_all_molecules() {
    if (!cur_world) return;
    for (molecule* m = cur_world->molecules; m; m = m->next) center_molecule(m);
}

// Sets m's centre from the box of its own counted atoms and extends the world
// box by the same atoms as displayed (plus the shift).
static void measure_for_centring(molecule* m, bool only_selected, bounds& whole) {
    bounds own = empty_bounds();
    each_atom(m, [&](atom* a) {
        if (only_selected && !is_selected(a->flag)) return;
        f32 v[3], shifted[3];
        frame_point(a, nullptr, v);
        frame_point(a, m->shift, shifted);
        extend(own, v);
        extend(whole, shifted);
    });
    // A molecule without counted atoms gets 0: its starting bounds cancel.
    for (int i = 0; i < 3; i++) m->center[i] = middle(own, i);
}

void center_world() {
    if (!cur_world) return;
    bool only_selected = world_has_selection();
    bounds whole = empty_bounds();
    for (molecule* m = cur_world->molecules; m; m = m->next) measure_for_centring(m, only_selected, whole);
    if (!whole.count) return;
    f32 mid[3] = {middle(whole, 0), middle(whole, 1), middle(whole, 2)};
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (int i = 0; i < 3; i++) m->shift[i] -= mid[i];
}

// The box of the displayed atoms along the model's axes, and the spread of
// the same atoms along the view's horizontal and vertical axes (rows rotx
// and roty of R): what the view shows of the world as it is turned now.
struct fit_extents {
    bounds box;
    f64 lo[2], hi[2];
};

// A point's coordinate along a row of R.
template <class F>
static f64 along_row(const f64* row, const F* p) {
    return row[0] * p[0] + row[1] * p[1] + row[2] * p[2];
}

static fit_extents measure_for_fit(world* w) {
    const f64* rows[2] = {w->view->rotx, w->view->roty};
    fit_extents f;
    f.box = empty_bounds();
    for (int k = 0; k < 2; k++) {
        f.lo[k] = 1e300;
        f.hi[k] = -1e300;
    }
    for (molecule* m = w->molecules; m; m = m->next)
        each_atom(m, [&](atom* a) {
            f32 p[3];
            frame_point(a, m->shift, p);
            extend(f.box, p);
            for (int k = 0; k < 2; k++) {
                f64 s = along_row(rows[k], p);
                if (s < f.lo[k]) f.lo[k] = s;
                if (s > f.hi[k]) f.hi[k] = s;
            }
        });
    return f;
}

// The extent the world takes across the view: twice the farthest any atom
// lies from the box's centre along the view's horizontal or vertical axis.
// The callers centre the box in the view, so that is what must fit; for a
// view seen along the model's axes it is the box's extent along those two
// axes.
static f64 extent_across_view(const view* v, const fit_extents& f) {
    const f64* rows[2] = {v->rotx, v->roty};
    f64 c[3];
    for (int i = 0; i < 3; i++) c[i] = 0.5 * ((f64)f.box.lo[i] + (f64)f.box.hi[i]);
    f64 reach = 0.0;
    for (int k = 0; k < 2; k++) {
        f64 mid = along_row(rows[k], c);
        reach = fmax(reach, fmax(f.hi[k] - mid, mid - f.lo[k]));
    }
    return 2.0 * reach;
}

void fit_to_window(f32 width, f32 height) {
    world* w = cur_world;
    if (!w) return;
    fit_extents f = measure_for_fit(w);
    const bounds& b = f.box;
    // Without atoms the box keeps its starting bounds, whose negative extent
    // would give a negative scale: there is nothing to fit.
    if (!b.count) return;
    f32 e = b.hi[0] - b.lo[0];
    for (int i = 1; i < 3; i++)
        if (b.hi[i] - b.lo[i] > e) e = b.hi[i] - b.lo[i];
    // The largest extent along the model's axes is what a view seen along
    // them needs; a turned view can show the world wider than that (a box
    // seen across its diagonal), and then its extent across the view is
    // fitted instead.
    f32 across = (f32)extent_across_view(w->view, f);
    if (across > e) e = across;
    w->maxdist = e;
    // The view is 2 units high and 2 width / height wide: 0.003 a pixel of
    // the shorter side keeps the world inside views up to 600 pixels high.
    // A taller view would take it past its edges, so there the world spans
    // nine tenths of the view's shorter side, the most it has below 600.
    f32 sc;
    if (height <= 600.0f) {
        f32 sw = e != 0.0f ? width / e : width;
        f32 sh = e != 0.0f ? height / e : height;
        sc = 0.003f * (sw < sh ? sw : sh);
    } else {
        f32 room = 1.8f * (width < height ? width / height : 1.0f);
        sc = e != 0.0f ? room / e : room;
    }
    // A view of no size (a minimised window) would give a zero scale, which
    // the mouse code divides by; keep the scale the view has.
    if (sc > 0.0f) w->view->sc = sc;
}

// ---------------------------------------------------------------------------
// Collision test
//
// The atoms of one side (the moved molecule, or all the others: whichever
// has fewer atoms) go into a cell grid; the atoms of the other side near
// them are looked up there. Every pair the grid offers is judged exactly as
// the pairwise definition judges it, so the answer is the same, in time
// linear in the atoms.

static f32 vdw_radius_of(const atom* a) {
    // An atomic number beyond the table counts as unrecognised (row 0)
    // instead of reading past the table's end.
    return element_table[a->element < ELEMENT_COUNT ? a->element : 0].vdw_radius;
}

static f32 largest_vdw_radius() {
    static const f32 largest = [] {
        f32 r = 0.0f;
        for (const element_record& e : element_table)
            if (e.vdw_radius > r) r = e.vdw_radius;
        return r;
    }();
    return largest;
}

static bool atoms_bump(atom* a, atom* b) {
    f32 sum = vdw_radius_of(a) + vdw_radius_of(b);
    f32 threshold = bump_factor * sum;
    return atom_distance(a, b) < threshold;
}

// Calls fn(atom, its molecule) for the atoms of the moved molecule m, or of
// every other molecule, until fn returns true; returns whether it did.
template <class Fn>
static bool any_atom_of_side(molecule* m, bool moved, Fn fn) {
    for (molecule* n = moved ? m : cur_world->molecules; n; n = moved ? nullptr : n->next) {
        if (!moved && n == m) continue;
        for (residuum* r = n->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next)
                if (fn(a, n)) return true;
    }
    return false;
}

static i32 count_side(molecule* m, bool moved) {
    i32 n = 0;
    any_atom_of_side(m, moved, [&](atom*, molecule*) { return ++n, false; });
    return n;
}

// One side's atoms where atom_distance places them.
struct placed_atoms {
    atom** atoms;
    f32* xyz;
    i32 n;
    bounds box;
};

static void free_placed(placed_atoms& s) {
    memdebug_free(s.atoms);
    memdebug_free(s.xyz);
}

static bool place_side(molecule* m, bool moved, i32 n, placed_atoms& s) {
    s.n = n;
    s.atoms = (atom**)memdebug_malloc(sizeof(atom*) * (size_t)(n ? n : 1));
    s.xyz = (f32*)memdebug_malloc(sizeof(f32) * 3 * (size_t)(n ? n : 1));
    if (!s.atoms || !s.xyz) return false;
    s.box = empty_bounds();
    i32 k = 0;
    any_atom_of_side(m, moved, [&](atom* a, molecule* owner) {
        s.atoms[k] = a;
        frame_point(a, owner->shift, s.xyz + 3 * (size_t)k);
        extend(s.box, s.xyz + 3 * (size_t)k);
        k++;
        return false;
    });
    return true;
}

static bool outside_reach(const bounds& b, const f32* p, f32 reach) {
    for (int i = 0; i < 3; i++)
        if (p[i] < b.lo[i] - reach || p[i] > b.hi[i] + reach) return true;
    return false;
}

// Looks up the atoms of one side among the other side's atoms in a grid:
// 1 on the first collision, 0 without one, -1 when memory runs out.
static int scan_side(molecule* m, bool moved, const placed_atoms& s, f32 reach) {
    spatial_grid g;
    if (!grid_build(&g, s.xyz, s.n, reach)) return -1;
    bool hit = any_atom_of_side(m, moved, [&](atom* a, molecule* owner) {
        f32 p[3];
        frame_point(a, owner->shift, p);
        if (outside_reach(s.box, p, reach)) return false;
        bool found = false;
        grid_visit_near(&g, p, [&](i32 j) {
            if (!found && atoms_bump(a, s.atoms[j])) found = true;
        });
        return found;
    });
    grid_free(&g);
    return hit ? 1 : 0;
}

int molecule_bumps(molecule* m) {
    if (!m || !cur_world) return 0;
    i32 moved_n = count_side(m, true), others_n = count_side(m, false);
    // No pair's threshold exceeds this limit, rounding being monotonic. NaN
    // or a limit of 0 or less: no distance can lie below any threshold.
    f32 limit = bump_factor * (largest_vdw_radius() + largest_vdw_radius());
    if (!moved_n || !others_n || !(limit > 0.0f)) return 0;
    bool grid_moved = moved_n <= others_n;
    placed_atoms s;
    int hit = -1;
    // The margin covers rounding in atom_distance.
    if (place_side(m, grid_moved, grid_moved ? moved_n : others_n, s))
        hit = scan_side(m, !grid_moved, s, limit * 1.001f);
    free_placed(s);
    if (hit < 0) {
        // Refuse rather than let molecules pass through each other unseen.
        set_status_text("Not enough memory for the collision test.");
        return 1;
    }
    return hit;
}

// ---------------------------------------------------------------------------
// Moving and turning molecules

void move_molecule(molecule* m, f32 dx, f32 dy, f32 dz) {
    if (!m) return;
    f32 old[3] = {m->shift[0], m->shift[1], m->shift[2]};
    m->shift[0] += dx;
    m->shift[1] += dy;
    m->shift[2] += dz;
    if (!excluded_volume || !molecule_bumps(m)) return;
    // Restore the saved shift: subtracting the step again need not give back
    // the same floats, and refused moves would let the molecule creep.
    for (int i = 0; i < 3; i++) m->shift[i] = old[i];
}

static bool display_centroid(molecule* m, f64* p) {
    f64 sum[3] = {0.0, 0.0, 0.0};
    i32 n = 0;
    each_atom(m, [&](atom* a) {
        for (int i = 0; i < 3; i++) sum[i] += a->pos[i];
        n++;
    });
    if (!n) return false;
    for (int i = 0; i < 3; i++) p[i] = sum[i] / n;
    return true;
}

void rotate_molecule(molecule* m, f32 ay, f32 ax, f32 az) {
    if (!m || !cur_world) return;
    f64 p[3];
    if (!display_centroid(m, p)) return;
    screen_turn t = make_turn(ay, ax, az);
    each_atom(m, [&](atom* a) {
        for (coordinate_frame* f = first_frame(a->frame); f; f = f->next) turn_frame(f, p, t);
        update_display_coords(a);
    });
    // The guide normals follow the turned trace; the widths stay as they were.
    if (m->backbone) compute_backbone_normals(m);
}

static bool can_edit_selection(molecule* m) { return m && cur_world && is_selected(m->flag); }

void move_selected_atoms(molecule* m, f32 dx, f32 dy, f32 dz) {
    if (!can_edit_selection(m)) return;
    each_atom(m, [&](atom* a) {
        if (!is_selected(a->flag)) return;
        a->frame->x += dx;
        a->frame->y += dy;
        a->frame->z += dz;
        update_display_coords(a);
    });
}

// The picked atom's coordinates, else the mean of the selected atoms'.
static bool selection_pivot(molecule* m, f32* p) {
    if (last_picked_atom) {
        frame_point(last_picked_atom, nullptr, p);
        return true;
    }
    f32 sum[3] = {0.0f, 0.0f, 0.0f};
    i32 n = 0;
    each_atom(m, [&](atom* a) {
        if (!is_selected(a->flag)) return;
        f32 v[3];
        frame_point(a, nullptr, v);
        for (int i = 0; i < 3; i++) sum[i] += v[i];
        n++;
    });
    if (!n) return false;
    for (int i = 0; i < 3; i++) p[i] = sum[i] / (f32)n;
    return true;
}

void rotate_selected_atoms(molecule* m, f32 ay, f32 ax, f32 az) {
    if (!can_edit_selection(m)) return;
    f32 p[3];
    if (!selection_pivot(m, p)) return;
    screen_turn t = make_turn(ay, ax, az);
    each_atom(m, [&](atom* a) {
        if (!is_selected(a->flag)) return;
        turn_frame(a->frame, p, t);
        update_display_coords(a);
    });
}

void mirror_image() {
    if (!cur_world) return;
    bool only_selected = world_has_selection();
    for (molecule* m = cur_world->molecules; m; m = m->next) {
        if (only_selected && !is_selected(m->flag)) continue;
        each_atom(m, [](atom* a) {
            a->frame->z = -a->frame->z;
            a->pos[2] = -a->pos[2];
        });
    }
}
