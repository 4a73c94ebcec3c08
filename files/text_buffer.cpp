/*
 * Collects text in one fixed block and hands it to the caller's write function when the block
 * fills or is flushed, and formats a small printf subset into the same block. text_begin must come
 * first. Numbers are written in place after text_room reserves space, then text_commit records the
 * new end. Once a write fails, failed stays set until text_begin; later flushes still write but
 * report false.
 */
#include "files/text_buffer.h"

#include <cstring>

void text_begin(text_buffer* b, bool (*write)(void*, const char*, size_t), void* stream) {
    b->write = write;
    b->stream = stream;
    b->failed = false;
    b->used = 0;
}

bool text_flush(text_buffer* b) {
    // used is reset even after a failed write, so that block is dropped, not retried.
    if (b->used && !b->write(b->stream, b->data, b->used)) b->failed = true;
    b->used = 0;
    return !b->failed;
}

void text_put(text_buffer* b, const char* s, size_t n) {
    while (n) {
        if (b->used == TEXT_BLOCK) text_flush(b);
        // k is the smaller of free room and remaining input: with 262140 of 262144 bytes used and
        // n 10, 4 bytes go in, the block is flushed, then 6.
        size_t k = TEXT_BLOCK - b->used < n ? TEXT_BLOCK - b->used : n;
        memcpy(b->data + b->used, s, k);
        b->used += k;
        s += k;
        n -= k;
    }
}

namespace {

// A run of digits, or -1 when there is none.
int digits(const char** p) {
    if (**p < '0' || **p > '9') return -1;
    int n = 0;
    while (**p >= '0' && **p <= '9') n = n * 10 + (*(*p)++ - '0');
    return n;
}

// One conversion; *p is just past its '%'.
void convert(text_buffer* b, const char** p, va_list* args) {
    int width = digits(p);
    int precision = -1;
    if (**p == '.') {
        (*p)++;
        precision = digits(p);
        if (precision < 0) precision = 0;
    }
    if (**p == 'l') (*p)++;
    char* out = text_room(b, NUMBER_TEXT_MAX);
    char* end = out;
    switch (*(*p)++) {
    case 'd': {
        char text[24];
        int n = (int)(int_text(text, va_arg(*args, int)) - text);
        // Pads on the left: width 5 and 42 give three blanks.
        for (int i = n; i < width; i++) *end++ = ' ';
        memcpy(end, text, (size_t)n);
        end += n;
        break;
    }
    case 'f':
        end = fixed_text(out, va_arg(*args, double), width < 0 ? 0 : width, precision < 0 ? 6 : precision);
        break;
    case 'c':
        *end++ = (char)va_arg(*args, int);
        break;
    case 's': {
        const char* s = va_arg(*args, const char*);
        // A string may be longer than the reserved room, so text_put stores it and convert returns
        // before text_commit.
        text_puts(b, s ? s : "(null)");
        return;
    }
    default:  // '%' and anything this subset does not know
        *end++ = '%';
        break;
    }
    text_commit(b, end);
}

}  // namespace

void text_vprintf(text_buffer* b, const char* format, va_list args) {
    va_list ap;
    // convert advances its own copy through a pointer, leaving the caller's list untouched.
    va_copy(ap, args);
    for (const char* p = format; *p;) {
        const char* run = p;
        while (*p && *p != '%') p++;
        if (p > run) text_put(b, run, (size_t)(p - run));
        if (*p == '%') {
            p++;
            convert(b, &p, &ap);
        }
    }
    va_end(ap);
}

void text_printf(text_buffer* b, const char* format, ...) {
    va_list args;
    va_start(args, format);
    text_vprintf(b, format, args);
    va_end(args);
}
