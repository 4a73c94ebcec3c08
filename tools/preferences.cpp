/*
 * Converts between the preferences window's control positions and the stored view, light and path
 * values. Each pair of functions is written so that a position survives a round trip through its
 * value.
 */
#include "tools/preferences.h"

#include <cmath>
#include <cstdio>

#include "core/config.h"
#include "core/hooks.h"
#include "platform/file_types.h"

namespace {

// Value of each scale at position 100.
const f32 scale_full[SCALE_COUNT] = {16.0f, 16.0f, 1.0f, 2.0f, 4.0f};

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

f32* scale_field(view* v, style_scale s) {
    switch (s) {
    case SCALE_LINE: return &v->lwd;
    case SCALE_POINT: return &v->psz;
    case SCALE_CYLINDER: return &v->csc;
    case SCALE_SPHERE: return &v->ssc;
    default: return &v->rsc;
    }
}

f32 scale_of_position(style_scale s, int position) { return scale_full[s] * f32(position) / 100.0f; }

int position_of_scale(style_scale s, f32 value) { return int(lroundf(value * 100.0f / scale_full[s])); }

// Position 100 is 0 radians, 0 is -0.25 and 200 is 0.25; position_of_stereo_angle inverts this as
// 400 * angle + 100.
f32 stereo_angle_of_position(int position) { return f32(position - 100) * 0.0025f; }

int position_of_stereo_angle(f32 angle) { return int(lroundf(400.0f * angle + 100.0f)); }

int strands_box_of(i32 ns) { return 2 * ns + 1; }

i32 ns_of_strands_box(int position) {
    // Position 7 gives 3; positions 1 and 2 give 0, raised to 1.
    i32 ns = (position - 1) >> 1;
    return ns < 1 ? 1 : ns;
}

void set_perspective(view* v, int position) {
    f32 old = fov;
    // fov is the global field of view, replaced before the scale is adjusted by new / old.
    fov = f32(position);
    if (old != 0.0f) v->sc = v->sc * fov / old;
}

int packed_light_color(const f32* c) {
    int packed = 0;
    // A component of 1.0 gives 256, clamped to 255; set_light_color divides by 256, so 255 comes
    // back as about 0.996.
    for (int i = 0; i < 3; i++) packed |= clamp_int(int(c[i] * 256.0f), 0, 255) << (8 * i);
    return packed;
}

void set_light_color(f32* c, int packed) {
    for (int i = 0; i < 3; i++) c[i] = f32((packed >> (8 * i)) & 0xFF) / 256.0f;
}

void picker_cross(const light& l, int* px, int* py) {
    *px = int((l.position[0] + 1.0f) * 60.0f * 0.5f);
    *py = int((1.0f - l.position[1]) * 60.0f * 0.5f);
}

void picker_move(light* l, int x, int y) {
    // Dividing by 61 and clamping makes x 61 and y 0 the picker's far corner, position (1, 1).
    f32 u = f32(x) / 61.0f, v = f32(61 - y) / 61.0f;
    u = u < 0 ? 0 : u > 1 ? 1 : u;
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    l->position[0] = (u - 0.5f) * 2.0f;
    l->position[1] = (v - 0.5f) * 2.0f;
}

// snprintf cuts the text to CFG_TEXT_MAX - 1 characters and always ends it.
void set_temp_files_path(const std::string& text) { snprintf(temp_files_path, CFG_TEXT_MAX, "%s", text.c_str()); }

const std::vector<std::string>& registrable_extensions() {
    static const std::vector<std::string> list = {"alc", "car", "ent", "hin", "ml2", "mol", "mol2", "pdb", "zel"};
    return list;
}

bool register_file_types(const char* program, const std::vector<std::string>& selected, bool on) {
    // Only a failed open command makes this return false.
    if (!write_open_command(program)) {
        error_box("Can't access system registry.");
        return false;
    }
    set_extensions_registered(selected, on);
    return true;
}
