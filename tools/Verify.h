// "Verify Protein Chain": a plain-text report on the molecules of the current
// world, written into the memo when Verify is pressed.
#pragma once
#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QWidget;

class TVerifyForm : public QDialog {
    Q_OBJECT
public:
    explicit TVerifyForm(QWidget* owner);
    QPlainTextEdit* Memo1;
    QWidget* Panel1;
    QPushButton* Button1;  // "&Verify"
    QPushButton* Button2;  // "&OK"
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent* e) override;
};
