// "Chain Builder": one button per standard amino acid, each appending that
// residue to the current world's last molecule, and the free-hand switch of
// the main window's mouse handlers.
#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

class TChainBuilder : public QDialog {
    Q_OBJECT
public:
    explicit TChainBuilder(QWidget* owner);
    QPushButton* Buttons[20];  // Button1 ... Button20, "GLY" ... "TRP"
    QCheckBox* CheckBox1;      // "Free-hand mode"
    QGroupBox* GroupBox1;      // "Isomer"
    QRadioButton *RadioButton1, *RadioButton2;
    QGroupBox* GroupBox2;  // "Conformation"
    QComboBox* ComboBox1;

    // Button k appends the residue of type k - 1 in one-letter-code order.
#define CHAIN_BUTTON(k) \
    void Button##k##Click() { AppendResidue(k - 1); }
    CHAIN_BUTTON(1) CHAIN_BUTTON(2) CHAIN_BUTTON(3) CHAIN_BUTTON(4) CHAIN_BUTTON(5)
    CHAIN_BUTTON(6) CHAIN_BUTTON(7) CHAIN_BUTTON(8) CHAIN_BUTTON(9) CHAIN_BUTTON(10)
    CHAIN_BUTTON(11) CHAIN_BUTTON(12) CHAIN_BUTTON(13) CHAIN_BUTTON(14) CHAIN_BUTTON(15)
    CHAIN_BUTTON(16) CHAIN_BUTTON(17) CHAIN_BUTTON(18) CHAIN_BUTTON(19) CHAIN_BUTTON(20)
#undef CHAIN_BUTTON
    void CheckBox1Click();

private:
    void FormCreate();
    void AppendResidue(int type);
};
