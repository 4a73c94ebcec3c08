#include "files/gzline.h"

#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "model/memdebug.h"
#include "platform/open_plain.h"

namespace {

enum : size_t { CHUNK = 1u << 18, FIRST_LINE_CAP = 256 };
// What one gzread asks for of compressed data. zlib drops all that one
// read decompressed when it meets damaged data, so the data before the
// damage are read in pieces of this size and handed out; twice zlib's own
// buffer (8 KB), so that each piece is decompressed straight into ours.
// Plain data are read in chunks.
enum : size_t { PIECE = 1u << 14 };

// What gzread's result n says about reading on: true while there is data;
// otherwise *failed tells an error from the plain end of the data. zlib
// reports a compressed file that ends early as Z_BUF_ERROR once all the
// data it could decompress has been handed out.
bool read_result(gzFile file, int n, bool* failed) {
    if (n > 0) return true;
    int err = Z_OK;
    gzerror(file, &err);
    *failed = n < 0 || (err != Z_OK && err != Z_STREAM_END);
    return false;
}

}  // namespace

// Decompressing takes about as long as reading a world dump's lines, so a
// thread of its own does it into a ring of chunks while the lines of the
// chunk before are taken. Only that thread touches the file until it has
// handed out the end.
struct gz_read_ahead {
    enum : size_t { CHUNKS = 4 };
    char* chunks[CHUNKS];
    int sizes[CHUNKS];  // gzread's result; one of 0 or below is the last
    bool full[CHUNKS];
    bool failed;  // how the last one ended
    bool stopping;
    size_t next_take;
    bool taking;  // the chunk before next_take is being read from
    std::mutex lock;
    std::condition_variable filled, emptied;
    std::thread thread;
};

namespace {

void read_ahead(gzFile file, gz_read_ahead* a) {
    for (size_t i = 0;; i = (i + 1) % gz_read_ahead::CHUNKS) {
        {
            std::unique_lock<std::mutex> hold(a->lock);
            a->emptied.wait(hold, [a, i] { return a->stopping || !a->full[i]; });
            if (a->stopping) return;
        }
        int n = gzread(file, a->chunks[i], (unsigned)CHUNK);
        bool failed = false;
        bool more = read_result(file, n, &failed);
        {
            std::lock_guard<std::mutex> hold(a->lock);
            a->sizes[i] = n;
            a->full[i] = true;
            a->failed = failed;
        }
        a->filled.notify_one();
        if (!more) return;
    }
}

// Hands the chunk read from back to the thread and takes the next one, of
// n bytes; otherwise as read_result.
bool take_chunk(gz_lines* r, int* n, bool* failed) {
    gz_read_ahead* a = r->ahead;
    const size_t count = gz_read_ahead::CHUNKS;
    std::unique_lock<std::mutex> hold(a->lock);
    if (a->taking) {
        a->full[(a->next_take + count - 1) % count] = false;
        a->emptied.notify_one();
    }
    a->filled.wait(hold, [a] { return a->full[a->next_take]; });
    r->in = a->chunks[a->next_take];
    *n = a->sizes[a->next_take];
    a->next_take = (a->next_take + 1) % count;
    a->taking = true;
    *failed = a->failed;
    return *n > 0;
}

// Refills the input chunk; false at the end of the data or on a failure.
// The data read before a failure are handed out first: the next refill
// meets the failure again.
bool refill(gz_lines* r) {
    if (r->at_end) return false;
    int taken = 0;
    bool failed = false;
    size_t n = r->ahead ? (take_chunk(r, &taken, &failed) ? (size_t)taken : 0)
                        : gz_read_up_to(r->file, r->in, CHUNK, &failed);
    if (n == 0) {
        r->failed = failed;
        r->at_end = 1;
        return false;
    }
    r->in_len = n;
    r->in_pos = 0;
    return true;
}

// Appends n bytes to the line, growing its buffer as needed up to
// GZLINE_MAX; bytes beyond that are dropped, and the line marked cut.
bool append(gz_lines* r, const char* p, size_t n) {
    if (r->len + n > GZLINE_MAX) {
        n = GZLINE_MAX - r->len;
        r->cut = 1;
    }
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

gzFile gz_open_for_reading(const char* path, std::string* refusal) {
    int fd = open_plain_file(path, refusal);
    if (fd < 0) return nullptr;
    gzFile file = gzdopen(fd, "rb");
    if (!file) close(fd);
    return file;
}

size_t gz_read_up_to(gzFile file, char* buf, size_t n, bool* failed) {
    size_t got = 0, piece = gzdirect(file) ? (size_t)CHUNK : (size_t)PIECE;
    *failed = false;
    while (got < n) {
        size_t ask = n - got < piece ? n - got : piece;
        int k = gzread(file, buf + got, (unsigned)ask);
        if (!read_result(file, k, failed)) break;
        got += (size_t)k;
    }
    return got;
}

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

bool gzline_begin_ahead(gz_lines* r, gzFile file) {
    if (!gzline_begin(r, file)) return false;
    void* memory = memdebug_malloc(sizeof(gz_read_ahead));
    if (!memory) return true;
    gz_read_ahead* a = new (memory) gz_read_ahead();
    size_t made = 0;
    for (; made < gz_read_ahead::CHUNKS; made++)
        if (!(a->chunks[made] = (char*)memdebug_malloc(CHUNK))) break;
    if (made == gz_read_ahead::CHUNKS) {
        try {
            a->thread = std::thread(read_ahead, file, a);
            memdebug_free(r->in);
            r->in = nullptr;
            r->ahead = a;
            return true;
        } catch (const std::system_error&) {
            // No thread: this one reads, as gzline_begin set it up.
        }
    }
    for (size_t i = 0; i < made; i++) memdebug_free(a->chunks[i]);
    a->~gz_read_ahead();
    memdebug_free(a);
    return true;
}

bool gzline_next(gz_lines* r) {
    if (!r->line) return false;
    r->len = 0;
    r->cut = 0;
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
        if (r->cut && r->stop_at_cut) {
            r->in_pos = r->in_len;
            r->at_end = 1;
            break;
        }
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
    if (!text || !*text) return "read error";
    // zlib puts the name it knows the file by before its message, and a
    // file opened by descriptor it knows as "<fd:N>": our callers name the
    // file themselves.
    const char* after = strstr(text, ">: ");
    return strncmp(text, "<fd:", 4) == 0 && after ? after + 3 : text;
}

void gzline_end(gz_lines* r) {
    if (gz_read_ahead* a = r->ahead) {
        {
            std::lock_guard<std::mutex> hold(a->lock);
            a->stopping = true;
        }
        a->emptied.notify_one();
        a->thread.join();
        for (char* chunk : a->chunks) memdebug_free(chunk);
        a->~gz_read_ahead();
        memdebug_free(a);
        r->ahead = nullptr;
    } else {
        memdebug_free(r->in);
    }
    memdebug_free(r->line);
    r->in = r->line = nullptr;
}
