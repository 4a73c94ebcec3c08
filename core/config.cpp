#include "core/config.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/hooks.h"
#include "model/memdebug.h"
#include "platform/c_numeric.h"
#include "platform/open_plain.h"
#include "platform/paths.h"
#include "platform/replace_file.h"

char program_dir[CFG_TEXT_MAX];

int main_left, main_top, main_width, main_height, main_visible, main_maximized;
int seqproc_win_left, seqproc_win_top, seqproc_win_width, seqproc_win_height, seqproc_visible;
int hierarchy_left, hierarchy_top, hierarchy_width, hierarchy_height, hierarchy_visible;
int chainbuilder_left, chainbuilder_top, chainbuilder_visible;
int animpanel_left, animpanel_top, animpanel_visible;
u8 manipulation_mode;
u8 pickup_mode;
f32 pickup_precision;
u8 flexible_animation;
f32 flexible_ratio;
u8 animate_models;
int anim_mode;
int anim_speed;
int anim_frame_skip;
f32 selection_color[3];
f32 monitor_color[3];
f32 restraints_color[3];
int opt_display_hydrogens;
int opt_superimpose_ca;
int opt_confirm_exit;
int opt_confirm_destroy;
int opt_display_toolbar;
int opt_fast_manipulation;
int opt_use_toys;
f32 neighborhood_size;
int opt_hide_graphs;
int opt_multiple_instances;
int opt_disable_cursor;
f32 stereo_separation;
f32 stereo_angle;
int current_monitor;
int fog_front;
int fog_back;
f32 fov;
int blur_decay;
char seqproc_font_name[CFG_TEXT_MAX];
int seqproc_font_size;
int seqproc_width;
int seqproc_autoupdate;

char molecule_files_path[CFG_TEXT_MAX];
char pdb_files_path[CFG_TEXT_MAX];
char temp_files_path[CFG_TEXT_MAX];
int opt_rebuild_bonds;
int opt_auto_format;
int opt_auto_center;
int opt_replace_worlds;
char povray_path[CFG_TEXT_MAX];
int opt_first_model_only;
int opt_multiple_models;
int opt_create_new_world;
int opt_save_conect;
int opt_conect_hetero_only;
int opt_skip_water;
int tra_header;
f32 tra_size;
int ps_background;
int ps_smooth;
f32 ps_quality;

char blast_exe_path[CFG_TEXT_MAX];
char blast_data_path[CFG_TEXT_MAX];
int blast_low_complexity;
int blast_iterations;
f32 blast_evalue;

int opt_use_tinker;
char tinker_exe_path[CFG_TEXT_MAX];
char tinker_param_file[CFG_TEXT_MAX];

int render_quality;

