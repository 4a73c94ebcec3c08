// The 3-D view as an Encapsulated PostScript file. Nothing is rasterised:
// one frame is drawn in OpenGL feedback mode, and the points, lines and
// polygons that come out in window coordinates with their lit colours are
// sorted far to near and written as PostScript paths. Lines whose ends
// differ in colour are cut into segments of stepped colour; smooth polygons
// become triangles for a colour-splitting procedure of the file's prologue,
// which also fits the picture to the page or box offered.
#pragma once
#include <cstdio>

// The feedback buffer starts at 1,000,000 floats and, when a frame does not
// fit, grows fourfold and the frame is drawn again, up to this many floats
// (some ten thousand atoms in spheres at the default quality).
extern int ps_feedback_limit;

// Writes the view to `name`, or to `name` + ".ps" when it holds no '.'.
// Returns 0 when written (also, doing nothing, while no GL context exists)
// and -1 after an error box. The view is drawn again afterwards.
int export_postscript(const char* name);

// Writes the whole file from the header to "showpage": the prologue sized
// by the current GL viewport, then the primitives of the feedback buffer
// (`count` floats of GL_3D_COLOR feedback). Needs a current world. False
// when the primitives could not be sorted and were left out.
bool write_eps(FILE* file, const float* buffer, int count);
// Writes the points, lines and polygons of the buffer, farthest first;
// records of other kinds (bitmaps of text, pixel rectangles) are skipped
// with a status text. False, writing none, when no memory is left to sort
// them.
bool emit_ps_sorted(FILE* file, const float* buffer, int count);
// Writes one point, line or polygon record; returns the address just past
// it.
const float* emit_ps_primitive(FILE* file, const float* record);

// One primitive to sort: its record in the feedback buffer and its depth.
struct ps_sort_entry {
    const float* record;
    float depth;
};
// qsort comparison of two ps_sort_entry: the larger depth first.
int compare_depth_desc(const void* a, const void* b);
