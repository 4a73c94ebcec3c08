#include "tests/app/x_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <vector>

namespace {
Display* display_of(void* d) { return static_cast<Display*>(d); }
}  // namespace

XInput::XInput() {
    Display* d = XOpenDisplay(nullptr);
    int event_base, error_base, major, minor;
    if (d && !XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) {
        XCloseDisplay(d);
        d = nullptr;
    }
    display_ = d;
}

XInput::~XInput() {
    if (display_) XCloseDisplay(display_of(display_));
}

void XInput::move_pointer(int x, int y) {
    XTestFakeMotionEvent(display_of(display_), -1, x, y, CurrentTime);
    XFlush(display_of(display_));
}

void XInput::click_left() {
    XTestFakeButtonEvent(display_of(display_), 1, True, CurrentTime);
    XTestFakeButtonEvent(display_of(display_), 1, False, CurrentTime);
    XFlush(display_of(display_));
}

void XInput::chord(std::initializer_list<const char*> keys) {
    Display* d = display_of(display_);
    std::vector<KeyCode> codes;
    for (const char* k : keys) codes.push_back(XKeysymToKeycode(d, XStringToKeysym(k)));
    // A hand takes a moment between keys: each key reaches the program in a
    // state that the previous one has set.
    for (KeyCode c : codes) {
        XTestFakeKeyEvent(d, c, True, 50);
        XFlush(d);
    }
    for (auto c = codes.rbegin(); c != codes.rend(); ++c) {
        XTestFakeKeyEvent(d, *c, False, 50);
        XFlush(d);
    }
}
