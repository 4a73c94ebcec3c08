// One watch over every dialog of the program as it is shown and hidden,
// whoever built it: the toolkit's file, colour, font and message boxes as
// well as the program's own forms.
#pragma once

class QWidget;

// Installs the watch on the application; once is enough, later calls do
// nothing.
void watch_dialogs();

// The width a window needs for its whole title in a window manager's title
// bar, beside the bar's icon and buttons.
int title_width(const QWidget* w);
