#include "sequence/seq_files.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "files/messages.h"
#include "model/memdebug.h"
#include "model/residues.h"
#include "platform/open_plain.h"
#include "platform/replace_file.h"
#include "sequence/blast_report.h"
#include "sequence/seq_io.h"
#include "sequence/seq_rows.h"
#include "sequence/sequences.h"

const char* const seq_open_filters = "MONSSTER SEQ (SEQ*.*)|*.*|BLAST (*.*)|*.*|FASTA (*.*)|*.*|PIR (*.*)|*.*";
const char* const seq_save_filters = "HTML|*.htm;*.html|Text|*.txt|PIR|*.*|FASTA|*.*";

namespace {

// ---- Reading ---------------------------------------------------------------

// The slots of a sequence being read, installed when it is complete.
struct slot_list {
    std::vector<residuum*> records;
    bool failed = false;  // memory ran out: the sequence keeps what it had
};

void push(slot_list* l, residuum* r) {
    if (!r) {
        l->failed = true;
        return;
    }
    l->records.push_back(r);
}

void discard(slot_list* l) {
    for (residuum* r : l->records) delete_residuum(r);
    l->records.clear();
}

// Gives s the slots read (all its own); on failure they are freed.
void install(sequence* s, slot_list* l) { install_own_slots(s, &l->records); }

// A residue letter of a PIR or FASTA line: upper-cased; "-" a gap of type 20,
// anything else a residue of the letter's type (20 when it has none).
void push_letter(slot_list* l, char c) {
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    residuum* r;
    if (c == '-') {
        r = seq_new_gap(GAP_ALIGNED, 0);
        if (r) r->flag |= RES_AMINO;
    } else {
        r = seq_new_residue((u8)aa_index_of(c), 0);
    }
    push(l, r);
}

// A new empty sequence appended at once; null when memory runs out.
sequence* start_sequence(const char* name) {
    sequence* s = new_sequence(name, 0);
    if (s) seq_append(s);
    return s;
}

// A PIR line is cut at its first blank, control or non-ASCII character.
void cut_pir_line(std::string* line) {
    size_t n = 0;
    while (n < line->size() && (unsigned char)(*line)[n] > 32 && (unsigned char)(*line)[n] <= 127) n++;
    line->resize(n);
}

struct pir_reader {
    sequence* open = nullptr;  // the sequence residues go to
    slot_list slots;
    bool closed = true;             // a "*" line was read since the last ">" (or none yet)
    bool skip_description = false;  // the next line is a description
    void finish() {
        if (open) install(open, &slots);
        open = nullptr;
    }
};

void pir_line(pir_reader* rd, const std::string& line) {
    if (!line.empty() && line[0] == '>') {
        rd->finish();
        size_t semi = line.find(';');
        rd->open = start_sequence(line.c_str() + (semi == std::string::npos ? 1 : semi + 1));
        rd->skip_description = rd->closed;
        rd->closed = false;
        return;
    }
    if (rd->skip_description) {
        rd->skip_description = false;
        return;
    }
    if (!rd->open) return;
    for (char c : line)
        if (c != '*') push_letter(&rd->slots, c);
    if (line.find('*') != std::string::npos) {
        rd->finish();
        rd->closed = true;
    }
}

// ---- Writing ---------------------------------------------------------------

// Runs a writer into a replacement of `path`; reports a file that could not
// be written completely.
int write_replacing(const char* path, void (*write)(FILE*)) {
    replacing_file r = open_replacing(path);
    if (!r.file) {
        std::string refusal = replacing_refusal(r);
        if (refusal.empty())
            error_printf("Cannot create %s: %s.", path, strerror(errno));
        else
            error_printf("Cannot create %s.\n%s", path, refusal.c_str());
        return -1;
    }
    write(r.file);
    if (finish_replacing(r, true)) return 0;
    error_printf("Cannot write %s; the file is left as it was.", path);
    return -1;
}

// A name that programs reading the file can take as an identifier: it holds
// a character other than a blank.
bool is_identifier(const char* name) {
    for (const char* p = name; p && *p; p++)
        if ((unsigned char)*p > ' ') return true;
    return false;
}

// Text for a made identifier: no blank or control character (readers end an
// identifier there) and no ':' or ';' (the field marks of PIR).
std::string identifier_text(const char* text) {
    std::string id = text;
    for (char& c : id)
        if ((unsigned char)c <= ' ' || c == ':' || c == ';') c = '_';
    return id;
}

// The name of the world a gathered sequence came from, without extensions
// ("2hhb.ent" gives "2hhb"); empty for any other sequence.
std::string source_stem(const sequence* s) {
    const world* w = s->source ? s->source->owner : nullptr;
    if (!w || !w->name) return "";
    std::string stem = identifier_text(w->name);
    size_t dot = stem.find('.');
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    return stem;
}

// The chain letter of a gathered sequence's molecule; 0 when it has none.
char source_chain(const sequence* s) {
    const residuum* r = s->source ? s->source->residua : nullptr;
    return r && isalnum((unsigned char)r->chain) ? r->chain : 0;
}

// The identifiers of the records of one file, in list order. Chains gathered
// from PDB files have no name, and a record without an identifier makes
// other programs refuse the whole file or read an empty one: such a sequence
// is written under a name made from its world and chain letter, else from
// its place in the list, and a made name already written takes the place too.
struct record_ids {
    std::set<std::string> written;
    i32 place = 0;
    std::string next(const sequence* s);
};

std::string record_ids::next(const sequence* s) {
    place++;
    std::string id;
    if (is_identifier(s->name)) {
        id = s->name;
    } else {
        std::string stem = source_stem(s);
        char chain = source_chain(s);
        if (stem.empty())
            id = "sequence_" + std::to_string(place);
        else
            id = stem + "_" + (chain ? std::string(1, chain) : std::to_string(place));
        if (written.count(id)) id += "_" + std::to_string(place);
    }
    written.insert(id);
    return id;
}

// The letters of s with a line end after every seq_block_width of them.
void write_wrapped(FILE* f, const sequence* s) {
    for (i32 k = 0; k < s->length; k++) {
        fputc(seq_slot_letter(s->residua[k]), f);
        if (seq_block_width > 0 && (k + 1) % seq_block_width == 0) fputc('\n', f);
    }
}

void write_pir(FILE* f) {
    record_ids ids;
    for (const sequence* s = seq_list; s; s = s->next) {
        std::string id = ids.next(s);
        fprintf(f, ">P1;%s\n", id.c_str());
        fprintf(f, "Zelmoranthe:%s:1::%d:::\n", id.c_str(), s->length);
        write_wrapped(f, s);
        fputs("*\n\n", f);
    }
}

void write_fasta(FILE* f) {
    record_ids ids;
    for (const sequence* s = seq_list; s; s = s->next) {
        fprintf(f, "> %s\n", ids.next(s).c_str());
        write_wrapped(f, s);
        fputs("\n\n", f);
    }
}

bool selected(const residuum* r) { return r && (r->flag & FLAG_SELECTED); }

void write_html_sequence_row(FILE* f, const seq_row& row) {
    bool bold = false;
    for (i32 c = 0; c < row.length; c++) {
        const residuum* r = row.seq->residua[row.start + c];
        if (selected(r) != bold) fputs(bold ? "</B>" : "<B>", f);
        bold = selected(r);
        fputc(seq_slot_letter(r), f);
    }
    if (bold) fputs("</B>", f);
    fputc('\n', f);
}

void write_html_ruler_row(FILE* f, const seq_row& row) {
    for (i32 c = 0; c < row.length; c++) {
        u32 color = row.cells[c].color;
        if (c == 0 || color != row.cells[c - 1].color) {
            if (c > 0) fputs("</FONT>", f);
            fprintf(f, "<FONT COLOR=\"#%02X%02X%02X\">", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
        }
        fprintf(f, "%c", row.cells[c].c);
    }
    fputs("</FONT>\n", f);
}

// The grid as shown; the table is rebuilt first when the list changed since.
void ensure_rows() {
    if (seq_rows_stale()) build_seq_rows();
}

void write_html(FILE* f) {
    fputs("<!--- Written by Zelmoranthe 0.75 ---!>\n", f);
    fputs("<PRE>", f);
    for (i32 r = 0; r < seq_row_count; r++) {
        const seq_row& row = seq_rows[r];
        if (row.kind == SEQ_ROW_SEQUENCE)
            write_html_sequence_row(f, row);
        else if (row.kind == SEQ_ROW_RULER)
            write_html_ruler_row(f, row);
        else
            fputc('\n', f);
    }
    fputs("</PRE>\n", f);
}

void write_text(FILE* f) {
    for (i32 r = 0; r < seq_row_count; r++) {
        const seq_row& row = seq_rows[r];
        for (i32 c = 0; row.kind != SEQ_ROW_BLANK && c < row.length; c++)
            fputc(row.kind == SEQ_ROW_SEQUENCE ? seq_slot_letter(row.seq->residua[row.start + c]) : row.cells[c].c, f);
        fputc('\n', f);
    }
}

// Something that is there but no plain file (a pipe would hold a plain
// open for good) counts too: the writer then refuses it.
bool file_exists(const char* path) {
    std::string refusal;
    int fd = open_plain_file(path, &refusal);
    if (fd >= 0) close(fd);
    return fd >= 0 || !refusal.empty();
}

}  // namespace

int read_monsster_seq(const char* path) {
    FILE* f = open_text_file(path);
    if (!f) return -1;
    slot_list slots;
    std::string line;
    while (read_text_line(f, &line)) {
        int number;
        char name[1000], third[1000];
        if (line.size() >= sizeof name || sscanf(line.c_str(), "%d %999s %999s", &number, name, third) != 3)
            continue;
        residuum* r = seq_new_gap(0, number);
        if (r) {
            r->name = memdebug_strdup(name);
            r->type = (u8)aa_index_of(residuum_code(name));
            r->flag |= RES_AMINO;
            if (!r->name) {
                delete_residuum(r);
                r = nullptr;
            }
        }
        push(&slots, r);
    }
    if (line_too_long(line)) report_long_line(path);
    fclose(f);
    if (slots.failed) {
        discard(&slots);
        return 0;
    }
    if (slots.records.empty()) return 0;
    sequence* s = start_sequence("SEQ");
    if (s)
        install(s, &slots);
    else
        discard(&slots);
    return 0;
}

int read_pir_alignment(const char* path) {
    FILE* f = open_text_file(path);
    if (!f) return -1;
    pir_reader rd;
    std::string line;
    while (read_text_line(f, &line)) {
        cut_pir_line(&line);
        pir_line(&rd, line);
    }
    if (line_too_long(line)) report_long_line(path);
    rd.finish();
    fclose(f);
    return 0;
}

int read_fasta_sequences(const char* path) {
    FILE* f = open_text_file(path);
    if (!f) return -1;
    sequence* open = nullptr;
    slot_list slots;
    std::string line;
    while (read_text_line(f, &line)) {
        if (!line.empty() && line[0] == '>') {
            if (open) install(open, &slots);
            size_t from = line.find_first_not_of(" \t", 1);
            open = start_sequence(from == std::string::npos ? "" : line.c_str() + from);
            continue;
        }
        for (char c : line)
            if (open && (unsigned char)c > 32 && c != '*') push_letter(&slots, c);
    }
    if (line_too_long(line)) report_long_line(path);
    if (open) install(open, &slots);
    fclose(f);
    return 0;
}

int write_alignment_html(const char* path) {
    ensure_rows();
    return write_replacing(path, write_html);
}

int write_alignment_text(const char* path) {
    ensure_rows();
    return write_replacing(path, write_text);
}

int write_alignment_pir(const char* path) { return write_replacing(path, write_pir); }
int write_alignment_fasta(const char* path) { return write_replacing(path, write_fasta); }

void open_sequence_file(const char* path, int filter) {
    switch (filter) {
    case OPEN_MONSSTER_SEQ: read_monsster_seq(path); break;
    case OPEN_BLAST: read_blast_report(path); break;
    case OPEN_FASTA: read_fasta_sequences(path); break;
    case OPEN_PIR: read_pir_alignment(path); break;
    default: break;
    }
}

int save_sequence_file(const char* path, int filter) {
    if (file_exists(path) && !question_box("Output file already exists. Do you wish to overwrite it?")) {
        set_status_text("Save cancelled.");
        return 1;
    }
    switch (filter) {
    case SAVE_HTML: return write_alignment_html(path);
    case SAVE_TEXT: return write_alignment_text(path);
    case SAVE_PIR: return write_alignment_pir(path);
    case SAVE_FASTA: return write_alignment_fasta(path);
    default: return 1;
    }
}
