// "Get PDB File": loads entries by their four-character codes from the local
// PDB directory tree.
#pragma once
#include "app/modal_dialog.h"

class QLineEdit;
class QRadioButton;

class TGetPDBForm : public TModalDialog {
    Q_OBJECT
public:
    explicit TGetPDBForm(QWidget* owner);
    QLineEdit* Edit1;  // PDB code
    QLineEdit* Edit2;  // local directory
    QLineEdit* Edit3;  // remote host (read by nothing)
    QRadioButton* RadioButton1;  // local directory
    QRadioButton* RadioButton2;  // remote host
    void GetFile();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Browse();
};
