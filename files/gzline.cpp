#include "files/gzline.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "model/memdebug.h"

namespace {

enum : size_t { CHUNK = 1u << 18, FIRST_LINE_CAP = 256 };

}  // namespace

// Decompressing takes about as long as reading a world dump's lines, so a
// thread of its own does it into a ring of chunks while the lines of the
// chunk before are taken. Only that thread touches the file until it has
// handed out the end.
struct gz_read_ahead {
    enum : size_t { CHUNKS = 4 };
    char* chunks[CHUNKS];
    size_t sizes[CHUNKS];  // the bytes read into each; 0 for the last
    bool failed[CHUNKS];   // the read ended at a failure
    bool full[CHUNKS];
    bool stopping;
    size_t next_take;
    bool taking;  // the chunk before next_take is being read from
    std::mutex lock;
    std::condition_variable filled, emptied;
    std::thread thread;
};

namespace {

void read_ahead(gz_input* file, gz_read_ahead* a) {
    for (size_t i = 0;; i = (i + 1) % gz_read_ahead::CHUNKS) {
        {
            std::unique_lock<std::mutex> hold(a->lock);
            a->emptied.wait(hold, [a, i] { return a->stopping || !a->full[i]; });
            if (a->stopping) return;
        }
        bool failed = false;
        size_t n = gz_read_up_to(file, a->chunks[i], CHUNK, &failed);
        {
            std::lock_guard<std::mutex> hold(a->lock);
            a->sizes[i] = n;
            a->failed[i] = failed;
            a->full[i] = true;
        }
        a->filled.notify_one();
        if (n == 0) return;
    }
}

// Hands the chunk read from back to the thread and takes the next one;
// returns its bytes, as gz_read_up_to does.
size_t take_chunk(gz_lines* r, bool* failed) {
    gz_read_ahead* a = r->ahead;
    const size_t count = gz_read_ahead::CHUNKS;
    std::unique_lock<std::mutex> hold(a->lock);
    if (a->taking) {
        a->full[(a->next_take + count - 1) % count] = false;
        a->emptied.notify_one();
    }
    a->filled.wait(hold, [a] { return a->full[a->next_take]; });
    r->in = a->chunks[a->next_take];
    size_t n = a->sizes[a->next_take];
    *failed = a->failed[a->next_take];
    a->next_take = (a->next_take + 1) % count;
    a->taking = true;
    return n;
}

// Refills the input chunk; false at the end of the data or on a failure.
// The data read before a failure are handed out first: the next refill
// meets the failure again.
bool refill(gz_lines* r) {
    if (r->at_end) return false;
    bool failed = false;
    size_t n = r->ahead ? take_chunk(r, &failed) : gz_read_up_to(r->file, r->in, CHUNK, &failed);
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

bool gzline_begin(gz_lines* r, gz_input* file) {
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

bool gzline_begin_ahead(gz_lines* r, gz_input* file) {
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
    const char* text = gz_failure(r->file);
    return *text ? text : "read error";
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
