#include "platform/toolbox_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), nullptr);
    xcb_atom_t a = reply ? reply->atom : (xcb_atom_t)XCB_ATOM_NONE;
    free(reply);
    return a;
}

void write_window_type(QWidget* w) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return;
    const xcb_atom_t types[] = {atom(c, "_NET_WM_WINDOW_TYPE_TOOLBAR"), atom(c, "_NET_WM_WINDOW_TYPE_UTILITY"),
                                atom(c, "_NET_WM_WINDOW_TYPE_NORMAL")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, (xcb_window_t)w->winId(), atom(c, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 3, types);
    xcb_flush(c);
}

// The toolkit writes the window type whenever it makes the native window
// (again); the show that follows is the last moment before the window
// manager reads it, as the window is mapped.
class ToolboxType : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show && !e->spontaneous()) write_window_type(static_cast<QWidget*>(watched));
        return false;
    }
};

}  // namespace

void mark_as_toolbox(QWidget* w) { w->installEventFilter(new ToolboxType(w)); }
