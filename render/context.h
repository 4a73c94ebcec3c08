// The OpenGL context of the main window's view and the drawing of one frame
// of the current world: projection, background, per-frame state, the scene
// pass (camera, world transform, mono, side-by-side stereo or red/blue
// anaglyph) and the error report.
#pragma once
#include <cstdint>

#include "model/records.h"

// 1 once gl_init has made the context current and set it up; every entry
// point of the renderer returns at once while it is 0.
extern int gl_ready;
// Selection buffer handed to GL by gl_init; read by picking.
// Words of the selection buffer. A buffer of 16 words (four hits) overflowed
// under almost any point of a protein drawn as spheres, so nothing could be
// picked there; this one holds a thousand hits.
enum { SELECT_BUFFER_WORDS = 4096 };
extern uint32_t select_buffer[SELECT_BUFFER_WORDS];
// 1 while the PostScript exporter renders.
extern int exporting_ps;

// Roller-coaster camera: the trace point reached, the spline step within the
// current segment, the look-ahead in trace points, the refill request and
// the control points of the eye and look-at splines.
extern int coaster_index;
extern int coaster_step;
extern int coaster_lookahead;
extern int coaster_reset;
extern f32 coaster_eye_window[4][3];
extern f32 coaster_target_window[4][3];
extern f32 coaster_next_eye[3];
extern f32 coaster_next_target[3];

// Makes the context of view_surface current and sets its fixed state, the
// lights and the unit shapes.
void gl_init();
// The fixed state of gl_init in the current context: clear colour, depth
// test, colour material, light 0, normalised normals, colour mask,
// selection buffer, the current view's line width and point size, and the
// lights.
void set_fixed_state();
// Frees the pick table, deletes the scene and unit-shape lists (making the
// view's context current for it) and marks the renderer as without context.
void gl_done();
// Draws one frame of the current world and presents it.
void gl_render_frame();
// The same frame drawn into whatever context is current and not presented
// (the PostScript export's feedback frame, which may have a context of its
// own). Nothing without a context of the view or a current world.
void draw_unshown_frame();
// Camera, model transform, scene lists and overlays under the projection
// the caller has set; shared by the frame and by picking.
void draw_scene_pass();
// Multiplies the current matrix by the projection of the scene for a view of
// w x h pixels (perspective or orthographic by the current view).
void multiply_scene_projection(f32 w, f32 h);

// Steps of a frame.
void draw_background();
void gradient_quad(f32 alpha, f32 x0, f32 y0, f32 x1, f32 y1, const f32* a, const f32* b, const f32* c,
                   const f32* d);
void set_frame_state();
