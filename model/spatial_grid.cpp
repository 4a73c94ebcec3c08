#include "model/spatial_grid.h"

#include <cmath>
#include <cstring>

#include "model/memdebug.h"

struct grid_slot {
    i32 c[3];
    i32 ordinal;  // -1: free slot
};

// Cell coordinates stay well inside i32 so that neighbours and half-cell
// numbers (2c + 1) never overflow. Coordinates beyond the limit are clamped
// into the edge cells, whose query looks inwards; clamping keeps neighbouring
// points in neighbouring cells, so only the cost of absurd coordinates grows.
static const f64 cell_limit = 268435456.0;  // 2^28

// The cell edge exceeds twice `reach` by a margin so that a point in one half
// of a cell is further than `reach` from the cell on its other side, whatever
// the rounding of the division.
static const f64 cell_margin = 2.02;
static const f64 min_cell = 1e-3;

static uint32_t hash_cell(const i32* c) {
    uint32_t h = (uint32_t)c[0] * 73856093u ^ (uint32_t)c[1] * 19349663u ^ (uint32_t)c[2] * 83492791u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h;
}

static bool same_cell(const i32* a, const i32* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

static i32 find_slot(const grid_slot* slots, i32 mask, const i32* c) {
    i32 i = (i32)(hash_cell(c) & (uint32_t)mask);
    while (slots[i].ordinal >= 0 && !same_cell(slots[i].c, c)) i = (i + 1) & mask;
    return i;
}

// Cell coordinates of p, and on each axis the side (-1 or +1) of the cell's
// half that p lies in.
static void cell_of(const spatial_grid* g, const f32* p, i32* c, i32* side) {
    for (int k = 0; k < 3; k++) {
        f64 v = (f64)p[k] / g->cell;
        f64 f = floor(v);
        side[k] = v - f < 0.5 ? -1 : 1;
        if (!(f > -cell_limit)) f = std::isnan(f) ? 0.0 : -cell_limit;
        if (f >= cell_limit) {
            f = cell_limit;
            side[k] = -1;
        }
        c[k] = (i32)f;
    }
}

static grid_span cell_span(const spatial_grid* g, const i32* c) {
    const grid_slot& s = g->slots[find_slot(g->slots, g->slot_mask, c)];
    if (s.ordinal < 0) return {nullptr, 0};
    return {g->items + g->start[s.ordinal], g->start[s.ordinal + 1] - g->start[s.ordinal]};
}

const grid_span* grid_near_cells(const spatial_grid* g, const f32* p) {
    i32 c[3], side[3];
    cell_of(g, p, c, side);
    i32 half[3] = {2 * c[0] + (side[0] > 0), 2 * c[1] + (side[1] > 0), 2 * c[2] + (side[2] > 0)};
    if (g->near_valid && same_cell(half, g->near_half)) return g->near;
    int k = 0;
    for (i32 dx = 0; dx <= 1; dx++)
        for (i32 dy = 0; dy <= 1; dy++)
            for (i32 dz = 0; dz <= 1; dz++) {
                i32 q[3] = {c[0] + dx * side[0], c[1] + dy * side[1], c[2] + dz * side[2]};
                g->near[k++] = cell_span(g, q);
            }
    memcpy(g->near_half, half, sizeof half);
    g->near_valid = 1;
    return g->near;
}

static grid_slot* alloc_slots(i32 size) {
    grid_slot* slots = (grid_slot*)memdebug_malloc(sizeof(grid_slot) * (size_t)size);
    if (slots)
        for (i32 i = 0; i < size; i++) slots[i].ordinal = -1;
    return slots;
}

// Doubles the table, keeping every cell's ordinal.
static bool grow_slots(spatial_grid* g) {
    i32 size = (g->slot_mask + 1) * 2;
    grid_slot* slots = alloc_slots(size);
    if (!slots) return false;
    for (i32 i = 0; i <= g->slot_mask; i++)
        if (g->slots[i].ordinal >= 0) slots[find_slot(slots, size - 1, g->slots[i].c)] = g->slots[i];
    memdebug_free(g->slots);
    g->slots = slots;
    g->slot_mask = size - 1;
    return true;
}

// Gives every point the ordinal of its cell, creating cells on first sight;
// the table stays at most half full.
static bool assign_cells(spatial_grid* g, const f32* xyz, i32 n, i32* cell_of_point) {
    for (i32 i = 0; i < n; i++) {
        i32 c[3], side[3];
        cell_of(g, xyz + 3 * (size_t)i, c, side);
        grid_slot* s = &g->slots[find_slot(g->slots, g->slot_mask, c)];
        if (s->ordinal < 0) {
            if (2 * (g->ncells + 1) > g->slot_mask + 1) {
                if (!grow_slots(g)) return false;
                s = &g->slots[find_slot(g->slots, g->slot_mask, c)];
            }
            memcpy(s->c, c, sizeof c);
            s->ordinal = g->ncells++;
        }
        cell_of_point[i] = s->ordinal;
    }
    return true;
}

// Counting sort of the point indices by cell; stable, so ascending per cell.
static void fill_cells(spatial_grid* g, i32 n, const i32* cell_of_point) {
    memset(g->start, 0, sizeof(i32) * ((size_t)g->ncells + 1));
    for (i32 i = 0; i < n; i++) g->start[cell_of_point[i] + 1]++;
    for (i32 k = 0; k < g->ncells; k++) g->start[k + 1] += g->start[k];
    for (i32 i = 0; i < n; i++) g->items[g->start[cell_of_point[i]]++] = i;
    // The fill advanced each start to the next cell's start; shift back.
    for (i32 k = g->ncells; k > 0; k--) g->start[k] = g->start[k - 1];
    g->start[0] = 0;
}

static i32* alloc_i32(size_t n) { return (i32*)memdebug_malloc(sizeof(i32) * n); }

bool grid_build(spatial_grid* g, const f32* xyz, i32 n, f32 reach) {
    memset(g, 0, sizeof *g);
    if (n <= 0) return true;
    f64 cell = (f64)reach * cell_margin;
    g->cell = cell > min_cell ? cell : min_cell;
    const i32 first_size = 1024;
    g->slots = alloc_slots(first_size);
    g->slot_mask = first_size - 1;
    i32* cell_of_point = alloc_i32((size_t)n);
    g->items = alloc_i32((size_t)n);
    bool ok = g->slots && cell_of_point && g->items && assign_cells(g, xyz, n, cell_of_point);
    if (ok) g->start = alloc_i32((size_t)g->ncells + 1);
    ok = ok && g->start;
    if (ok) fill_cells(g, n, cell_of_point);
    memdebug_free(cell_of_point);
    if (!ok) grid_free(g);
    return ok;
}

void grid_free(spatial_grid* g) {
    memdebug_free(g->slots);
    memdebug_free(g->start);
    memdebug_free(g->items);
    memset(g, 0, sizeof *g);
}
