#include "tools/tool_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/toolbox_window.h"

void make_tool_window(QWidget* w, title_buttons buttons) {
    // With the customising hint the buttons named are the only ones: a
    // window with a title alone would otherwise leave every function,
    // minimising included, to the window manager.
    Qt::WindowFlags flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (buttons == title_buttons::close_box) flags |= Qt::WindowCloseButtonHint;
    w->setWindowFlags(flags);
    mark_as_toolbox(w);
}

void bring_up(QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
}

void center_on_screen(QWidget* w) {
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    QSize size = w->frameGeometry().size();
    w->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}
