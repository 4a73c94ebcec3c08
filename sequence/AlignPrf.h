// "Alignment preferences": the substitution matrix and the gap values the
// pairwise alignment uses. Choosing a matrix takes its gap values at once.
#pragma once
#include "app/modal_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TAlignmentPref : public TModalDialog {
public:
    explicit TAlignmentPref(QWidget* owner);

    QLabel *Label1, *Label2, *Label3;
    QComboBox* ComboBox1;
    QLineEdit *Edit1, *Edit2;
    QCheckBox *CheckBox1, *CheckBox2;
    QPushButton *Button1, *Button2;

    // The matrix names in file order, the first one chosen.
    void FillMatrixNames();
    void ComboBox1Change();
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // The texts the edits were given, so that OK keeps a value whose text the
    // user left alone exactly as it was instead of its two-decimal display.
    QString shown_open, shown_extend;
    void ShowValues();
};
