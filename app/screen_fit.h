// Saved window places brought onto the screen they are restored on, which
// may be smaller than the one they were saved on. A place is a window's own
// area, inside the frame that the window manager adds; `frame` is the room
// that frame takes around it.
#pragma once
#include <QMargins>
#include <QRect>
#include <vector>

// The place moved the least so that the window, frame included, lies wholly
// on `area`; its size is kept where it fits and cut to the area where not.
QRect keep_on_screen(const QRect& place, const QRect& area, const QMargins& frame);

// The places of a layout, each kept on `area`. Windows that lie on the
// screen keep their places; those that reach past an edge move back onto
// it together, by the same distance, keeping their arrangement. A window
// moved so that it lies over another window of the layout that it did not
// cover before goes to the nearest place on the screen where it covers
// none of the others; where there is none, it stays where it was moved to.
std::vector<QRect> fit_layout(const std::vector<QRect>& saved, const QRect& area, const QMargins& frame);
