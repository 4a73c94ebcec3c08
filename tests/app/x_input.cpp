#include "tests/app/x_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

bool x_failed = false;

// A window that went away meanwhile makes the focus request fail; the
// default handler would end the whole test run.
int note_error(Display*, XErrorEvent*) {
    x_failed = true;
    return 0;
}

}  // namespace

bool press_return_on(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    int event_base, error_base, major, minor;
    bool ok = XTestQueryExtension(display, &event_base, &error_base, &major, &minor);
    KeyCode key = XKeysymToKeycode(display, XK_Return);
    if (ok && key) {
        x_failed = false;
        XErrorHandler previous = XSetErrorHandler(note_error);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        ok = !x_failed && XTestFakeKeyEvent(display, key, True, CurrentTime) &&
             XTestFakeKeyEvent(display, key, False, CurrentTime);
        XSync(display, False);
        XSetErrorHandler(previous);
    }
    XCloseDisplay(display);
    return ok && key;
}
