#include "app/modal_dialog.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPushButton>

TModalDialog::TModalDialog(QWidget* owner) : QDialog(owner) {}

void TModalDialog::reject() { done(RESULT_CANCEL); }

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
