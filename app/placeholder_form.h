// Windows whose controls are not part of this build yet are created as
// empty windows of their classes, so the rest of the program can show them.
#pragma once
#include <QDialog>

class TPlaceholderForm : public QDialog {
public:
    TPlaceholderForm(QWidget* owner, const char* title);
};
