#include "files/gz_input.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "model/memdebug.h"
#include "platform/open_plain.h"

namespace {

// Compressed bytes taken from the file at a time.
enum : size_t { IN_SIZE = 1u << 15 };

// Where the reading stands: before anything was looked at, in plain data,
// inside a gzip member, after one (the next bytes decide whether another
// follows), or past the end of the data.
enum read_state { AT_START, PLAIN, IN_MEMBER, AFTER_MEMBER, ENDED };

const unsigned char GZIP_MAGIC[2] = {0x1f, 0x8b};

}  // namespace

// zlib's own reader stops when the file ends even where the data end inside
// a member, whenever what was decompressed fills the request, and takes a
// file of the single byte 0x1f for plain text: a file cut short could read
// as whole. Here inflate is run directly, and a member is whole only when
// inflate reached its end.
struct gz_input {
    int fd = -1;
    read_state state = AT_START;
    bool gzip = false;        // a member was found at the start
    bool inflating = false;   // `z` was set up by inflateInit2
    bool file_ended = false;  // read() gave the end of the file
    const char* failure = nullptr;  // null while reading is sound
    char error_text[96];            // the system's words for a read error
    z_stream z{};                   // its input is held in `in`, also for plain data
    unsigned char in[IN_SIZE];      // not cleared: only what was read is used
};

namespace {

void fail(gz_input* g, const char* why) {
    if (!g->failure) g->failure = why;
}

void fail_reading(gz_input* g, int error) {
    // The GNU strerror_r, safe on the thread that reads ahead of the lines.
    const char* text = strerror_r(error, g->error_text, sizeof g->error_text);
    if (text != g->error_text) snprintf(g->error_text, sizeof g->error_text, "%s", text);
    fail(g, g->error_text);
}

// One read of up to n bytes of the file into buf: the bytes read, 0 at the
// end of the file (noted) and after a read error (the failure set).
size_t read_file(gz_input* g, void* buf, size_t n) {
    for (;;) {
        ssize_t k = read(g->fd, buf, n);
        if (k > 0) return (size_t)k;
        if (k == 0) {
            g->file_ended = true;
            return 0;
        }
        if (errno != EINTR) {
            fail_reading(g, errno);
            return 0;
        }
    }
}

// Reads until at least `want` bytes are unread in the input or the file has
// ended; false after a read error.
bool have_input(gz_input* g, size_t want) {
    if (g->z.avail_in && g->z.next_in != g->in) memmove(g->in, g->z.next_in, g->z.avail_in);
    g->z.next_in = g->in;
    while (g->z.avail_in < want && !g->file_ended && !g->failure)
        g->z.avail_in += (uInt)read_file(g, g->in + g->z.avail_in, IN_SIZE - g->z.avail_in);
    return !g->failure;
}

// At the start of the data or after a member: a gzip header begins a
// member, anything else is plain data at the start and ignored after a
// member.
void look(gz_input* g) {
    if (!have_input(g, 2)) return;
    const unsigned char* p = g->z.next_in;
    if (g->z.avail_in >= 2 && p[0] == GZIP_MAGIC[0] && p[1] == GZIP_MAGIC[1]) {
        // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
        int ret = g->inflating ? inflateReset(&g->z) : inflateInit2(&g->z, 16 + MAX_WBITS);
        if (ret != Z_OK) return fail(g, "out of memory");
        g->inflating = g->gzip = true;
        g->state = IN_MEMBER;
    } else if (g->z.avail_in == 1 && p[0] == GZIP_MAGIC[0]) {
        fail(g, "unexpected end of file");
    } else if (!g->gzip) {
        g->state = PLAIN;
    } else {
        g->z.avail_in = 0;
        g->state = ENDED;
    }
}

// Decompresses into the output that `z` points to until it is full, the
// data end or a failure.
void inflate_members(gz_input* g) {
    while (g->z.avail_out && !g->failure && (g->state == IN_MEMBER || g->state == AFTER_MEMBER)) {
        if (g->state == AFTER_MEMBER) {
            look(g);
            continue;
        }
        if (!g->z.avail_in && !have_input(g, 1)) return;
        int ret = inflate(&g->z, Z_NO_FLUSH);
        if (ret == Z_STREAM_END)
            g->state = AFTER_MEMBER;
        else if (ret == Z_MEM_ERROR)
            fail(g, "out of memory");
        else if (ret != Z_OK && ret != Z_BUF_ERROR)
            fail(g, g->z.msg ? g->z.msg : "compressed data error");
        else if (g->z.avail_out && !g->z.avail_in && g->file_ended)
            // inflate stopped for want of input that will not come.
            fail(g, "unexpected end of file");
    }
}

// Copies plain data: what is left of the input looked at, then the file.
size_t read_plain(gz_input* g, char* buf, size_t n) {
    size_t got = g->z.avail_in < n ? g->z.avail_in : n;
    memcpy(buf, g->z.next_in, got);
    g->z.next_in += got;
    g->z.avail_in -= (uInt)got;
    while (got < n && !g->file_ended && !g->failure) got += read_file(g, buf + got, n - got);
    return got;
}

}  // namespace

gz_input* gz_open_fd(int fd) {
    if (fd < 0) return nullptr;
    void* memory = memdebug_malloc(sizeof(gz_input));
    if (!memory) {
        close(fd);
        return nullptr;
    }
    gz_input* g = new (memory) gz_input;
    g->fd = fd;
    g->z.next_in = g->in;
    return g;
}

gz_input* gz_open_for_reading(const char* path, std::string* refusal) {
    return gz_open_fd(open_plain_file(path, refusal));
}

void gz_close(gz_input* g) {
    if (!g) return;
    if (g->inflating) inflateEnd(&g->z);
    close(g->fd);
    g->~gz_input();
    memdebug_free(g);
}

size_t gz_read_up_to(gz_input* g, char* buf, size_t n, bool* failed) {
    if (g->state == AT_START && !g->failure) look(g);
    size_t got = 0;
    if (g->state == PLAIN && !g->failure) {
        got = read_plain(g, buf, n);
    } else {
        // inflate counts its output in an unsigned int.
        while (got < n && !g->failure && g->state != ENDED) {
            size_t ask = n - got < (size_t)UINT_MAX ? n - got : (size_t)UINT_MAX;
            g->z.next_out = (Bytef*)buf + got;
            g->z.avail_out = (uInt)ask;
            inflate_members(g);
            got += ask - g->z.avail_out;
            if (g->z.avail_out) break;
        }
    }
    *failed = g->failure != nullptr;
    return got;
}

bool gz_compressed(gz_input* g) {
    if (g->state == AT_START && !g->failure) look(g);
    return g->gzip;
}

const char* gz_failure(const gz_input* g) { return g->failure ? g->failure : ""; }
