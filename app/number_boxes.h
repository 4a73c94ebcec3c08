// The windows' side of the rule for boxes that take a number
// (tools/number_box.h): what typing may leave in a box, reading a box, and a
// spin box that refuses a typed number outside its range with the message
// instead of swallowing the keystroke. A refused number never stays in its
// box: the box shows the value that stands again.
#pragma once
#include <QSpinBox>

#include "tools/number_box.h"

class QLineEdit;

// Typing leaves nothing in these boxes but a number, of any size, or the
// unfinished start of one; a number too large is refused when it is read.
// Both keep the box's valid text (below).
void accept_integers(QLineEdit* box);
void accept_decimals(QLineEdit* box);
// The box remembers its last valid text: what the program put into it, and
// what a read below took from it. Every box read below is given this.
void keep_valid_text(QLineEdit* box);

// A box whose number was refused elsewhere shows its last valid text again.
void show_valid_text(QLineEdit* box);

// The box's text as a number within the range; otherwise the message and
// false, with the target unchanged and the box showing its last valid text
// again.
bool read_int_box(QLineEdit* box, number_range range, int* target);
bool read_float_box(QLineEdit* box, number_range range, float* target);
// The same for a text made from the box's own (its grouping commas taken
// out, say).
bool read_float_text(QLineEdit* box, const QString& text, number_range range, float* target);
// The same without a message, leaving the box as it is, for a box read at
// every keystroke, whose text passes through unfinished numbers on the way.
bool take_float_box(QLineEdit* box, number_range range, float* target);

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
