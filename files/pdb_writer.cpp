#include "files/pdb_writer.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "core/config.h"
#include "core/hooks.h"
#include "model/elements.h"
#include "model/records.h"
#include "model/transform.h"
#include "platform/c_numeric.h"

namespace {

// What one writer run had to bend to keep every value inside its columns.
struct write_state {
    FILE* file;
    int shortened;   // values written with fewer decimals than the format asks
    int overflowed;  // values that fit no way and were written as '*'
};

void put_stars(char* out, int width, write_state& st) {
    memset(out, '*', (size_t)width);
    out[width] = '\0';
    st.overflowed++;
}

// v right-justified in exactly `width` columns. A value too wide for the
// asked decimals drops decimals rather than pushing the later columns out;
// one that fits no way (or is not a number) becomes a run of '*'.
void put_fixed(char* out, f32 v, int width, int decimals, write_state& st) {
    if (std::isfinite(v)) {
        for (int d = decimals; d >= 0; d--) {
            char tmp[64];
            if (snprintf(tmp, sizeof tmp, "%*.*f", width, d, (double)v) != width) continue;
            memcpy(out, tmp, (size_t)width + 1);
            if (d < decimals) st.shortened++;
            return;
        }
    }
    put_stars(out, width, st);
}

void put_base36(char* out, int width, long long v, const char* digits) {
    out[width] = '\0';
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
        char tmp[32];
        snprintf(tmp, sizeof tmp, "%*lld", width, v);  // exactly `width` characters in this range
        memcpy(out, tmp, (size_t)width + 1);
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

// Columns 77-78: the element symbol, so that ions such as calcium read back
// as themselves and not as whatever their name's first letter suggests.
void put_element(char* out, const atom* a) {
    out[0] = '\0';
    if (a->element == 0 || a->element >= ELEMENT_COUNT) return;
    const char* symbol = element_table[a->element].symbol;
    size_t n = strlen(symbol);
    if (n == 0 || n > 2) return;
    snprintf(out, 13, "%10s%2s", "", symbol);
    for (char* p = out + 10; *p; p++) *p = (char)toupper((unsigned char)*p);
}

// Columns 13-16: the name field as it was read from a PDB file, so that
// names starting in column 13 (metals, selenium, four-character hydrogen
// names) keep their first character; otherwise a blank and the name.
void put_atom_name(char* out, const atom* a) {
    if (a->pdb_name[0]) {
        for (int i = 0; i < 4; i++) out[i] = printable_or_blank(a->pdb_name[i]);
        out[4] = '\0';
    } else {
        snprintf(out, 5, " %-3.3s", a->name ? a->name : "");
    }
}

void write_atom_record(write_state& st, molecule* m, residuum* r, atom* a, f32 occupancy, f32 temp) {
    f32 x = a->pos[0], y = a->pos[1], z = a->pos[2];
    add_molecule_shift(m, &x, &y, &z);
    view_rotate_f(&x, &y, &z);
    char serial[6], name[5], resnum[5], cx[9], cy[9], cz[9], occ[7], tf[7], element[13];
    put_number(serial, a->number, 5, st);
    put_number(resnum, r->number, 4, st);
    put_fixed(cx, x, 8, 3, st);
    put_fixed(cy, y, 8, 3, st);
    put_fixed(cz, z, 8, 3, st);
    put_fixed(occ, occupancy, 6, 2, st);
    put_fixed(tf, temp, 6, 2, st);
    put_element(element, a);
    put_atom_name(name, a);
    const char* record = (r->flag & (RES_AMINO | RES_NUCLEIC)) ? "ATOM  " : "HETATM";
    fprintf(st.file, "%s%s %s %3.3s %c%s%c   %s%s%s%s%s%s\n", record, serial, name,
            r->name && r->name[0] ? r->name : "UNK", printable_or_blank(r->chain), resnum,
            printable_or_blank(a->icode), cx, cy, cz, occ, tf, element);
}

// Every molecule of the current world, selected or not, then TER after it.
// A null occupancy or temperature takes the atom's own value.
void write_atom_records(write_state& st, const f32* occupancy, const f32* temp) {
    for (molecule* m = cur_world ? cur_world->molecules : nullptr; m; m = m->next) {
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next)
                write_atom_record(st, m, r, a, occupancy ? *occupancy : a->occupancy, temp ? *temp : a->temp);
        fputs("TER\n", st.file);
    }
}

// The atom's partners in bond-list order, four to a record as the format's
// columns hold them; an atom with more partners gets further records.
void write_conect(write_state& st, const atom* a) {
    char number[6];
    for (const bond_entry* b = a->bonds; b;) {
        put_number(number, a->number, 5, st);
        fprintf(st.file, "CONECT%s", number);
        for (int k = 0; k < 4 && b; k++, b = b->next) {
            put_number(number, b->partner->number, 5, st);
            fputs(number, st.file);
        }
        fputc('\n', st.file);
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
    fputs("END\n", st.file);
    if (st.overflowed)
        error_box("Some values do not fit the PDB format and were written as '*'; the file is incomplete.\n");
    else if (st.shortened)
        error_box("Some values did not fit their PDB columns and were written with fewer decimals.\n");
    return (ferror(st.file) || st.overflowed) ? -1 : 0;
}

}  // namespace

int write_pdb(FILE* file) {
    c_numeric_scope numeric;
    write_state st = {file, 0, 0};
    fputs("HEADER Zelmoranthe 0.75\n", file);
    write_atom_records(st, nullptr, nullptr);
    if (opt_save_conect) write_conect_records(st);
    return finish(st);
}

int write_pdb_casp(FILE* file, float temperature_factor) {
    c_numeric_scope numeric;
    write_state st = {file, 0, 0};
    const f32 occupancy = 1.0f;
    write_atom_records(st, &occupancy, &temperature_factor);
    return finish(st);
}
