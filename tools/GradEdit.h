// "Gradient Editor": the ten stops of the custom colour map on a strip that
// shows the map as it will be spread; a click on the strip picks the colour
// of the stop under the mouse.
#pragma once
#include <QImage>
#include <QWidget>

#include "app/modal_dialog.h"

class QColorDialog;
class QLabel;
class QPushButton;

// The strip: shows the picture it is given and reports the mouse.
class TGradientImage : public QWidget {
    Q_OBJECT
public:
    explicit TGradientImage(QWidget* parent);
    QImage picture;

signals:
    void resized();
    void moved(int x);
    void pressed(int x);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
};

class TGradientEditor : public TModalDialog {
    Q_OBJECT
public:
    explicit TGradientEditor(QWidget* owner);

    void draw_gradient();

    TGradientImage* Image1;
    QLabel* Panel1;
    QPushButton *Button1, *Button2;
    QColorDialog* ColorDialog1;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Image1MouseMove(int x);
    void Image1MouseDown(int x);
    void Button1Click();
    void Button2Click();
};
