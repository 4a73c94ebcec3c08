#include "files/gzip_writer.h"

#include <libdeflate.h>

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
    MAX_THREADS = 8,
    MAX_JOBS = 2 * MAX_THREADS,
};

enum job_state { JOB_FREE, JOB_FILLING, JOB_QUEUED, JOB_RUNNING, JOB_DONE };

// One block and the gzip member made of it. The buffers are taken on the
// calling thread, through the counting allocator.
struct job {
    job_state state;
    char* in;
    size_t used;
    char* out;
    size_t out_size;
    size_t out_used;  // 0: the block could not be compressed
};

}  // namespace

struct gzip_writer {
    FILE* out;
    int level;
    bool failed;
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

void worker(gzip_writer* g) {
    // libdeflate allocates with the C library: this thread never touches
    // the counting allocator, which belongs to the calling thread.
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(g->level);
    std::unique_lock<std::mutex> hold(g->lock);
    for (;;) {
        g->queued.wait(hold, [g] { return g->stopping || g->jobs[g->next_queue].state == JOB_QUEUED; });
        job* j = &g->jobs[g->next_queue];
        if (j->state != JOB_QUEUED) break;  // stopping, nothing left
        j->state = JOB_RUNNING;
        g->next_queue = (g->next_queue + 1) % g->njobs;
        hold.unlock();
        j->out_used = compressor ? libdeflate_gzip_compress(compressor, j->in, j->used, j->out, j->out_size) : 0;
        hold.lock();
        j->state = JOB_DONE;
        g->done.notify_all();
    }
    libdeflate_free_compressor(compressor);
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
    if (!j->out_used) g->failed = true;
    write_out(g, j->out, j->out_used);
    {
        std::lock_guard<std::mutex> hold(g->lock);  // workers read every state under the lock
        j->state = JOB_FREE;
    }
    g->next_write = (g->next_write + 1) % g->njobs;
    g->pending--;
}

// The filling job goes to the workers; the next one in the ring, once it is
// written, takes the text.
void submit(gzip_writer* g) {
    job* j = &g->jobs[g->filling];
    size_t next = (g->filling + 1) % g->njobs;
    while (g->pending && g->next_write == next) write_next(g);  // the ring is full
    job* n = &g->jobs[next];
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
    g->nthreads = thread_count();
    g->njobs = 2 * g->nthreads;
    size_t out_size = libdeflate_gzip_compress_bound(nullptr, BLOCK);  // any level
    for (size_t i = 0; i < g->njobs; i++) {
        job* j = &g->jobs[i];
        j->in = (char*)memdebug_malloc(BLOCK);
        j->out = (char*)memdebug_malloc(out_size);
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
    return g;
}

bool gzip_writer_put(gzip_writer* g, const char* data, size_t n) {
    while (n && !g->failed) {
        job* j = &g->jobs[g->filling];
        size_t k = BLOCK - j->used < n ? BLOCK - j->used : n;
        memcpy(j->in + j->used, data, k);
        j->used += k;
        data += k;
        n -= k;
        if (j->used == BLOCK) submit(g);
    }
    return !g->failed;
}

bool gzip_writer_close(gzip_writer* g) {
    // Nothing pending means no text at all: an empty member still makes a
    // gzip file that reads as the empty text.
    if (g->jobs[g->filling].used || !g->pending) submit(g);
    while (g->pending) write_next(g);
    {
        std::lock_guard<std::mutex> hold(g->lock);
        g->stopping = true;
    }
    g->queued.notify_all();
    for (size_t i = 0; i < g->nthreads; i++) g->threads[i].join();
    bool ok = !g->failed;
    free_writer(g);
    return ok;
}
