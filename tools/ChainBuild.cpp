/*
 * Builds the Chain Builder's fixed-size tool window. Twenty buttons sit in a grid four wide,
 * labelled from aa_three_letter. A table of member pointers connects each one to its own
 * ButtonNClick, which passes its index to AppendResidue and so to chain_append_residuum. The
 * free-hand check box writes chain_freehand_mode on every toggle. The isomer radios and the
 * conformation list get their starting choices here, and FormCreate picks the first conformation
 * as the last step of the constructor.
 */
#include "tools/ChainBuild.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "app/mouse_gestures.h"
#include "model/chain_builder.h"
#include "model/residues.h"
#include "tools/tool_window.h"

TChainBuilder::TChainBuilder(QWidget* owner) : QDialog(owner) {
    make_tool_window(this);
    setWindowTitle("Chain Builder");
    setFixedSize(241, 275);
    // The table is in the same order as Buttons[k], so Buttons[k] is connected to
    // Button(k+1)Click, which the header's macro turns into residue type k.
    void (TChainBuilder::*const clicks[20])() = {
        &TChainBuilder::Button1Click,  &TChainBuilder::Button2Click,  &TChainBuilder::Button3Click,
        &TChainBuilder::Button4Click,  &TChainBuilder::Button5Click,  &TChainBuilder::Button6Click,
        &TChainBuilder::Button7Click,  &TChainBuilder::Button8Click,  &TChainBuilder::Button9Click,
        &TChainBuilder::Button10Click, &TChainBuilder::Button11Click, &TChainBuilder::Button12Click,
        &TChainBuilder::Button13Click, &TChainBuilder::Button14Click, &TChainBuilder::Button15Click,
        &TChainBuilder::Button16Click, &TChainBuilder::Button17Click, &TChainBuilder::Button18Click,
        &TChainBuilder::Button19Click, &TChainBuilder::Button20Click};
    for (int k = 0; k < 20; k++) {
        Buttons[k] = new QPushButton(aa_three_letter[k], this);
        Buttons[k]->setObjectName(QString("Button%1").arg(k + 1));
        // Keeps a focused residue button from becoming the dialog's default button.
        Buttons[k]->setAutoDefault(false);
        // The grid has four columns 57 pixels apart and rows 28 pixels apart. For k = 13 the
        // column is 13 % 4 = 1 and the row is 13 / 4 = 3, which gives (65, 92). The fifth row ends
        // at 8 + 4*28 + 25 = 145, just above the check box at 150.
        Buttons[k]->setGeometry(8 + (k % 4) * 57, 8 + (k / 4) * 28, 54, 25);
        connect(Buttons[k], &QPushButton::clicked, this, clicks[k]);
    }
    CheckBox1 = new QCheckBox("Free-hand mode", this);
    CheckBox1->setGeometry(8, 150, 225, 22);
    // toggled fires on setChecked as well as on clicks, so chain_freehand_mode follows the box
    // whichever way it changes.
    connect(CheckBox1, &QCheckBox::toggled, this, &TChainBuilder::CheckBox1Click);
    GroupBox1 = new QGroupBox("Isomer", this);
    GroupBox1->setGeometry(8, 174, 225, 46);
    RadioButton1 = new QRadioButton("L-form", GroupBox1);
    RadioButton1->setGeometry(10, 20, 100, 22);
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton("D-form", GroupBox1);
    RadioButton2->setGeometry(115, 20, 100, 22);
    GroupBox2 = new QGroupBox("Conformation", this);
    GroupBox2->setGeometry(8, 222, 225, 48);
    ComboBox1 = new QComboBox(GroupBox2);
    ComboBox1->setGeometry(10, 20, 205, 24);
    ComboBox1->addItems({"Alpha helix", "Extended (beta sheet)"});
    FormCreate();
}

void TChainBuilder::FormCreate() { ComboBox1->setCurrentIndex(0); }

void TChainBuilder::AppendResidue(int type) { chain_append_residuum(type); }

// The flag is stored as the int 1 or 0, not as the bool.
void TChainBuilder::CheckBox1Click() { chain_freehand_mode = CheckBox1->isChecked() ? 1 : 0; }
