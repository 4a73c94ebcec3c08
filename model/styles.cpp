#include "model/styles.h"

#include <cstdio>

#include "model/memdebug.h"
#include "model/residues.h"

static bool skipped(const world* w, i32 flag) { return (w->flag & FLAG_SELECTED) && !(flag & FLAG_SELECTED); }

// Calls act(molecule, atom) for every atom of the current world that the
// selection lets through, in list order.
template <typename Act>
static void walk_selection(Act act) {
    world* w = cur_world;
    if (!w) return;
    for (molecule* m = w->molecules; m; m = m->next) {
        if (skipped(w, m->flag)) continue;
        for (residuum* r = m->residua; r; r = r->next) {
            if (skipped(w, r->flag)) continue;
            for (atom* a = r->atoms; a; a = a->next)
                if (!skipped(w, a->flag)) act(m, a);
        }
    }
}

// The OR of one style word over all atoms of each molecule of the world.
static void recompute_style_ors(i32 atom::*field, i32 molecule::*sum) {
    if (!cur_world) return;
    for (molecule* m = cur_world->molecules; m; m = m->next) {
        i32 bits = 0;
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) bits |= a->*field;
        m->*sum = bits;
    }
}

static void set_style_field(i32 bits, i32 atom::*field, i32 molecule::*sum) {
    walk_selection([&](molecule*, atom* a) { a->*field = bits; });
    recompute_style_ors(field, sum);
}

static void add_style_field(i32 bits, i32 atom::*field, i32 molecule::*sum) {
    walk_selection([&](molecule* m, atom* a) {
        a->*field |= bits;
        m->*sum |= bits;
    });
}

void set_atom_style(i32 bits) { set_style_field(bits, &atom::style, &molecule::atom_styles); }
void set_bb_style(i32 bits) { set_style_field(bits, &atom::bb_style, &molecule::bb_styles); }
void add_atom_style(i32 bits) { add_style_field(bits, &atom::style, &molecule::atom_styles); }
void add_bb_style(i32 bits) { add_style_field(bits, &atom::bb_style, &molecule::bb_styles); }

void set_finish(i32 code) {
    walk_selection([&](molecule*, atom* a) { a->finish = (char)code; });
}

void set_bb_finish(i32 code) {
    walk_selection([&](molecule*, atom* a) { a->bb_finish = (char)code; });
}

static void set_rgb(f32 (atom::*field)[3], f32 red, f32 green, f32 blue) {
    walk_selection([&](molecule*, atom* a) {
        f32* c = a->*field;
        c[0] = red;
        c[1] = green;
        c[2] = blue;
    });
}

void set_atom_rgb(f32 red, f32 green, f32 blue) { set_rgb(&atom::color, red, green, blue); }
void set_bb_rgb(f32 red, f32 green, f32 blue) { set_rgb(&atom::bb_color, red, green, blue); }

char residuum_letter(const residuum* r) {
    // The type byte comes from files too (the world dump stores it as read),
    // so it is checked against the table it indexes.
    if (r->flag & RES_NUCLEIC) return r->type < 5 ? na_one_letter[r->type] : 'X';
    return r->type < 20 ? aa_one_letter[r->type] : 'X';
}

static bool is_label_kind(i32 kind) {
    return kind == LABEL_NONE || kind == LABEL_ATOM_NAME || kind == LABEL_ATOM_NUMBER || kind == LABEL_RES_LETTER ||
           kind == LABEL_RES_NUMBER || kind == LABEL_RES_LETTER_NUMBER;
}

// The label text of one atom, formatted into `buf` where needed; null when
// the kind gives no text.
static const char* label_text(const atom* a, i32 kind, char* buf, size_t size) {
    const residuum* r = a->residuum;
    switch (kind) {
    case LABEL_ATOM_NAME:
        return a->name;
    case LABEL_ATOM_NUMBER:
        snprintf(buf, size, "%d", a->number);
        return buf;
    case LABEL_RES_LETTER:
        snprintf(buf, size, "%c", residuum_letter(r));
        return buf;
    case LABEL_RES_NUMBER:
        snprintf(buf, size, "%d", r->number);
        return buf;
    case LABEL_RES_LETTER_NUMBER:
        snprintf(buf, size, "%c%d", residuum_letter(r), r->number);
        return buf;
    default:
        return nullptr;
    }
}

void label_atoms(i32 kind) {
    if (!is_label_kind(kind)) return;
    walk_selection([&](molecule*, atom* a) {
        memdebug_free(a->label);
        a->label = nullptr;
        char buf[16];  // a letter and an i32 with its sign
        a->label = memdebug_strdup(label_text(a, kind, buf, sizeof buf));
    });
}

static f32 width_for(const residuum* r, i32 mode) {
    if (mode != 1) return 1.0f;
    if (r->flag & RES_HELIX) return 1.25f;
    if (r->flag & RES_STRAND) return 1.0f;
    return 0.25f;
}

void set_bb_widths(i32 mode) {
    world* w = cur_world;
    if (!w) return;
    for (molecule* m = w->molecules; m; m = m->next) {
        if (skipped(w, m->flag)) continue;
        for (backbone_point* p = m->backbone; p; p = p->next) {
            // A point whose trace atom is gone has no residuum to judge by.
            const residuum* r = p->atom ? p->atom->residuum : nullptr;
            if (!r || skipped(w, r->flag)) continue;
            p->width = width_for(r, mode);
        }
    }
}
