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

struct replacing_file;
// The error box for a save through open_replacing and finish_replacing
// that left `path` as it was: "Can't open output file!" and why, when the
// new file could not be made (`opened` false); else why it was not put in
// place, or "Error writing output file <path>; it was not saved." when the
// writing itself failed.
void output_not_saved(const replacing_file& out, bool opened, const char* path);
