#include "model/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/hooks.h"
#include "model/elements.h"
#include "model/memdebug.h"
#include "model/spatial_grid.h"

const f32 bond_tolerance = 0.5f;
const f32 min_bond_distance = 0.4f;

bond_perception_work last_bond_perception;

// The element number is one byte but the table ends at 114; anything beyond
// is treated like the unrecognised element of row 0.
static f32 bond_radius_of(const atom* a) {
    return element_table[a->element < ELEMENT_COUNT ? a->element : 0].bond_radius;
}

// The atoms of a molecule in molecule order (residuum by residuum) with a
// copy of their display positions and bond radii, so that the order index
// doubles as the grid's point index and the distance tests read compact
// arrays rather than the atom records.
struct atom_cloud {
    atom** atoms;
    f32* xyz;
    f32* radius;
    i32 n;
};

static void free_cloud(atom_cloud* c) {
    memdebug_free(c->atoms);
    memdebug_free(c->xyz);
    memdebug_free(c->radius);
    memset(c, 0, sizeof *c);
}

static bool allocate_cloud(atom_cloud* c, i32 n) {
    memset(c, 0, sizeof *c);
    if (!n) return true;
    c->atoms = (atom**)memdebug_malloc(sizeof(atom*) * (size_t)n);
    c->xyz = (f32*)memdebug_malloc(sizeof(f32) * 3 * (size_t)n);
    c->radius = (f32*)memdebug_malloc(sizeof(f32) * (size_t)n);
    return c->atoms && c->xyz && c->radius;
}

static void put_atom(atom_cloud* c, atom* a) {
    i32 i = c->n++;
    c->atoms[i] = a;
    memcpy(c->xyz + 3 * (size_t)i, a->pos, sizeof a->pos);
    c->radius[i] = bond_radius_of(a);
}

static bool gather_atoms(molecule* m, atom_cloud* c) {
    i32 n = 0;
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) n++;
    if (!allocate_cloud(c, n)) return false;
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) put_atom(c, a);
    return true;
}

// A coordinate as a key in which 0 and -0 are the same position.
static uint32_t position_bits(f32 v) {
    uint32_t b;
    if (v == 0.0f) v = 0.0f;
    memcpy(&b, &v, sizeof b);
    return b;
}

static bool same_position(const f32* p, const f32* q) {
    for (int k = 0; k < 3; k++)
        if (position_bits(p[k]) != position_bits(q[k])) return false;
    return true;
}

static uint32_t position_hash(const f32* p) {
    uint32_t h = 2166136261u;
    for (int k = 0; k < 3; k++) h = (h ^ position_bits(p[k])) * 16777619u;
    return h ^ (h >> 15);
}

// Marks in `shared` every atom whose position another atom has too, through
// a table of the first atom met at each position: linear in the atoms.
static bool mark_shared_positions(const atom_cloud* all, bool* shared) {
    i32 size = 16;
    while (size < 2 * all->n) size *= 2;
    i32* first = (i32*)memdebug_malloc(sizeof(i32) * (size_t)size);
    if (!first) return false;
    memset(first, 0xff, sizeof(i32) * (size_t)size);
    for (i32 i = 0; i < all->n; i++) {
        const f32* p = all->xyz + 3 * (size_t)i;
        i32 s = (i32)(position_hash(p) & (uint32_t)(size - 1));
        while (first[s] >= 0 && !same_position(all->xyz + 3 * (size_t)first[s], p)) s = (s + 1) & (size - 1);
        shared[i] = first[s] >= 0;
        if (shared[i])
            shared[first[s]] = true;
        else
            first[s] = i;
    }
    memdebug_free(first);
    return true;
}

