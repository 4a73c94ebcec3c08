// "Renumber Atoms": start numbers and increments of atoms, residua and
// molecules; the values are kept between showings.
#pragma once
#include "app/modal_dialog.h"

class QLineEdit;

extern int renumber_atom_start, renumber_atom_step, renumber_res_start, renumber_res_step, renumber_mol_start,
    renumber_mol_step;

class TRenumberForm : public TModalDialog {
    Q_OBJECT
public:
    explicit TRenumberForm(QWidget* owner);
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Renumber();
};
