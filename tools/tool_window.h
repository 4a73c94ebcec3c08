// Small tool windows: a tool window's frame, how it comes up when the user
// opens it, and its place in the middle of the screen.
#pragma once

class QWidget;

// The buttons of a tool window's title bar: a close box, or none at all
// (the window then closes from its own menu).
enum class title_buttons { close_box, none };

// Gives the window the thin frame of a tool window, which also keeps it
// above its owner. The program's tool windows stay above the main window
// this way, as windows it owns, and none stays on top of everything: a
// window manager keeps owned windows above their owner, and a dialog or
// message box opened later comes up above them. The title bar carries the
// close box at most: minimising an owned window takes the main window and
// all its windows with it, so no tool window offers to minimise or maximise.
void make_tool_window(QWidget* w, title_buttons buttons = title_buttons::close_box);
// Shows the window in front of the program's other windows as the active
// window, as a window the user opens from a menu comes up: what the user
// types next goes to it, not to the window the menu belongs to.
void bring_up(QWidget* w);
// Moves the window to the middle of the screen it is on.
void center_on_screen(QWidget* w);
