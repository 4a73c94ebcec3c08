// "Export CASP Format File (Tertiary Structure prediction)": header fields
// of a CASP TS prediction, written with the atoms of the current world to
// OutputFileName.
#pragma once
#include "app/modal_dialog.h"
#include "app/number_boxes.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// The prediction centre's web page.
extern char casp_page_address[];

class TExportCASPDialog : public TModalDialog {
    Q_OBJECT
public:
    explicit TExportCASPDialog(QWidget* owner);
    // The file Export writes; set by the caller before the dialog is shown,
    // or asked for at the first Export when it is empty, and kept for the
    // next showing.
    QString OutputFileName;

    QLineEdit* Edit4;  // target ID
    TNumberSpinBox* Edit1;  // model number, with its up-down arrows (UpDown1)
    QRadioButton *RadioButton1, *RadioButton2;  // refined, unrefined
    QLineEdit* Edit2;  // parent (not written)
    QLineEdit* Edit3;  // atom positions error estimate
    QLineEdit* Edit5;  // research group ID
    QPlainTextEdit* Memo1;  // method description
    QCheckBox* CheckBox1;   // "Use current residue numbers" (not read)
    QPushButton *Button1, *Button2, *Button3, *Button4;

    void Button1Click();  // Export file
    void Button2Click();  // Cancel
    void Button3Click();  // Visit CASP website
    void Button4Click();  // Renumber...

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool AskOutputFileName();
};
