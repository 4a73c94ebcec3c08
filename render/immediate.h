// Primitives given vertex by vertex, as glBegin and glEnd take them. While GL
// renders they go to GL as they come (into a display list being recorded,
// too). While it selects or feeds back they are gathered in the program's
// own memory and drawn from there as vertex arrays, and the unit shapes are
// drawn from arrays of their own instead of their lists being called: the
// Mesa driver keeps for good a reference to every buffer object that a draw
// in those modes reads, so the buffers behind immediate-mode vertices and
// display lists would outlive their context and never be freed.
//
// Each draw in those modes costs the driver far more than the vertices it
// holds (a frame of 100,000 atoms is some 200,000 primitives), so the
// primitives given between imm_join_begin and imm_join_end are joined into
// runs: consecutive points, lines, triangles (triangle strips among them,
// as the triangles GL makes of them, in GL's order) or quads are drawn
// with one call. GL outputs the same records and hits as for the
// primitives one by one. A join may hold nothing but imm_ calls (names
// through imm_push_name and imm_pop_name): a run is drawn later, with GL's
// state of then.
#pragma once
#include <GL/gl.h>

#include "model/records.h"

// A run is drawn once it holds this many vertices, which bounds the memory
// a join takes.
extern int imm_run_vertices;

// Sets GL's render mode (GL_RENDER, GL_SELECT or GL_FEEDBACK) as glRenderMode
// does and returns glRenderMode's result; the functions below draw for that
// mode. Back in GL_RENDER, the gathered vertices' memory is given back.
int enter_render_mode(GLenum mode);

void imm_begin(GLenum mode);
void imm_end();
void imm_vertex3f(f32 x, f32 y, f32 z);
void imm_vertex3fv(const f32* v);
void imm_normal3f(f32 x, f32 y, f32 z);
void imm_color3f(f32 r, f32 g, f32 b);
void imm_color3fv(const f32* rgb);
void imm_color4f(f32 r, f32 g, f32 b, f32 a);

// Joins may nest; the run gathered so far is drawn at both ends.
void imm_join_begin();
void imm_join_end();

// glPushName and glPopName; while GL selects, the run gathered so far is
// drawn first, under the names it was given with.
void imm_push_name(GLuint name);
void imm_pop_name();

// Records display list `name` afresh from `draw`, which may give nothing
// but primitives, normals and colours through the imm_ calls (the unit
// shapes).
void imm_new_list(unsigned name, void (*draw)());
// Calls list `name` while GL renders. While it selects or feeds back, draws
// instead the runs that `draw` gathers, in a join of their own, gathered at
// the first such call and kept: a shape drawn afresh for every atom costs
// more than its draw. The vertices that `draw` gave no normal or colour
// take those current at each call, and the call leaves the current ones as
// `draw` would. What is kept is gathered anew when imm_run_vertices has
// changed and forgotten when the list is recorded again or deleted. A list
// not recorded through imm_new_list is called in every mode.
void imm_call_list(unsigned name);
// Forgets what list `name` kept, and deletes the list when its context is
// current (without one, it goes with the context).
void imm_delete_list(unsigned name, bool context_current);
