#include "app/number_boxes.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

void accept_pattern(QLineEdit* box, const char* pattern) {
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), box));
}

bool read_number(const QString& text, number_kind kind, number_range range, double* value) {
    return read_box_number(text.toLocal8Bit().constData(), kind, range, value);
}

}  // namespace

void accept_integers(QLineEdit* box) { accept_pattern(box, "\\s*[+-]?\\d*\\s*"); }

void accept_decimals(QLineEdit* box) { accept_pattern(box, "\\s*[+-]?\\d*\\.?\\d*([eE][+-]?\\d*)?\\s*"); }

bool read_int_box(const QString& text, number_range range, int* target) {
    double v;
    if (!read_number(text, WHOLE_NUMBER, range, &v)) return false;
    *target = (int)v;
    return true;
}

bool read_float_box(const QString& text, number_range range, float* target) {
    double v;
    if (!read_number(text, DECIMAL_NUMBER, range, &v)) return false;
    *target = (float)v;
    return true;
}

bool take_float_box(const QString& text, number_range range, float* target) {
    double v;
    if (!parse_box_number(text.toLocal8Bit().constData(), DECIMAL_NUMBER, &v) || v < range.min || v > range.max)
        return false;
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
