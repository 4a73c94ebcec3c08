// Primitives given vertex by vertex, as glBegin and glEnd take them. While GL
// renders they go to GL as they come (into a display list being recorded,
// too). While it selects or feeds back they are gathered in the program's
// own memory and drawn from there as vertex arrays, and the unit shapes are
// drawn afresh instead of their lists being called: the Mesa driver keeps
// for good a reference to every buffer object that a draw in those modes
// reads, so the buffers behind immediate-mode vertices and display lists
// would outlive their context and never be freed.
#pragma once
#include <GL/gl.h>

#include "model/records.h"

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

// Calls display list `list`; while GL selects or feeds back, runs `draw`,
// which is what the list was recorded from, instead.
void imm_call_list(unsigned list, void (*draw)());
