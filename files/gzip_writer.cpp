#include "files/gzip_writer.h"

#include <zlib.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "model/memdebug.h"

namespace {

enum : size_t {
    BLOCK = 1024 * 1024,
    DICTIONARY = 32 * 1024,  // deflate's window
    MAX_THREADS = 8,
    MAX_JOBS = 2 * MAX_THREADS,
};

enum job_state { JOB_FREE, JOB_FILLING, JOB_QUEUED, JOB_RUNNING, JOB_DONE };

// One block: its dictionary and text, and what deflate made of them. The
// buffers are taken on the calling thread, through the counting allocator.
struct job {
    job_state state;
    char* in;       // DICTIONARY bytes of room for the dictionary, then the block
    size_t dict;    // dictionary bytes in use, just before the block
    size_t used;    // block bytes
    Bytef* out;
    size_t out_size;
    size_t out_used;
    uLong crc;
    bool failed;
};

// The gzip header zlib writes: no name, no time, "Unix".
const unsigned char kHeader[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
// An empty final block of fixed codes ends the deflate stream.
const unsigned char kLastBlock[2] = {3, 0};

}  // namespace

struct gzip_writer {
    FILE* out;
    int level;
    bool failed;
    uLong crc;
    uLong length;  // text bytes, modulo 2^32 as the trailer keeps them
    size_t njobs, nthreads;
    size_t filling;     // the job taking text
    size_t next_queue;  // the job a worker takes next
    size_t next_write;  // the job written next
    size_t pending;     // jobs queued and not yet written
    bool stopping;
    job jobs[MAX_JOBS];
    std::mutex lock;
    std::condition_variable queued, done;
    std::thread threads[MAX_THREADS];
};

namespace {

void deflate_job(z_stream* z, int init, job* j) {
    j->crc = crc32(0, (const Bytef*)j->in + DICTIONARY, (uInt)j->used);
    j->failed = init != Z_OK || deflateReset(z) != Z_OK;
    if (!j->failed && j->dict)
        j->failed = deflateSetDictionary(z, (const Bytef*)j->in + DICTIONARY - j->dict, (uInt)j->dict) != Z_OK;
    if (j->failed) return;
    z->next_in = (Bytef*)j->in + DICTIONARY;
    z->avail_in = (uInt)j->used;
    z->next_out = j->out;
    z->avail_out = (uInt)j->out_size;
    // A sync flush ends the block's bits on a byte boundary, so the next
    // block's bits can simply follow.
    int rc = deflate(z, Z_SYNC_FLUSH);
    j->failed = rc != Z_OK || z->avail_in != 0 || z->avail_out == 0;
    j->out_used = j->out_size - z->avail_out;
}

void worker(gzip_writer* g) {
    z_stream z;
    memset(&z, 0, sizeof z);
    int init = deflateInit2(&z, g->level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::unique_lock<std::mutex> hold(g->lock);
    for (;;) {
        g->queued.wait(hold, [g] { return g->stopping || g->jobs[g->next_queue].state == JOB_QUEUED; });
        job* j = &g->jobs[g->next_queue];
        if (j->state != JOB_QUEUED) break;  // stopping, nothing left
        j->state = JOB_RUNNING;
        g->next_queue = (g->next_queue + 1) % g->njobs;
        hold.unlock();
        deflate_job(&z, init, j);
        hold.lock();
        j->state = JOB_DONE;
        g->done.notify_all();
    }
    if (init == Z_OK) deflateEnd(&z);
}

bool write_out(gzip_writer* g, const void* data, size_t n) {
    if (n && fwrite(data, 1, n, g->out) != n) g->failed = true;
    return !g->failed;
}

// Writes the next job in order once it is done, and frees it.
void write_next(gzip_writer* g) {
    job* j = &g->jobs[g->next_write];
    {
        std::unique_lock<std::mutex> hold(g->lock);
        g->done.wait(hold, [j] { return j->state == JOB_DONE; });
    }
    if (j->failed) g->failed = true;
    write_out(g, j->out, j->out_used);
    g->crc = crc32_combine(g->crc, j->crc, (z_off_t)j->used);
    g->length += (uLong)j->used;
    {
        std::lock_guard<std::mutex> hold(g->lock);  // workers read every state under the lock
        j->state = JOB_FREE;
    }
    g->next_write = (g->next_write + 1) % g->njobs;
    g->pending--;
}

// The filling job goes to the workers; the next one starts with the last
// 32 KiB of its text as dictionary.
void submit(gzip_writer* g) {
    job* j = &g->jobs[g->filling];
    size_t next = (g->filling + 1) % g->njobs;
    while (g->pending && g->next_write == next) write_next(g);  // the ring is full
    job* n = &g->jobs[next];
    size_t tail = j->dict + j->used;  // dictionary and block are contiguous
    n->dict = tail < DICTIONARY ? tail : DICTIONARY;
    memcpy(n->in + DICTIONARY - n->dict, j->in + DICTIONARY + j->used - n->dict, n->dict);
    n->used = 0;
    {
        std::lock_guard<std::mutex> hold(g->lock);
        n->state = JOB_FILLING;
        j->state = JOB_QUEUED;
    }
    g->queued.notify_one();
    g->pending++;
    g->filling = next;
}

void free_writer(gzip_writer* g) {
    for (size_t i = 0; i < MAX_JOBS; i++) {
        memdebug_free(g->jobs[i].in);
        memdebug_free(g->jobs[i].out);
    }
    g->~gzip_writer();
    memdebug_free(g);
}

size_t thread_count() {
    size_t n = std::thread::hardware_concurrency();
    return n < 1 ? 1 : n > MAX_THREADS ? MAX_THREADS : n;
}

}  // namespace

gzip_writer* gzip_writer_open(FILE* out, int level) {
    void* memory = memdebug_malloc(sizeof(gzip_writer));
    if (!memory) return nullptr;
    gzip_writer* g = new (memory) gzip_writer();
    g->out = out;
    g->level = level;
    g->crc = crc32(0, nullptr, 0);
    g->nthreads = thread_count();
    g->njobs = 2 * g->nthreads;
    size_t out_size = compressBound(BLOCK) + 64;
    for (size_t i = 0; i < g->njobs; i++) {
        job* j = &g->jobs[i];
        j->in = (char*)memdebug_malloc(DICTIONARY + BLOCK);
        j->out = (Bytef*)memdebug_malloc(out_size);
        j->out_size = out_size;
        if (!j->in || !j->out) {
            free_writer(g);
            return nullptr;
        }
    }
    g->jobs[0].state = JOB_FILLING;
    size_t started = 0;
    try {
        for (; started < g->nthreads; started++) g->threads[started] = std::thread(worker, g);
    } catch (const std::system_error&) {
        // The system refused a thread: the ones that started do the work.
    }
    g->nthreads = started;
    if (!started) {
        free_writer(g);
        return nullptr;
    }
    write_out(g, kHeader, sizeof kHeader);
    return g;
}

bool gzip_writer_put(gzip_writer* g, const char* data, size_t n) {
    while (n && !g->failed) {
        job* j = &g->jobs[g->filling];
        size_t k = BLOCK - j->used < n ? BLOCK - j->used : n;
        memcpy(j->in + DICTIONARY + j->used, data, k);
        j->used += k;
        data += k;
        n -= k;
        if (j->used == BLOCK) submit(g);
    }
    return !g->failed;
}

bool gzip_writer_close(gzip_writer* g) {
    if (g->jobs[g->filling].used) submit(g);
    while (g->pending) write_next(g);
    {
        std::lock_guard<std::mutex> hold(g->lock);
        g->stopping = true;
    }
    g->queued.notify_all();
    for (size_t i = 0; i < g->nthreads; i++) g->threads[i].join();
    unsigned char trailer[8];
    for (int i = 0; i < 4; i++) {
        trailer[i] = (unsigned char)(g->crc >> (8 * i));
        trailer[4 + i] = (unsigned char)(g->length >> (8 * i));
    }
    write_out(g, kLastBlock, sizeof kLastBlock);
    bool ok = write_out(g, trailer, sizeof trailer);
    free_writer(g);
    return ok;
}
