#include "app/number_boxes.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

// The property that holds a box's last valid text.
const char* const VALID_TEXT = "validText";

void note_valid_text(QLineEdit* box) { box->setProperty(VALID_TEXT, box->text()); }

// Text that the program put into a box leaves it unmodified, and stands for
// the value behind the box; the user's typing does not, until it is read.
// Focus arriving notes it too, for text put in with the box's signals
// blocked.
class valid_text_watch : public QObject {
public:
    explicit valid_text_watch(QLineEdit* box) : QObject(box), box_(box) {
        note_valid_text(box);
        connect(box, &QLineEdit::textChanged, this, [this] { note_unmodified(); });
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::FocusIn) note_unmodified();
        return false;
    }

private:
    void note_unmodified() {
        if (!box_->isModified()) note_valid_text(box_);
    }
    QLineEdit* box_;
};

void accept_pattern(QLineEdit* box, const char* pattern) {
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), box));
    keep_valid_text(box);
}

// The text as a number of the kind within the range, nothing said.
bool fits(const QByteArray& text, number_kind kind, number_range range, double* value) {
    return parse_box_number(text.constData(), kind, value) && *value >= range.min && *value <= range.max;
}

// Reads the text; the box's own text is noted as valid when taken, and gives
// way to the last valid one when refused. The box shows that before the
// message, so that the focus leaving the box for the message finds nothing
// more to refuse.
bool read_number(QLineEdit* box, const QString& text, number_kind kind, number_range range, double* value) {
    QByteArray typed = text.toLocal8Bit();
    if (fits(typed, kind, range, value)) {
        note_valid_text(box);
        return true;
    }
    show_valid_text(box);
    // Refuses the text again, with the message of the rule it breaks.
    return read_box_number(typed.constData(), kind, range, value);
}

}  // namespace

void accept_integers(QLineEdit* box) { accept_pattern(box, "\\s*[+-]?\\d*\\s*"); }

void accept_decimals(QLineEdit* box) { accept_pattern(box, "\\s*[+-]?\\d*\\.?\\d*([eE][+-]?\\d*)?\\s*"); }

void keep_valid_text(QLineEdit* box) { new valid_text_watch(box); }

void show_valid_text(QLineEdit* box) { box->setText(box->property(VALID_TEXT).toString()); }

bool read_int_box(QLineEdit* box, number_range range, int* target) {
    double v;
    if (!read_number(box, box->text(), WHOLE_NUMBER, range, &v)) return false;
    *target = (int)v;
    return true;
}

bool read_float_box(QLineEdit* box, number_range range, float* target) {
    return read_float_text(box, box->text(), range, target);
}

bool read_float_text(QLineEdit* box, const QString& text, number_range range, float* target) {
    double v;
    if (!read_number(box, text, DECIMAL_NUMBER, range, &v)) return false;
    *target = (float)v;
    return true;
}

bool take_float_box(QLineEdit* box, number_range range, float* target) {
    double v;
    if (!fits(box->text().toLocal8Bit(), DECIMAL_NUMBER, range, &v)) return false;
    note_valid_text(box);
    *target = (float)v;
    return true;
}

TNumberSpinBox::TNumberSpinBox(QWidget* parent) : QSpinBox(parent) { setKeyboardTracking(false); }

bool TNumberSpinBox::TypedValueFits() {
    QByteArray typed = cleanText().toLocal8Bit();
    double v;
    if (!parse_box_number(typed.constData(), WHOLE_NUMBER, &v) || (v >= minimum() && v <= maximum())) return true;
    // The box shows its value before the message takes the focus away, so
    // that leaving the box for the message finds nothing more to refuse.
    lineEdit()->setText(textFromValue(value()));
    return number_in_range(typed.constData(), v, {double(minimum()), double(maximum())});
}

QValidator::State TNumberSpinBox::validate(QString& text, int& pos) const {
    QValidator::State state = QSpinBox::validate(text, pos);
    static const QRegularExpression whole_or_sign("^\\s*[+-]?\\d*\\s*$");
    if (state == QValidator::Invalid && whole_or_sign.match(text).hasMatch()) return QValidator::Intermediate;
    return state;
}

void TNumberSpinBox::keyPressEvent(QKeyEvent* e) {
    bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && !TypedValueFits()) {
        e->accept();
        return;
    }
    QSpinBox::keyPressEvent(e);
}

// Only when the user moves on within the window: a box that loses the focus
// to another window, a message among them, or to closing keeps quiet.
void TNumberSpinBox::focusOutEvent(QFocusEvent* e) {
    Qt::FocusReason r = e->reason();
    if (r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::MouseFocusReason ||
        r == Qt::ShortcutFocusReason)
        TypedValueFits();
    QSpinBox::focusOutEvent(e);
}
