#include "sequence/blast_report.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "files/messages.h"
#include "model/residues.h"
#include "platform/memory.h"
#include "sequence/seq_io.h"
#include "sequence/sequences.h"

namespace {

const size_t NAME_MAX_CHARS = 29;

bool starts_with(const std::string& s, const char* prefix) { return s.compare(0, strlen(prefix), prefix) == 0; }

// The hit names: the link text of the last HTML anchor, or the first word
// of the last ">" line (where BLAST+ names its hits).
void track_hit_name(const std::string& line, std::string* anchor) {
    if (!line.empty() && line[0] == '>') {
        std::string text;
        for (size_t k = 1, tag = 0; k < line.size(); k++) {
            if (line[k] == '<') tag++;
            if (!tag) text += line[k];
            if (line[k] == '>' && tag) tag--;
        }
        size_t from = text.find_first_not_of(" \t");
        if (from == std::string::npos) return;
        size_t to = text.find_first_of(" \t", from);
        *anchor = text.substr(from, std::min(to == std::string::npos ? text.size() : to, from + NAME_MAX_CHARS) - from);
        return;
    }
    size_t href = line.find("a href");
    size_t open = href == std::string::npos ? href : line.find('>', href);
    size_t close = open == std::string::npos ? open : line.find("</a", open);
    if (close != std::string::npos) *anchor = line.substr(open + 1, std::min(close - open - 1, NAME_MAX_CHARS));
}

// "Query  12  RESIDUES  71": the word, the start, the residue string and,
// when the line has one, the end (else 0). Numbers too large for a long
// come out as LONG_MAX, which every bound refuses.
struct alignment_line {
    long start;
    std::string residues;
    long end;
};

const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

bool read_number(const char** p, long* value) {
    char* end;
    *value = strtol(*p, &end, 10);
    if (end == *p) return false;
    *p = end;
    return true;
}

bool alignment_fields(const std::string& line, alignment_line* out) {
    const char* p = line.c_str();
    while (*p && *p != ' ' && *p != '\t') p++;
    p = skip_blanks(p);
    if (!read_number(&p, &out->start)) return false;
    p = skip_blanks(p);
    const char* end = p;
    while (*end && *end != ' ' && *end != '\t') end++;
    if (end == p) return false;
    out->residues.assign(p, end);
    p = skip_blanks(end);
    if (!read_number(&p, &out->end)) out->end = 0;
    return true;
}

// One high-scoring pair as read: the slots before its first letter, and the
// subject's letter opposite each query residue. Slots are made only once the
// whole report is read and its size is known to fit.
struct blast_pair {
    std::string name;
    long start = 1;
    std::string letters;
};

struct report_reader {
    text_lines in;
    const char* path;
    int line_number = 0;
    // The bytes of the lines read, each with one line end.
    unsigned long long bytes = 0;
    std::string anchor;
    int query_length = 0;
    // The pair being read: the query residues of its last "Query" line.
    bool open = false;
    bool has_subject = false;
    std::string query;
    blast_pair pair;
    std::vector<blast_pair> pairs;
    // Their letters (the slots that are no gaps).
    size_t letters = 0;
    // The memory the report's sequences may take, read when the first pair
    // is weighed.
    size_t budget = 0;
    bool budget_known = false;
    bool failed = false;

