/*
 * Builds a dialog that fills its memo with a plain-text report on the current world's chain when
 * Verify is pressed, replacing any earlier report; OK closes it. The constructor wires both
 * buttons to their handlers, and showEvent places the window each time it appears.
 */
#include "tools/Verify.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/records.h"
#include "tools/tool_window.h"
#include "tools/verify_chain.h"

TVerifyForm::TVerifyForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Verify Protein Chain");
    resize(440, 340);
    auto* layout = new QVBoxLayout(this);
    // With no margins and a stretch factor of 1, the memo takes all extra space on resizing, while
    // the button panel keeps its height.
    layout->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    // No wrapping and permanent scroll bars keep each report line on one memo line.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(Memo1, 1);
    Panel1 = new QWidget(this);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->addStretch(1);
    Button1 = new QPushButton("&Verify", Panel1);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton("&OK", Panel1);
    Button2->setObjectName("Button2");
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addWidget(Panel1);
    connect(Button1, &QPushButton::clicked, this, &TVerifyForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TVerifyForm::Button2Click);
}

void TVerifyForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    center_on_screen(this);
}

// The whole report goes in at once: a memo holds any number of lines.
void TVerifyForm::Button1Click() {
    Memo1->clear();
    QStringList text;
    // Each line is decoded from the local 8-bit encoding; an empty report leaves the memo blank.
    for (const std::string& line : verify_chain_report(cur_world)) text << QString::fromLocal8Bit(line.c_str());
    Memo1->setPlainText(text.join('\n'));
}

void TVerifyForm::Button2Click() { close(); }
