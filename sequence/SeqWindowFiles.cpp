// The sequence window's File, Align and Search menus: sequence and alignment
// files, pairwise alignment with its preferences, and the PSI-BLAST search;
// and the substitution matrices' part of the window's life.
#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include "app/modal_dialog.h"
#include "app/window_forms.h"
#include "core/hooks.h"
#include "sequence/AlignPrf.h"
#include "sequence/RunBlastForm.h"
#include "sequence/SeqWindow.h"
#include "sequence/blast_report.h"
#include "sequence/matrices.h"
#include "sequence/pair_align.h"
#include "sequence/seq_files.h"
#include "sequence/seq_rows.h"
#include "sequence/seq_text.h"
#include "sequence/sequences.h"

namespace {

// "Name|pattern|Name|pattern" as the dialogs' filter list. "*.*" means
// every file, also one without a dot (a MONSSTER "SEQ" file).
QStringList filter_list(const char* pairs) {
    QStringList parts = QString(pairs).split('|'), filters;
    for (int k = 0; k + 1 < parts.size(); k += 2) {
        QString patterns = parts[k + 1].split(';').join(' ');
        filters << parts[k] + " (" + (patterns == "*.*" ? "*" : patterns) + ")";
    }
    return filters;
}

QFileDialog* file_dialog(QWidget* owner, const char* filters, QFileDialog::AcceptMode mode) {
    auto* d = new QFileDialog(owner);
    d->setOption(QFileDialog::DontUseNativeDialog);
    // Replacing a file is asked by the window itself, once.
    d->setOption(QFileDialog::DontConfirmOverwrite);
    d->setAcceptMode(mode);
    d->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    d->setNameFilters(filter_list(filters));
    return d;
}

// The 1-based filter the dialog was left with, and its one chosen file.
bool chosen(QFileDialog* d, int* filter, QByteArray* path) {
    if (d->exec() != QDialog::Accepted || d->selectedFiles().isEmpty()) return false;
    *filter = d->nameFilters().indexOf(d->selectedNameFilter()) + 1;
    *path = d->selectedFiles().first().toLocal8Bit();
    return true;
}

// A large file or report takes seconds to read, the reader's status line
// saying what it reads: meanwhile the program's cursor says that work goes
// on. The reader's boxes wait until the cursor is back, or a box waiting
// for a click would show the busy cursor.
template <typename F>
void read_busy(F read) {
    file_work_scope work;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    read();
    QApplication::restoreOverrideCursor();
}

}  // namespace

void TSeqAnalyser::LoadAlignmentMatrices() {
    load_substitution_matrices();
    if (AlignmentPref) AlignmentPref->FillMatrixNames();
}

void TSeqAnalyser::FreeAlignmentMatrices() { free_substitution_matrices(); }

void TSeqAnalyser::Open1Click() {
    if (!OpenSeqFile) OpenSeqFile = file_dialog(this, seq_open_filters, QFileDialog::AcceptOpen);
    int filter;
    QByteArray path;
    if (!chosen(OpenSeqFile, &filter, &path)) return;
    read_busy([&] { open_sequence_file(path.constData(), filter); });
    Refresh();
}

void TSeqAnalyser::Save1Click() {
    if (!SaveDialog1) SaveDialog1 = file_dialog(this, seq_save_filters, QFileDialog::AcceptSave);
    int filter;
    QByteArray path;
    if (!chosen(SaveDialog1, &filter, &path)) return;
    EnsureRows();
    save_sequence_file(path.constData(), filter);
}

void TSeqAnalyser::Alignselectedsequences1Click() {
    i32 length = seq_align_selected();
    if (length < 0) return;
    BuildRows();
    RepaintGrids();
    SetStatusText(QString("Alignment length: %1").arg(length));
}

void TSeqAnalyser::Alignmentpreferences1Click() {
    if (AlignmentPref) AlignmentPref->exec();
}

void TSeqAnalyser::RunPSIBLASTsearch1Click() {
    sequence* s = first_marked_sequence();
    std::string text = s ? sequence_text(s) : std::string();
    if (text.empty()) {
        error_box("No sequence for database search.");
        return;
    }
    RunBlast->SetQuery(text.c_str(), s->name);
    if (RunBlast->exec() != TModalDialog::RESULT_OK) return;
    read_busy([] { read_open_blast_report(RunBlast->OpenReport(), RunBlast->GetOutputPath()); });
    Refresh();
}
