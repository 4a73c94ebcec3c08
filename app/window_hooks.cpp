/*
 * Answers the engine's hooks with the Qt windows. Each w_ function handles one hook, and
 * install_window_hooks puts them all into an engine_sink, binds the renderer to it and installs
 * it. Most hooks first check that the main window or the form they need exists, so they do
 * nothing, or return a fallback, while it is null.
 */
#include "app/window_hooks.h"

#include <QApplication>
#include <QMessageBox>

#include "app/MainWindow.h"
#include "core/hooks.h"
#include "app/window_forms.h"
#include "render/render_sink.h"
#include "sequence/SeqWindow.h"
#include "sequence/gathering.h"
#include "sequence/seq_rows.h"
#include "tools/FileChooserForm.h"
#include "tools/TraSetup.h"

namespace {

// Message boxes belong to the active window, so they appear over a tool window in use; with no
// window active, they go to the main window.
QWidget* box_owner() { return QApplication::activeWindow() ? QApplication::activeWindow() : ZelWindow; }

void w_set_status_text(const char* text) {
    if (ZelWindow && ZelWindow->isVisible()) ZelWindow->SetStatusText(text);
}

void w_error_box(const char* text) {
    // Null text shows an empty box, and surrounding whitespace is trimmed; the question box below
    // keeps its text as given.
    QMessageBox::critical(box_owner(), "Zelmoranthe Error", QString::fromLocal8Bit(text ? text : "").trimmed());
}

void w_warning_box(const char* text) {
    QMessageBox::warning(box_owner(), "Zelmoranthe Warning", QString::fromLocal8Bit(text ? text : "").trimmed());
}

// Returns 1 only for Yes; any other answer gives 0.
int w_question_box(const char* text) {
    return QMessageBox::question(box_owner(), "Zelmoranthe Question", QString::fromLocal8Bit(text ? text : ""),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes
               ? 1
               : 0;
}

// 666 means no type was chosen. It is returned when the chooser form does not exist or its dialog
// is not accepted. The requested type is stored in the form before exec, so that type is
// preselected.
int w_choose_file_type(int type) {
    if (!FileChooser) return 666;
    FileChooser->chosen_type = type;
    return FileChooser->exec() == 1 ? FileChooser->chosen_type : 666;
}

// Without a main window, the view counts as 1 by 1 and is never zero.
void w_get_view_size(float* width, float* height) {
    if (ZelWindow) {
        ZelWindow->GetViewSize(width, height);
    } else {
        *width = *height = 1.0f;
    }
}

// The three values go in and come back through the same pointers. They are copied back even when
// the dialog is rejected. Returns 1 only when it is accepted.
int w_show_tra_import_dialog(int* header_size, float* lattice_unit, int* seq_length, int mode) {
    TTraImport dialog(ZelWindow);
    dialog.header_size = *header_size;
    dialog.lattice_unit = *lattice_unit;
    dialog.seq_length = *seq_length;
    dialog.SetMode(mode);
    int result = dialog.exec();
    *header_size = dialog.header_size;
    *lattice_unit = dialog.lattice_unit;
    *seq_length = dialog.seq_length;
    return result == 1 ? 1 : 0;
}

void w_update_world_status() {
    if (ZelWindow) ZelWindow->UpdateWorldStatus();
}

void w_set_main_caption(const char* text) {
    if (ZelWindow) ZelWindow->setWindowTitle(QString::fromLocal8Bit(text ? text : ""));
}

void w_sync_ui_state() {
    if (ZelWindow) ZelWindow->SyncUiWithState();
}

void w_seqview_refresh() {
    if (SeqAnalyser) SeqAnalyser->RepaintGrids();
}

// Empties the sequence and row lists before the repaint, so the grids draw nothing left over.
void w_seqview_clear() {
    clear_sequences_and_rows();
    if (SeqAnalyser) SeqAnalyser->RepaintGrids();
}

// The sequence processor refreshes only when add_alignment_pair returns true.
void w_seqview_add_alignment_pair(const char* ops, int n, atom** atoms_a, atom** atoms_b) {
    if (add_alignment_pair(ops, n, atoms_a, atoms_b) && SeqAnalyser) SeqAnalyser->Refresh();
}

}  // namespace

void install_window_hooks() {
    // Zero-initialised, so any hook not set here stays null.
    engine_sink s = {};
    s.set_status_text = w_set_status_text;
    s.error_box = w_error_box;
    s.warning_box = w_warning_box;
    s.question_box = w_question_box;
    s.choose_file_type = w_choose_file_type;
    s.get_view_size = w_get_view_size;
    s.show_tra_import_dialog = w_show_tra_import_dialog;
    s.update_world_status = w_update_world_status;
    s.set_main_caption = w_set_main_caption;
    s.sync_ui_state = w_sync_ui_state;
    s.seqview_refresh = w_seqview_refresh;
    s.seqview_clear = w_seqview_clear;
    s.seqview_add_alignment_pair = w_seqview_add_alignment_pair;
    bind_renderer(&s);
    install_engine_sink(&s);
}
