// Modal dialogs end with 1 (OK) or 2 (Cancel); closing one through its title
// bar or with Esc counts as Cancel, whatever the toolkit's own codes are. A
// dialog shown again opens where it was last.
#pragma once
#include <functional>

#include <QDialog>

class QBoxLayout;
class QLineEdit;
class QPushButton;

class TModalDialog : public QDialog {
public:
    enum { RESULT_OK = 1, RESULT_CANCEL = 2 };
    explicit TModalDialog(QWidget* owner);
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    // Adds the two buttons with their captions; the OK button runs on_ok,
    // which ends the dialog itself (or leaves it open).
    void add_buttons(QBoxLayout* layout, const QString& ok_caption, const QString& cancel_caption,
                     std::function<void()> on_ok);

private:
    bool shown_before = false;
    QPoint last_place;  // of the frame, when the dialog was last hidden
};

// Boxes of whole numbers and of decimal numbers (with a point): typing can
// leave nothing in them but a number or the unfinished start of one.
void accept_integers(QLineEdit* box);
void accept_decimals(QLineEdit* box);

// Reads a whole number or a decimal number (with a point) from a box's text;
// on text that is no such number the user is told through the error box,
// and false is returned with the target unchanged.
bool read_int_box(const QString& text, int* target);
bool read_float_box(const QString& text, float* target);