    bool next(std::string* line) {
        if (!next_text_line(&in)) {
            // The line cut, or the one the damage was met in.
            if (in.lines.cut || gzline_failed(&in.lines)) line_number++;
            refuse_unread();
            return false;
        }
        line_number++;
        line->assign(in.lines.line, in.lines.len);
        bytes += line->size() + 1;
        track_hit_name(*line, &anchor);
        return true;
    }
    // A report is read whole or not at all: one that cannot be read to its
    // end is refused, not read in part.
    void refuse_unread() {
        char why[300];
        if (in.lines.cut)
            snprintf(why, sizeof why, "a line longer than %zu bytes, which no report has", (size_t)TEXT_LINE_MAX);
        else if (gzline_failed(&in.lines))
            snprintf(why, sizeof why, "the file could not be read to its end (%s)", gzline_error(&in.lines));
        else
            return;
        refuse(why);
    }
    void refuse(const char* why) {
        error_printf("BLAST report %s, line %d: %s; the report was not read.", path, line_number, why);
        failed = true;
    }
    void refuse_beyond_query(const char* what) {
        char why[100];
        snprintf(why, sizeof why, "%s beyond the query's %d letters", what, query_length);
        refuse(why);
    }
};

// A "Query" line: its positions must lie within the query. False when the
// line is no alignment line or was refused.
bool take_query_line(report_reader* rd, const std::string& line, alignment_line* q) {
    if (!alignment_fields(line, q)) return false;
    if (q->start < 1) {
        rd->refuse("a query position below 1");
        return false;
    }
    if (q->start > rd->query_length || q->end > rd->query_length) {
        rd->refuse_beyond_query("a query position");
        return false;
    }
    rd->query = q->residues;
    return true;
}

void begin_pair(report_reader* rd, const std::string& line) {
    alignment_line q;
    if (!take_query_line(rd, line, &q)) return;
    rd->open = true;
    rd->has_subject = false;
    // The pair is named after the hit it belongs to, the anchor in force when
    // it begins (later lines may already name the next hit).
    rd->pair = blast_pair{rd->anchor, q.start, ""};
}

// One "Sbjct" line of the open pair.
void take_subject(report_reader* rd, const std::string& line) {
    alignment_line subject;
    if (!alignment_fields(line, &subject)) return rd->refuse("a subject line without residues");
    if (subject.start < 1) return rd->refuse("a subject position below 1");
    if (subject.residues.size() != rd->query.size()) return rd->refuse("subject and query lines of different lengths");
    rd->has_subject = true;
    for (size_t p = 0; p < rd->query.size(); p++)
        // A subject residue opposite a gap of the query has no place.
        if (rd->query[p] != '-') rd->pair.letters += subject.residues[p];
    if (rd->pair.start - 1 + (long)rd->pair.letters.size() > rd->query_length)
        rd->refuse_beyond_query("a pair reaching");
}

// Every pair becomes a sequence as long as the query, so a few bytes may
// claim much: the pairs are weighed as they come, and a report that claims
// more than it may is refused at the pair that does, before the rest of it
// is read (or, compressed, decompressed).

// Compressed with gzip, the report may add BLAST_SLOTS_PER_STORED_BYTE
// slots for each byte it takes as stored.
bool within_stored_bytes(report_reader* rd, size_t pairs) {
    unsigned long long slots = (unsigned long long)pairs * (unsigned long long)rd->query_length;
    unsigned long long stored = rd->in.compressed_bytes;
    unsigned long long most = stored * (unsigned long long)BLAST_SLOTS_PER_STORED_BYTE;
    if (!stored || slots <= most) return true;
    error_printf("BLAST report %s: its first %zu pairs, each as long as the query's %d letters, make %llu letters "
                 "and gaps; compressed with gzip, the report takes %llu bytes (%llu once decompressed, as far as "
                 "read), which may add %llu at most (%ld for each byte as stored); the report was not read.",
                 rd->path, pairs, rd->query_length, slots, stored, rd->bytes, most, BLAST_SLOTS_PER_STORED_BYTE);
    rd->failed = true;
    return false;
}

// The sequences must fit into the memory the report may take.
bool within_budget(report_reader* rd, size_t pairs, size_t letters) {
    size_t need = blast_report_bytes(pairs, rd->query_length, letters);
    if (!rd->budget_known) {
        rd->budget = memory_budget_bytes();
        rd->budget_known = true;
    }
    if (need <= rd->budget) return true;
    error_printf("BLAST report %s: its first %zu pairs, each padded to the query's %d letters, need %zu MB, more "
                 "than the %zu MB it may take now; the report was not read.",
                 rd->path, pairs, rd->query_length, need >> 20, rd->budget >> 20);
    rd->failed = true;
    return false;
}

void finish_pair(report_reader* rd) {
    size_t pairs = rd->pairs.size() + 1;
    const std::string& subject = rd->pair.letters;
    size_t letters = rd->letters + (size_t)(subject.size() - std::count(subject.begin(), subject.end(), '-'));
    if (within_stored_bytes(rd, pairs) && within_budget(rd, pairs, letters)) {
        rd->pairs.push_back(std::move(rd->pair));
        rd->letters = letters;
    }
    rd->open = rd->has_subject = false;
}

// The query length: "(N letters)" in the old layout, "Length=N" in BLAST+.
// False when the report has none.
bool read_query_length(report_reader* rd, long* length) {
    std::string line;
    while (rd->next(&line)) {
        if (line.find("letters)") != std::string::npos) {
            size_t paren = line.find('(');
            *length = paren == std::string::npos ? 0 : strtol(line.c_str() + paren + 1, nullptr, 10);
            return true;
        }
        if (starts_with(line, "Length=")) {
            *length = strtol(line.c_str() + 7, nullptr, 10);
            return true;
        }
    }
    return false;
}

void read_pairs(report_reader* rd) {
    std::string line;
    bool have = rd->next(&line);
    while (have && !rd->failed) {
        if (starts_with(line, "Sbjct") && rd->open) {
            take_subject(rd, line);
            // The blank line, the next "Query" line, the match line, and the
            // line that may be the next "Sbjct" line.
            std::string skipped;
            alignment_line q;
            for (int k = 0; k < 3 && !rd->failed && (have = rd->next(&skipped)); k++)
                if (k == 1 && starts_with(skipped, "Query")) take_query_line(rd, skipped, &q);
            if (have && !rd->failed) have = rd->next(&line);
            continue;
        }
        if (rd->open && rd->has_subject) finish_pair(rd);
        if (!rd->failed && starts_with(line, "Query")) begin_pair(rd, line);
        have = rd->next(&line);
    }
    if (rd->open && rd->has_subject && !rd->failed) finish_pair(rd);
}

bool check_query_length(report_reader* rd, long q) {
    char why[100];
    if (q < 1)
        snprintf(why, sizeof why, "a query length of %ld letters", q);
    else if (q > BLAST_MAX_QUERY)
        snprintf(why, sizeof why, "a query length of %ld letters, more than the %d a search can hold", q,
                 BLAST_MAX_QUERY);
    else
        return true;
    rd->refuse(why);
    return false;
}

// Each pair becomes a sequence as long as the query, so a report of a few
// bytes could claim any memory: its slots are bounded by its size. What is
// kept while reading grows only with the bytes read.
bool check_slots(const report_reader& rd) {
    unsigned long long slots = (unsigned long long)rd.pairs.size() * (unsigned long long)rd.query_length;
    unsigned long long most = rd.bytes * (unsigned long long)BLAST_SLOTS_PER_BYTE;
    if (slots <= most) return true;
    error_printf("BLAST report %s: its %zu pairs, each as long as the query's %d letters, make %llu letters and "
                 "gaps; a report of %llu bytes may add %llu at most (%ld for each of its bytes); the report was "
                 "not read.",
                 rd.path, rd.pairs.size(), rd.query_length, slots, rd.bytes, most, BLAST_SLOTS_PER_BYTE);
    return false;
}

// The pair's sequence: gaps before its first letter, its letters, gaps to
// the query's end; every slot numbered by its index. Null when memory runs out.
sequence* make_pair_sequence(const blast_pair& pair, int query_length) {
    std::vector<residuum*> slots;
    slots.reserve((size_t)query_length);
    for (i32 k = 0; k < query_length; k++) {
        long letter = k - (pair.start - 1);
        char c = letter >= 0 && letter < (long)pair.letters.size() ? pair.letters[(size_t)letter] : '-';
        residuum* r = c == '-' ? seq_new_gap(GAP_TYPED, k) : seq_new_residue((u8)aa_index_of(c), k);
        if (!r) break;
        slots.push_back(r);
    }
    sequence* s = (i32)slots.size() == query_length
                      ? new_sequence(pair.name.size() >= 2 ? pair.name.c_str() : nullptr, 0)
                      : nullptr;
    if (s && install_own_slots(s, &slots)) return s;
    for (residuum* r : slots) delete_residuum(r);
    delete_sequence(s);
    return nullptr;
}

// Every pair made, or none: a report is added whole or not at all.
bool make_sequences(const report_reader& rd, std::vector<sequence*>* made) {
    for (const blast_pair& pair : rd.pairs) {
        sequence* s = make_pair_sequence(pair, rd.query_length);
        if (!s) {
            for (sequence* m : *made) delete_sequence(m);
            made->clear();
            error_printf("BLAST report %s: memory ran out; the report was not read.", rd.path);
            return false;
        }
        made->push_back(s);
    }
    return true;
}

}  // namespace

