#include "files/gzip_writer.h"

#include <libdeflate.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "model/memdebug.h"
#include "platform/c_numeric.h"

namespace {

enum : size_t {
    BLOCK = 1024 * 1024,
    MAX_THREADS = 8,
    MAX_JOBS = 2 * MAX_THREADS,
};

enum job_state { JOB_FREE, JOB_FILLING, JOB_QUEUED, JOB_RUNNING, JOB_DONE };

// One block of text, or a task that writes one, and the gzip member made
// of it. Workers grow the buffers, so they come from the C library rather
// than the counting allocator, which only the calling thread may use.
struct job {
    job_state state;
    gzip_text_task task;  // null: the calling thread put the text in
    const void* from;
    const void* to;
    int level;
    char* in;
    size_t in_size;
    size_t used;
    char* out;
    size_t out_size;
    size_t out_used;  // 0: the block could not be made or compressed
};

// Makes room for n bytes in *buffer; false when memory ran out.
bool reserve(char** buffer, size_t* size, size_t n) {
    if (n <= *size) return true;
    size_t grown = *size * 2 > n ? *size * 2 : n;
    char* b = (char*)realloc(*buffer, grown);
    if (!b) return false;
    *buffer = b;
    *size = grown;
    return true;
}

// The sink of a worker's text buffer: the job's text grows.
bool append_to_job(void* stream, const char* data, size_t n) {
    job* j = (job*)stream;
    if (!reserve(&j->in, &j->in_size, j->used + n)) return false;
    memcpy(j->in + j->used, data, n);
    j->used += n;
    return true;
}

// Runs the job's task, if it has one, then compresses its text.
void make_member(libdeflate_compressor* compressor, text_buffer* text, job* j) {
    j->out_used = 0;
    if (j->task) {
        j->used = 0;
        text_begin(text, append_to_job, j);
        j->task(text, j->from, j->to);
        if (!text_flush(text)) return;
    }
    if (!compressor || !reserve(&j->out, &j->out_size, libdeflate_gzip_compress_bound(compressor, j->used))) return;
    j->out_used = libdeflate_gzip_compress(compressor, j->in, j->used, j->out, j->out_size);
}

}  // namespace

struct gzip_writer {
    FILE* out;
    int levels[GZIP_LEVELS_MAX];
    size_t nlevels;
    size_t members;  // members submitted so far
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
    c_numeric_scope numeric;  // tasks write numbers with a decimal point
    libdeflate_compressor* compressors[13] = {};  // by level, made when first needed
    text_buffer* text = (text_buffer*)malloc(sizeof(text_buffer));
    std::unique_lock<std::mutex> hold(g->lock);
    for (;;) {
        g->queued.wait(hold, [g] { return g->stopping || g->jobs[g->next_queue].state == JOB_QUEUED; });
        job* j = &g->jobs[g->next_queue];
        if (j->state != JOB_QUEUED) break;  // stopping, nothing left
        j->state = JOB_RUNNING;
        g->next_queue = (g->next_queue + 1) % g->njobs;
        hold.unlock();
        libdeflate_compressor*& compressor = compressors[j->level];
        if (!compressor) compressor = libdeflate_alloc_compressor(j->level);
        if (text)
            make_member(compressor, text, j);
        else
            j->out_used = 0;
        hold.lock();
        j->state = JOB_DONE;
        g->done.notify_all();
    }
    free(text);
    for (libdeflate_compressor* c : compressors) libdeflate_free_compressor(c);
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
    j->level = g->levels[g->members++ % g->nlevels];
    size_t next = (g->filling + 1) % g->njobs;
    while (g->pending && g->next_write == next) write_next(g);  // the ring is full
    job* n = &g->jobs[next];
    n->used = 0;
    n->task = nullptr;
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
        free(g->jobs[i].in);
        free(g->jobs[i].out);
    }
    g->~gzip_writer();
    memdebug_free(g);
}

size_t thread_count() {
    size_t n = std::thread::hardware_concurrency();
    return n < 1 ? 1 : n > MAX_THREADS ? MAX_THREADS : n;
}

}  // namespace

gzip_writer* gzip_writer_open(FILE* out, const int* levels, size_t count) {
    if (count < 1 || count > GZIP_LEVELS_MAX) return nullptr;
    for (size_t i = 0; i < count; i++)
        if (levels[i] < 1 || levels[i] > 12) return nullptr;
    void* memory = memdebug_malloc(sizeof(gzip_writer));
    if (!memory) return nullptr;
    gzip_writer* g = new (memory) gzip_writer();
    g->out = out;
    memcpy(g->levels, levels, count * sizeof *levels);
    g->nlevels = count;
    g->nthreads = thread_count();
    g->njobs = 2 * g->nthreads;
    for (size_t i = 0; i < g->njobs; i++) {
        job* j = &g->jobs[i];
        if (!reserve(&j->in, &j->in_size, BLOCK)) {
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

gzip_writer* gzip_writer_open(FILE* out, int level) { return gzip_writer_open(out, &level, 1); }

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

bool gzip_writer_put_task(gzip_writer* g, gzip_text_task task, const void* from, const void* to) {
    if (g->failed) return false;
    if (g->jobs[g->filling].used) submit(g);  // the text before it goes first
    job* j = &g->jobs[g->filling];
    j->task = task;
    j->from = from;
    j->to = to;
    submit(g);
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
