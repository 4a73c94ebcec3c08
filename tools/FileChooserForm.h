// "Choose a file type": asked when a file's type is not recognised or
// automatic recognition is off.
#pragma once
#include "app/modal_dialog.h"

class QRadioButton;

class TFileChooser : public TModalDialog {
    Q_OBJECT
public:
    explicit TFileChooser(QWidget* owner);
    // The structure-file type code of the checked choice.
    int chosen_type = 1;
    QRadioButton* choice(int code) const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QRadioButton* buttons[9] = {};
};