namespace {

const char CONFIG_NAME[] = "zel.cfg";
const char ROOT_CONFIG_PATH[] = "/zel.cfg";
const char WRITE_ERROR[] = "Can't write configuration file!\n";
enum { RENDER_QUALITY_DEFAULT = 2, MIN_LINE_LENGTH = 10 };
const char FOV_FORMAT[] = "%.2f";

// How a key's value is parsed, written and reset. CK_SECTION rows are the
// section headers of the written file and hold no setting.
enum cfg_kind {
    CK_SECTION,
    CK_INT,
    CK_BYTE,       // u8 setting
    CK_INT_BYTE,   // byte value kept in the lowest byte of an int setting
    CK_BOND_FLAG,  // parsed as a byte, then again as an int
    CK_FLOAT,
    CK_FOV,  // float, also limited to what the perspective projection can use
    CK_FLOAT_EXACT,  // float written with its format only where that reads back as itself
    CK_FLOAT3,
    CK_TEXT,
    CK_TEMP_PATH,  // text; empty in the file stands for the private temp dir
};

struct cfg_entry {
    const char* key;  // the section title for CK_SECTION
    cfg_kind kind;
    void* target;
    double min, max;
    const char* format;
    double def[3];
    const char* def_text;
};

// Every key in the order written; the reader tests them in this order too.
const cfg_entry settings[] = {
    {"Global properties", CK_SECTION, nullptr, 0, 0, nullptr, {0}, nullptr},
    {"Main module left", CK_INT, &main_left, -4096, 4096, "%d", {0}, nullptr},
    {"Main module top", CK_INT, &main_top, -4096, 4096, "%d", {0}, nullptr},
    {"Main module width", CK_INT, &main_width, 0, 4096, "%d", {0}, nullptr},
    {"Main module height", CK_INT, &main_height, 0, 4096, "%d", {0}, nullptr},
    {"Main module visible", CK_INT, &main_visible, 0, 1, "%d", {1}, nullptr},
    {"Main module maximized", CK_INT, &main_maximized, 0, 1, "%d", {0}, nullptr},
    {"Sequence Processor module left", CK_INT, &seqproc_win_left, -4096, 4096, "%d", {0}, nullptr},
    {"Sequence Processor module top", CK_INT, &seqproc_win_top, -4096, 4096, "%d", {0}, nullptr},
    {"Sequence Processor module width", CK_INT, &seqproc_win_width, 0, 4096, "%d", {0}, nullptr},
    {"Sequence Processor module height", CK_INT, &seqproc_win_height, 0, 4096, "%d", {0}, nullptr},
    {"Sequence Processor module visible", CK_INT, &seqproc_visible, 0, 1, "%d", {1}, nullptr},
    {"Hierarchy window left", CK_INT, &hierarchy_left, -4096, 4096, "%d", {0}, nullptr},
    {"Hierarchy window top", CK_INT, &hierarchy_top, -4096, 4096, "%d", {0}, nullptr},
    {"Hierarchy window width", CK_INT, &hierarchy_width, 0, 4096, "%d", {0}, nullptr},
    {"Hierarchy window height", CK_INT, &hierarchy_height, 0, 4096, "%d", {0}, nullptr},
    {"Hierarchy window visible", CK_INT, &hierarchy_visible, 0, 1, "%d", {1}, nullptr},
    {"Chain builder left", CK_INT, &chainbuilder_left, -4096, 4096, "%d", {0}, nullptr},
    {"Chain builder top", CK_INT, &chainbuilder_top, -4096, 4096, "%d", {0}, nullptr},
    {"Chain builder visible", CK_INT, &chainbuilder_visible, 0, 1, "%d", {1}, nullptr},
    {"Animation Control Panel left", CK_INT, &animpanel_left, -4096, 4096, "%d", {0}, nullptr},
    {"Animation Control Panel top", CK_INT, &animpanel_top, -4096, 4096, "%d", {0}, nullptr},
    {"Animation Control Panel visible", CK_INT, &animpanel_visible, 0, 1, "%d", {1}, nullptr},
    {"Manipulation mode", CK_BYTE, &manipulation_mode, 1, 3, "%d", {1}, nullptr},
    {"Pickup mode", CK_BYTE, &pickup_mode, 1, 3, "%d", {2}, nullptr},
    {"Pickup precision", CK_FLOAT, &pickup_precision, 0, 25, "%.0f", {10}, nullptr},
    {"Flexible animation", CK_BYTE, &flexible_animation, 0, 2, "%d", {0}, nullptr},
    {"Flexible ratio", CK_FLOAT, &flexible_ratio, 0, 2, "%f", {0.75}, nullptr},
    {"Animate models", CK_BYTE, &animate_models, 0, 1, "%d", {0}, nullptr},
    {"Animation mode", CK_INT_BYTE, &anim_mode, 0, 3, "%d", {0}, nullptr},
    {"Animation speed", CK_INT, &anim_speed, 0, 1024, "%d", {50}, nullptr},
    {"Animation frame skip", CK_INT_BYTE, &anim_frame_skip, 0, 255, "%d", {0}, nullptr},
    {"Selection color", CK_FLOAT3, selection_color, 0, 1, "%.3f %.3f %.3f", {1, 0.8, 0}, nullptr},
    {"Monitor color", CK_FLOAT3, monitor_color, 0, 1, "%.3f %.3f %.3f", {0, 1, 0}, nullptr},
    {"Restraints color", CK_FLOAT3, restraints_color, 0, 1, "%.3f %.3f %.3f", {1, 0, 0}, nullptr},
    {"Display hydrogens", CK_INT, &opt_display_hydrogens, 0, 1, "%d", {1}, nullptr},
    {"Superimpose C-alpha", CK_INT, &opt_superimpose_ca, 0, 1, "%d", {1}, nullptr},
    {"Confirm exit", CK_INT, &opt_confirm_exit, 0, 1, "%d", {0}, nullptr},
    {"Confirm destroy", CK_INT, &opt_confirm_destroy, 0, 1, "%d", {1}, nullptr},
    {"Display toolbar", CK_INT, &opt_display_toolbar, 0, 1, "%d", {1}, nullptr},
    {"Fast manipulation", CK_INT, &opt_fast_manipulation, 0, 1, "%d", {0}, nullptr},
    {"Use toys", CK_INT, &opt_use_toys, 0, 1, "%d", {0}, nullptr},
    {"Neighborhood size", CK_FLOAT, &neighborhood_size, 0, 100, "%.2f", {4.5}, nullptr},
    {"Hide graphs", CK_INT, &opt_hide_graphs, 0, 1, "%d", {0}, nullptr},
    {"Allow multiple instances", CK_INT, &opt_multiple_instances, 0, 1, "%d", {0}, nullptr},
    {"Disable cursor", CK_INT, &opt_disable_cursor, 0, 1, "%d", {0}, nullptr},
    {"Stereo separation", CK_FLOAT, &stereo_separation, 0, 300, "%.1f", {25}, nullptr},
    {"Stereo angle", CK_FLOAT, &stereo_angle, -180, 180, "%.3f", {-0.11}, nullptr},
    {"Current monitor", CK_INT, &current_monitor, 0, 10, "%d", {4}, nullptr},
    {"Fog front", CK_INT, &fog_front, 0, 500, "%d", {60}, nullptr},
    {"Fog back", CK_INT, &fog_back, 0, 500, "%d", {160}, nullptr},
    {"FOV", CK_FOV, &fov, 0, 600, FOV_FORMAT, {100}, nullptr},
    // Zero would divide the motion-blur fade.
    {"Blur decay", CK_INT, &blur_decay, 1, 200, "%d", {12}, nullptr},
    {"Sequence Processor Font name", CK_TEXT, seqproc_font_name, 0, 0, "%s", {0}, "Courier New"},
    {"Sequence Processor Font size", CK_INT, &seqproc_font_size, 2, 96, "%d", {8}, nullptr},
    {"Sequence Processor Width", CK_INT, &seqproc_width, 10, 100000, "%d", {80}, nullptr},
    {"Sequence Processor auto-update", CK_INT, &seqproc_autoupdate, 0, 1, "%d", {1}, nullptr},

    {"File I/O properties", CK_SECTION, nullptr, 0, 0, nullptr, {0}, nullptr},
    {"Molecule files path", CK_TEXT, molecule_files_path, 0, 0, "%s", {0}, ""},
    {"PDB files path", CK_TEXT, pdb_files_path, 0, 0, "%s", {0}, ""},
    {"Temporary files path", CK_TEMP_PATH, temp_files_path, 0, 0, "%s", {0}, ""},
    {"Rebuilding bonds", CK_BOND_FLAG, &opt_rebuild_bonds, 0, 1, "%d", {1}, nullptr},
    {"Auto format recognition", CK_INT, &opt_auto_format, 0, 1, "%d", {1}, nullptr},
    {"Auto Centering", CK_INT, &opt_auto_center, 0, 1, "%d", {1}, nullptr},
    {"Replacing worlds", CK_INT, &opt_replace_worlds, 0, 1, "%d", {1}, nullptr},
    {"POV-Ray executable path", CK_TEXT, povray_path, 0, 0, "%s", {0}, ""},
    {"First model only", CK_INT, &opt_first_model_only, 0, 1, "%d", {1}, nullptr},
    {"Multiple models", CK_INT, &opt_multiple_models, 0, 1, "%d", {1}, nullptr},
    {"Create new world", CK_INT, &opt_create_new_world, 0, 1, "%d", {1}, nullptr},
    {"Save CONECT", CK_INT, &opt_save_conect, 0, 1, "%d", {1}, nullptr},
    {"CONECT HETERO only", CK_INT, &opt_conect_hetero_only, 0, 1, "%d", {1}, nullptr},
    {"Skip water", CK_INT, &opt_skip_water, 0, 1, "%d", {1}, nullptr},
    {"TRA header", CK_INT, &tra_header, 0, 256, "%d", {5}, nullptr},
    {"TRA size", CK_FLOAT, &tra_size, 0, 100, "%.4f", {1.45}, nullptr},
    {"PS background", CK_INT, &ps_background, 0, 1, "%d", {0}, nullptr},
    {"PS smooth", CK_INT, &ps_smooth, 0, 1, "%d", {1}, nullptr},
    {"PS quality", CK_FLOAT, &ps_quality, 0, 100, "%.5f", {0.1}, nullptr},

    {"PSI-BLAST settings", CK_SECTION, nullptr, 0, 0, nullptr, {0}, nullptr},
    {"PSI-BLAST executable path", CK_TEXT, blast_exe_path, 0, 0, "%s", {0}, ""},
    {"PSI-BLAST data path", CK_TEXT, blast_data_path, 0, 0, "%s", {0}, ""},
    {"PSI-BLAST low complexity filtering", CK_INT, &blast_low_complexity, 0, 1, "%d", {1}, nullptr},
    {"PSI-BLAST number of iterations", CK_INT, &blast_iterations, 1, 10, "%d", {1}, nullptr},
    {"PSI-BLAST expectation value", CK_FLOAT_EXACT, &blast_evalue, 1e-14, 1000, "%f", {0.001}, nullptr},

    {"TINKER settings", CK_SECTION, nullptr, 0, 0, nullptr, {0}, nullptr},
    {"Use TINKER program", CK_INT, &opt_use_tinker, 0, 1, "%d", {0}, nullptr},
    {"TINKER executable path", CK_TEXT, tinker_exe_path, 0, 0, "%s", {0}, ""},
    {"TINKER parameter file", CK_TEXT, tinker_param_file, 0, 0, "%s", {0}, "d:/tinker/mm3.prm"},
};

// Keys the reader accepts for the current world's view; never written.
struct view_entry {
    const char* key;
    cfg_kind kind;
    size_t offset;
    double min, max;
};

const size_t BG = offsetof(view, bg);
const size_t DXDY = offsetof(view, dxdy);

const view_entry view_keys[] = {
    {"Line width", CK_FLOAT, offsetof(view, lwd), 0, 16},
    {"Point size", CK_FLOAT, offsetof(view, psz), 0, 16},
    {"Cylinder scale", CK_FLOAT, offsetof(view, csc), 0, 3},
    {"Sphere scale", CK_FLOAT, offsetof(view, ssc), 0, 3},
    {"Ribbon scale", CK_FLOAT, offsetof(view, rsc), 0, 3},
    {"Antialiasing", CK_BYTE, offsetof(view, aa), 0, 1},
    {"Show axes", CK_BYTE, offsetof(view, axes), 0, 1},
    {"Nice background", CK_BYTE, offsetof(view, nbg), 0, 1},
    {"Depth cueing", CK_BYTE, offsetof(view, dc), 0, 1},
    {"Background gradient color 1", CK_INT, BG + 0 * sizeof(i32), 0, INT_MAX},
    {"Background gradient color 2", CK_INT, BG + 1 * sizeof(i32), 0, INT_MAX},
    {"Background gradient color 3", CK_INT, BG + 2 * sizeof(i32), 0, INT_MAX},
    {"Background gradient color 4", CK_INT, BG + 3 * sizeof(i32), 0, INT_MAX},
    {"Background gradient color 5", CK_INT, BG + 4 * sizeof(i32), 0, INT_MAX},
    {"Background gradient color 6", CK_INT, BG + 5 * sizeof(i32), 0, INT_MAX},
    {"Background gradient color 7", CK_INT, BG + 6 * sizeof(i32), 0, INT_MAX},
    {"Background gradient color 8", CK_INT, BG + 7 * sizeof(i32), 0, INT_MAX},
    {"Background gradient color 9", CK_INT, BG + 8 * sizeof(i32), 0, INT_MAX},
    {"Number of strands", CK_INT, offsetof(view, ns), 1, 7},
    {"Stippled lines", CK_INT, offsetof(view, sl), 0, 1},
    {"Shading", CK_INT, offsetof(view, sh), 0, 1},
    {"Position X-shift", CK_FLOAT, DXDY, -1000, 1000},
    {"Position Y-shift", CK_FLOAT, DXDY + sizeof(f32), -1000, 1000},
};

const char GLOBAL_MONITOR_KEY[] = "Global monitor";

void copy_text(char* target, const char* text) { snprintf(target, CFG_TEXT_MAX, "%s", text ? text : ""); }

// ---- value scanning -------------------------------------------------------

// The text after the line's first ':', or null when the line has none.
const char* value_of(const char* line) {
    const char* colon = strchr(line, ':');
    return colon ? colon + 1 : nullptr;
}

// One decimal int after optional blanks; a number beyond int is refused.
bool scan_int(const char*& p, int* out) {
    char* end;
    errno = 0;
    long v = strtol(p, &end, 10);
    if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    p = end;
    *out = (int)v;
    return true;
}

bool scan_float(const char*& p, f32* out) {
    char* end;
    f32 v = strtof(p, &end);
    if (end == p) return false;
    p = end;
    *out = v;
    return true;
}

// NaN fails both comparisons and is refused with the rest.
bool in_range(f32 v, f32 min, f32 max) { return v >= min && v <= max; }

bool parse_int_value(const char* line, int min, int max, int* out) {
    const char* p = value_of(line);
    int v;
    if (!p || !scan_int(p, &v) || v < min || v > max) return false;
    *out = v;
    return true;
}

bool parse_byte_value(const char* line, int min, int max, u8* out) {
    const char* p = value_of(line);
    int v;
    if (!p || !scan_int(p, &v)) return false;
    u8 b = (u8)((unsigned)v & 0xFFu);
    if (b < min || b > max) return false;
    *out = b;
    return true;
}

bool parse_float_value(const char* line, f32 min, f32 max, f32* out) {
    const char* p = value_of(line);
    f32 v;
    if (!p || !scan_float(p, &v) || !in_range(v, min, max)) return false;
    *out = v;
    return true;
}

// The value without the blank the writer puts after the ':' and without the
// line end ("\n" or "\r\n"; on the last line of a file also a "\r" alone);
// refused when the setting cannot hold it.
bool parse_text_value(const char* line, char* out) {
    const char* p = value_of(line);
    if (!p) return false;
    if (*p == ' ') p++;
    size_t n = strlen(p);
    if (n && p[n - 1] == '\n') n--;
    if (n && p[n - 1] == '\r') n--;
    if (n >= CFG_TEXT_MAX) return false;
    memcpy(out, p, n);
    out[n] = 0;
    return true;
}

// The projection opens 0.33 x fov degrees; it must stay inside 0..180.
bool fov_usable(f32 v) { return v > 0 && 0.33 * v < 180.0; }

// Only a value that the writer writes back as itself is taken: one that
// rounds to another (0.004 to "0.00", refused at the next start) is not.
bool written_as_itself(f32 v, const char* format) {
    char text[64];
    snprintf(text, sizeof text, format, (double)v);
    return strtof(text, nullptr) == v;
}

void parse_fov(const char* line, f32 min, f32 max, f32* target) {
    f32 v;
    if (parse_float_value(line, min, max, &v) && fov_usable(v) && written_as_itself(v, FOV_FORMAT)) *target = v;
}

void parse_temp_path(const char* line) {
    char text[CFG_TEXT_MAX];
    if (parse_text_value(line, text)) copy_text(temp_files_path, *text ? text : private_temp_dir());
}

void parse_setting(cfg_kind kind, const char* line, void* target, double min, double max) {
    switch (kind) {
    case CK_SECTION: break;
    case CK_INT: cfg_parse_int(line, (int)min, (int)max, (int*)target); break;
    case CK_BYTE: cfg_parse_byte(line, (int)min, (int)max, (u8*)target); break;
    case CK_INT_BYTE: cfg_parse_byte(line, (int)min, (int)max, (int*)target); break;
    case CK_BOND_FLAG:
        cfg_parse_byte(line, (int)min, (int)max, (int*)target);
        cfg_parse_int(line, (int)min, (int)max, (int*)target);
        break;
    case CK_FLOAT:
    case CK_FLOAT_EXACT: cfg_parse_float(line, (f32)min, (f32)max, (f32*)target); break;
    case CK_FOV: parse_fov(line, (f32)min, (f32)max, (f32*)target); break;
    case CK_FLOAT3: {
        f32* v = (f32*)target;
        cfg_parse_float3(line, (f32)min, (f32)max, v, v + 1, v + 2);
        break;
    }
    case CK_TEXT: cfg_parse_string(line, (char*)target); break;
    case CK_TEMP_PATH: parse_temp_path(line); break;
    }
}

// ---- reading --------------------------------------------------------------

// One whole line with its line end, however long; grows through the counting
// allocator.
struct line_buffer {
    char* text;
    size_t size, capacity;
};

bool reserve(line_buffer& b, size_t need) {
    if (need <= b.capacity) return true;
    size_t capacity = b.capacity ? b.capacity * 2 : 256;
    while (capacity < need) capacity *= 2;
    char* grown = (char*)memdebug_malloc(capacity);
    if (!grown) return false;
    if (b.size) memcpy(grown, b.text, b.size);
    memdebug_free(b.text);
    b.text = grown;
    b.capacity = capacity;
    return true;
}

// The longest line the file can hold is a key with a text value of
// CFG_TEXT_MAX characters. A longer one shows that the file is no
// configuration file (or a damaged one), and reading stops there rather
// than gather a line that may have no end.
const size_t CFG_LINE_MAX = 2 * CFG_TEXT_MAX;

// False at the end of the file, when memory runs out, and at a line longer
// than CFG_LINE_MAX (*too_long then set).
bool read_line(FILE* f, line_buffer& b, bool* too_long) {
    b.size = 0;
    int c;
    while ((c = getc(f)) != EOF) {
        if (b.size == CFG_LINE_MAX) {
            *too_long = true;
            return false;
        }
        if (!reserve(b, b.size + 2)) return false;
        b.text[b.size++] = (char)c;
        if (c == '\n') break;
    }
    if (!b.size) return false;
    b.text[b.size] = 0;
    return true;
}

// A line sets a key only when it starts with that key and its ':', so a text
// value that holds another key's name sets nothing else, and the value's
// first ':' is the one after the key.
bool line_has_key(const char* line, const char* key) {
    size_t n = strlen(key);
    return strncmp(line, key, n) == 0 && line[n] == ':';
}

void apply_line(const char* line, size_t length) {
    if (line[0] == ';' || length < MIN_LINE_LENGTH) return;
    for (const cfg_entry& e : settings)
        if (e.kind != CK_SECTION && line_has_key(line, e.key)) {
            parse_setting(e.kind, line, e.target, e.min, e.max);
            return;
        }
    if (!cur_world || !cur_world->view) return;
    for (const view_entry& e : view_keys)
        if (line_has_key(line, e.key)) {
            parse_setting(e.kind, line, (char*)cur_world->view + e.offset, e.min, e.max);
            return;
        }
    if (line_has_key(line, GLOBAL_MONITOR_KEY)) cfg_parse_global_monitor(line);
}

// A path that names no plain file is refused with a box: a pipe or a device
// would hold the start-up for good.
FILE* open_config(const std::string& path) {
    std::string refusal;
    FILE* f = fopen_plain(path.c_str(), &refusal);
    if (!refusal.empty()) error_box(("Can't read configuration file!\n" + refusal + "\n").c_str());
    return f;
}

FILE* open_config_for_reading(std::string* path) {
    char beside[CFG_TEXT_MAX + sizeof CONFIG_NAME + 1];
    if (join_path(beside, sizeof beside, program_dir, CONFIG_NAME)) {
        *path = beside;
        if (FILE* f = open_config(*path)) return f;
    }
    *path = ROOT_CONFIG_PATH;
    return open_config(*path);
}

// ---- writing --------------------------------------------------------------

// Six decimals would write an accepted expectation value such as 1e-10 as
// 0.000000, which the next start refuses; nine significant digits give back
// every float exactly.
void write_exact_float(FILE* f, const char* format, f32 v) {
    fprintf(f, written_as_itself(v, format) ? format : "%.9g", (double)v);
}

void write_value(FILE* f, const cfg_entry& e) {
    switch (e.kind) {
    case CK_SECTION: break;
    case CK_INT:
    case CK_INT_BYTE:
    case CK_BOND_FLAG: fprintf(f, e.format, *(const int*)e.target); break;
    case CK_BYTE: fprintf(f, e.format, (int)*(const u8*)e.target); break;
    case CK_FLOAT:
    case CK_FOV: fprintf(f, e.format, (double)*(const f32*)e.target); break;
    case CK_FLOAT_EXACT: write_exact_float(f, e.format, *(const f32*)e.target); break;
    case CK_FLOAT3: {
        const f32* v = (const f32*)e.target;
        fprintf(f, e.format, (double)v[0], (double)v[1], (double)v[2]);
        break;
    }
    case CK_TEXT: fputs((const char*)e.target, f); break;
    // The private temp dir is new in every run: an empty value asks the next
    // run for its own instead of naming a directory that may then be foreign.
    case CK_TEMP_PATH: fputs(strcmp(temp_files_path, private_temp_dir()) ? temp_files_path : "", f); break;
    }
}

void write_contents(FILE* f) {
    c_numeric_scope numeric;
    fputs(";\n; ### Zelmoranthe 0.75\n", f);
    fputs("; ### Configuration file\n;\n", f);
    for (const cfg_entry& e : settings) {
        if (e.kind == CK_SECTION) {
            fprintf(f, "\n;\n; ### %s\n;\n\n", e.key);
            continue;
        }
        fprintf(f, "%s: ", e.key);
        write_value(f, e);
        fputc('\n', f);
    }
    fputs("\n\n;\n; ### End of configuration file\n;\n", f);
}

int write_failed() {
    error_box(WRITE_ERROR);
    return -1;
}

void reset_entry(const cfg_entry& e) {
    switch (e.kind) {
    case CK_SECTION: break;
    case CK_INT:
    case CK_INT_BYTE:
    case CK_BOND_FLAG: *(int*)e.target = (int)e.def[0]; break;
    case CK_BYTE: *(u8*)e.target = (u8)e.def[0]; break;
    case CK_FLOAT:
    case CK_FLOAT_EXACT:
    case CK_FOV: *(f32*)e.target = (f32)e.def[0]; break;
    case CK_FLOAT3:
        for (int i = 0; i < 3; i++) ((f32*)e.target)[i] = (f32)e.def[i];
        break;
    case CK_TEXT:
    case CK_TEMP_PATH: copy_text((char*)e.target, e.def_text); break;
    }
}

// Everything but the temporary path, which needs the private temp dir: safe
// during static initialisation.
void reset_table_defaults() {
    for (const cfg_entry& e : settings) reset_entry(e);
    render_quality = RENDER_QUALITY_DEFAULT;
}

// Settings hold their defaults from program start, before any call.
const bool table_defaults_set = (reset_table_defaults(), true);

}  // namespace

