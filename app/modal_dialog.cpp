#include "app/modal_dialog.h"

#include <cmath>

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QValidator>

#include "core/hooks.h"

TModalDialog::TModalDialog(QWidget* owner) : QDialog(owner) {}

void TModalDialog::reject() { done(RESULT_CANCEL); }

// Left to the toolkit, a dialog shown again is centred over its owner once
// more, and with its frame now known it lands a title bar's height lower
// than before; the place it had, wherever the user put it, is kept instead.
void TModalDialog::showEvent(QShowEvent* e) {
    if (shown_before && !e->spontaneous()) move(last_place);
    QDialog::showEvent(e);
}

void TModalDialog::hideEvent(QHideEvent* e) {
    if (!e->spontaneous()) {
        last_place = pos();
        shown_before = true;
    }
    QDialog::hideEvent(e);
}

void TModalDialog::add_buttons(QBoxLayout* layout, const QString& ok_caption, const QString& cancel_caption,
                               std::function<void()> on_ok) {
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* ok = new QPushButton(ok_caption, this);
    auto* cancel = new QPushButton(cancel_caption, this);
    ok->setDefault(true);
    ok->setObjectName("ok");
    cancel->setObjectName("cancel");
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(ok, &QPushButton::clicked, this, on_ok);
    connect(cancel, &QPushButton::clicked, this, [this] { done(RESULT_CANCEL); });
}

void accept_integers(QLineEdit* box) { box->setValidator(new QIntValidator(box)); }

void accept_decimals(QLineEdit* box) {
    auto* v = new QDoubleValidator(box);
    QLocale point = QLocale::c();
    point.setNumberOptions(QLocale::RejectGroupSeparator);
    v->setLocale(point);
    box->setValidator(v);
}

static void conversion_error(const QString& text, const char* kind) {
    QByteArray message = QString("'%1' is not a valid %2 value.").arg(text, kind).toLocal8Bit();
    error_box(message.constData());
}

bool read_int_box(const QString& text, int* target) {
    bool ok = false;
    int v = text.trimmed().toInt(&ok);
    if (!ok) {
        conversion_error(text, "integer");
        return false;
    }
    *target = v;
    return true;
}

bool read_float_box(const QString& text, float* target) {
    bool ok = false;
    float v = text.trimmed().toFloat(&ok);
    if (!ok || !std::isfinite(v)) {
        conversion_error(text, "floating point");
        return false;
    }
    *target = v;
    return true;
}
