#include "sequence/seq_files.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/hooks.h"
#include "files/messages.h"
#include "files/one_line.h"
#include "model/memdebug.h"
#include "model/residues.h"
#include "platform/memory.h"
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

// Set by the tests, for a share of what is free; 0: the share of the moment.
size_t read_budget_override = 0;

// Why a read ended before the end of its file.
enum read_stop { READ_ON, STOP_BUDGET, STOP_OUT_OF_MEMORY };

// One read of a sequence file: the slots of the sequence being read, which
// it takes when it is complete, and the memory the read has taken. Each
// letter costs a record of its own (107 bytes with its name and slot, 118
// at the peak of reading one long sequence, as the sequence bench
// measures), so a genome or a file of repeated letters would take all
// memory: the read stops before it passes its budget, taken once when it
// begins, and at once when memory runs out.
struct slot_list {
    std::vector<residuum*> records;
    memory_budget budget{};    // what the read may take, and what set it
    size_t held_at_start = 0;  // the allocator's held bytes when it began
    i32 sequences = 0;         // sequences appended by this read
    long long letters = 0;     // slots they hold (or will hold once installed)
    read_stop stop = READ_ON;
};

void begin_read(slot_list* l) {
    l->budget = read_budget_override ? memory_budget{read_budget_override, BUDGET_AVAILABLE, 0} : memory_budget_now();
    l->held_at_start = memdebug_held_bytes();
}

// What the read would have taken with `more` bytes besides: the allocator's
// growth since it began and the next growth of its tables (each doubles when
// it fills), the list of records with the copy its next growth makes (old
// and new arrays at once), and the slot arrays the records will be
// installed into.
size_t taken_with(const slot_list* l, size_t more) {
    size_t held = memdebug_held_bytes(), n = l->records.size(), cap = l->records.capacity();
    size_t grown = held > l->held_at_start ? held - l->held_at_start : 0;
    size_t list = (n == cap ? 3 * cap + 2 : cap) * sizeof(residuum*);
    return grown + memdebug_table_bytes() + list + (n + 1) * (sizeof(residuum*) + 1) + more;
}

// False, the read stopped, when `more` bytes would pass its budget.
bool room_for(slot_list* l, size_t more) {
    if (l->stop == READ_ON && taken_with(l, more) > l->budget.bytes) l->stop = STOP_BUDGET;
    return l->stop == READ_ON;
}

void push(slot_list* l, residuum* r) {
    if (!r) {
        l->stop = STOP_OUT_OF_MEMORY;
        return;
    }
    try {
        l->records.push_back(r);
        l->letters++;
    } catch (const std::bad_alloc&) {
        delete_residuum(r);
        l->stop = STOP_OUT_OF_MEMORY;
    }
}

// What is kept of a sequence that the read stopped in says so in its name,
// so that no later save passes the part off as the whole sequence: the
// name's words (its first, the identifier, among them) and then how many of
// its letters were read. A part whose name cannot be marked is dropped.
void mark_cut(slot_list* l, sequence* s) {
    char mark[64];
    snprintf(mark, sizeof mark, " (cut after %d letter%s)", s->length, s->length == 1 ? "" : "s");
    size_t n = (s->name ? strlen(s->name) : 0) + strlen(mark) + 1;
    char* name = (char*)memdebug_malloc(n);
    bool marked = false;
    if (name) {
        snprintf(name, n, "%s%s", s->name ? s->name : "", mark);
        seq_set_name(s, name);
        memdebug_free(name);
        marked = s->name != nullptr;
    }
    if (marked) return;
    l->sequences--;
    l->letters -= s->length;
    l->stop = STOP_OUT_OF_MEMORY;
    seq_remove(s);
}

// Gives s the slots read (all its own); on failure they are freed and the
// read stops. `whole` is false when the read stopped inside s; s is then
// marked cut, as it is when its slots are lost.
void install(sequence* s, slot_list* l, bool whole = true) {
    long long n = (long long)l->records.size();
    if (!install_own_slots(s, &l->records)) {
        l->letters -= n;
        l->stop = STOP_OUT_OF_MEMORY;
        whole = false;
    }
    if (!whole) mark_cut(l, s);
}

// True when the read ended before the end of its file: stopped by its
// budget or by memory, or at a line it could not read whole.
bool read_stopped(const text_lines* in, const slot_list* l) {
    return l->stop != READ_ON || in->lines.cut || gzline_failed(&in->lines);
}