void reset_config_defaults() {
    reset_table_defaults();
    copy_text(temp_files_path, private_temp_dir());
}

bool cfg_key_range(const char* key, double* min, double* max) {
    for (const cfg_entry& e : settings) {
        if (strcmp(e.key, key) != 0) continue;
        if (e.kind == CK_SECTION || e.kind == CK_TEXT || e.kind == CK_TEMP_PATH) return false;
        *min = e.min;
        *max = e.max;
        return true;
    }
    return false;
}

void cfg_parse_int(const char* line, int min, int max, int* target) { parse_int_value(line, min, max, target); }

void cfg_parse_byte(const char* line, int min, int max, u8* target) { parse_byte_value(line, min, max, target); }

void cfg_parse_byte(const char* line, int min, int max, int* target) {
    u8 b;
    if (parse_byte_value(line, min, max, &b)) *target = (int)(((unsigned)*target & ~0xFFu) | b);
}

void cfg_parse_float(const char* line, f32 min, f32 max, f32* target) {
    parse_float_value(line, min, max, target);
}

void cfg_parse_float3(const char* line, f32 min, f32 max, f32* a, f32* b, f32* c) {
    const char* p = value_of(line);
    if (!p) return;
    f32* targets[3] = {a, b, c};
    for (f32* target : targets) {
        f32 v;
        if (!scan_float(p, &v)) return;
        if (in_range(v, min, max)) *target = v;
    }
}

