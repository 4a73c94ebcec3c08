#include "tools/TraSetup.h"

#include <climits>

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/number_boxes.h"
#include "tools/tool_window.h"

namespace {

// A trajectory needs at least one residue; more than an int holds cannot be
// counted.
const number_range SEQUENCE_LENGTH = {1, INT_MAX};

// A box that the mode disables holds the value the import was given, which
// the user cannot mend there: any int it holds is read, and the reader
// judges it.
number_range typed_or_given(const QLineEdit* box, number_range typed) {
    return box->isEnabled() ? typed : number_range{INT_MIN, INT_MAX};
}

}  // namespace

TTraImport::TTraImport(QWidget* owner) : TModalDialog(owner) {
    setWindowTitle("Trajectory Import Setup");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    Edit3 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit2->setObjectName("Edit2");
    Edit3->setObjectName("Edit3");
    accept_integers(Edit1);
    accept_decimals(Edit2);
    accept_integers(Edit3);
    Label1 = new QLabel("Header size:", this);
    Label3 = new QLabel("Seqeunce length:", this);
    form->addRow(Label1, Edit1);
    form->addRow(new QLabel("Lattice unit:", this), Edit2);
    form->addRow(Label3, Edit3);
    layout->addLayout(form);
    add_buttons(layout, "&Import", "&Cancel", [this] { Import(); });
}

void TTraImport::SetMode(int mode) {
    bool trajectory = mode != 1;
    for (QWidget* w : {(QWidget*)Edit1, (QWidget*)Label1, (QWidget*)Edit3, (QWidget*)Label3}) w->setEnabled(trajectory);
    setWindowTitle(trajectory ? "Trajectory setup" : "Chain file setup");
}

void TTraImport::showEvent(QShowEvent* e) {
    Edit1->setText(QString::number(header_size));
    // Three significant digits, shown with two decimals (1.45, 12.50).
    Edit2->setText(QString::number(QString::number(lattice_unit, 'g', 3).toDouble(), 'f', 2));
    Edit3->setText(QString::number(seq_length));
    // First in the middle of the screen; shown again, where it was last.
    center_on_screen(this);
    TModalDialog::showEvent(e);
}

// Boxes are read in order; a bad one stops there, keeps the dialog open and
// leaves the values read before it stored.
void TTraImport::Import() {
    if (!read_int_box(Edit1, typed_or_given(Edit1, setting_range("TRA header")), &header_size)) return;
    if (!read_float_box(Edit2, setting_range("TRA size"), &lattice_unit)) return;
    if (!read_int_box(Edit3, typed_or_given(Edit3, SEQUENCE_LENGTH), &seq_length)) return;
    done(RESULT_OK);
}
