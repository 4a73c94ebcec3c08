// The primitives every style is built from: a unit sphere and unit cylinders
// kept as display lists with fixed names and placed by a matrix, elliptic
// tube rings joined into quad strips, the dashed cylinder chain of springs,
// and the light and material presets.
#pragma once
#include "model/records.h"

// Fixed list names of the unit shapes; scene lists call them by name, so
// re-recording them changes every scene at once.
enum : unsigned {
    LIST_OPEN_CYLINDER = 99997,    // radius 1 around y, from y = 0 to y = 1, no caps
    LIST_CLOSED_CYLINDER = 99998,  // the same with a cap at each end
    LIST_SPHERE = 99999,           // radius 1, poles on the y axis
};

enum { MAX_SUBDIVISIONS = 64 };

// Subdivision count of the render quality: 8, 16, 32 or 64.
extern int shape_subdivisions;
// Entry k: cos and sin of (k + 1) * 2 pi / n for k = 0 .. n; entry n repeats
// entry 0.
extern f32 cos_table[MAX_SUBDIVISIONS + 1];
extern f32 sin_table[MAX_SUBDIVISIONS + 1];
// Alpha of the material last set: 0.25 for glass, 1 otherwise.
extern f32 material_alpha;

// Subdivision count for a render quality (16 for 2, 32 for 3, 64 for 4, 8
// otherwise).
int subdivisions_for_quality(int quality);

// Derives the subdivision count from `render_quality`, makes the spline
// weights and circle tables and records the three unit-shape lists afresh.
void build_shape_lists();
// Deletes the three unit-shape lists (when the context is current) and
// forgets the arrays kept of them.
void delete_shape_lists(bool context_current);

void draw_sphere(const f32* p, f32 r);
// A sphere whose pole axis points from p toward q (unturned when q is p).
void draw_sphere_oriented(const f32* p, const f32* q, f32 r);
// Cylinders of radius r from p to q; nothing when p and q nearly coincide.
void draw_cylinder_closed(const f32* p, const f32* q, f32 r);
void draw_cylinder_open(const f32* p, const f32* q, f32 r);

// Degrees to turn the y axis onto a unit direction whose y component is
// `cos_angle`; a cosine a rounding step beyond +-1 counts as +-1.
f32 orientation_angle(f32 cos_angle);

// v := v / |v| when |v| is at least 0.0001, else unchanged.
void normalize3(f32 v[3]);

// One ring of the current tube at centre c with guide normal g: half-axes
// w * a across the guide and w * b along it. The first two rings of a chain
// draw nothing; each later ring joins the previous one by a quad strip.
void tube_ring(const f32* c, const f32* g, f32 w, f32 a, f32 b);
// Ends the current tube (and the current spring run): the next ring or
// spring point starts a new chain.
void break_tube_chain();
// Spring style: joins points 1-2, 3-4, 5-6 ... of a run by open cylinders of
// radius r and leaves the gaps between.
void chain_cylinder_alternate(const f32* p, f32 r);

// Applies the eight lights of the current world's view; the positions are
// taken in the current model-view coordinates.
void set_lights();
// Applies material preset `code` (plastic for any unknown code) to front
// and back faces and sets material_alpha.
void set_material(int code);
