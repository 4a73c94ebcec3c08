// The preferences window's conversions and actions without any window
// system: slider positions and the values they stand for, the strands box,
// light colours and the light-position picker, the perspective rule, and
// the file-type registration with its message.
#pragma once
#include <string>
#include <vector>

#include "model/records.h"

// A scale slider of the Style page: the view field it sets and the value at
// its maximum position 100.
enum style_scale { SCALE_LINE, SCALE_POINT, SCALE_CYLINDER, SCALE_SPHERE, SCALE_RIBBON, SCALE_COUNT };
f32* scale_field(view* v, style_scale s);
f32 scale_of_position(style_scale s, int position);
// The position that shows a value; rounded, so that every position gives
// back the value it stores.
int position_of_scale(style_scale s, f32 value);

// Stereo angle in radians from the Angle slider (0..200) and back.
f32 stereo_angle_of_position(int position);
int position_of_stereo_angle(f32 angle);

// The strands box shows 2 ns + 1; a box position stores (p - 1) / 2, and at
// least 1.
int strands_box_of(i32 ns);
i32 ns_of_strands_box(int position);

// The perspective slider stores the field of view and scales the view by
// new / old; an old field of view of 0 leaves the scale alone.
void set_perspective(view* v, int position);

// Light colours as the colour panels show them (0x00BBGGRR, each component
// trunc(c x 256) clamped to 0..255) and as the colour dialog gives them.
int packed_light_color(const f32* c);
void set_light_color(f32* c, int packed);

// The light-position picker, 61 x 61 pixels: the cross for a light, and the
// light's x and y for a point of the picker.
void picker_cross(const light& l, int* px, int* py);
void picker_move(light* l, int x, int y);

// The temporary files path: the whole text, cut to the buffer.
void set_temp_files_path(const std::string& text);

// The extensions the General page offers, sorted.
const std::vector<std::string>& registrable_extensions();
// Register (on) or Unregister (off) for the selected extensions; writes the
// open command first and stops with "Can't access system registry." when it
// cannot. An extension that cannot be written is skipped silently.
bool register_file_types(const char* program, const std::vector<std::string>& selected, bool on);
