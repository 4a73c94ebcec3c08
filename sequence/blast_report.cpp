#include "sequence/blast_report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/messages.h"
#include "model/residues.h"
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

// "Query  12  RESIDUES  71": the word, the start and the residue string.
bool alignment_fields(const std::string& line, int* start, std::string* residues) {
    char word[16];
    int n = 0;
    if (sscanf(line.c_str(), "%15s%d%n", word, start, &n) != 2) return false;
    const char* p = line.c_str() + n;
    while (*p == ' ' || *p == '\t') p++;
    const char* end = p;
    while (*end && *end != ' ' && *end != '\t') end++;
    if (end == p) return false;
    residues->assign(p, end);
    return true;
}

struct report_reader {
    FILE* f;
    const char* path;
    int line_number = 0;
    std::string anchor;
    int query_length = 0;
    // The pair being read.
    bool open = false;
    bool has_subject = false;
    int query_start = 1;
    std::string query;
    std::string name;
    std::vector<residuum*> slots;
    // What this report made, linked only when the whole report was read.
    std::vector<sequence*> made;
    bool failed = false;

    bool next(std::string* line) {
        if (!read_text_line(f, line)) return false;
        line_number++;
        track_hit_name(*line, &anchor);
        return true;
    }
    void refuse(const char* why) {
        error_printf("BLAST report %s, line %d: %s; the report was not read.", path, line_number, why);
        failed = true;
    }
    void drop_pair() {
        for (residuum* r : slots) delete_residuum(r);
        slots.clear();
        open = has_subject = false;
    }
    // The next slot, at most query_length of them.
    void add_slot(char c) {
        i32 k = (i32)slots.size();
        if (k >= query_length) return;
        residuum* r = c == '-' ? seq_new_gap(GAP_TYPED, k) : seq_new_residue((u8)aa_index_of(c), k);
        if (r)
            slots.push_back(r);
        else
            failed = true;
    }
};

void begin_pair(report_reader* rd, const std::string& line) {
    int start;
    std::string residues;
    if (!alignment_fields(line, &start, &residues)) return;
    if (start < 1) return rd->refuse("a query position below 1");
    rd->drop_pair();
    rd->open = true;
    rd->query_start = start;
    rd->query = residues;
    // The pair is named after the hit it belongs to, the anchor in force when
    // it begins (later lines may already name the next hit).
    rd->name = rd->anchor;
}

// One "Sbjct" line of the open pair.
void take_subject(report_reader* rd, const std::string& line) {
    int start;
    std::string subject;
    if (!alignment_fields(line, &start, &subject)) return rd->refuse("a subject line without residues");
    if (start < 1) return rd->refuse("a subject position below 1");
    if (subject.size() != rd->query.size()) return rd->refuse("subject and query lines of different lengths");
    if (!rd->has_subject)
        for (int k = 0; k < rd->query_start - 1; k++) rd->add_slot('-');
    rd->has_subject = true;
    for (size_t p = 0; p < rd->query.size(); p++) {
        // A subject residue opposite a gap of the query has no place.
        if (rd->query[p] == '-') continue;
        rd->add_slot(subject[p]);
    }
}

// The pair is complete: gaps to the query's end, the hit's name, kept.
void finish_pair(report_reader* rd) {
    while ((int)rd->slots.size() < rd->query_length && !rd->failed) rd->add_slot('-');
    sequence* s = rd->failed ? nullptr : new_sequence(rd->name.size() >= 2 ? rd->name.c_str() : nullptr, 0);
    if (!s || !install_own_slots(s, &rd->slots)) {
        delete_sequence(s);
        rd->failed = true;
        return rd->drop_pair();
    }
    rd->made.push_back(s);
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
            for (int k = 0; k < 3 && (have = rd->next(&skipped)); k++)
                if (k == 1 && starts_with(skipped, "Query")) {
                    int start;
                    std::string residues;
                    if (alignment_fields(skipped, &start, &residues)) rd->query = residues;
                }
            if (have) have = rd->next(&line);
            continue;
        }
        if (rd->open && rd->has_subject) finish_pair(rd);
        if (starts_with(line, "Query")) begin_pair(rd, line);
        have = rd->next(&line);
    }
    if (rd->open && rd->has_subject && !rd->failed) finish_pair(rd);
}

}  // namespace

int read_blast_report(const char* path) {
    FILE* f = fopen(path, "r");
    if (!f) return -1;
    report_reader rd;
    rd.f = f;
    rd.path = path;
    long q = 0;
    if (read_query_length(&rd, &q)) {
        if (q < 1 || q > BLAST_MAX_QUERY) {
            rd.refuse("a query length that is out of range");
        } else {
            rd.query_length = (int)q;
            read_pairs(&rd);
        }
    }
    fclose(f);
    rd.drop_pair();
    if (rd.failed) {
        for (sequence* s : rd.made) delete_sequence(s);
        return -2;
    }
    // Each pair follows the one before it, the first at the tail of the list.
    sequence* after = seq_last();
    for (sequence* s : rd.made) {
        seq_insert_after(after, s);
        after = s;
    }
    return 0;
}
