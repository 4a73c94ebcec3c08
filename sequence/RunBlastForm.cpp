/*
 * Edits the global PSI-BLAST settings, runs a search and waits for it while the dialog stays open.
 * The settings are written as the user types, and showEvent copies them back into the boxes and
 * rescans the data directory for the database and matrix lists. Run checks the iteration and
 * expectation boxes, builds a blast_request from the globals and the two list texts, and hands it
 * to start_blast. A started search disables the inputs and starts poll_timer, whose RunFinished
 * closes the dialog with OK or Cancel once poll_blast reports an end. Cancel, reject and the
 * destructor all pass the run to cancel_blast.
 */
#include "sequence/RunBlastForm.h"

#include <cmath>
#include <cstdio>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/number_boxes.h"
#include "core/config.h"
#include "core/hooks.h"

// Set after each start_blast that does not stop at BLAST_UNSAFE_NAME, including starts that then
// fail for want of input or program; snprintf cuts a longer path to 999 characters.
char blast_output_path[1000];

namespace {

// A finished search is noticed at most this many milliseconds late, at the next RunFinished.
const int POLL_MS = 100;

// Ten decimals as the form shows them (0.0010000000), unless that would
// round the value away; then the significant digits a float holds.
QString evalue_text(float v) {
    // Example: 0.001 as a float is about 0.00100000005, and "0.0010000000" reads back within 1e-6
    // of it, so it is kept; 1e-12 gives "0.0000000000", which reads back as 0 and misses by more
    // than 1e-18, so "1e-12" is used.
    QString fixed = QString::number(v, 'f', 10);
    // Zero takes the fixed text, since the relative test would demand an exact match.
    if (v == 0 || std::fabs(fixed.toDouble() - v) <= std::fabs(v) * 1e-6) return fixed;
    return QString::number(v, 'g', 7);
}

QPushButton* browse_button(QWidget* owner) {
    auto* b = new QPushButton("...", owner);
    b->setFixedWidth(30);
    return b;
}

}  // namespace

