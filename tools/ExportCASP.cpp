/*
 * Builds and runs the CASP TS export dialog. The constructor lays out the header fields in a grid,
 * with the method text below them and a row of four buttons at the bottom. Export first checks the
 * model number and the error estimate. It asks for OutputFileName only when that is empty, then
 * gathers the fields into casp_fields and hands them to export_casp_file. It closes with RESULT_OK
 * only when that call returns 0. Cancel closes with RESULT_CANCEL, the web button opens
 * casp_page_address, and Renumber runs RenumberForm on top of this dialog.
 */
#include "tools/ExportCASP.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/number_boxes.h"
#include "app/web_page.h"
#include "app/window_forms.h"
#include "core/config.h"
#include "core/hooks.h"
#include "tools/Renumber.h"
#include "tools/casp_export.h"
#include "tools/tool_window.h"

// A CFG_TEXT_MAX buffer rather than a constant, so it can be written in place; Button3Click reads
// it at each click.
char casp_page_address[CFG_TEXT_MAX] = "https://predictioncenter.org/";

namespace {

// What the temperature-factor columns of an atom record hold with their
// two decimals.
const number_range ERROR_ESTIMATE = {-99.99, 999.99};

// With autoDefault off, a focused button never takes the default role away from Button1, which is
// made default explicitly below.
QPushButton* button(const char* caption, const char* name, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QLineEdit* edit(const char* text, const char* name, QWidget* parent) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    return e;
}

}  // namespace

TExportCASPDialog::TExportCASPDialog(QWidget* owner) : TModalDialog(owner) {
    setWindowTitle("Export CASP Format File (Tertiary Structure prediction)");
    auto* layout = new QVBoxLayout(this);
    // SetFixedSize makes the dialog take its layout's size hint and keeps the user from resizing
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);  // a fixed border
    layout->addWidget(new QLabel("Prediction format: TS", this));
    auto* grid = new QGridLayout();
    Edit4 = edit("T0129", "Edit4", this);
    Edit1 = new TNumberSpinBox(this);
    Edit1->setObjectName("Edit1");
    // Model numbers run from 1 to 5 without wrapping; Button1Click checks TypedValueFits before it
    // reads value().
    Edit1->setRange(1, 5);
    Edit1->setWrapping(false);
    Edit1->setValue(1);
    RadioButton1 = new QRadioButton("Refined", this);
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton("Unrefined", this);
    Edit2 = edit("N/A", "Edit2", this);
    Edit3 = edit("5.0", "Edit3", this);
    accept_decimals(Edit3);
    Edit5 = edit("XXXX-XXXX-XXXX", "Edit5", this);
    grid->addWidget(new QLabel("Target ID:", this), 0, 0);
    grid->addWidget(Edit4, 0, 1, 1, 2);
    grid->addWidget(new QLabel("Model number:", this), 1, 0);
    grid->addWidget(Edit1, 1, 1);
    auto* refinement = new QHBoxLayout();
    refinement->addWidget(RadioButton1);
    refinement->addWidget(RadioButton2);
    grid->addLayout(refinement, 1, 2);
    grid->addWidget(new QLabel("Parent:", this), 2, 0);
    grid->addWidget(Edit2, 2, 1, 1, 2);
    grid->addWidget(new QLabel("Atom positions error estimates:", this), 3, 0);
    grid->addWidget(Edit3, 3, 1);
    grid->addWidget(new QLabel("Angstroms", this), 3, 2);
    grid->addWidget(new QLabel("Research group ID:", this), 4, 0);
    grid->addWidget(Edit5, 4, 1, 1, 2);
    layout->addLayout(grid);
    layout->addWidget(new QLabel("Method description:", this));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setFixedSize(420, 110);
    layout->addWidget(Memo1);
    CheckBox1 = new QCheckBox("Use current residue numbers", this);
    CheckBox1->setChecked(true);
    layout->addWidget(CheckBox1);
    auto* row = new QHBoxLayout();
    Button4 = button("Renumber...", "Button4", this);
    Button3 = button("&Visit CASP website", "Button3", this);
    Button2 = button("&Cancel", "Button2", this);
    Button1 = button("&Export file", "Button1", this);
    Button1->setDefault(true);
    for (QPushButton* b : {Button4, Button3, Button2, Button1}) row->addWidget(b);
    layout->addLayout(row);
    connect(Button1, &QPushButton::clicked, this, &TExportCASPDialog::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TExportCASPDialog::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TExportCASPDialog::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TExportCASPDialog::Button4Click);
}

void TExportCASPDialog::showEvent(QShowEvent* e) {
    TModalDialog::showEvent(e);
    center_on_screen(this);
}

// The save dialog, for Export before any name was given; false when it is
// cancelled or an existing file is not to be replaced.
bool TExportCASPDialog::AskOutputFileName() {
    // The save dialog opens in molecule_files_path.
    QFileDialog SaveDialog(this, "Save CASP TS file as...", QString::fromLocal8Bit(molecule_files_path));
    SaveDialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog's own overwrite prompt is turned off, so the question_box below is the only
    // overwrite question the user sees.
    SaveDialog.setOption(QFileDialog::DontConfirmOverwrite);
    SaveDialog.setNameFilters({"CASP TS files (*.pdb *.PDB)"});
    // A cancelled dialog and an empty selection are both treated as no file given.
    if (!SaveDialog.exec() || SaveDialog.selectedFiles().isEmpty()) return false;
    QString file = SaveDialog.selectedFiles().first();
    if (QFileInfo::exists(file) && !question_box("Output file already exists. Do you wish to overwrite it?"))
        return false;
    // The name is kept only after any overwrite has been confirmed, so a refused overwrite leaves
    // OutputFileName empty and the next Export asks again.
    OutputFileName = file;
    return true;
}

// The numbers are checked before anything is asked or created, and a file
// that cannot be written keeps the dialog open so nothing typed is lost.
void TExportCASPDialog::Button1Click() {
    float error_estimate = 0;
    // Edit3 must read as a float within ERROR_ESTIMATE, -99.99 to 999.99. The default "5.0"
    // passes, while "1000" stops Export here.
    if (!Edit1->TypedValueFits() || !read_float_box(Edit3, ERROR_ESTIMATE, &error_estimate)) return;
    if (OutputFileName.isEmpty() && !AskOutputFileName()) return;
    casp_fields fields;
    // Text fields go through toLocal8Bit, in the local 8-bit encoding, just as the file name does
    // at the export call.
    fields.target = Edit4->text().toLocal8Bit().toStdString();
    // The spin box value becomes decimal text, so 3 gives "3".
    fields.model = std::to_string(Edit1->value());
    // refined is true only when Refined is checked; Unrefined gives false.
    fields.refined = RadioButton1->isChecked();
    fields.author = Edit5->text().toLocal8Bit().toStdString();
    fields.method = Memo1->toPlainText().toLocal8Bit().toStdString();
    // On a nonzero return the dialog stays open and OutputFileName stays set, so the next Export
    // writes to the same file without asking again.
    if (export_casp_file(OutputFileName.toLocal8Bit().constData(), fields, error_estimate) != 0) return;
    // done closes the dialog and gives RESULT_OK as the caller's exec result.
    done(RESULT_OK);
}

void TExportCASPDialog::Button2Click() { done(RESULT_CANCEL); }

void TExportCASPDialog::Button3Click() { open_web_page(casp_page_address); }

// Renumber runs as a modal dialog over this one, and its result is not read here.
void TExportCASPDialog::Button4Click() { RenumberForm->exec(); }
