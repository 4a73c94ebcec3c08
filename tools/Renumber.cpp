/*
 * Renumber dialog over six global start and increment values for atoms, residua and molecules.
 * Each box writes its global as soon as its text reads as an integer. The globals therefore keep
 * the last accepted numbers even when the dialog is cancelled. Each showing loads the boxes from
 * them, and Renumber passes all six to renumber before closing with RESULT_OK.
 */
#include "tools/Renumber.h"

#include <climits>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/number_boxes.h"
#include "model/editing.h"
#include "tools/tool_window.h"

// These live outside the dialog, so they last between showings and across new dialogs; each starts
// at 1.
int renumber_atom_start = 1, renumber_atom_step = 1, renumber_res_start = 1, renumber_res_step = 1,
    renumber_mol_start = 1, renumber_mol_step = 1;

TRenumberForm::TRenumberForm(QWidget* owner) : TModalDialog(owner) {
    setWindowTitle("Renumber Atoms");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    grid->addWidget(new QLabel("Atom", this), 0, 1);
    grid->addWidget(new QLabel("Residuum", this), 0, 2);
    grid->addWidget(new QLabel("Molecule", this), 0, 3);
    grid->addWidget(new QLabel("Start number", this), 1, 0);
    grid->addWidget(new QLabel("Increment", this), 2, 0);
    struct box {
        QLineEdit** edit;
        const char* name;
        int* value;
        int row, column;
    };
    // Each entry ties a member edit to its global and grid cell. Starts go in row 1 and increments
    // in row 2, with one column per level, so Edit4 sits under Edit1.
    const box boxes[] = {{&Edit1, "Edit1", &renumber_atom_start, 1, 1}, {&Edit4, "Edit4", &renumber_atom_step, 2, 1},
                         {&Edit2, "Edit2", &renumber_res_start, 1, 2},  {&Edit5, "Edit5", &renumber_res_step, 2, 2},
                         {&Edit3, "Edit3", &renumber_mol_start, 1, 3},  {&Edit6, "Edit6", &renumber_mol_step, 2, 3}};
    for (const box& b : boxes) {
        *b.edit = new QLineEdit(this);
        (*b.edit)->setObjectName(b.name);
        accept_integers(*b.edit);
        grid->addWidget(*b.edit, b.row, b.column);
        int* value = b.value;
        QLineEdit* edit = *b.edit;
        // Each edit is read at once; text that is no integer, or a number
        // beyond the int that each value is, keeps the value. A box emptied
        // or holding just a sign is still being typed.
        connect(edit, &QLineEdit::textEdited, this, [edit, value] {
            QString t = edit->text().trimmed();
            if (t.isEmpty() || t == "-" || t == "+") return;
            read_int_box(edit, {INT_MIN, INT_MAX}, value);
        });
    }
    layout->addLayout(grid);
    add_buttons(layout, "&Renumber", "&Cancel", [this] { Renumber(); });
}

void TRenumberForm::showEvent(QShowEvent* e) {
    // setText does not emit textEdited, so loading the boxes on a showing writes nothing back to
    // the globals.
    Edit1->setText(QString::number(renumber_atom_start));
    Edit4->setText(QString::number(renumber_atom_step));
    Edit2->setText(QString::number(renumber_res_start));
    Edit5->setText(QString::number(renumber_res_step));
    Edit3->setText(QString::number(renumber_mol_start));
    Edit6->setText(QString::number(renumber_mol_step));
    // First in the middle of the screen; shown again, where it was last.
    center_on_screen(this);
    TModalDialog::showEvent(e);
}

void TRenumberForm::Renumber() {
    setResult(RESULT_OK);
    renumber(renumber_atom_start, renumber_atom_step, renumber_res_start, renumber_res_step, renumber_mol_start,
             renumber_mol_step);
    done(RESULT_OK);
}
