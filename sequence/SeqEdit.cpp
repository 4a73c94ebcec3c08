/*
 * Builds and runs the sequence editor dialog, which has a fixed-pitch text area with Edit-menu
 * actions wired to it, a name field, and OK and Cancel buttons. The caller fills it with
 * SetSequenceName and SetSequenceText, runs it modally, and then reads GetSequenceText and
 * NameBuffer. OK and Cancel both end in done, which copies the name field into name_buffer before
 * the base dialog closes.
 */
#include "sequence/SeqEdit.h"

#include <cstring>

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TSeqEditor::TSeqEditor(QWidget* owner) : TModalDialog(owner) {
    // NameBuffer returns an empty string until a name is set or the dialog closes.
    name_buffer[0] = 0;
    setWindowTitle("Sequence Editor");
    setMinimumSize(680, 200);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    layout->setMenuBar(bar);

    Memo1 = new QPlainTextEdit(this);
    QFont fixed("Fixedsys");
    fixed.setStyleHint(QFont::TypeWriter);
    // Fixedsys is requested first. If the font Qt resolves is not fixed pitch, the platform's
    // fixed font is used instead, so the letters stand in columns.
    if (!QFontInfo(fixed).fixedPitch()) fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    Memo1->setFont(fixed);
    layout->addWidget(Memo1, 1);

    QMenu* edit = bar->addMenu("&Edit");
    Cut1 = edit->addAction("Cu&t", Memo1, &QPlainTextEdit::cut);
    Copy1 = edit->addAction("&Copy", Memo1, &QPlainTextEdit::copy);
    Paste1 = edit->addAction("&Paste", Memo1, &QPlainTextEdit::paste);
    // QPlainTextEdit has no delete slot, so the selection is removed through the text cursor. When
    // nothing is selected, the text is left unchanged.
    Delete1 = edit->addAction("&Delete", Memo1, [this] { Memo1->textCursor().removeSelectedText(); });
    SelectAll1 = edit->addAction("Select &All", Memo1, &QPlainTextEdit::selectAll);
    // The translations are offered in the menu but change nothing.
    QMenu* translate = bar->addMenu("&Translate");
    AA3AA11 = translate->addAction("AA3 -> AA1");
    DNAAA1 = translate->addAction("DNA -> AA");
    RNAAA1 = translate->addAction("RNA -> AA");

    auto* bottom = new QHBoxLayout();
    Label1 = new QLabel("Sequence name:", this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Button1 = new QPushButton("&OK", this);
    Button1->setObjectName("ok");
    Button1->setDefault(false);
    Button2 = new QPushButton("&Cancel", this);
    Button2->setObjectName("cancel");
    bottom->addWidget(Label1);
    bottom->addWidget(Edit1, 1);
    bottom->addWidget(Button1);
    bottom->addWidget(Button2);
    layout->addLayout(bottom);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TSeqEditor::TakeName(const QByteArray& name) {
    // Leaves room for the terminator. A 1200-byte name keeps its first 999 bytes, and a 0 is
    // written after them.
    size_t n = std::min<size_t>((size_t)name.size(), sizeof name_buffer - 1);
    memcpy(name_buffer, name.constData(), n);
    name_buffer[n] = 0;
}

void TSeqEditor::SetSequenceName(const char* name) {
    // A null name counts as empty, both in the field and in name_buffer.
    Edit1->setText(QString::fromLocal8Bit(name ? name : ""));
    TakeName(QByteArray(name ? name : ""));
}

void TSeqEditor::SetSequenceText(const char* text) {
    Memo1->clear();
    // Null text gives an empty text area.
    Memo1->setPlainText(QString::fromLocal8Bit(text ? text : ""));
}

QByteArray TSeqEditor::GetSequenceText() const {
    QByteArray text = Memo1->toPlainText().toLocal8Bit();
    // Only line breaks are dropped, and spaces and every other character are kept. For example,
    // "MKV" and "LLA" typed on two lines come back as MKVLLA.
    text.replace("\r", "");
    text.replace("\n", "");
    return text;
}

void TSeqEditor::FormClose() { TakeName(Edit1->text().toLocal8Bit()); }

void TSeqEditor::done(int result) {
    // Runs before the base class closes the dialog, so after exec returns, NameBuffer holds the
    // name field's final text for OK and Cancel alike.
    FormClose();
    TModalDialog::done(result);
}

void TSeqEditor::Button1Click() { done(RESULT_OK); }
void TSeqEditor::Button2Click() { done(RESULT_CANCEL); }
