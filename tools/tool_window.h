// Small tool windows: a tool window's frame, and its place in the middle of
// the screen.
#pragma once

class QWidget;

// Gives the window the thin frame of a tool window, which also keeps it
// above its owner. The program's tool windows stay above the main window
// this way, as windows it owns, and none stays on top of everything: a
// window manager keeps owned windows above their owner, and a dialog or
// message box opened later comes up above them.
void make_tool_window(QWidget* w);
// Moves the window to the middle of the screen it is on.
void center_on_screen(QWidget* w);
