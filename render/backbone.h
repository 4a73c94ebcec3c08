// The backbone trace drawn in its styles: straight pieces between trace atoms
// (cylinder, ladder, wire) and a uniform cubic B-spline through the trace
// atoms (cartoon, spline, strands, zigzag ribbon, tube, solid ribbon, spring,
// flat ribbon). Each trace atom owns the half segment on either side of it
// and draws it in its own backbone styles, colour and material.
#pragma once
#include "model/records.h"

enum { SPLINE_MAX_STEPS = 64 };

// Weights of the four control points at each step of a segment; rows in use:
// `spline_steps` (the subdivision count of the render quality). The
// roller-coaster camera reads them too.
extern f32 bspline_basis[SPLINE_MAX_STEPS][4];
extern int spline_steps;

// Fills rows k = 0 .. n-1 (t = k/n): ((1-t)^3, 3t^3 - 6t^2 + 4,
// -3t^3 + 3t^2 + 3t + 1, t^3) / 6. n is clamped to 2 .. SPLINE_MAX_STEPS.
void make_bspline_basis(int n);

// The four-point window the curve is evaluated in. Each control point is
// position, width and guide normal. The segment of [P0, P1, P2, P3] runs from
// (P0 + 4 P1 + P2)/6 to (P1 + 4 P2 + P3)/6.
struct spline_point {
    f32 x, y, z, width, nx, ny, nz;
};
// All four slots := p.
void spline_start(const spline_point& p);
// Slots move down by one and slot 3 := p.
void spline_push(const spline_point& p);
// The window evaluated at step k of the current segment.
spline_point spline_eval(int k);
// The same evaluation into *out, for a walk over the steps; returns 1.
int spline_eval_step(spline_point* out, int k);

// Cross-section half-axes (across, along the guide normal) of the cartoon at
// step k of a residue's piece. `flag` is the residuum's flag word, `next_flag`
// that of the residue after it (itself at the chain's end); `second_half` is
// 0 for the steps before the trace atom and 1 for steps 0 .. half after it.
// Coil 0.5 x 0.5; helix 4 x 4, ending thin where the helix ends; strand
// 3 x 0.5, an arrow head narrowing from 6.5 to 0.5 where the strand ends.
void cartoon_section(i32 flag, i32 next_flag, int second_half, int k, int half, f32* across, f32* along);

// Records the backbone passes of one molecule of the current world, which
// has a trace, into the open list (or draws them, when the scene is drawn
// with selection names), the molecule's shift applied by the caller.
// `fast`: only the wire pass, over every trace point.
void draw_backbone_styles(molecule* m, int fast);
