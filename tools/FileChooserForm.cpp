#include "tools/FileChooserForm.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "tools/tool_window.h"

namespace {
struct choice_row {
    const char* name;
    const char* caption;
    int code;
};
// In the order the group shows them.
const choice_row choices[] = {{"RadioButton1", "PDB", 1},          {"RadioButton2", "MONSSTER TRA", 2},
                              {"RadioButton3", "Alchemy ALC", 3},  {"RadioButton4", "Hyperchem HIN", 4},
                              {"RadioButton5", "Insight CAR", 5},  {"RadioButton6", "Zelmoranthe ZEL", 6},
                              {"RadioButton7", "Sybyl MOL2", 7},   {"RadioButton8", "MONSSTER CHAIN", 8}};
}  // namespace

TFileChooser::TFileChooser(QWidget* owner) : TModalDialog(owner) {
    setWindowTitle("Choose a file type");
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("File type", this);
    auto* glayout = new QVBoxLayout(group);
    for (const choice_row& c : choices) {
        auto* b = new QRadioButton(c.caption, group);
        b->setObjectName(c.name);
        buttons[c.code] = b;
        glayout->addWidget(b);
        int code = c.code;
        connect(b, &QRadioButton::toggled, this, [this, code](bool on) {
            if (on) chosen_type = code;
        });
    }
    layout->addWidget(group);
    add_buttons(layout, "&OK", "&Cancel", [this] { done(RESULT_OK); });
}

QRadioButton* TFileChooser::choice(int code) const { return code >= 1 && code <= 8 ? buttons[code] : nullptr; }

void TFileChooser::showEvent(QShowEvent* e) {
    QRadioButton* b = choice(chosen_type);
    if (!b) b = buttons[6];  // an unrecognised file: the program's own format
    b->setChecked(true);
    for (const choice_row& c : choices)
        if (buttons[c.code] == b) chosen_type = c.code;
    // The chooser comes up from inside an open, over the world already
    // loaded: in the middle of the screen it leaves the molecule in the
    // middle of the view in sight, where over its owner it would hide it.
    center_on_screen(this);
    QDialog::showEvent(e);
}
