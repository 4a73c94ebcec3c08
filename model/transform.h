// The current world's view transform (screen = R * world), centring and
// fitting the scene, and the operations that move, turn and mirror molecules
// or their selected atoms. Everything works on the current world; nothing
// here redraws, the callers rebuild the scene and render.
#pragma once
#include "model/records.h"

// Non-zero: a molecule move that makes molecules collide is undone.
extern i32 excluded_volume;
// Fraction of the summed van der Waals radii below which two atoms collide.
extern f32 bump_factor;

// R := identity, scale 1, view shift 0.
void reset_view();

// World to screen (v := R v) and screen to world (v := R^T v), in place.
void view_rotate_f(f32* x, f32* y, f32* z);
void view_rotate_d(f64* x, f64* y, f64* z);
void view_unrotate_f(f32* x, f32* y, f32* z);
void view_unrotate_d(f64* x, f64* y, f64* z);

// v := v + the molecule's shift.
void add_molecule_shift(molecule* m, f32* x, f32* y, f32* z);

// The frame's camera looks at the world's origin from this distance on the
// screen's z axis; the scene projection is a perspective of 0.33 fov degrees
// (near 1, far 100) or the orthographic box -aspect..aspect by -1..1 by
// -100..100.
constexpr f64 VIEW_EYE_DISTANCE = 10.0;

// The eye-space point at window depth 0 under the window point (wx, wy) of a
// w x h viewport whose corner is at (vx, vy), y upwards, for the current
// view's projection: on the near plane z = -1 in perspective, on z = 100 in
// the orthographic box.
void unproject_near(f64 wx, f64 wy, f64 vx, f64 vy, f64 w, f64 h, f64* out);

// The world point that the current view draws at the centre of the view's
// pixel (x, y) (from the top-left corner of a w x h view, y downwards):
// through the view's shift, rotation, scale and projection, in the plane
// through the world's origin that faces the viewer. An atom of a molecule
// whose shift is zero, placed there, is drawn under that pixel.
void view_plane_point(f64 x, f64 y, f32 w, f32 h, f32* p);

// Turn the current view about a screen axis (angle in radians).
void rotate_view_x(f32 angle);
void rotate_view_y(f32 angle);
void rotate_view_z(f32 angle);

// Centre one molecule's box (selected atoms only when the world holds a
// selection) at the origin through its shift.
void center_molecule(molecule* m);
void center_all_molecules();
// Centre the box of the displayed atoms of the whole world at the origin,
// keeping the molecules' places relative to each other.
void center_world();
// Sets the world's maxdist and the view scale so that the world fits a view
// of the given size in pixels.
void fit_to_window(f32 width, f32 height);

// 1 when an atom of m lies closer to an atom of another molecule of the
// current world than bump_factor times their summed van der Waals radii.
int molecule_bumps(molecule* m);
// Shifts the molecule; with excluded_volume on, a move that collides is
// undone.
void move_molecule(molecule* m, f32 dx, f32 dy, f32 dz);
// Turns every coordinate frame of the molecule about its display centroid by
// ay, ax and az about the screen's y, x and z axes, in that order.
void rotate_molecule(molecule* m, f32 ay, f32 ax, f32 az);
// Move or turn the current frame of the molecule's selected atoms; the turn
// pivots on last_picked_atom, or on the selected atoms' mean without one.
void move_selected_atoms(molecule* m, f32 dx, f32 dy, f32 dz);
void rotate_selected_atoms(molecule* m, f32 ay, f32 ax, f32 az);
// Mirrors the selected molecules (all without a selection) through z = 0.
void mirror_image();
