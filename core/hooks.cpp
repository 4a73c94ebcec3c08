/*
 * Routes every call from the engine to the windows through one copied table of function pointers.
 * The table starts as a headless table that writes errors to standard error and keeps the last
 * status text. install_engine_sink fills each slot from the given table, or from the headless one
 * where a slot is null. Error and warning boxes raised while begin_file_work nesting is open are
 * queued and replayed in order when the depth returns to zero, or earlier before a question or
 * dialog. A separate pair of pointers relays model-free notices.
 */
#include "core/hooks.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/fallback.h"

namespace {

char status_text[1024];

void hl_set_status_text(const char* text) {
    // Passing the text through "%s" with snprintf truncates to 1023 bytes and always terminates
    // the buffer; a null text is stored as empty.
    snprintf(status_text, sizeof status_text, "%s", text ? text : "");
}
void hl_error_box(const char* text) { fprintf(stderr, "Zelmoranthe Error: %s\n", text ? text : ""); }
void hl_warning_box(const char* text) { fprintf(stderr, "Zelmoranthe Warning: %s\n", text ? text : ""); }
int hl_question_box(const char*) { return 0; }
int hl_choose_file_type(int) { return 666; }
void hl_get_view_size(float* width, float* height) {
    if (width) *width = 640.0f;
    if (height) *height = 480.0f;
}
int hl_show_tra_import_dialog(int*, float*, int*, int) { return 1; }
void hl_nothing() {}
void hl_text_nothing(const char*) {}
void hl_rebuild_scene(molecule*) {}
void hl_add_pair(const char*, int, atom**, atom**) {}

// Positional initialiser, so the order must match the members of engine_sink; hl_nothing fills the
// five no-argument void slots.
const engine_sink headless = {
    hl_set_status_text, hl_error_box,    hl_question_box,   hl_choose_file_type, hl_get_view_size,
    hl_show_tra_import_dialog, hl_nothing, hl_text_nothing, hl_nothing,         hl_rebuild_scene,
    hl_nothing,         hl_nothing,      hl_nothing,      hl_add_pair,     hl_warning_box,
};

engine_sink current = headless;


}  // namespace

void install_engine_sink(const engine_sink* sink) {
    // A null sink replaces the whole table, including slots an earlier install had set.
    if (!sink) {
        current = headless;
        return;
    }
    // Each slot is chosen on its own, so a sink may supply only the hooks it cares about.
    take_or(current.set_status_text, sink->set_status_text, headless.set_status_text);
    take_or(current.error_box, sink->error_box, headless.error_box);
    take_or(current.question_box, sink->question_box, headless.question_box);
    take_or(current.choose_file_type, sink->choose_file_type, headless.choose_file_type);
    take_or(current.get_view_size, sink->get_view_size, headless.get_view_size);
    take_or(current.show_tra_import_dialog, sink->show_tra_import_dialog, headless.show_tra_import_dialog);
    take_or(current.update_world_status, sink->update_world_status, headless.update_world_status);
    take_or(current.set_main_caption, sink->set_main_caption, headless.set_main_caption);
    take_or(current.sync_ui_state, sink->sync_ui_state, headless.sync_ui_state);
    take_or(current.rebuild_scene, sink->rebuild_scene, headless.rebuild_scene);
    take_or(current.render_frame, sink->render_frame, headless.render_frame);
    take_or(current.seqview_refresh, sink->seqview_refresh, headless.seqview_refresh);
    take_or(current.seqview_clear, sink->seqview_clear, headless.seqview_clear);
    take_or(current.seqview_add_alignment_pair, sink->seqview_add_alignment_pair,
         headless.seqview_add_alignment_pair);
    take_or(current.warning_box, sink->warning_box, headless.warning_box);
}

const engine_sink& headless_engine_sink() { return headless; }
const char* last_status_text() { return status_text; }
const engine_sink& current_engine_sink() { return current; }

namespace {
int file_work_depth = 0;
// The boxes held while a file is worked on, in order: the hook and its text.
std::vector<std::pair<void (*engine_sink::*)(const char*), std::string>> held_errors;

// Shows the held boxes; one that opens another file holds its own.
void show_held_errors() {
    // Swapping into a local first means a replayed box that starts new file work appends to an
    // empty held_errors, not to the vector being iterated.
    decltype(held_errors) boxes;
    boxes.swap(held_errors);
    for (const auto& b : boxes) (current.*b.first)(b.second.c_str());
}

// A held text is copied into a std::string, with null stored as "", so the caller's buffer may
// change before replay; an unheld text is passed on unchanged.
void show_or_hold(void (*engine_sink::*box)(const char*), const char* text) {
    if (file_work_depth > 0)
        held_errors.emplace_back(box, text ? text : "");
    else
        (current.*box)(text);
}
}  // namespace

void begin_file_work() { file_work_depth++; }

void end_file_work() {
    // An end at depth zero does nothing, and only the step down to zero flushes. For example,
    // begin, begin, error, end leaves the depth at 1 with the box held; the next end shows it.
    if (file_work_depth > 0 && --file_work_depth == 0) show_held_errors();
}

bool file_work_running() { return file_work_depth > 0; }

// Status text is never held, even during file work.
void set_status_text(const char* text) { current.set_status_text(text); }
void error_box(const char* text) { show_or_hold(&engine_sink::error_box, text); }
void warning_box(const char* text) { show_or_hold(&engine_sink::warning_box, text); }
int question_box(const char* text) {
    // Flushes even while file work is still open, so the held boxes appear before the question
    // that follows them.
    show_held_errors();
    return current.question_box(text);
}
int choose_file_type(int type) {
    show_held_errors();
    return current.choose_file_type(type);
}
void get_view_size(float* width, float* height) { current.get_view_size(width, height); }
int show_tra_import_dialog(int* header_size, float* lattice_unit, int* seq_length, int mode) {
    show_held_errors();
    return current.show_tra_import_dialog(header_size, lattice_unit, seq_length, mode);
}
void update_world_status() { current.update_world_status(); }
void set_main_caption(const char* text) { current.set_main_caption(text); }
void sync_ui_state() { current.sync_ui_state(); }
void rebuild_scene(molecule* m) { current.rebuild_scene(m); }
void render_frame() { current.render_frame(); }
void seqview_refresh() { current.seqview_refresh(); }
void seqview_clear() { current.seqview_clear(); }
void seqview_add_alignment_pair(const char* ops, int n, atom** atoms_a, atom** atoms_b) {
    current.seqview_add_alignment_pair(ops, n, atoms_a, atoms_b);
}

namespace {
void (*residuum_listener)(residuum*) = nullptr;
void (*molecule_listener)(molecule*) = nullptr;
}  // namespace

// Only one listener pair exists, so a later call replaces the earlier one.
void set_model_free_listener(void (*residuum_freeing)(residuum*), void (*molecule_freeing)(molecule*)) {
    residuum_listener = residuum_freeing;
    molecule_listener = molecule_freeing;
}

// Does nothing while no listener is set.
void model_freeing_residuum(residuum* r) {
    if (residuum_listener) residuum_listener(r);
}

void model_freeing_molecule(molecule* m) {
    if (molecule_listener) molecule_listener(m);
}
