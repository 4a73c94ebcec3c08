// Small tool windows: a tool window's frame, and its place in the middle of
// the screen.
#pragma once

class QWidget;

// Gives the window the thin frame of a tool window, which also keeps it
// above its owner.
void make_tool_window(QWidget* w);
// Moves the window to the middle of the screen it is on.
void center_on_screen(QWidget* w);
