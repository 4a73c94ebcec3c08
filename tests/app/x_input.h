// Real input through the X server: events made by its test extension, as a
// user's mouse and keyboard make them; they reach the client that owns the
// window (this process's or another's) as if a person had typed them, and
// a window manager sees them as a user's. One connection of the tests' own,
// apart from the toolkit's.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

class XInput {
public:
    XInput();
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    // False when there is no X server or it lacks the test extension.
    bool ok() const { return display_ != nullptr; }
    // Gives the window the input focus; false when it went away meanwhile.
    bool focus(unsigned long window);
    // Asks the window manager to activate the window, as a task bar or a
    // pager does for the user (_NET_ACTIVE_WINDOW from a user's tool).
    void activate(unsigned long window);
    void move_pointer(int x, int y);
    void press_left();
    void release_left();
    void click_left();
    void click_middle();
    // Holds down and lets go a key named as X names its keysym
    // ("Control_L"), for a press or drag made while it is held.
    void key_down(const char* key);
    void key_up(const char* key);
    // Presses the keys in order and lets them go in reverse order, so that
    // {"Alt_L", "t"} is Alt+T. Keys are named as X names their keysyms.
    // The server plays each key `gap` ms after the one before.
    void chord(std::initializer_list<const char*> keys, unsigned long gap = 50);
    // Types the printable ASCII text key by key, with Shift held for the
    // characters that need it on the server's keyboard map.
    void type(const char* text);
    // The windows that a property of the root window lists (a window
    // manager's announcements), empty when it is not set.
    std::vector<unsigned long> root_windows(const char* property);
    // The 32-bit items (window ids, atoms, numbers) of a window's property,
    // empty when it is not set.
    std::vector<unsigned long> property(unsigned long window, const char* name);
    // The name of an atom ("_NET_WM_ACTION_CLOSE").
    std::string atom_name(unsigned long atom);
    // Where the X server has the window: its top-left on the screen and its
    // size; false when the window is gone.
    bool geometry(unsigned long window, int* x, int* y, unsigned* width, unsigned* height);

private:
    void button(unsigned number, bool press);
    void* display_ = nullptr;
};

// Gives the window the input focus and presses and releases Return on it;
// false when the X server cannot be reached, lacks the test extension, or
// the window is gone.
bool press_return_on(unsigned long window);
