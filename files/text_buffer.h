// Text collected in a block and handed on whole, so that a writer making
// millions of short lines calls the stream a few thousand times.
#pragma once
#include <cstdarg>
#include <cstddef>

#include "files/number_text.h"

enum { TEXT_BLOCK = 256 * 1024 };

struct text_buffer {
    // Writes n bytes; false when not all of them could be written.
    bool (*write)(void* stream, const char* data, size_t n);
    void* stream;
    bool failed;  // some write failed
    size_t used;
    char data[TEXT_BLOCK];
};

void text_begin(text_buffer* b, bool (*write)(void*, const char*, size_t), void* stream);
// Hands on what is collected; false when this or an earlier write failed.
bool text_flush(text_buffer* b);

// Room for n more bytes at the returned pointer (n at most TEXT_BLOCK);
// text_commit then counts what was written there.
inline char* text_room(text_buffer* b, size_t n) {
    if (b->used + n > TEXT_BLOCK) text_flush(b);
    return b->data + b->used;
}
inline void text_commit(text_buffer* b, const char* end) { b->used = (size_t)(end - b->data); }

void text_put(text_buffer* b, const char* s, size_t n);
inline void text_puts(text_buffer* b, const char* s) {
    size_t n = 0;
    while (s[n]) n++;
    text_put(b, s, n);
}

// The conversions of printf that the world dump uses, with printf's
// output: %d, %c, %s, %% and %f (or %lf) with an optional width and
// precision. Numbers go through number_text, not printf.
void text_printf(text_buffer* b, const char* format, ...) __attribute__((format(printf, 2, 3)));
void text_vprintf(text_buffer* b, const char* format, va_list args);
