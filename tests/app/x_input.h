// Real input for the windows of another process: events made by the X
// server's test extension, as a user's mouse and keyboard make them; they
// reach the client that owns the window as if a person had typed them.
#pragma once
#include <initializer_list>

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
    void move_pointer(int x, int y);
    void click_left();
    // Presses the keys in order and lets them go in reverse order, so that
    // {"Alt_L", "t"} is Alt+T. Keys are named as X names their keysyms.
    void chord(std::initializer_list<const char*> keys);

private:
    void* display_ = nullptr;
};

// Gives the window the input focus and presses and releases Return on it;
// false when the X server cannot be reached, lacks the test extension, or
// the window is gone.
bool press_return_on(unsigned long window);
