// "Mouse commands reference": a help card with the mouse bindings of the 3-D
// view; a click on the card (not on its texts) closes it.
#pragma once
#include <QDialog>

class TMouseBox : public QDialog {
    Q_OBJECT
public:
    explicit TMouseBox(QWidget* owner);

protected:
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void FormClick();
};
