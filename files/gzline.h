// Line-by-line reading of a structure file through zlib's gzip file
// functions, so that plain and gzip-compressed files read alike.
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
//     gzFile f = gz_open_for_reading(path, &why);  // null: cannot be opened
//     gz_lines in;
//     if (gzline_begin(&in, f)) {
//         while (gzline_next(&in)) use(in.line, in.len);
//         if (gzline_failed(&in)) report(gzline_error(&in));
//     }
//     gzline_end(&in);                          // frees the buffers, not f
//     gzclose(f);
#pragma once
#include <zlib.h>

#include <cstddef>
#include <string>

enum : size_t { GZLINE_MAX = 1u << 20 };

struct gz_read_ahead;

struct gz_lines {
    gzFile file;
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

// Opens a plain file for reading with the gzip file functions ("rb"); null
// when it cannot be opened, or, with *refusal saying so, when it is no plain
// file (see open_plain_file). `refusal` may be null.
gzFile gz_open_for_reading(const char* path, std::string* refusal = nullptr);

// Reads the file's data (decompressed when it is gzip) into buf until n
// bytes are read or the data end; returns the bytes read. *failed tells an
// input error, corrupt or truncated compressed data from the plain end.
size_t gz_read_up_to(gzFile file, char* buf, size_t n, bool* failed);

// Prepares reading lines from an open file; false when memory runs out (the
// reader is then empty and gzline_end may still be called).
bool gzline_begin(gz_lines* r, gzFile file);
// The same for a large file: a second thread decompresses ahead of the
// lines being taken (reading by one thread where it cannot start). The
// file must not be used otherwise until gzline_end.
bool gzline_begin_ahead(gz_lines* r, gzFile file);
// Reads the next line; false at the end of the file or after a read error.
bool gzline_next(gz_lines* r);
// True when reading stopped because the file could not be read to its end:
// an input error, corrupt compressed data or a truncated compressed file.
bool gzline_failed(const gz_lines* r);
// zlib's description of the failure, without the descriptor zlib names the
// file by ("" when there is none).
const char* gzline_error(const gz_lines* r);
// Frees the buffers, not the file, and stops the thread reading ahead.
void gzline_end(gz_lines* r);
