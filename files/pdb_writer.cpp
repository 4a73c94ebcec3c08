#include "files/pdb_writer.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "core/config.h"
#include "core/hooks.h"
#include "files/text_buffer.h"
#include "model/elements.h"
#include "model/memdebug.h"
#include "model/records.h"
#include "model/transform.h"
#include "platform/c_numeric.h"

namespace {

// What one writer run had to bend to keep every value inside its columns.
struct write_state {
    FILE* file;
    int shortened;   // values written with fewer decimals than the format asks
    int overflowed;  // values that fit no way and were written as '*'
    text_buffer text;
};

bool write_block(void* stream, const char* data, size_t n) { return fwrite(data, 1, n, (FILE*)stream) == n; }

void put_stars(char* out, int width, write_state& st) {
    memset(out, '*', (size_t)width);
    st.overflowed++;
}

// v right-justified in exactly `width` columns. A value too wide for the
// asked decimals drops decimals rather than pushing the later columns out;
// one that fits no way (or is not a number) becomes a run of '*'.
void put_fixed(char* out, f32 v, int width, int decimals, write_state& st) {
    if (std::isfinite(v)) {
        for (int d = decimals; d >= 0; d--) {
            char text[NUMBER_TEXT_MAX];
            int n = (int)(fixed_text(text, v, d) - text);
            if (n > width) continue;
            memset(out, ' ', (size_t)(width - n));
            memcpy(out + width - n, text, (size_t)n);
            if (d < decimals) st.shortened++;
            return;
        }
    }
    put_stars(out, width, st);
}

void put_base36(char* out, int width, long long v, const char* digits) {
    for (int i = width - 1; i >= 0; i--, v /= 36) out[i] = digits[v % 36];
}

// Serial and residue numbers: decimal while they fit the columns, then the
// hybrid-36 extension (upper-case block, then lower-case block) that other
// PDB programs read, and '*' beyond that.
void put_number(char* out, long long v, int width, write_state& st) {
    long long power36 = 1, power10 = 1;
    for (int i = 1; i < width; i++) {
        power36 *= 36;
        power10 *= 10;
    }
    if (v > -power10 && v < power10 * 10) {
        char text[24];
        int n = (int)(int_text(text, v) - text);  // at most `width` characters in this range
        memset(out, ' ', (size_t)(width - n));
        memcpy(out + width - n, text, (size_t)n);
        return;
    }
    long long block = 26 * power36;
    long long rest = v - power10 * 10;
    if (rest >= 0 && rest < block) {
        put_base36(out, width, rest + 10 * power36, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    } else if (rest >= block && rest < 2 * block) {
        put_base36(out, width, rest - block + 10 * power36, "0123456789abcdefghijklmnopqrstuvwxyz");
    } else {
        put_stars(out, width, st);
    }
}

char printable_or_blank(char c) { return isgraph((unsigned char)c) ? c : ' '; }

// Up to n characters of s (null: none) at out, left-justified or
// right-justified in n columns.
void put_left(char* out, const char* s, int n) {
    int k = 0;
    for (; s && k < n && s[k]; k++) out[k] = s[k];
    memset(out + k, ' ', (size_t)(n - k));
}

void put_right(char* out, const char* s, int n) {
    int k = 0;
    while (s && k < n && s[k]) k++;
    memset(out, ' ', (size_t)(n - k));
    memcpy(out + n - k, s, (size_t)k);
}

// Columns 13-16: the name field as it was read from a PDB file, so that
// names starting in column 13 (metals, selenium, four-character hydrogen
// names) keep their first character; otherwise a blank and the name.
void put_atom_name(char* out, const atom* a) {
    if (a->pdb_name[0]) {
        for (int i = 0; i < 4; i++) out[i] = printable_or_blank(a->pdb_name[i]);
    } else {
        out[0] = ' ';
        put_left(out + 1, a->name, 3);
    }
}

// Columns 67-78: the element symbol in 77-78, so that ions such as calcium
// read back as themselves and not as whatever their name's first letter
// suggests; returns the end of the record.
char* put_element(char* out, const atom* a) {
    if (a->element == 0 || a->element >= ELEMENT_COUNT) return out;
    const char* symbol = element_table[a->element].symbol;
    size_t n = strlen(symbol);
    if (n == 0 || n > 2) return out;
    memset(out, ' ', 12);
    for (size_t i = 0; i < n; i++) out[12 - n + i] = (char)toupper((unsigned char)symbol[i]);
    return out + 12;
}

// A residue read from HETATM records goes back as HETATM even when it joined
// a chain (a modified amino acid): read as ATOM it would be a residue of
// unknown kind that the trace steps over. Others are ATOM for amino acids
// and nucleotides, HETATM for the rest.
const char* record_name(const residuum* r) {
    bool polymer = (r->flag & (RES_AMINO | RES_NUCLEIC)) && !(r->flag & RES_HETERO);
    return polymer ? "ATOM  " : "HETATM";
}

// One record, column by column:
//   1-6 record name, 7-11 serial, 13-16 atom name, 18-20 residue name,
//   22 chain, 23-26 residue number, 27 insertion code, 31-54 x y z,
//   55-60 occupancy, 61-66 temperature factor, 77-78 element.
void write_atom_record(write_state& st, molecule* m, residuum* r, atom* a, f32 occupancy, f32 temp) {
    f32 x = a->pos[0], y = a->pos[1], z = a->pos[2];
    add_molecule_shift(m, &x, &y, &z);
    view_rotate_f(&x, &y, &z);
    char* line = text_room(&st.text, 80);
    memcpy(line, record_name(r), 6);
    put_number(line + 6, a->number, 5, st);
    line[11] = ' ';
    put_atom_name(line + 12, a);
    line[16] = ' ';
    put_right(line + 17, r->name && r->name[0] ? r->name : "UNK", 3);
    line[20] = ' ';
    line[21] = printable_or_blank(r->chain);
    put_number(line + 22, r->number, 4, st);
    line[26] = printable_or_blank(a->icode);
    memset(line + 27, ' ', 3);
    put_fixed(line + 30, x, 8, 3, st);
    put_fixed(line + 38, y, 8, 3, st);
    put_fixed(line + 46, z, 8, 3, st);
    put_fixed(line + 54, occupancy, 6, 2, st);
    put_fixed(line + 60, temp, 6, 2, st);
    char* end = put_element(line + 66, a);
    *end++ = '\n';
    text_commit(&st.text, end);
}

// Every molecule of the current world, selected or not, then TER after it.
// A null occupancy or temperature takes the atom's own value.
void write_atom_records(write_state& st, const f32* occupancy, const f32* temp) {
    for (molecule* m = cur_world ? cur_world->molecules : nullptr; m; m = m->next) {
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next)
                write_atom_record(st, m, r, a, occupancy ? *occupancy : a->occupancy, temp ? *temp : a->temp);
        text_puts(&st.text, "TER\n");
    }
}

// The atom's partners in bond-list order, four to a record as the format's
// columns hold them; an atom with more partners gets further records.
void write_conect(write_state& st, const atom* a) {
    for (const bond_entry* b = a->bonds; b;) {
        char* line = text_room(&st.text, 32);
        memcpy(line, "CONECT", 6);
        put_number(line + 6, a->number, 5, st);
        char* end = line + 11;
        for (int k = 0; k < 4 && b; k++, b = b->next, end += 5) put_number(end, b->partner->number, 5, st);
        *end++ = '\n';
        text_commit(&st.text, end);
    }
}

void write_conect_records(write_state& st) {
    for (molecule* m = cur_world ? cur_world->molecules : nullptr; m; m = m->next) {
        if (opt_conect_hetero_only && !(m->residua && (m->residua->flag & RES_HETERO))) continue;
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) write_conect(st, a);
    }
}

