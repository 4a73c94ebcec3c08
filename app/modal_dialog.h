// Modal dialogs end with 1 (OK) or 2 (Cancel); closing one through its title
// bar or with Esc counts as Cancel, whatever the toolkit's own codes are. A
// dialog shown again opens where it was last.
#pragma once
#include <functional>

#include <QDialog>

class QBoxLayout;
class QPushButton;

class TModalDialog : public QDialog {
public:
    enum { RESULT_OK = 1, RESULT_CANCEL = 2 };
    explicit TModalDialog(QWidget* owner);
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    // Adds the two buttons with their captions; the OK button runs on_ok,
    // which ends the dialog itself (or leaves it open).
    void add_buttons(QBoxLayout* layout, const QString& ok_caption, const QString& cancel_caption,
                     std::function<void()> on_ok);

private:
    bool shown_before = false;
    QPoint last_place;  // of the frame, when the dialog was last hidden
};
