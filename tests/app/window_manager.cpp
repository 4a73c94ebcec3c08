#include "tests/app/window_manager.h"

// Qt before Xlib, whose macros (Bool, Status) clash with Qt's names.
#include <QTest>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t wm_pid = 0;

// A connection of the tests' own, apart from the toolkit's.
Display* display() {
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

std::vector<unsigned long> root_windows(const char* property) {
    std::vector<unsigned long> list;
    Display* d = display();
    if (!d) return list;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, property, False), 0, 4096, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        auto* ids = reinterpret_cast<unsigned long*>(data);
        list.assign(ids, ids + count);
    }
    if (data) XFree(data);
    return list;
}

bool manager_runs() { return !root_windows("_NET_SUPPORTING_WM_CHECK").empty(); }

}  // namespace

bool start_window_manager() {
    if (!display()) return false;
    wm_pid = fork();
    if (wm_pid == 0) {
        char* argv[] = {const_cast<char*>("openbox"), const_cast<char*>("--sm-disable"), nullptr};
        execvp(argv[0], argv);
        _exit(127);
    }
    if (wm_pid < 0) return false;
    for (int i = 0; i < 200 && !manager_runs(); i++) usleep(25000);
    return manager_runs();
}

void stop_window_manager() {
    if (wm_pid <= 0) return;
    kill(wm_pid, SIGTERM);
    waitpid(wm_pid, nullptr, 0);
    wm_pid = 0;
}

std::vector<unsigned long> stacking_order() { return root_windows("_NET_CLIENT_LIST_STACKING"); }

int stacking_place(QWidget* window) {
    std::vector<unsigned long> order = stacking_order();
    for (size_t i = 0; i < order.size(); i++)
        if (order[i] == window->winId()) return int(i);
    return -1;
}

bool wait_for_stacking(QWidget* window) {
    std::vector<unsigned long> last;
    int unchanged = 0;
    for (int i = 0; i < 100 && unchanged < 4; i++) {
        QTest::qWait(50);
        std::vector<unsigned long> now = stacking_order();
        unchanged = now == last && stacking_place(window) >= 0 ? unchanged + 1 : 0;
        last = now;
    }
    return unchanged >= 4;
}

void x_click(QPoint global) {
    Display* d = display();
    XTestFakeMotionEvent(d, -1, global.x(), global.y(), CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    QTest::qWait(150);
}

void x_click(QWidget* w, QPoint at) { x_click(w->mapToGlobal(at)); }

void x_drag(QPoint from, QPoint to) {
    Display* d = display();
    XTestFakeMotionEvent(d, -1, from.x(), from.y(), CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XFlush(d);
    QTest::qWait(100);
    const int steps = 8;
    for (int i = 1; i <= steps; i++) {
        QPoint at = from + (to - from) * i / steps;
        XTestFakeMotionEvent(d, -1, at.x(), at.y(), CurrentTime);
        XFlush(d);
        QTest::qWait(30);
    }
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    QTest::qWait(200);
}

void x_key(const char* name) {
    Display* d = display();
    KeyCode code = XKeysymToKeycode(d, XStringToKeysym(name));
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
    QTest::qWait(30);
}

void x_chord(const char* modifier, const char* name) {
    Display* d = display();
    KeyCode held = XKeysymToKeycode(d, XStringToKeysym(modifier));
    XTestFakeKeyEvent(d, held, True, CurrentTime);
    x_key(name);
    XTestFakeKeyEvent(d, held, False, CurrentTime);
    XFlush(d);
    QTest::qWait(30);
}

// A character of a path with the key that gives it, and whether Shift is
// held for it (on the X server's US keyboard).
static const char* key_of(char c, bool* shifted) {
    static char letter[2];
    *shifted = (c >= 'A' && c <= 'Z') || c == '_';
    switch (c) {
    case '.': return "period";
    case '/': return "slash";
    case '-': return "minus";
    case '_': return "minus";
    }
    letter[0] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    letter[1] = 0;
    return letter;
}

void x_type(const char* text) {
    Display* d = display();
    KeyCode shift = XKeysymToKeycode(d, XStringToKeysym("Shift_L"));
    for (const char* c = text; *c; c++) {
        bool shifted;
        const char* key = key_of(*c, &shifted);
        if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
        x_key(key);
        if (shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
    }
}
