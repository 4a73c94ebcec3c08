// The windows' side of the rule for boxes that take a number
// (tools/number_box.h): what typing may leave in a box, reading a box, and a
// spin box that refuses a typed number outside its range with the message
// instead of swallowing the keystroke.
#pragma once
#include <QSpinBox>

#include "tools/number_box.h"

class QLineEdit;

// Typing leaves nothing in these boxes but a number, of any size, or the
// unfinished start of one; a number too large is refused when it is read.
void accept_integers(QLineEdit* box);
void accept_decimals(QLineEdit* box);

// The box's text as a number within the range; otherwise the message and
// false, with the target unchanged.
bool read_int_box(const QString& text, number_range range, int* target);
bool read_float_box(const QString& text, number_range range, float* target);
// The same without a message, for a box read at every keystroke, whose text
// passes through unfinished numbers on the way.
bool take_float_box(const QString& text, number_range range, float* target);

// A spin box whose arrows stop at its range as usual and which lets a number
// outside it be typed, to refuse it with the message when the typing ends
// (Enter, Tab or a click elsewhere) and show its value again. A typed number
// takes effect when the typing ends, not digit by digit on its way. Enter
// that refuses a number does not also press the window's default button.
class TNumberSpinBox : public QSpinBox {
public:
    explicit TNumberSpinBox(QWidget* parent);
    // For a window's confirming button: false after the message when the
    // box holds a typed number outside its range.
    bool TypedValueFits();

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};