// Atoms that share their position exactly with another atom stand where a
// file puts atoms it has no position for (often all at the origin); they take
// no bonds. Returns the cloud to perceive: `all` when no atom shares its
// position, else the others, in molecule order, copied into `placed`; so a
// heap of such atoms costs no walk over its pairs. Null when memory runs out.
static const atom_cloud* placed_atoms(const atom_cloud* all, atom_cloud* placed) {
    if (!all->n) return all;
    bool* shared = (bool*)memdebug_malloc(sizeof(bool) * (size_t)all->n);
    const atom_cloud* result = nullptr;
    if (shared && mark_shared_positions(all, shared)) {
        i32 n = 0;
        for (i32 i = 0; i < all->n; i++) n += !shared[i];
        if (n == all->n) {
            result = all;
        } else if (allocate_cloud(placed, n)) {
            for (i32 i = 0; i < all->n; i++)
                if (!shared[i]) put_atom(placed, all->atoms[i]);
            result = placed;
        }
    }
    memdebug_free(shared);
    return result;
}

// A growable list of atom indices, reused from atom to atom.
struct index_list {
    i32* items;
    i32 count, capacity;
};

static bool push_index(index_list* l, i32 v) {
    if (l->count == l->capacity) {
        i32 cap = l->capacity ? l->capacity * 2 : 64;
        i32* items = (i32*)memdebug_malloc(sizeof(i32) * (size_t)cap);
        if (!items) return false;
        if (l->count) memcpy(items, l->items, sizeof(i32) * (size_t)l->count);
        memdebug_free(l->items);
        l->items = items;
        l->capacity = cap;
    }
    l->items[l->count++] = v;
    return true;
}

// Atoms closer than min_bond_distance are not bonded: no bond is that short,
// and a heap of atoms at nearly one point would otherwise bond every pair.
static bool within_bond_range(const atom_cloud* c, i32 i, i32 j) {
    last_bond_perception.pairs_tested++;
    const f32* p = c->xyz + 3 * (size_t)i;
    const f32* q = c->xyz + 3 * (size_t)j;
    f32 dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    f32 d2 = dx * dx + dy * dy + dz * dz;
    f32 t = c->radius[i] + c->radius[j] + bond_tolerance;
    return d2 < t * t && d2 >= min_bond_distance * min_bond_distance;
}

// Partners of atom i that come after it in molecule order, ascending, so
// that bonds are stored in the order of a walk over all pairs. A cell lists
// its points in ascending order, so only its tail beyond i is tested.
static bool later_partners(const atom_cloud* c, const spatial_grid* g, i32 i, index_list* out) {
    out->count = 0;
    if (!g->ncells) return true;
    const grid_span* near = grid_near_cells(g, c->xyz + 3 * (size_t)i);
    bool ok = true;
    for (int k = 0; k < 8 && ok; k++)
        for (i32 n = near[k].count - 1; ok && n >= 0 && near[k].items[n] > i; n--)
            if (within_bond_range(c, i, near[k].items[n])) ok = push_index(out, near[k].items[n]);
    std::sort(out->items, out->items + out->count);
    return ok;
}

// A single bond stored in both atoms; a pair that is already bonded keeps
// its entries and the order they carry. An atom whose count is at its limit
// takes no further bond, and the pair is then left unbonded in both atoms.
static void bond_pair(atom* a, atom* b) {
    uint16_t before = a->nbonds;
    if (!add_bond(a, b, 1)) return;
    if (!add_bond(b, a, 1) && a->nbonds != before) remove_bonds_to(a, b);
}

static f32 largest_bond_radius(const atom_cloud* c) {
    f32 r = 0.0f;
    for (i32 i = 0; i < c->n; i++)
        if (c->radius[i] > r) r = c->radius[i];
    return r;
}

static bool perceive(const atom_cloud* c) {
    f32 reach = largest_bond_radius(c) * 2.0f + bond_tolerance;
    spatial_grid g;
    if (!grid_build(&g, c->xyz, c->n, reach)) return false;
    index_list partners = {nullptr, 0, 0};
    bool ok = true;
    for (i32 i = 0; i < c->n && ok; i++) {
        ok = later_partners(c, &g, i, &partners);
        for (i32 k = 0; k < partners.count; k++) bond_pair(c->atoms[i], c->atoms[partners.items[k]]);
    }
    memdebug_free(partners.items);
    grid_free(&g);
    return ok;
}