void cfg_parse_string(const char* line, char* target) { parse_text_value(line, target); }

void cfg_parse_global_monitor(const char* line) {
    const char* p = value_of(line);
    int kind;
    f32 x, y, z;
    if (!p || !cur_world || !scan_int(p, &kind) || !scan_float(p, &x) || !scan_float(p, &y) || !scan_float(p, &z))
        return;
    monitor* m = new_monitor();
    if (!m) return;
    m->kind = kind;
    m->pos[0] = x;
    m->pos[1] = y;
    m->pos[2] = z;
    if (cur_world->monitors)
        append_monitor(cur_world->monitors, m);
    else
        cur_world->monitors = m;
}

int read_config() {
    std::string path;
    FILE* f = open_config_for_reading(&path);
    if (!f) return -1;
    c_numeric_scope numeric;
    line_buffer line = {nullptr, 0, 0};
    bool too_long = false;
    int lines = 0;
    for (; read_line(f, line, &too_long); lines++) apply_line(line.text, line.size);
    memdebug_free(line.text);
    fclose(f);
    if (too_long)
        error_box(("The configuration file " + path + " holds a line longer than " + std::to_string(CFG_LINE_MAX) +
                   " characters (line " + std::to_string(lines + 1) + "); the settings after it were not read.\n")
                      .c_str());
    return 0;
}

// Written beside the old file and renamed over it only when complete, so a
// failed write leaves the previous configuration intact.
int write_config() {
    char path[CFG_TEXT_MAX + sizeof CONFIG_NAME + 1];
    if (!join_path(path, sizeof path, program_dir, CONFIG_NAME)) return write_failed();
    replacing_file f = open_replacing(path);
    if (!f.file) return write_failed();
    write_contents(f.file);
    if (!finish_replacing(f, true)) return write_failed();
    return 0;
}
