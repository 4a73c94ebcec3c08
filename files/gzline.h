// Line-by-line reading of a structure or sequence file, plain or
// gzip-compressed alike (see gz_input.h).
//
// A line ends at "\n" or "\r\n" (the end is not part of the line), and a last
// line without a line end is a line like any other. Lines have no fixed
// length limit: a record is never split into two lines. Only a line longer
// than GZLINE_MAX bytes is cut, its tail being dropped up to the line end, so
// that a file without any line end cannot exhaust memory; `cut` tells such a
// line. A reader for which such a line shows that the file is none of its
// kind sets `stop_at_cut`: the cut line is then the last one, and reading
// ends there instead of going on to the line's end.
//
// Usage:
//     gz_input* f = gz_open_for_reading(path, &why);  // null: cannot be opened
//     gz_lines in;
//     if (gzline_begin(&in, f)) {
//         while (gzline_next(&in)) use(in.line, in.len);
//         if (gzline_failed(&in)) report(gzline_error(&in));
//     }
//     gzline_end(&in);                          // frees the buffers, not f
//     gz_close(f);
#pragma once
#include <cstddef>

#include "files/gz_input.h"

enum : size_t { GZLINE_MAX = 1u << 20 };

struct gz_read_ahead;

struct gz_lines {
    gz_input* file;
    char* line;      // the current line, NUL-terminated (it may hold NULs)
    size_t len;      // its length in bytes
    int cut;         // the line was longer than GZLINE_MAX: these are its first bytes
    int stop_at_cut;  // set after gzline_begin: reading ends at a cut line
    // Internal state.
    gz_read_ahead* ahead;  // the thread that decompresses ahead, if any
    char* in;
    size_t in_len, in_pos;
    size_t cap;
    int at_end;
    int failed;
    int oom;
};

// Prepares reading lines from an open file; false when memory runs out (the
// reader is then empty and gzline_end may still be called).
bool gzline_begin(gz_lines* r, gz_input* file);
// The same for a large file: a second thread decompresses ahead of the
// lines being taken (reading by one thread where it cannot start). The
// file must not be used otherwise until gzline_end.
bool gzline_begin_ahead(gz_lines* r, gz_input* file);
// Reads the next line; false at the end of the file or after a read error.
bool gzline_next(gz_lines* r);
// True when reading stopped because the file could not be read to its end:
// an input error, corrupt compressed data or a truncated compressed file.
// Every line before the one in which the failure was met was handed out.
bool gzline_failed(const gz_lines* r);
// The failure's description (see gz_failure; "" when there is none).
const char* gzline_error(const gz_lines* r);
// Frees the buffers, not the file, and stops the thread reading ahead.
void gzline_end(gz_lines* r);
