// Formatted texts for the status bar, the error box and the warning box. The
// text is built in a buffer of its own size, so a file path of any length
// fits.
#pragma once

void status_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void error_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void warning_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The error box for a path that names no plain file: "Can't open input
// file!" and the refusal of open_plain_file, which names it.
void input_refused(const char* refusal);
