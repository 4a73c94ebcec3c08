// "Sequence Editor": the modal dialog in which a sequence is typed or edited
// as one-letter text, with its name. It knows nothing of sequences; the
// sequence window fills it and reads it back after OK.
#pragma once
#include "app/modal_dialog.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QAction;

class TSeqEditor : public TModalDialog {
    Q_OBJECT
public:
    explicit TSeqEditor(QWidget* owner);

    void SetSequenceName(const char* name);
    void SetSequenceText(const char* text);
    // Every line of the text area, joined without separators.
    QByteArray GetSequenceText() const;
    const char* NameBuffer() const { return name_buffer; }

    QPlainTextEdit* Memo1;
    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton *Button1, *Button2;
    QAction *Cut1, *Copy1, *Paste1, *Delete1, *SelectAll1;
    QAction *AA3AA11, *DNAAA1, *RNAAA1;

    void Button1Click();
    void Button2Click();
    void done(int result) override;

private:
    // The name as last set or typed, at most 999 characters.
    char name_buffer[1000];
    void FormClose();
    void TakeName(const QByteArray& name);
};
