// What the sequence file readers share: whole lines of any length, and
// handing the records read over to a sequence as its own slots.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "files/gzline.h"
#include "sequence/sequences.h"

// The longest line a sequence file or report may hold. A longer one shows
// that the file is none of them, and reading stops there rather than gather
// a line that may have no end. The gzip line reader's bound, so a sequence
// file is refused at the line a structure file would have cut.
enum : size_t { TEXT_LINE_MAX = GZLINE_MAX };

// A sequence file read line by line, plain or gzip-compressed alike, as
// structure files are:
//     text_lines in;
//     if (!open_text_lines(&in, path)) return -1;
//     while (next_text_line(&in)) use(in.lines.line, in.lines.len);
//     close_text_lines(&in);
struct text_lines {
    const char* path;
    gz_input* file;
    gz_lines lines;  // the current line, without its line end
    // The file's size as stored when it is gzip-compressed, 0 when it is
    // plain: what its lines cost may then be weighed against what it took.
    unsigned long long compressed_bytes;
};
// False when the file cannot be opened, after an error box that says so
// when it is no plain file (a pipe or a device would never end) or when a
// symbolic link leads to no file or into a loop.
bool open_text_lines(text_lines* in, const char* path);
// The same for a file open as `fd`, which the reader takes (closed by
// close_text_lines; -1 gives false), named `path` in messages.
bool open_text_lines_fd(text_lines* in, int fd, const char* path);
// The next line; false at the end of the file, at data that cannot be read
// (corrupt or truncated compressed data, a read error) and at a line longer
// than TEXT_LINE_MAX bytes, which is read no further.
bool next_text_line(text_lines* in);
// Closes the file; when reading stopped before its end, an error box says
// why and that what was read before is kept.
void close_text_lines(text_lines* in);
// Closes the file without a word, for a reader that tells itself why it
// stopped (in->lines.cut, gzline_failed and gzline_error).
void end_text_lines(text_lines* in);
// Gives s the records (all its own) as its slots and empties `records`;
// false when memory runs out (the records are then freed).
bool install_own_slots(sequence* s, std::vector<residuum*>* records);
