#include "files/gzline.h"

#include <sys/stat.h>

#include <cstring>

#include "model/memdebug.h"

namespace {

enum : size_t { CHUNK = 1u << 18, FIRST_LINE_CAP = 256 };

// Refills the input chunk; false at the end of the data or on a failure.
// zlib reports a compressed file that ends early as Z_BUF_ERROR once all the
// data it could decompress has been handed out.
bool refill(gz_lines* r) {
    if (r->at_end) return false;
    int n = gzread(r->file, r->in, (unsigned)CHUNK);
    if (n > 0) {
        r->in_len = (size_t)n;
        r->in_pos = 0;
        return true;
    }
    int err = Z_OK;
    gzerror(r->file, &err);
    r->failed = n < 0 || (err != Z_OK && err != Z_STREAM_END);
    r->at_end = 1;
    return false;
}

// Appends n bytes to the line, growing its buffer as needed up to
// GZLINE_MAX; bytes beyond that are dropped.
bool append(gz_lines* r, const char* p, size_t n) {
    if (r->len + n > GZLINE_MAX) n = GZLINE_MAX - r->len;
    if (r->len + n + 1 > r->cap) {
        size_t cap = r->cap;
        while (cap < r->len + n + 1) cap *= 2;
        char* grown = (char*)memdebug_malloc(cap);
        if (!grown) return false;
        memcpy(grown, r->line, r->len);
        memdebug_free(r->line);
        r->line = grown;
        r->cap = cap;
    }
    memcpy(r->line + r->len, p, n);
    r->len += n;
    return true;
}

}  // namespace

bool openable_path(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

gzFile gz_open_for_reading(const char* path) { return openable_path(path) ? gzopen(path, "rb") : nullptr; }

bool gzline_begin(gz_lines* r, gzFile file) {
    memset(r, 0, sizeof *r);
    r->file = file;
    r->in = (char*)memdebug_malloc(CHUNK);
    r->line = (char*)memdebug_malloc(FIRST_LINE_CAP);
    r->cap = FIRST_LINE_CAP;
    if (!file || !r->in || !r->line) {
        r->at_end = 1;
        r->failed = 1;
        r->oom = file != nullptr;
        return false;
    }
    r->line[0] = 0;
    return true;
}

bool gzline_next(gz_lines* r) {
    if (!r->line) return false;
    r->len = 0;
    bool any = false;
    for (;;) {
        if (r->in_pos == r->in_len && !refill(r)) break;
        const char* start = r->in + r->in_pos;
        size_t avail = r->in_len - r->in_pos;
        const char* nl = (const char*)memchr(start, '\n', avail);
        size_t take = nl ? (size_t)(nl - start) : avail;
        any = true;
        if (!append(r, start, take)) {
            r->failed = r->oom = 1;
            r->at_end = 1;
            return false;
        }
        r->in_pos += take + (nl ? 1 : 0);
        if (nl) break;
    }
    if (!any || r->failed) return false;
    if (r->len && r->line[r->len - 1] == '\r') r->len--;
    r->line[r->len] = 0;
    return true;
}

bool gzline_failed(const gz_lines* r) { return r->failed != 0; }

const char* gzline_error(const gz_lines* r) {
    if (!r->failed) return "";
    if (r->oom) return "out of memory";
    if (!r->file) return "no file";
    int err = Z_OK;
    const char* text = gzerror(r->file, &err);
    return text && *text ? text : "read error";
}

void gzline_end(gz_lines* r) {
    memdebug_free(r->in);
    memdebug_free(r->line);
    r->in = r->line = nullptr;
}