// A residue letter of a PIR or FASTA line: upper-cased; "-" a gap of type 20,
// anything else a residue of the letter's type (20 when it has none).
void push_letter(slot_list* l, char c) {
    if (!room_for(l, sizeof(residuum))) return;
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

void discard(slot_list* l) {
    for (residuum* r : l->records) delete_residuum(r);
    l->letters -= (long long)l->records.size();
    l->records.clear();
}

// A new empty sequence appended at once; null, the read stopped, when
// memory runs out.
sequence* append_sequence(slot_list* l, const char* name) {
    sequence* s = new_sequence(name, 0);
    if (!s) {
        l->stop = STOP_OUT_OF_MEMORY;
        return nullptr;
    }
    seq_append(s);
    l->sequences++;
    return s;
}

// The same for a sequence the file begins, when the read's budget leaves
// room for it.
sequence* start_sequence(slot_list* l, const char* name) {
    return room_for(l, sizeof(sequence) + (name ? strlen(name) : 0) + 1) ? append_sequence(l, name) : nullptr;
}

// Gives each line of the file to `line` until the file ends or the read
// stops; memory that runs out in the middle of a line stops it too.
template <typename F>
void read_lines(text_lines* in, slot_list* l, F line) {
    try {
        while (l->stop == READ_ON && next_text_line(in)) line(in->lines.line, in->lines.len);
    } catch (const std::bad_alloc&) {
        l->stop = STOP_OUT_OF_MEMORY;
    }
}

// A size for a message: in MB, from 10 GB on in GB.
std::string size_text(size_t bytes) {
    char text[32];
    if (bytes >= (size_t)10 << 30)
        snprintf(text, sizeof text, "%zu GB", bytes >> 30);
    else
        snprintf(text, sizeof text, "%zu MB", bytes >> 20);
    return text;
}

// What set a read's budget, named as the message gives it.
std::string budget_reason(const memory_budget& b) {
    switch (b.bound) {
    case BUDGET_ADDRESS_SPACE:
        return "a share of the room left under the program's address-space limit of " + size_text(b.limit);
    case BUDGET_CONTROL_GROUP:
        return "a share of the room left under the memory limit of " + size_text(b.limit) +
               " of the program's control group";
    case BUDGET_AVAILABLE:
        break;
    }
    return "a share of what is free, so that the machine stays usable";
}

// Closes the file; a read that stopped says why and what it kept, any other
// as close_text_lines does.
void end_read(text_lines* in, const slot_list* l) {
    if (l->stop == READ_ON) {
        close_text_lines(in);
        return;
    }
    end_text_lines(in);
    std::string why = l->stop == STOP_OUT_OF_MEMORY
                          ? std::string("memory ran out")
                          : "the rest would take more than the " + size_text(l->budget.bytes) +
                                " of memory that reading a file may take now (" + budget_reason(l->budget) + ")";
    error_printf("Reading %s stopped after %d sequence(s) of %lld letters in all: %s. What was read before is kept.\n",
                 in->path, l->sequences, l->letters, why.c_str());
}

// The Unicode white-space characters above 127 (U+0085, U+00A0, U+1680,
// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool unicode_blank(unsigned code) {
    return code == 0x85 || code == 0xA0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 ||
           code == 0x2029 || code == 0x202F || code == 0x205F || code == 0x3000;
}

// How many bytes of the text at p (ending at `end`) end an identifier; 0
// when p holds a byte of one. Readers of our files end an identifier at any
// white space, Biopython at a Unicode one in UTF-8 too: a blank, a control
// character or such a character ends it, and DEL, which the writers write
// as a blank. Every other byte above 127 belongs to it, so UTF-8 and Latin-1
// names keep every letter.
size_t separator_length(const char* p, const char* end) {
    const unsigned char* u = (const unsigned char*)p;
    if (u[0] <= ' ' || u[0] == 0x7f) return 1;
    auto follows = [&](size_t k) { return end - p > (ptrdiff_t)k && (u[k] & 0xC0) == 0x80; };
    if ((u[0] & 0xE0) == 0xC0 && follows(1)) return unicode_blank((u[0] & 0x1Fu) << 6 | (u[1] & 0x3Fu)) ? 2 : 0;
    if ((u[0] & 0xF0) != 0xE0 || !follows(1) || !follows(2)) return 0;
    unsigned code = (u[0] & 0x0Fu) << 12 | (u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu);
    return code >= 0x800 && unicode_blank(code) ? 3 : 0;  // no overlong form
}

// The bytes from p up to the first that ends an identifier.
size_t identifier_length(const char* p, const char* end) {
    size_t n = 0;
    while (p + n < end && !separator_length(p + n, end)) n++;
    return n;
}

// How much of a PIR line is read: a title line up to where its identifier
// ends, a residue line up to its first blank, control character or byte
// above 127, which no residue letter uses.
size_t pir_line_length(const char* line, size_t len) {
    if (len && line[0] == '>') return identifier_length(line, line + len);
    size_t n = 0;
    while (n < len && (unsigned char)line[n] > ' ' && (unsigned char)line[n] <= 127) n++;
    return n;
}