TRunBlast::TRunBlast(QWidget* owner) : TModalDialog(owner) {
    setWindowTitle("PSI-BLAST Search");
    Label1 = new QLabel("PSI-BLAST executable path:", this);
    Label5 = new QLabel("PSI-BLAST data path:", this);
    Label2 = new QLabel("PSI-BLAST command line:", this);
    Label4 = new QLabel("Database:", this);
    Label3 = new QLabel("Max. number of iterations:", this);
    Label6 = new QLabel("Mutation matrix:", this);
    Label7 = new QLabel("Expectation value:", this);
    Edit1 = new QLineEdit(this);
    Edit4 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    // This text only shows until showEvent replaces it with the stored value.
    Edit5 = new QLineEdit("0.001", this);
    accept_decimals(Edit5);
    SpeedButton1 = browse_button(this);
    SpeedButton2 = browse_button(this);
    ComboBox1 = new QComboBox(this);
    ComboBox2 = new QComboBox(this);
    UpDown1 = new TNumberSpinBox(this);
    number_range iterations = setting_range("PSI-BLAST number of iterations");
    UpDown1->setRange(int(iterations.min), int(iterations.max));
    UpDown1->setValue(1);
    UpDown1->setWrapping(false);
    CheckBox1 = new QCheckBox("Filter low complexity", this);
    CheckBox1->setChecked(true);
    BitBtn1 = new QPushButton("&Run", this);
    BitBtn2 = new QPushButton("&Cancel", this);
    BitBtn1->setDefault(true);
    Edit1->setObjectName("Edit1");
    Edit2->setObjectName("Edit2");
    Edit4->setObjectName("Edit4");
    Edit5->setObjectName("Edit5");
    ComboBox1->setObjectName("ComboBox1");
    ComboBox2->setObjectName("ComboBox2");
    UpDown1->setObjectName("UpDown1");
    CheckBox1->setObjectName("CheckBox1");
    BitBtn1->setObjectName("BitBtn1");
    BitBtn2->setObjectName("BitBtn2");

    auto* grid = new QGridLayout();
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(SpeedButton1, 0, 2);
    grid->addWidget(Label5, 1, 0);
    grid->addWidget(Edit4, 1, 1);
    grid->addWidget(SpeedButton2, 1, 2);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(Edit2, 2, 1, 1, 2);
    grid->addWidget(Label4, 3, 0);
    grid->addWidget(ComboBox1, 3, 1, 1, 2);
    grid->addWidget(Label3, 4, 0);
    grid->addWidget(UpDown1, 4, 1, 1, 2);
    grid->addWidget(Label6, 5, 0);
    grid->addWidget(ComboBox2, 5, 1, 1, 2);
    grid->addWidget(Label7, 6, 0);
    grid->addWidget(Edit5, 6, 1, 1, 2);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(CheckBox1);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setMinimumWidth(520);

    OpenDialog1 = new QFileDialog(this, "PSI-BLAST executable", QString(),
                                  "PSI-BLAST Executable (psiblast blastpgp);;All files (*)");
    OpenDialog2 = new QFileDialog(this, "PSI-BLAST data directory", QString(), "PSI-BLAST Data directory (*)");
    // The data dialog also picks an existing file; SpeedButton2Click keeps only that file's
    // folder.
    for (QFileDialog* d : {OpenDialog1, OpenDialog2}) {
        d->setFileMode(QFileDialog::ExistingFile);
        d->setOption(QFileDialog::DontUseNativeDialog);
    }
    // Created stopped; SetRunning starts and stops it.
    poll_timer = new QTimer(this);
    poll_timer->setInterval(POLL_MS);
    connect(poll_timer, &QTimer::timeout, this, [this] { RunFinished(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    // textEdited fires only on the user's typing, not on setText, so the loads in showEvent and
    // the browse handlers do not write back through these slots.
    connect(UpDown1, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { UpDown1Changing(); });
    connect(Edit5, &QLineEdit::textEdited, this, [this] { Edit5Change(); });
    connect(Edit1, &QLineEdit::textEdited, this, [this] { Edit1Change(); });
    connect(Edit4, &QLineEdit::textEdited, this, [this] { Edit4Change(); });
    // Leaving the data box rescans only when the path differs from the one the lists came from.
    connect(Edit4, &QLineEdit::editingFinished, this, [this] { ScanDataDirectoryIfChanged(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

TRunBlast::~TRunBlast() { cancel_blast(&run); }

// Null becomes an empty string, so the c_str() calls at Run always get text.
void TRunBlast::SetQuery(const char* text, const char* name) {
    query_text = text ? text : "";
    query_name = name ? name : "";
}

// The lists are rebuilt on every show, not only when the path changed, so files added to the
// directory since the last show appear.
void TRunBlast::showEvent(QShowEvent* e) {
    Edit1->setText(QString::fromLocal8Bit(blast_exe_path));
    Edit4->setText(QString::fromLocal8Bit(blast_data_path));
    UpDown1->setValue(blast_iterations);
    CheckBox1->setChecked(blast_low_complexity != 0);
    Edit5->setText(evalue_text(blast_evalue));
    ScanDataDirectory();
    TModalDialog::showEvent(e);
}

void TRunBlast::ScanDataDirectory() {
    // Recorded first, so ScanDataDirectoryIfChanged compares against the path these lists are made
    // from.
    scanned_path = blast_data_path;
    blast_data_lists lists = scan_blast_data_directory(blast_data_path);
    ComboBox1->clear();
    ComboBox2->clear();
    for (const std::string& d : lists.databases) ComboBox1->addItem(QString::fromLocal8Bit(d.c_str()));
    for (const std::string& m : lists.matrices) ComboBox2->addItem(QString::fromLocal8Bit(m.c_str()));
}

void TRunBlast::ScanDataDirectoryIfChanged() {
    if (scanned_path != blast_data_path) ScanDataDirectory();
}

// Each open dialog is sent to its folder only as it opens: a file dialog
// reads the folder it is in, file by file on the window thread, even while
// hidden, and the program's folder (/usr/bin) holds thousands.
void TRunBlast::SpeedButton1Click() {
    OpenDialog1->setDirectory(QFileInfo(Edit1->text()).absolutePath());
    if (!OpenDialog1->exec() || OpenDialog1->selectedFiles().isEmpty()) return;
    Edit1->setText(OpenDialog1->selectedFiles().first());
    // setText does not emit textEdited, so the chosen path is stored here rather than through
    // Edit1Change.
    snprintf(blast_exe_path, sizeof blast_exe_path, "%s", Edit1->text().toLocal8Bit().constData());
}

void TRunBlast::SpeedButton2Click() {
    OpenDialog2->setDirectory(Edit4->text());
    if (!OpenDialog2->exec() || OpenDialog2->selectedFiles().isEmpty()) return;
    QString dir = QFileInfo(OpenDialog2->selectedFiles().first()).absolutePath();
    // editingFinished does not follow a setText, so the lists are rebuilt here at once.
    snprintf(blast_data_path, 1000, "%s", dir.toLocal8Bit().constData());
    Edit4->setText(QString::fromLocal8Bit(blast_data_path));
    ScanDataDirectory();
}

// A typed path counts as a chosen one. The lists follow the data path when
// its typing ends, not at each keystroke: a directory is read file by file.
void TRunBlast::Edit1Change() {
    snprintf(blast_exe_path, sizeof blast_exe_path, "%s", Edit1->text().toLocal8Bit().constData());
}

void TRunBlast::Edit4Change() {
    snprintf(blast_data_path, sizeof blast_data_path, "%s", Edit4->text().toLocal8Bit().constData());
}

void TRunBlast::CheckBox1Click() { blast_low_complexity = CheckBox1->isChecked() ? 1 : 0; }

void TRunBlast::UpDown1Changing() { blast_iterations = UpDown1->value(); }

// Typing passes through unfinished numbers ("1e-") and, on its way to a
// small value, through ones out of range ("0"); only a usable one is taken,
// and Run reports a box that holds none.
void TRunBlast::Edit5Change() {
    take_float_box(Edit5, setting_range("PSI-BLAST expectation value"), &blast_evalue);
}

void TRunBlast::SetRunning(bool running) {
    // BitBtn2 stays enabled so that Cancel can end a running search.
    for (QWidget* w : {(QWidget*)Edit1, (QWidget*)Edit4, (QWidget*)SpeedButton1, (QWidget*)SpeedButton2,
                       (QWidget*)ComboBox1, (QWidget*)ComboBox2, (QWidget*)UpDown1, (QWidget*)Edit5,
                       (QWidget*)CheckBox1, (QWidget*)BitBtn1})
        w->setEnabled(!running);
    if (running)
        poll_timer->start();
    else
        poll_timer->stop();
}

void TRunBlast::BitBtn1Click() {
    // A second click while running, a spin box text out of range or an unusable expectation value
    // starts nothing and leaves the dialog open.
    if (Running() || !UpDown1->TypedValueFits() ||
        !read_float_box(Edit5, setting_range("PSI-BLAST expectation value"), &blast_evalue))
        return;
    // A data path typed without leaving the box has not been scanned yet; this makes the list
    // texts below belong to the path sent.
    ScanDataDirectoryIfChanged();
    blast_iterations = UpDown1->value();
    blast_low_complexity = CheckBox1->isChecked() ? 1 : 0;
    // Iterations and filter are read from the widgets again just above, so the request matches
    // what is shown even if no change signal arrived.
    blast_request r = {blast_exe_path,
                       blast_data_path,
                       ComboBox1->currentText().toLocal8Bit().constData(),
                       ComboBox2->currentText().toLocal8Bit().constData(),
                       blast_low_complexity,
                       blast_iterations,
                       blast_evalue};
    std::string why;
    blast_start_result started = start_blast(r, query_name.c_str(), query_text.c_str(), &run, &why);
    // Another database, matrix, data folder or program may still be chosen.
    if (started == BLAST_UNSAFE_NAME) {
        error_box(why.c_str());
        return;
    }
    snprintf(blast_output_path, sizeof blast_output_path, "%s", run.output.c_str());
    // Unlike an unsafe name, these failures close the dialog as cancelled.
    if (started == BLAST_NO_INPUT) {
        error_box("Cannot create input file for PSI-BLAST.");
        done(RESULT_CANCEL);
        return;
    }
    if (started == BLAST_NO_PROGRAM) {
        error_box("Cannot execute PSI-BLAST program. Check executable and data paths.");
        done(RESULT_CANCEL);
        return;
    }
    set_status_text("Executing PSI-BLAST...");
    SetRunning(true);
}

void TRunBlast::RunFinished() {
    std::string message;
    // poll_blast gives 0 while the search runs, a positive value when it ended well and a negative
    // one with a message otherwise.
    int state = poll_blast(&run, &message);
    if (state == 0) return;
    // Stops the timer before done so no further poll follows a closed dialog.
    SetRunning(false);
    if (state > 0) {
        set_status_text("Done.");
        done(RESULT_OK);
        return;
    }
    set_status_text("");
    error_box(message.c_str());
    done(RESULT_CANCEL);
}

// Cancel, also while a search runs: the program is ended first.
void TRunBlast::BitBtn2Click() { reject(); }

void TRunBlast::reject() {
    // Only a running search is ended and reported in the status line; otherwise this is a plain
    // cancel.
    if (Running()) {
        cancel_blast(&run);
        SetRunning(false);
        set_status_text("PSI-BLAST search cancelled.");
    }
    TModalDialog::reject();
}
