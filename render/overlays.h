// What the frame draws over the molecules: monitors and the RMS read-outs,
// graph panels, the single-atom-mode banner, the world's text labels, atom
// labels, the builder's temporary line and the axes. Each overlay draws with
// lighting off in its own colours and leaves the GL state and matrices as it
// found them.
#pragma once
#include "model/records.h"

// The builder's edit mode (set by the main window's edit-mode command); the
// banner shows while it is on.
extern int single_atom_mode;
// Distance maps of longer traces are drawn from this many evenly spaced
// trace points, so that a frame stays linear in the chain's length.
enum { DISTANCE_MAP_MAX_POINTS = 512 };

// Arms a line between the two points for the next frame only.
void set_temp_line(f32 x1, f32 y1, f32 z1, f32 x2, f32 y2, f32 z2);
// 1 while a temporary line waits for the next frame.
extern int temp_line_pending;

void draw_monitors();
void draw_graphs();
void draw_screen_texts();
void draw_atom_labels();
void draw_temp_line_and_axes();
