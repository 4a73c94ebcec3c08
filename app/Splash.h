// The splash window: shown while the windows are created at start-up, and
// again as the About box.
#pragma once
#include <QDialog>

class QLabel;

class TSplashForm : public QDialog {
    Q_OBJECT
public:
    explicit TSplashForm(QWidget* owner);
    void FormShow();
    QString versionText() const;
    QString rendererText() const;

protected:
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Each closes the form.
    void FormClick();
    void Image1Click();
    void Label1Click();
    void Label2Click();
    // A renderer line longer than the label is wrapped onto a second line,
    // which pushes the lines above it up, instead of losing its start.
    void FitRendererLine();

    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
};

extern TSplashForm* SplashForm;
