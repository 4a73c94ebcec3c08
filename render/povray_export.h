// The current world as a scene for the POV-Ray ray tracer: four named
// finishes, one union per molecule of spheres, cylinders and a blob for the
// tube backbone, the World object placed with the view's shift and scale,
// the lights of the view, a camera matching its projection and the
// background. Only text is written; no GL state is touched.
#pragma once
#include <cstdio>
#include <string>

// Writes the scene of the current world to `path`. `shadows` 0 makes every
// light shadowless; `background_plane_flag` non-zero adds the gradient plane
// behind the molecules; `right` is the image's width divided by its height.
// Returns 0, or -1 after error_box has told why: no scene can be made yet
// (see povray_scene_ready; nothing is written then), or the file cannot be
// opened or written.
int export_povray(const char* path, int shadows, int background_plane_flag, float right);

// Whether a scene can be made: the current world exists and the GL context
// has built the curves the scene follows. Without them error_box says so.
bool povray_scene_ready();
// Writes the scene into a file already open, as export_povray does.
void write_povray_scene(FILE* f, int shadows, int background_plane_flag, float right);
// Closes such a file: 0, or -1 after error_box has named `path` when
// anything could not be written.
int close_povray_file(FILE* f, const char* path);

// The styles in use in the current world that have no form in the scene, by
// the Style menu's names ("backbone Cartoon, Flat Ribbon; atoms Points");
// empty when every style in use is written.
std::string povray_left_out_styles();

// One "#declare Molecule_k = union { ... }" per molecule of the current
// world, k = 1, 2, ... in list order.
void write_pov_molecules(FILE* f);

// The texture block of one object: its pigment and, by material code
// (1 plastic, 2 glass, 3 dull metal, 4 glossy metal), its finish; glass
// also transmits and gets an interior.
void write_pov_texture(FILE* f, float r, float g, float b, unsigned char finish);
