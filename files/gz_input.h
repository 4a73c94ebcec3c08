// A file read as its data: gzip-compressed data decompressed, anything
// else as it stands, so that plain and compressed files read alike.
//
// Compressed data are whole only when every gzip member ends as the format
// says: data that end inside a member (cut short, at any byte) or that
// cannot be decompressed are a failure, which the read that meets it
// reports after handing out every byte decompressed before it. Members
// that follow each other are one file, as gzip reads them; bytes after the
// last member that begin no member are ignored, as zlib and gzip ignore
// them. A file that ends after the first byte of a gzip header (a lone
// 0x1f at its start or after a member) is taken for a member cut there:
// no text file begins with that control character.
//
// Usage:
//     gz_input* f = gz_open_for_reading(path, &why);  // null: not opened
//     bool failed;
//     size_t n;
//     while ((n = gz_read_up_to(f, buf, sizeof buf, &failed)) > 0) use(buf, n);
//     if (failed) report(gz_failure(f));
//     gz_close(f);
#pragma once
#include <cstddef>
#include <string>

struct gz_input;

// Opens a plain file for reading; null when it cannot be opened (errno
// tells why), or, with *refusal saying so, when it is no plain file (see
// open_plain_file). `refusal` may be null.
gz_input* gz_open_for_reading(const char* path, std::string* refusal = nullptr);
// Reads the file open as `fd`, which it takes (closed by gz_close); null,
// the descriptor closed, when memory runs out or fd is -1.
gz_input* gz_open_fd(int fd);
// Closes the descriptor and frees the reader (null allowed).
void gz_close(gz_input* file);

// Reads the file's data into buf until n bytes are read, the data end or a
// failure; returns the bytes read. *failed is set when the read ended at a
// failure (a read error, damaged compressed data, data that end inside a
// member); the bytes before it are among those returned, and every later
// read returns 0 with *failed set again.
size_t gz_read_up_to(gz_input* file, char* buf, size_t n, bool* failed);
// True when the file is gzip-compressed (its start is looked at when no
// read has done so yet).
bool gz_compressed(gz_input* file);
// What the failure was, as zlib and the system word it ("unexpected end of
// file", "incorrect data check", "Input/output error"...); "" while there
// is none.
const char* gz_failure(const gz_input* file);