void rebuild_molecule_bonds(molecule* m) {
    last_bond_perception = {};
    atom_cloud all, placed;
    memset(&placed, 0, sizeof placed);
    const atom_cloud* cloud = gather_atoms(m, &all) ? placed_atoms(&all, &placed) : nullptr;
    bool ok = cloud && perceive(cloud);
    free_cloud(&all);
    free_cloud(&placed);
    if (!ok) error_box("Cannot allocate enough memory.");
}

void rebuild_bonds() {
    if (!cur_world) return;
    for (molecule* m = cur_world->molecules; m; m = m->next) rebuild_molecule_bonds(m);
}

f32 atom_distance(atom* a, atom* b) {
    const f32* sa = a->residuum && a->residuum->molecule ? a->residuum->molecule->shift : nullptr;
    const f32* sb = b->residuum && b->residuum->molecule ? b->residuum->molecule->shift : nullptr;
    f32 pa[3] = {a->frame->x, a->frame->y, a->frame->z};
    f32 pb[3] = {b->frame->x, b->frame->y, b->frame->z};
    f32 d[3];
    for (int i = 0; i < 3; i++) {
        f32 xa = pa[i] + (sa ? sa[i] : 0.0f);
        f32 xb = pb[i] + (sb ? sb[i] : 0.0f);
        d[i] = xa - xb;
    }
    if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) return 0.0f;
    f32 sum = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    return sqrtf(sum);
}

static bool is_zero(const f32* v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

static void frame_diff(atom* p, atom* q, f32* out) {
    out[0] = p->frame->x - q->frame->x;
    out[1] = p->frame->y - q->frame->y;
    out[2] = p->frame->z - q->frame->z;
}

static f32 dot(const f32* u, const f32* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

f32 atom_angle(atom* a, atom* b, atom* c) {
    f32 u[3], w[3];
    frame_diff(a, b, u);
    frame_diff(c, b, w);
    if (is_zero(u) || is_zero(w)) return 0.0f;
    f32 uu = dot(u, u);
    f32 ww = dot(w, w);
    f32 cosv = dot(u, w) / sqrtf(uu * ww);
    // Rounding can put the cosine just outside -1..1; acos would give NaN.
    if (cosv > 1.0f) cosv = 1.0f;
    if (cosv < -1.0f) cosv = -1.0f;
    return (f32)(acos(cosv) * 57.2957795);
}

static void normalise(f32* v) {
    f32 len = sqrtf(dot(v, v));
    for (int i = 0; i < 3; i++) v[i] /= len;
}

f32 atom_torsion(atom* a, atom* b, atom* c, atom* d) {
    f32 u[3], v[3], w[3];
    frame_diff(b, a, u);
    frame_diff(c, b, v);
    frame_diff(d, c, w);
    if (is_zero(u) || is_zero(v) || is_zero(w)) return 0.0f;
    normalise(u);
    normalise(v);
    normalise(w);
    f32 p = dot(u, v), q = dot(u, w), r = dot(v, w);
    f32 den = sqrtf(1.0f - p * p) * sqrtf(1.0f - r * r);
    // Collinear bonds leave the torsion undefined; report 0 rather than NaN.
    if (!(den > 0.0f)) return 0.0f;
    f32 t = (p * r - q) / den;
    if (t * t >= 1.0f) return t < 0.0f ? 180.0f : 0.0f;
    f32 angle = (f32)(atan2(sqrtf(1.0f - t * t), t) * 57.2957795);
    f32 x[3] = {v[1] * w[2] - v[2] * w[1], v[2] * w[0] - v[0] * w[2], v[0] * w[1] - v[1] * w[0]};
    return dot(u, x) < 0.0f ? -angle : angle;
}

f32 point_distance(const f32* p, const f32* q) {
    f32 sum = 0.0f;
    for (int i = 0; i < 3; i++) {
        f32 d = p[i] - q[i];
        sum += d * d;
    }
    return sqrtf(sum);
}
