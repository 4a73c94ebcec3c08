/*
 * Interprets a command word with an optional argument: exec_command tries the keyword commands,
 * whose argument is looked up in a keyword table and handed to a model operation, then the
 * commands without an argument, then pdb. Each handled command ends by redrawing, by refreshing
 * the world status and UI, or both, through the same two helpers. An unknown word changes nothing
 * and returns 0.
 */
#include "app/commands.h"

#include <cstdio>
#include <cstring>

#include "core/hooks.h"
#include "files/pdb_by_code.h"
#include "model/colors.h"
#include "model/geometry.h"
#include "model/memdebug.h"
#include "model/selection.h"
#include "model/styles.h"
#include "model/worlds.h"

namespace {

struct keyword {
    const char* word;
    int value;
};

// A linear search where the first equal word wins; -1 means a null or unknown word, so 0 stays a
// valid value, as it is for none.
int lookup(const keyword* table, size_t n, const char* word) {
    if (!word) return -1;
    for (size_t i = 0; i < n; i++)
        if (strcmp(table[i].word, word) == 0) return table[i].value;
    return -1;
}

const keyword atom_styles[] = {
    {"none", 0}, {"points", 1},        {"spheres", 2},       {"wire", 4},
    {"cylinder", 8}, {"cylinder_cap", 64}, {"balls_sticks", 16}, {"polygon", 32},
};

const keyword backbone_styles[] = {
    {"none", 0},         {"wire", 1},     {"cylinder", 2},  {"spline", 4},
    {"flat_ribbon", 8},  {"solid_ribbon", 1024}, {"zigzag_ribbon", 256}, {"strands", 16},
    {"spring", 128},     {"ladder", 64},  {"tube", 512},    {"cartoon", 32},
};

const keyword color_schemes[] = {
    {"atom_order", 13}, {"res_order", 3}, {"mol_order", 2}, {"ss_order", 14}, {"phi", 4},
    {"kd", 5},          {"random", 9},    {"size", 6},      {"ss", 7},        {"cpk", 8},
    {"checker", 10},    {"occup", 11},    {"temp", 12},
};

const keyword materials[] = {{"plastic", 1}, {"glass", 2}, {"dull_metal", 3}, {"glossy_metal", 4}};

// Takes the count from the array's type, so adding a row to a table needs no other change.
template <size_t N>
int lookup(const keyword (&table)[N], const char* word) {
    return lookup(table, N, word);
}

void redraw() {
    rebuild_scene(nullptr);
    render_frame();
}

void world_status_refresh() {
    update_world_status();
    sync_ui_state();
}

// A command whose argument is a keyword: the table's value is handed to the
// model operation; an unknown or missing word leaves everything as it was.
struct keyword_command {
    const char* word;
    int (*parse)(const char*);
    void (*apply)(i32);
};

// Searched before the plain commands; a parse must return -1 for a word it does not know, since
// that is the only way a bad argument is caught.
const keyword_command keyword_commands[] = {
    {"add_atom_style", parse_atom_style, add_atom_style},
    {"add_bb_style", parse_backbone_style, add_bb_style},
    {"set_atom_style", parse_atom_style, set_atom_style},
    {"set_bb_style", parse_backbone_style, set_bb_style},
    {"set_atom_colors", parse_color_scheme, set_atom_colors},
    {"set_bb_colors", parse_color_scheme, set_bb_colors},
    {"set_finish", parse_material, set_finish},
    {"set_bb_finish", parse_material, set_bb_finish},
};

// The caption is set back to the bare program name before the status is refreshed.
void do_add_new_world() {
    add_new_world();
    set_main_caption("Zelmoranthe");
    world_status_refresh();
}

// The sequence view is refreshed before the redraw, so both show the changed selection.
void selection_command(void (*op)()) {
    op();
    seqview_refresh();
    redraw();
}

void do_select_all() { selection_command(select_all); }
void do_unselect_all() { selection_command(unselect_all); }
void do_invert_all() { selection_command(invert_all); }

void do_rebuild_bonds() {
    rebuild_bonds();
    redraw();
}

void navigate(void (*op)()) {
    op();
    world_status_refresh();
}

void do_first_world() { navigate(first_world); }
void do_previous_world() { navigate(previous_world); }
void do_next_world() { navigate(next_world); }
void do_last_world() { navigate(last_world); }

void do_remove_world() {
    remove_world();
    redraw();
    world_status_refresh();
}

// init_data_model follows destroy_all, so the refresh and redraw after it run on the newly set-up
// model.
void do_destroy_all() {
    destroy_all();
    init_data_model();
    world_status_refresh();
    redraw();
    set_status_text("Ready.");
}

struct plain_command {
    const char* word;
    void (*run)();
};

const plain_command plain_commands[] = {
    {"add_new_world", do_add_new_world}, {"select_all", do_select_all},
    {"unselect_all", do_unselect_all},   {"invert_all", do_invert_all},
    {"rebuild_bonds", do_rebuild_bonds}, {"first_world", do_first_world},
    {"previous_world", do_previous_world}, {"next_world", do_next_world},
    {"last_world", do_last_world},       {"remove_world", do_remove_world},
    {"destroy_all", do_destroy_all},
};

// The model is left alone, but the user learns why nothing happened.
void report_bad_argument(const char* word, const char* arg) {
    // %.100s cuts a long argument to 100 characters, keeping the text within the 256-byte buffer
    // alongside the command word.
    char text[256];
    if (arg && *arg)
        snprintf(text, sizeof text, "Unknown argument \"%.100s\" for %s.", arg, word);
    else
        snprintf(text, sizeof text, "The command %s needs an argument.", word);
    set_status_text(text);
}

int run_pdb(const char* arg) {
    // The loader splits its argument in place: hand it a copy.
    char* codes = memdebug_strdup(arg ? arg : "");
    // If the copy cannot be made nothing is loaded, but the view and the status are still
    // refreshed.
    if (codes) {
        load_pdb_by_id(codes);
        memdebug_free(codes);
    }
    redraw();
    world_status_refresh();
    return 0;
}

}  // namespace

int parse_atom_style(const char* word) { return lookup(atom_styles, word); }
int parse_backbone_style(const char* word) { return lookup(backbone_styles, word); }
int parse_color_scheme(const char* word) { return lookup(color_schemes, word); }
int parse_material(const char* word) { return lookup(materials, word); }

int exec_command(const char* word, const char* arg) {
    // Returns -1 for a null word, 1 for a handled keyword or plain command, run_pdb's result for
    // pdb, and 0 otherwise.
    if (!word) return -1;
    // Every command word starts with a letter from 'a' to 'u'.
    if (word[0] < 'a' || word[0] > 'u') return 0;
    for (const keyword_command& c : keyword_commands) {
        if (strcmp(c.word, word) != 0) continue;
        // A null argument reaches lookup, gets -1 and is reported as missing; an unknown word is
        // reported with its text.
        int value = c.parse(arg);
        if (value < 0) {
            report_bad_argument(word, arg);
            return 1;
        }
        // The operation takes the table's value unchanged, then the scene is rebuilt and drawn.
        c.apply(value);
        redraw();
        return 1;
    }
    for (const plain_command& c : plain_commands) {
        if (strcmp(c.word, word) != 0) continue;
        c.run();
        return 1;
    }
    if (strcmp(word, "pdb") == 0) return run_pdb(arg);
    return 0;
}
