// The current world as a scene for the POV-Ray ray tracer: four named
// finishes, one union per molecule of spheres, cylinders and a blob for the
// tube backbone, the World object placed with the view's shift and scale,
// the lights of the view, a camera matching its projection and the
// background. Only text is written; no GL state is touched.
#pragma once
#include <cstdio>

// Writes the scene of the current world to `path`. `shadows` 0 makes every
// light shadowless; `background_plane_flag` non-zero adds the gradient plane
// behind the molecules; `right` is the image's width divided by its height.
// Returns 0 (also, writing nothing, while no GL context exists), or -1 when
// the file cannot be opened or written, which error_box then reports.
int export_povray(const char* path, int shadows, int background_plane_flag, float right);

// One "#declare Molecule_k = union { ... }" per molecule of the current
// world, k = 1, 2, ... in list order.
void write_pov_molecules(FILE* f);

// The texture block of one object: its pigment and, by material code
// (1 plastic, 2 glass, 3 dull metal, 4 glossy metal), its finish; glass
// also transmits and gets an interior.
void write_pov_texture(FILE* f, float r, float g, float b, unsigned char finish);
