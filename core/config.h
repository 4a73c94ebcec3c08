// Program-wide settings: one global per key of "zel.cfg", with the reader and
// writer of that file.
#pragma once
#include "model/records.h"

// Text settings hold at most this many bytes including the terminator.
enum { CFG_TEXT_MAX = 4096 };

// Program directory (the executable's, no trailing separator) and the
// temporary directory that later files are written into.
extern char program_dir[CFG_TEXT_MAX];

// Global properties
extern int main_left, main_top, main_width, main_height, main_visible, main_maximized;
extern int seqproc_win_left, seqproc_win_top, seqproc_win_width, seqproc_win_height, seqproc_visible;
extern int hierarchy_left, hierarchy_top, hierarchy_width, hierarchy_height, hierarchy_visible;
extern int chainbuilder_left, chainbuilder_top, chainbuilder_visible;
extern int animpanel_left, animpanel_top, animpanel_visible;
extern u8 manipulation_mode;
extern u8 pickup_mode;
extern f32 pickup_precision;
extern u8 flexible_animation;
extern f32 flexible_ratio;
extern u8 animate_models;
extern int anim_mode;
extern int anim_speed;
extern int anim_frame_skip;
extern f32 selection_color[3];
extern f32 monitor_color[3];
extern f32 restraints_color[3];
extern int opt_display_hydrogens;
extern int opt_superimpose_ca;
extern int opt_confirm_exit;
extern int opt_confirm_destroy;
extern int opt_display_toolbar;
extern int opt_fast_manipulation;
extern int opt_use_toys;
extern f32 neighborhood_size;
extern int opt_hide_graphs;
extern int opt_multiple_instances;
extern int opt_disable_cursor;
extern f32 stereo_separation;
extern f32 stereo_angle;
extern int current_monitor;
extern int fog_front;
extern int fog_back;
extern f32 fov;
extern int blur_decay;
extern char seqproc_font_name[CFG_TEXT_MAX];
extern int seqproc_font_size;
extern int seqproc_width;
extern int seqproc_autoupdate;

// File I/O properties
extern char molecule_files_path[CFG_TEXT_MAX];
extern char pdb_files_path[CFG_TEXT_MAX];
extern char temp_files_path[CFG_TEXT_MAX];
extern int opt_rebuild_bonds;
extern int opt_auto_format;
extern int opt_auto_center;
extern int opt_replace_worlds;
extern char povray_path[CFG_TEXT_MAX];
extern int opt_first_model_only;
extern int opt_multiple_models;
extern int opt_create_new_world;
extern int opt_save_conect;
extern int opt_conect_hetero_only;
extern int opt_skip_water;
extern int tra_header;
extern f32 tra_size;
extern int ps_background;
extern int ps_smooth;
extern f32 ps_quality;

// PSI-BLAST settings
extern char blast_exe_path[CFG_TEXT_MAX];
extern char blast_data_path[CFG_TEXT_MAX];
extern int blast_low_complexity;
extern int blast_iterations;
extern f32 blast_evalue;

// TINKER settings
extern int opt_use_tinker;
extern char tinker_exe_path[CFG_TEXT_MAX];
// Force-field parameter file handed to the dynamics program.
extern char tinker_param_file[CFG_TEXT_MAX];

// Not kept in the file: 1 low, 2 medium, 3 good, 4 excellent.
extern int render_quality;

// Restores every setting above to its built-in default (start-up state).
void reset_config_defaults();

int read_config();
int write_config();

// The range of values the reader accepts for a key of the file (its number
// or each of its numbers); false for a text key or a key the file does not
// have. A box that edits the setting accepts the same, so that whatever is
// typed there is read back after a save.
bool cfg_key_range(const char* key, double* min, double* max);

// Value parsers, each given the whole line; the value follows its first ':'.
void cfg_parse_int(const char* line, int min, int max, int* target);
void cfg_parse_byte(const char* line, int min, int max, u8* target);
// Byte setting held in an int: the parsed byte goes into its lowest byte.
void cfg_parse_byte(const char* line, int min, int max, int* target);
void cfg_parse_float(const char* line, f32 min, f32 max, f32* target);
void cfg_parse_float3(const char* line, f32 min, f32 max, f32* a, f32* b, f32* c);
void cfg_parse_string(const char* line, char* target);
void cfg_parse_global_monitor(const char* line);
