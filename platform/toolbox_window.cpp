#include "platform/toolbox_window.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_connection_t* x_connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), nullptr);
    xcb_atom_t a = reply ? reply->atom : (xcb_atom_t)XCB_ATOM_NONE;
    free(reply);
    return a;
}

void write_window_type(xcb_connection_t* c, QWidget* w) {
    const xcb_atom_t types[] = {atom(c, "_NET_WM_WINDOW_TYPE_TOOLBAR"), atom(c, "_NET_WM_WINDOW_TYPE_UTILITY"),
                                atom(c, "_NET_WM_WINDOW_TYPE_NORMAL")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, (xcb_window_t)w->winId(), atom(c, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 3, types);
    xcb_flush(c);
}

class Toolbox : public QObject {
public:
    Toolbox(QWidget* w, xcb_connection_t* c) : QObject(w), window_(w), connection_(c) {}

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == window_ && e->type() == QEvent::Show && !e->spontaneous()) {
            // The toolkit writes the window type whenever it makes the native
            // window (again); the show that follows is the last moment
            // before the window manager reads it, as the window is mapped.
            write_window_type(connection_, window_);
            // Presses reach the native window before any of its widgets.
            if (QWindow* native = window_->windowHandle()) native->installEventFilter(this);
        } else if (e->type() == QEvent::MouseButtonPress && !window_->isActiveWindow()) {
            // A window manager may leave a toolbox unfocused when the user
            // clicks inside it (openbox does): the window asks for the focus
            // itself, and is the active window at once, before the press can
            // open a popup (a list, a menu) that would keep the window that
            // was active before.
            window_->activateWindow();
            QApplication::setActiveWindow(window_);
        }
        return false;
    }

private:
    QWidget* window_;
    xcb_connection_t* connection_;
};

}  // namespace

void mark_as_toolbox(QWidget* w) {
    if (xcb_connection_t* c = x_connection()) w->installEventFilter(new Toolbox(w, c));
}
