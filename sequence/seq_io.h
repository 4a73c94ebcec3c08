// What the sequence file readers share: whole lines of any length, and
// handing the records read over to a sequence as its own slots.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "sequence/sequences.h"

// The longest line a sequence file or report may hold. A longer one shows
// that the file is none of them, and reading stops there rather than gather
// a line that may have no end.
enum : size_t { TEXT_LINE_MAX = 1u << 20 };

// Opens a sequence file or report for reading as text. Null when it cannot
// be opened, and, after an error box that says so, when it is no plain file
// (a pipe or a device would never end).
FILE* open_text_file(const char* path);
// One line without its line end ("\n" or "\r\n"); false at the end of the
// file, and at a line longer than TEXT_LINE_MAX bytes, which is read no
// further: *line then holds its first TEXT_LINE_MAX + 1 bytes.
bool read_text_line(FILE* f, std::string* line);
inline bool line_too_long(const std::string& line) { return line.size() > TEXT_LINE_MAX; }
// The error box of a reader that stopped at such a line of the file `path`.
void report_long_line(const char* path);
// Gives s the records (all its own) as its slots and empties `records`;
// false when memory runs out (the records are then freed).
bool install_own_slots(sequence* s, std::vector<residuum*>* records);
