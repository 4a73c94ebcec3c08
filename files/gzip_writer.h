// A gzip stream compressed on several processor cores at once. The text is
// cut into blocks; each block is deflated on its own, with the 32 KiB of
// text before it as its dictionary (so the file is as small as one stream
// would make it), and ends on a byte boundary, so the blocks are joined in
// order behind one gzip header into one ordinary gzip member that zlib,
// gzip and every other reader read.
#pragma once
#include <cstddef>
#include <cstdio>

struct gzip_writer;

// Starts a stream at the given deflate level (1-9) into `out`; null when
// memory runs out or no thread can be started.
gzip_writer* gzip_writer_open(FILE* out, int level);
// Appends text; false once anything has failed.
bool gzip_writer_put(gzip_writer* g, const char* data, size_t n);
// Writes what is left and the gzip trailer, and frees the writer; false
// when any compression or write failed.
bool gzip_writer_close(gzip_writer* g);