struct pir_reader {
    sequence* open = nullptr;  // the sequence residues go to
    slot_list slots;
    bool closed = true;             // a "*" line was read since the last ">" (or none yet)
    bool skip_description = false;  // the next line is a description
    void finish(bool whole = true) {
        if (open) install(open, &slots, whole);
        open = nullptr;
    }
};

void pir_line(pir_reader* rd, const char* line, size_t len) {
    if (len && line[0] == '>') {
        rd->finish();
        const char* semi = (const char*)memchr(line, ';', len);
        const char* name = semi ? semi + 1 : line + 1;
        rd->open = start_sequence(&rd->slots, std::string(name, (size_t)(line + len - name)).c_str());
        rd->skip_description = rd->closed;
        rd->closed = false;
        return;
    }
    if (rd->skip_description) {
        rd->skip_description = false;
        return;
    }
    if (!rd->open) return;
    for (size_t k = 0; k < len && rd->slots.stop == READ_ON; k++)
        if (line[k] != '*') push_letter(&rd->slots, line[k]);
    if (memchr(line, '*', len)) {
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
            error_printf("Cannot create %s: %s.", path, strerror(r.error));
        else
            error_printf("Cannot create %s.\n%s", path, refusal.c_str());
        return -1;
    }
    write(r.file);
    if (finish_replacing(r, true)) return 0;
    std::string refusal = replacing_refusal(r);
    if (refusal.empty())
        error_printf("Cannot write %s; the file is left as it was.", path);
    else
        error_printf("Cannot write %s.\n%s", path, refusal.c_str());
    return -1;
}

// Where the identifier of a name begins (after leading blanks and control
// characters) and how long it is; 0 long when the name has none. Readers of
// our files, ours included, take this first word as the record's identifier
// and the rest of the header as its description.
struct id_span {
    size_t at = 0, length = 0;
};

id_span identifier_in(const char* name) {
    id_span w;
    if (!name) return w;
    const char* end = name + strlen(name);
    while (name + w.at < end) {
        size_t skip = separator_length(name + w.at, end);
        if (!skip) break;
        w.at += skip;
    }
    w.length = identifier_length(name + w.at, end);
    return w;
}

std::string identifier_of(const char* name) {
    id_span w = identifier_in(name);
    return std::string(name ? name + w.at : "", w.length);
}

// Text for a made identifier: what would end it (readers end an identifier
// there) and ':' or ';' (the field marks of PIR) each become one '_'.
std::string identifier_text(const char* text) {
    std::string id;
    const char* end = text + strlen(text);
    for (const char* p = text; p < end;) {
        size_t n = separator_length(p, end);
        id += n || *p == ':' || *p == ';' ? '_' : *p;
        p += n ? n : 1;
    }
    return id;
}

// What a made identifier of a gathered chain begins with: the name of its
// molecule (the entry's code where the file gave one), else the name of its
// world without extensions ("2hhb.ent" gives "2hhb"); empty for any other
// sequence. The model keeps no file name per molecule, so a nameless chain
// of a second file opened into a world takes the world's (the first file's).
std::string source_stem(const sequence* s) {
    if (!s->source) return "";
    std::string stem = identifier_text(identifier_of(s->source->name).c_str());
    if (!stem.empty()) return stem;
    const world* w = s->source->owner;
    if (!w || !w->name) return "";
    stem = identifier_text(w->name);
    size_t dot = stem.find('.');
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    return stem;
}

// The chain letter of a gathered sequence's molecule; 0 when it has none.
char source_chain(const sequence* s) {
    const residuum* r = s->source ? s->source->residua : nullptr;
    return r && isalnum((unsigned char)r->chain) ? r->chain : 0;
}

// An identifier made for the record at `place` (1-based): `base` (the
// identifier of its name, else the stem of its chain), then its chain letter,
// else its place.
std::string made_identifier(const sequence* s, std::string base, i32 place) {
    if (base.empty()) base = source_stem(s);
    if (base.empty()) return "sequence_" + std::to_string(place);
    char chain = source_chain(s);
    return base + "_" + (chain ? std::string(1, chain) : std::to_string(place));
}

// The identifiers of the records of one file, in list order, all different:
// programs that index records by identifier refuse a file that repeats one,
// and one without an identifier makes them refuse the file or read an empty
// one. A name whose identifier no other record of the file has keeps it; a
// repeated one (the chains of one entry all carry the entry's name), and a
// sequence without a name (chains of most PDB files), get a made one; a made
// identifier already taken takes the place too.
std::vector<std::string> record_ids() {
    std::unordered_map<std::string, i32> uses;
    for (const sequence* s = seq_list; s; s = s->next) uses[identifier_of(s->name)]++;
    std::unordered_set<std::string> taken;
    for (const auto& u : uses)
        if (u.second == 1 && !u.first.empty()) taken.insert(u.first);
    std::vector<std::string> ids;
    i32 place = 0;
    for (const sequence* s = seq_list; s; s = s->next) {
        place++;
        std::string own = identifier_of(s->name);
        if (!own.empty() && uses[own] == 1) {
            ids.push_back(own);
            continue;
        }
        std::string id = made_identifier(s, own, place);
        while (taken.count(id)) id += "_" + std::to_string(place);
        taken.insert(id);
        ids.push_back(id);
    }
    return ids;
}

