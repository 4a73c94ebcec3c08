#include "files/alchemy_reader.h"

#include <algorithm>
#include <cstdio>

#include "core/hooks.h"
#include "files/gzline.h"
#include "files/line_words.h"
#include "files/messages.h"
#include "files/small_molecule.h"
#include "model/memdebug.h"
#include "platform/c_numeric.h"

namespace {

struct header {
    i32 atoms, bonds, charges;
    const char* name;  // null when the header names no molecule
};

// "22 ATOMS, 24 BONDS, 0 CHARGES[, name]": the name is optional, as files
// written without a title have none.
bool read_header(char* line, header* h) {
    char* w[7];
    int n = split_words(line, w, 7);
    if (n < 6 || !word_int(w[0], &h->atoms) || !word_int(w[2], &h->bonds) || !word_int(w[4], &h->charges)) return false;
    h->name = n == 7 ? w[6] : nullptr;
    return h->atoms > 0;
}

// "serial type x y z [charge]"
void atom_line(small_reader* r, char* line, i32* index) {
    char* w[5];
    atom_values v;
    if (split_words(line, w, 5) < 5 || !word_int(w[0], &v.number) || !word_xyz(w + 2, v.xyz)) {
        small_skip_line(r);
        return;
    }
    v.name = w[1];
    v.element = guess_element_alc(w[1]);
    v.index = ++*index;
    small_add_atom(r, v);
}

// The atoms of the molecule by serial, for the bond section: sorted by
// serial, ties in list order, so a look-up finds the first atom of a serial
// as a walk of the list would.
struct serial_entry {
    i32 number, order;
    atom* a;
};

struct serial_index {
    serial_entry* items;
    i32 count;
};

bool build_index(serial_index* ix, molecule* m) {
    ix->count = 0;
    ix->items = (serial_entry*)memdebug_malloc(sizeof(serial_entry) * (size_t)m->natoms);
    if (!ix->items) return false;
    for (residuum* res = m->residua; res; res = res->next)
        for (atom* a = res->atoms; a; a = a->next, ix->count++) ix->items[ix->count] = {a->number, ix->count, a};
    std::sort(ix->items, ix->items + ix->count, [](const serial_entry& x, const serial_entry& y) {
        return x.number != y.number ? x.number < y.number : x.order < y.order;
    });
    return true;
}

atom* find_serial(const serial_index& ix, i32 number) {
    const serial_entry* begin = ix.items;
    const serial_entry* end = begin + ix.count;
    const serial_entry* e =
        std::lower_bound(begin, end, number, [](const serial_entry& x, i32 n) { return x.number < n; });
    return e != end && e->number == number ? e->a : nullptr;
}

// "index first second type": a bond joins two atoms of the file; one whose
// serial names no atom is skipped, as is one joining an atom to itself.
void bond_line(small_reader* r, const serial_index& ix, char* line, i32* bonds) {
    char* w[4];
    i32 index, first, second;
    if (split_words(line, w, 4) < 4 || !word_int(w[0], &index) || !word_int(w[1], &first) || !word_int(w[2], &second)) {
        small_skip_line(r);
        return;
    }
    atom* a = find_serial(ix, first);
    atom* b = find_serial(ix, second);
    if (!a || !b || a == b) return;
    u8 order = (u8)alc_bond_type(w[3]);
    add_bond(a, b, order);
    add_bond(b, a, order);
    ++*bonds;
}

// Reads up to `count` lines of a section; a short file ends it early.
template <typename Line>
void read_section(small_reader* r, gz_lines* in, const char* section, i32 count, Line&& line) {
    i32 i = 0;
    for (; i < count && small_next_line(r, in); i++) line(in->line);
    small_note_section(r, section, i, count);
}

i32 read_bonds(small_reader* r, gz_lines* in, i32 count) {
    i32 bonds = 0;
    if (count <= 0 || !r->mol || !r->mol->natoms) return bonds;
    serial_index ix;
    if (!build_index(&ix, r->mol)) {
        r->out_of_memory = true;
        return bonds;
    }
    read_section(r, in, "bond", count, [&](char* line) { bond_line(r, ix, line, &bonds); });
    memdebug_free(ix.items);
    return bonds;
}

}  // namespace

int read_alc(gz_input* file) {
    small_reader r;
    if (!small_start(&r, false, true)) return READ_FAILED;
    c_numeric_scope numeric;
    gz_lines in;
    gzline_begin(&in, file);  // without memory it reads as a failed file
    header h = {};
    bool have_header = small_next_line(&r, &in) && read_header(in.line, &h);
    if (!have_header && !gzline_failed(&in)) {
        error_box("The Alchemy header (atom, bond and charge counts) cannot be read; nothing was loaded.\n");
        gzline_end(&in);
        return READ_FAILED;
    }
    i32 index = 0, bonds = 0;
    if (have_header && small_open_molecule(&r, h.name) && small_open_residuum(&r, "UNK", 1)) {
        read_section(&r, &in, "atom", h.atoms, [&](char* line) { atom_line(&r, line, &index); });
        bonds = read_bonds(&r, &in, h.bonds);
    }
    small_close_molecule(&r);
    char status[128];
    snprintf(status, sizeof status, "%d atom(s), %d bond(s), %d charge(s) loaded.", r.atoms, bonds, h.charges);
    int result = small_finish(&r, &in, "Alchemy", status);
    gzline_end(&in);
    return result;
}
