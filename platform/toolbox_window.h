// How the window manager is asked to treat a tool window that belongs to
// the main window.
#pragma once

class QWidget;

// Marks the window, each time it is about to be shown, as a toolbox torn off
// the main window (_NET_WM_WINDOW_TYPE_TOOLBAR, then _UTILITY and _NORMAL
// for window managers that do not know it). A window manager that keeps an
// owned window with its owner minimises the owner and all its windows when
// any of them is minimised; for a toolbox it offers neither minimising nor
// maximising, where a utility window would keep both (openbox ignores the
// Motif hints that ask for that). A press inside the window makes it the
// active window, as a click does in any other. Does nothing off X11.
void mark_as_toolbox(QWidget* w);
