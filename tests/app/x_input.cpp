/*
 * Holds one Xlib connection, which sends pointer and key events through the XTest extension and
 * reads window properties, atom names and geometry. The constructor keeps the display only if
 * XTest is present; reads then return empty or false without a display. Sending methods flush, so
 * events leave at once. focus and geometry swap in an error handler that records failures in
 * x_failed, then sync, so that any error arrives before the old handler returns. press_return_on
 * makes its own short-lived connection.
 */
#include "x_input.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// display_ is held untyped; this casts it back to Xlib's type.
Display* display_of(void* d) { return static_cast<Display*>(d); }

// Shared by all XInput objects; cleared before each guarded call and set by note_error.
bool x_failed = false;

// A window that went away meanwhile makes the focus request fail; the
// default handler would end the whole test run.
int note_error(Display*, XErrorEvent*) {
    x_failed = true;
    return 0;
}

}  // namespace

XInput::XInput() {
    Display* d = XOpenDisplay(nullptr);
    int event_base, error_base, major, minor;
    // Without XTest no input can be sent, so the display is closed and display_ stays null.
    if (d && !XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) {
        XCloseDisplay(d);
        d = nullptr;
    }
    display_ = d;
}

XInput::~XInput() {
    if (display_) XCloseDisplay(display_of(display_));
}

bool XInput::focus(unsigned long window) {
    Display* d = display_of(display_);
    x_failed = false;
    XErrorHandler previous = XSetErrorHandler(note_error);
    // RevertToParent moves the focus to the parent if the window stops being viewable.
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    // XSync waits until the server has handled the request, so any error reaches note_error and
    // not the default handler restored next.
    XSync(d, False);
    XSetErrorHandler(previous);
    return !x_failed;
}

void XInput::activate(unsigned long window) {
    Display* d = display_of(display_);
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // the request comes from a pager: the user's
    // With CurrentTime as the timestamp, EWMH asks the window manager to treat the request as
    // current.
    e.xclient.data.l[1] = CurrentTime;
    // EWMH has these client messages sent to the root window with both substructure masks, where
    // the window manager listens.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
}

void XInput::move_pointer(int x, int y) {
    // Screen -1 means the pointer's current screen.
    XTestFakeMotionEvent(display_of(display_), -1, x, y, CurrentTime);
    XFlush(display_of(display_));
}

void XInput::button(unsigned number, bool press) {
    XTestFakeButtonEvent(display_of(display_), number, press ? True : False, CurrentTime);
    XFlush(display_of(display_));
}

void XInput::press_left() { button(1, true); }

void XInput::release_left() { button(1, false); }

void XInput::click_left() {
    press_left();
    release_left();
}

void XInput::key_down(const char* key) {
    Display* d = display_of(display_);
    // This syncs rather than flushes, so the key is down on the server before the next event is
    // sent.
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XStringToKeysym(key)), True, CurrentTime);
    XSync(d, False);
}

void XInput::key_up(const char* key) {
    Display* d = display_of(display_);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XStringToKeysym(key)), False, CurrentTime);
    XSync(d, False);
}

void XInput::click_middle() {
    button(2, true);
    button(2, false);
}

// Presses the keys in order and releases them in reverse, so modifiers enclose the rest.
// {"Shift_L","a"} gives Shift down, a down, a up, Shift up. XTest holds each event gap ms.
void XInput::chord(std::initializer_list<const char*> keys, unsigned long gap) {
    Display* d = display_of(display_);
    std::vector<KeyCode> codes;
    for (const char* k : keys) codes.push_back(XKeysymToKeycode(d, XStringToKeysym(k)));
    // A hand takes a moment between keys: each key reaches the program in a
    // state that the previous one has set.
    for (KeyCode c : codes) {
        XTestFakeKeyEvent(d, c, True, gap);
        XFlush(d);
    }
    for (auto c = codes.rbegin(); c != codes.rend(); ++c) {
        XTestFakeKeyEvent(d, *c, False, gap);
        XFlush(d);
    }
    XSync(d, False);
}

void XInput::type(const char* text) {
    Display* d = display_of(display_);
    KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    for (const char* c = text; *c; c++) {
        // Printable ASCII characters are their own keysyms.
        KeySym sym = KeySym(static_cast<unsigned char>(*c));
        KeyCode code = XKeysymToKeycode(d, sym);
        // Shift is needed when the key's unshifted keysym differs. For 'A' the key is the one for
        // 'a', whose level 0 is XK_a, so Shift is held.
        bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
        if (shifted) XTestFakeKeyEvent(d, shift, True, 20);
        XTestFakeKeyEvent(d, code, True, 20);
        XTestFakeKeyEvent(d, code, False, 20);
        if (shifted) XTestFakeKeyEvent(d, shift, False, 20);
        XFlush(d);
    }
    XSync(d, False);
}

std::vector<unsigned long> XInput::root_windows(const char* property) {
    Display* d = display_of(display_);
    return d ? this->property(DefaultRootWindow(d), property) : std::vector<unsigned long>();
}

std::vector<unsigned long> XInput::property(unsigned long window, const char* name) {
    std::vector<unsigned long> list;
    Display* d = display_of(display_);
    if (!d) return list;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads up to 4096 32-bit units without deleting, of any type. Only format-32 data is kept, so
    // string properties come back empty.
    if (XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, 4096, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands 32-bit items over as longs.
        auto* items = reinterpret_cast<unsigned long*>(data);
        list.assign(items, items + count);
    }
    // Freed whatever the format, since Xlib allocated it.
    if (data) XFree(data);
    return list;
}

std::string XInput::atom_name(unsigned long atom) {
    Display* d = display_of(display_);
    // Empty when there is no display or the atom has no name.
    char* name = d ? XGetAtomName(d, atom) : nullptr;
    std::string s = name ? name : "";
    if (name) XFree(name);
    return s;
}

bool XInput::geometry(unsigned long window, int* x, int* y, unsigned* width, unsigned* height) {
    Display* d = display_of(display_);
    if (!d) return false;
    x_failed = false;
    XErrorHandler previous = XSetErrorHandler(note_error);
    Window root, child;
    int left, top;
    unsigned border, depth;
    // XGetGeometry gives a position relative to the parent, often the frame, so the window's
    // origin is translated to the root for screen coordinates.
    bool ok = XGetGeometry(d, window, &root, &left, &top, width, height, &border, &depth) &&
              XTranslateCoordinates(d, window, root, 0, 0, x, y, &child);
    XSync(d, False);
    XSetErrorHandler(previous);
    return ok && !x_failed;
}

bool press_return_on(unsigned long window) {
    XInput input;
    // False when there is no display or XTest, or the focus request fails, as for a window already
    // gone.
    if (!input.ok() || !input.focus(window)) return false;
    input.chord({"Return"});
    return true;
}
