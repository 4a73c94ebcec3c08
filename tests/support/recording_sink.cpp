/*
 * Each hook appends what it was given to the recorded_calls of the live RecordingSink through the
 * file-level pointer rec. It answers with the values preset there. The constructor points rec at
 * its calls and installs the table of hooks, and the destructor installs null again and clears
 * rec. With one pointer, only the most recently built RecordingSink records.
 */
#include "tests/support/recording_sink.h"

#include "core/hooks.h"
#include "model/records.h"

static recorded_calls* rec = nullptr;

// A null text is recorded as an empty string.
static void r_status(const char* t) { rec->status.push_back(t ? t : ""); }
static void r_error(const char* t) { rec->errors.push_back(t ? t : ""); }
static void r_warning(const char* t) { rec->warnings.push_back(t ? t : ""); }
static int r_question(const char* t) {
    rec->questions.push_back(t ? t : "");
    return rec->question_answer;
}
static int r_choose(int type) {
    rec->file_type_requests.push_back(type);
    return rec->file_type_answer;
}
static void r_view_size(float* w, float* h) {
    *w = rec->view_width;
    *h = rec->view_height;
}
static int r_tra(int*, float*, int*, int mode) {
    rec->tra_dialog_modes.push_back(mode);
    return rec->tra_dialog_answer;
}
static void r_world_status() { rec->world_status_updates++; }
static void r_caption(const char* t) { rec->captions.push_back(t ? t : ""); }
static void r_sync() { rec->ui_syncs++; }
static void r_rebuild(molecule* m) { rec->rebuilds.push_back(m); }
static void r_render() { rec->renders++; }
static void r_seq_refresh() { rec->seqview_refreshes++; }
static void r_seq_clear() { rec->seqview_clears++; }
// A 'D' column takes no atom from atoms_a and an 'I' column none from atoms_b, so each index
// advances only on its own side. For example, "MDI" with two atoms each gives (a0,b0), (null,b1),
// (a1,null).
static void r_pair(const char* ops, int n, atom** atoms_a, atom** atoms_b) {
    rec->alignment_ops.emplace_back(ops, (size_t)n);
    int i = 0, j = 0;
    for (int k = 0; k < n; k++) {
        residuum* ra = ops[k] != 'D' ? atoms_a[i++]->residuum : nullptr;
        residuum* rb = ops[k] != 'I' ? atoms_b[j++]->residuum : nullptr;
        rec->alignment_pairs.emplace_back(ra, rb);
    }
}

RecordingSink::RecordingSink() {
    rec = &calls;
    // The hooks must stand in the order of engine_sink's members, because the table is filled by
    // aggregate initialization.
    engine_sink s = {r_status,  r_error, r_question, r_choose, r_view_size,   r_tra,       r_world_status,
                     r_caption, r_sync,  r_rebuild,  r_render, r_seq_refresh, r_seq_clear, r_pair,
                     r_warning};
    install_engine_sink(&s);
}

RecordingSink::~RecordingSink() {
    install_engine_sink(nullptr);
    rec = nullptr;
}
