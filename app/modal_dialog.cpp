#include "app/modal_dialog.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>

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
