// A gzip file compressed on several processor cores at once. The text is
// cut into blocks of a megabyte, and each block is compressed on its own
// (by libdeflate, which is several times faster than zlib at the same
// size) into a gzip member of its own; the members follow each other in
// order, which the gzip format allows and zlib, gzip and every other reader
// read as one text.
#pragma once
#include <cstddef>
#include <cstdio>

struct gzip_writer;

// Starts a file at the given compression level (1-12) into `out`; null when
// memory runs out or no thread can be started.
gzip_writer* gzip_writer_open(FILE* out, int level);
// Appends text; false once anything has failed.
bool gzip_writer_put(gzip_writer* g, const char* data, size_t n);
// Writes what is left and frees the writer; false
// when any compression or write failed.
bool gzip_writer_close(gzip_writer* g);
