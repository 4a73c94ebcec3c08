// A real window manager (openbox) on the tests' X server, the stacking
// order it keeps, and input sent through the X server itself (XTest), which
// the window manager sees as a user's (made by XInput).
#pragma once
#include <QPoint>
#include <QRect>
#include <string>
#include <vector>

class QWidget;

// Starts openbox on the display and waits until it manages windows; false
// when it could not be started. Run it before the application connects, so
// that the toolkit knows the window manager from its start.
bool start_window_manager();
void stop_window_manager();
// Stops the window manager where it is (it answers nothing while paused),
// and lets it go on.
void pause_window_manager();
void resume_window_manager();

// The managed windows from the bottom to the top, as the window manager
// announces them (_NET_CLIENT_LIST_STACKING).
std::vector<unsigned long> stacking_order();
// Where the window stands in that order (0 the bottom), or -1 when the
// window manager does not list it.
int stacking_place(QWidget* window);
// Waits with the event loop running until the window manager lists the
// window and has left the order alone for a while.
bool wait_for_stacking(QWidget* window);

// Activates the window as the user does from a task bar.
void x_activate(QWidget* window);
// The items of a window's property as numbers (_MOTIF_WM_HINTS, WM_STATE),
// and as the names of the atoms they are (_NET_WM_ALLOWED_ACTIONS,
// _NET_WM_STATE); empty when it is not set.
std::vector<unsigned long> window_numbers(QWidget* window, const char* property);
std::vector<std::string> window_atoms(QWidget* window, const char* property);
// Whether the window manager holds the window minimised (ICCCM's WM_STATE
// says Iconic).
bool minimized_by_manager(QWidget* window);
// Whether the window manager announces the window as the active one
// (_NET_ACTIVE_WINDOW).
bool active_for_manager(QWidget* window);

// The window's own area (inside the window manager's frame) as the X
// server has it, in screen coordinates; empty when the window is gone.
QRect x_geometry(QWidget* window);

// A press and release of the left button at a point of the screen.
void x_click(QPoint global);
// The same at a point of a widget.
void x_click(QWidget* w, QPoint at);
// The left button pressed at one point of the screen, the pointer moved to
// another in steps, and the button released there; with a modifier key
// ("Control_L") held from before the press to after the release.
void x_drag(QPoint from, QPoint to, const char* modifier = nullptr);
// A click on a button of the title bar that openbox draws, counted from the
// right: 0 the rightmost (close), 1 the next (maximise), 2 (minimise).
void x_click_title_button(QWidget* w, int from_right);
// A press and release of the key of that X key name ("Return", "a").
void x_key(const char* name);
// The same with a modifier key held ("Control_L"), each key `gap` ms after
// the one before: a window manager's own keys (Alt+Tab) need the time to
// take the keyboard before the modifier is let go.
void x_chord(const char* modifier, const char* name, unsigned long gap = 0);
// Types a path: letters, digits and the characters . / - _.
void x_type(const char* text);
