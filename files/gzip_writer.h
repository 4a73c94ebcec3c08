// A gzip file compressed on several processor cores at once. The text is
// cut into blocks of a megabyte, and each block is compressed on its own
// (by libdeflate, which is several times faster than zlib at the same
// size) into a gzip member of its own; the members follow each other in
// order, which the gzip format allows and zlib, gzip and every other reader
// read as one text.
#pragma once
#include <cstddef>
#include <cstdio>

#include "files/text_buffer.h"

struct gzip_writer;

enum { GZIP_LEVELS_MAX = 16 };

// Starts a file into `out` whose members are compressed at the given levels
// (1-12) in turn, so that a mix of a fast level and a tighter one can trade
// time for size more finely than any one level; null when memory runs out
// or no thread can be started.
gzip_writer* gzip_writer_open(FILE* out, const int* levels, size_t count);
// Every member at one level.
gzip_writer* gzip_writer_open(FILE* out, int level);
// Appends text; false once anything has failed.
bool gzip_writer_put(gzip_writer* g, const char* data, size_t n);

// Text that a worker thread puts together itself, so that formatting runs
// on several cores too: the task is called there with a text buffer and
// the two arguments, and what it writes takes this place in the file. It
// may only read data that nothing changes until gzip_writer_close returns,
// and must not use the counting allocator. False once anything has failed.
typedef void (*gzip_text_task)(text_buffer* out, const void* from, const void* to);
bool gzip_writer_put_task(gzip_writer* g, gzip_text_task task, const void* from, const void* to);
// Writes what is left and frees the writer; false
// when any compression or write failed.
bool gzip_writer_close(gzip_writer* g);