size_t blast_report_bytes(size_t pairs, int query_length, size_t letters) {
    // What reading a report takes, measured as the growth of the peak
    // resident set over the read for each slot (the sequence bench's
    // read_bytes_per_slot): 90.1 bytes on reports of one-letter pairs, whose
    // slots are gaps (a record of 80 bytes in the allocator's slot of that
    // size with its share of the slab's bookkeeping, the slot's pointer and
    // its ownership flag), and 108.3 on reports of real shape, whose slots
    // are letters (a three-letter name in a slot of 16 bytes besides, and
    // the letter as read, kept until the sequences are made). Rounded up,
    // with the sequence of each pair, its name and the pair as read.
    const size_t per_slot = 91, per_letter = 18, per_pair = 512;
    if (query_length < 0) return 0;
    size_t per_sequence = (size_t)query_length * per_slot + per_pair;
    if (pairs > SIZE_MAX / per_sequence || letters > SIZE_MAX / per_letter) return SIZE_MAX;
    size_t sequences = pairs * per_sequence;
    return sequences > SIZE_MAX - letters * per_letter ? SIZE_MAX : sequences + letters * per_letter;
}

namespace {

// Reads the report open as `in`, named `path` in messages.
int read_report(report_reader& rd, const char* path) {
    status_printf("Reading BLAST report %s...", path);
    rd.path = path;
    long q = 0;
    if (read_query_length(&rd, &q) && check_query_length(&rd, q)) {
        rd.query_length = (int)q;
        read_pairs(&rd);
    }
    end_text_lines(&rd.in);
    std::vector<sequence*> made;
    if (rd.failed || !check_slots(rd) || !make_sequences(rd, &made)) {
        // No progress text may stay.
        set_status_text("");
        return -2;
    }
    // Each pair follows the one before it, the first at the tail of the list.
    sequence* after = seq_last();
    for (sequence* s : made) {
        seq_insert_after(after, s);
        after = s;
    }
    set_status_text("Done.");
    return 0;
}

}  // namespace

int read_blast_report_within(const char* path, size_t budget) {
    report_reader rd;
    rd.budget = budget;
    rd.budget_known = true;
    return open_text_lines(&rd.in, path) ? read_report(rd, path) : -1;
}

int read_blast_report(const char* path) {
    report_reader rd;
    return open_text_lines(&rd.in, path) ? read_report(rd, path) : -1;
}

int read_open_blast_report(int fd, const char* path) {
    report_reader rd;
    return open_text_lines_fd(&rd.in, fd, path) ? read_report(rd, path) : -1;
}