int finish(write_state& st) {
    text_puts(&st.text, "END\n");
    bool written = text_flush(&st.text);
    if (st.overflowed)
        error_box("Some values do not fit the PDB format; the file was not saved.\n");
    else if (st.shortened)
        error_box("Some values did not fit their PDB columns and were written with fewer decimals.\n");
    if (st.overflowed) return PDB_VALUES_REFUSED;
    return (!written || ferror(st.file)) ? -1 : 0;
}

// The state of one run, its text block included, lives on the heap: it is
// too large for a thread's stack to be sure of.
write_state* begin(FILE* file) {
    write_state* st = (write_state*)memdebug_malloc(sizeof(write_state));
    if (!st) return nullptr;
    st->file = file;
    st->shortened = st->overflowed = 0;
    text_begin(&st->text, write_block, file);
    return st;
}

int end(write_state* st) {
    int result = finish(*st);
    memdebug_free(st);
    return result;
}

}  // namespace

int write_pdb(FILE* file) {
    c_numeric_scope numeric;
    write_state* st = begin(file);
    if (!st) return -1;
    text_puts(&st->text, "HEADER Zelmoranthe 0.75\n");
    write_atom_records(*st, nullptr, nullptr);
    if (opt_save_conect) write_conect_records(*st);
    return end(st);
}

int write_pdb_casp(FILE* file, float temperature_factor) {
    c_numeric_scope numeric;
    write_state* st = begin(file);
    if (!st) return -1;
    const f32 occupancy = 1.0f;
    write_atom_records(*st, &occupancy, &temperature_factor);
    return end(st);
}
