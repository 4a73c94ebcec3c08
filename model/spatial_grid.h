// A hashed cell grid over points: cubic cells of a fixed edge, found through a
// hash of their integer cell coordinates, so that copies of a structure lying
// far apart cost no more than the cells they occupy. Building is O(n). Cells
// are twice the reach wide, so the points near a point lie in its own cell
// and, along each axis, the neighbour on the side of the half it lies in:
// a query touches 8 cells.
//
// Usage:
//     f32* xyz = ...;                       // 3 floats per point, n points
//     spatial_grid g;
//     if (!grid_build(&g, xyz, n, reach)) { /* out of memory */ }
//     grid_visit_near(&g, p, [&](i32 j) {   // every point that may lie within
//         ...                               // `reach` of p (and others): the
//     });                                   // caller tests the distance itself
//     grid_free(&g);
//
// `reach` is the largest distance the caller will ask about; any point closer
// than that to p (also at exactly that distance) is visited. Within a cell
// points come in ascending index order, but the cells come in no set order,
// so a caller that needs an order sorts what it collects. The grid keeps no
// pointer to the points; it may be queried with any point, also one that was
// not among them. A query updates the grid's cache of the cells last asked
// about, so one grid serves one caller at a time. Its arrays come from the
// counting allocator.
#pragma once
#include "model/records.h"

struct grid_slot;

// The points of one cell: `count` indices from `items`.
struct grid_span {
    const i32* items;
    i32 count;
};

struct spatial_grid {
    f64 cell;          // edge of a cell, a little above twice `reach`
    grid_slot* slots;  // open-addressing table: cell coordinates -> cell ordinal
    i32 slot_mask;     // table size - 1 (size a power of two)
    i32 ncells;
    i32* start;  // ncells + 1 offsets into items, by cell ordinal
    i32* items;  // point indices grouped by cell
    // The 8 cells read for the last query, by the half cell it came from:
    // consecutive queries from the same half cell (neighbouring atoms of a
    // chain) reuse them. A cache only, so queries still take the grid as
    // const.
    mutable i32 near_half[3];
    mutable i32 near_valid;
    mutable grid_span near[8];
};

// Builds the grid over n points (x, y, z consecutive in xyz). Returns false,
// with nothing left allocated, when memory runs out. A zeroed grid (also one
// built over no points) answers every query with nothing.
bool grid_build(spatial_grid* g, const f32* xyz, i32 n, f32 reach);
void grid_free(spatial_grid* g);

// The 8 cells that hold every point within reach of p (huge or non-finite
// coordinates are clamped into edge cells); empty cells have count 0.
const grid_span* grid_near_cells(const spatial_grid* g, const f32* p);

template <typename Visit>
void grid_visit_near(const spatial_grid* g, const f32* p, Visit&& visit) {
    if (!g->ncells) return;
    const grid_span* near = grid_near_cells(g, p);
    for (int k = 0; k < 8; k++)
        for (i32 i = 0; i < near[k].count; i++) visit(near[k].items[i]);
}
