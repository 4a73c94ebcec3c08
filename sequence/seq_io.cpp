/*
 * Opens sequence files as line readers over the gzip layer, reports why reading stopped, and hands
 * the records read to a sequence. open_text_lines turns the path into a descriptor and passes it
 * to open_text_lines_fd, which notes the compressed size and starts the line reader.
 * next_text_line is then called until it gives false, followed by close_text_lines, or
 * end_text_lines for a reader that reports on its own. install_own_slots moves a vector of records
 * into newly allocated slot and ownership arrays.
 */
#include "sequence/seq_io.h"

#include "files/messages.h"
#include "model/memdebug.h"
#include "platform/open_plain.h"

#include <sys/stat.h>

#include <cerrno>

bool open_text_lines(text_lines* in, const char* path) {
    std::string refusal;
    int fd = open_plain_file(path, &refusal);
    // A file that is simply missing is not reported; one that a link
    // promises and does not give is.
    if (fd < 0 && refusal.empty()) refusal = broken_link(path, errno);
    if (fd < 0 && !refusal.empty()) input_refused(refusal.c_str());
    return open_text_lines_fd(in, fd, path);
}

bool open_text_lines_fd(text_lines* in, int fd, const char* path) {
    in->path = path;
    in->compressed_bytes = 0;
    struct stat st;
    // The size is read before gz_open_fd takes the descriptor; a failed fstat or a negative
    // descriptor gives 0.
    off_t size = fd >= 0 && fstat(fd, &st) == 0 ? st.st_size : 0;
    in->file = gz_open_fd(fd);
    if (!in->file) return false;
    if (gz_compressed(in->file)) in->compressed_bytes = (unsigned long long)size;
    // Without memory for its buffers the reader reads as a failed file.
    if (gzline_begin(&in->lines, in->file)) in->lines.stop_at_cut = 1;
    return true;
}

// A line marked cut gives false even though gzline_next produced it, so readers never use a
// truncated line.
bool next_text_line(text_lines* in) { return gzline_next(&in->lines) && !in->lines.cut; }

void close_text_lines(text_lines* in) {
    // The cut is checked first, so an overlong line is reported as such even when the reader also
    // failed.
    if (in->lines.cut)
        error_printf("%s holds a line longer than %zu bytes, which no sequence file has; it was read no further.\n",
                     in->path, (size_t)TEXT_LINE_MAX);
    else if (gzline_failed(&in->lines))
        error_printf("%s could not be read to its end (%s); what was read before is kept.\n", in->path,
                     gzline_error(&in->lines));
    end_text_lines(in);
}

void end_text_lines(text_lines* in) {
    gzline_end(&in->lines);
    gz_close(in->file);
}

bool install_own_slots(sequence* s, std::vector<residuum*>* records) {
    i32 n = (i32)records->size();
    // With no records, one slot is still allocated so the arrays exist; n stays 0 and the sequence
    // gets no slots.
    size_t size = n > 0 ? (size_t)n : 1;
    residuum** slots = (residuum**)memdebug_malloc(size * sizeof(residuum*));
    u8* owned = (u8*)memdebug_malloc(size);
    if (!slots || !owned) {
        memdebug_free(slots);
        memdebug_free(owned);
        // The records are freed here because the vector holds the only pointers to them; it is
        // left empty either way.
        for (residuum* r : *records) delete_residuum(r);
        records->clear();
        return false;
    }
    for (i32 k = 0; k < n; k++) {
        slots[k] = (*records)[k];
        owned[k] = 1;
    }
    seq_take_slots(s, slots, owned, n);
    records->clear();
    return true;
}
