#include "sequence/AlignPrf.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/number_boxes.h"
#include "sequence/matrices.h"

namespace {

// Gap values are added to the pair scores, so they are negative; the scores
// of the matrices are small whole numbers, and a gap worth more than a
// thousand of them would forbid gaps outright while drowning the scores in
// the alignment's single-precision sums.
const number_range GAP_VALUE = {-1000, 0};

// Two decimals with thousands grouped ("#,##0.00"), always with a point.
QString two_decimals(float v) {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    return c.toString((double)v, 'f', 2);
}

// A box the user changed is read as a number (its grouping commas allowed);
// one left as shown keeps the value exactly.
bool read_gap_box(QLineEdit* box, const QString& shown, float* target) {
    if (box->text() == shown) return true;
    QString text = box->text();
    return read_float_text(box, text.remove(','), GAP_VALUE, target);
}

}  // namespace

TAlignmentPref::TAlignmentPref(QWidget* owner) : TModalDialog(owner) {
    setWindowTitle("Alignment preferences");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    Label1 = new QLabel("Similarity measure:", this);
    Label2 = new QLabel("Gap opening penalty:", this);
    Label3 = new QLabel("Gap extension penalty:", this);
    ComboBox1 = new QComboBox(this);
    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    ComboBox1->setObjectName("ComboBox1");
    Edit1->setObjectName("Edit1");
    Edit2->setObjectName("Edit2");
    keep_valid_text(Edit1);
    keep_valid_text(Edit2);
    form->addRow(Label1, ComboBox1);
    form->addRow(Label2, Edit1);
    form->addRow(Label3, Edit2);
    layout->addLayout(form);
    // Shown as the form has them; the alignment always leaves end gaps free.
    CheckBox1 = new QCheckBox("Penalize vertical end gaps", this);
    CheckBox2 = new QCheckBox("Penalize horizontal end gaps", this);
    layout->addWidget(CheckBox1);
    layout->addWidget(CheckBox2);
    add_buttons(layout, "&OK", "&Cancel", [this] { Button1Click(); });
    Button1 = findChild<QPushButton*>("ok");
    Button2 = findChild<QPushButton*>("cancel");
    disconnect(Button2, nullptr, this, nullptr);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(ComboBox1, QOverload<int>::of(&QComboBox::activated), this, [this] { ComboBox1Change(); });
    FillMatrixNames();
}

void TAlignmentPref::FillMatrixNames() {
    QSignalBlocker quiet(ComboBox1);
    ComboBox1->clear();
    for (i32 m = 0; m < substitution_matrix_count; m++)
        ComboBox1->addItem(QString::fromLocal8Bit(substitution_matrices[m].name));
    ComboBox1->setCurrentIndex(ComboBox1->count() ? 0 : -1);
}

void TAlignmentPref::ShowValues() {
    shown_open = two_decimals(gap_open);
    shown_extend = two_decimals(gap_extend);
    Edit1->setText(shown_open);
    Edit2->setText(shown_extend);
}

void TAlignmentPref::showEvent(QShowEvent* e) {
    ShowValues();
    TModalDialog::showEvent(e);
}

void TAlignmentPref::ComboBox1Change() {
    int m = ComboBox1->currentIndex();
    if (m < 0 || m >= substitution_matrix_count) return;
    current_matrix = m;
    gap_open = substitution_matrices[m].gap_open;
    gap_extend = substitution_matrices[m].gap_extend;
    ShowValues();
}

// The opening value is taken before the extension is read, so a bad
// extension leaves a good opening value stored.
void TAlignmentPref::Button1Click() {
    if (!read_gap_box(Edit1, shown_open, &gap_open)) return;
    if (!read_gap_box(Edit2, shown_extend, &gap_extend)) return;
    done(RESULT_OK);
}

void TAlignmentPref::Button2Click() { done(RESULT_CANCEL); }