// What follows the identifier on a FASTA header: the rest of the name when
// the identifier is the name's own, else the whole given name, so the
// description keeps it. It begins with a blank: a reader that ends
// identifiers only at ASCII white space (seqret) would otherwise take a
// Unicode blank that ended the name's identifier as part of it.
std::string fasta_description(const sequence* s, const std::string& id) {
    id_span w = identifier_in(s->name);
    if (!w.length) return "";
    bool own = id.compare(0, std::string::npos, s->name + w.at, w.length) == 0;
    std::string rest = one_line_text(s->name + w.at + (own ? w.length : 0));
    return rest.empty() || rest[0] == ' ' ? rest : " " + rest;
}

// The letters of s with a line end after every seq_block_width of them.
void write_wrapped(FILE* f, const sequence* s) {
    for (i32 k = 0; k < s->length; k++) {
        fputc(seq_slot_letter(s->residua[k]), f);
        if (seq_block_width > 0 && (k + 1) % seq_block_width == 0) fputc('\n', f);
    }
}

// The PIR title line holds the identifier alone (some readers take the
// whole line as the identifier); the given name stays in the description.
void write_pir(FILE* f) {
    std::vector<std::string> ids = record_ids();
    size_t k = 0;
    for (const sequence* s = seq_list; s; s = s->next, k++) {
        id_span w = identifier_in(s->name);
        fprintf(f, ">P1;%s\n", ids[k].c_str());
        fprintf(f, "Zelmoranthe:%s:1::%d:::\n", w.length ? one_line_text(s->name + w.at).c_str() : ids[k].c_str(),
                s->length);
        write_wrapped(f, s);
        fputs("*\n\n", f);
    }
}

void write_fasta(FILE* f) {
    std::vector<std::string> ids = record_ids();
    size_t k = 0;
    for (const sequence* s = seq_list; s; s = s->next, k++) {
        fprintf(f, "> %s%s\n", ids[k].c_str(), fasta_description(s, ids[k]).c_str());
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

void set_sequence_read_budget(size_t bytes) { read_budget_override = bytes; }

int read_monsster_seq(const char* path) {
    text_lines in;
    if (!open_text_lines(&in, path)) return -1;
    slot_list slots;
    begin_read(&slots);
    read_lines(&in, &slots, [&](const char* line, size_t len) {
        int number;
        char name[1000], third[1000];
        if (len >= sizeof name || sscanf(line, "%d %999s %999s", &number, name, third) != 3) return;
        if (!room_for(&slots, sizeof(residuum) + strlen(name) + 1)) return;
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
    });
    // The residues read are kept also when the read stopped: the room
    // their sequence takes besides its slot arrays is a few bytes.
    if (!slots.records.empty()) {
        sequence* s = append_sequence(&slots, "SEQ");
        if (s)
            install(s, &slots, !read_stopped(&in, &slots));
        else
            discard(&slots);
    }
    end_read(&in, &slots);
    return 0;
}

int read_pir_alignment(const char* path) {
    text_lines in;
    if (!open_text_lines(&in, path)) return -1;
    pir_reader rd;
    begin_read(&rd.slots);
    read_lines(&in, &rd.slots,
               [&](const char* line, size_t len) { pir_line(&rd, line, pir_line_length(line, len)); });
    rd.finish(!read_stopped(&in, &rd.slots));
    end_read(&in, &rd.slots);
    return 0;
}

int read_fasta_sequences(const char* path) {
    text_lines in;
    if (!open_text_lines(&in, path)) return -1;
    sequence* open = nullptr;
    slot_list slots;
    begin_read(&slots);
    read_lines(&in, &slots, [&](const char* line, size_t len) {
        if (len && line[0] == '>') {
            if (open) install(open, &slots);
            size_t from = 1;
            while (from < len && (line[from] == ' ' || line[from] == '\t')) from++;
            open = start_sequence(&slots, line + from);
            return;
        }
        for (size_t k = 0; open && k < len && slots.stop == READ_ON; k++)
            if ((unsigned char)line[k] > 32 && line[k] != '*') push_letter(&slots, line[k]);
    });
    if (open) install(open, &slots, !read_stopped(&in, &slots));
    end_read(&in, &slots);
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
