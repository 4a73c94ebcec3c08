#include "files/world_dump.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

#include "files/gzip_writer.h"
#include "files/text_buffer.h"
#include "model/memdebug.h"
#include "model/records.h"
#include "platform/c_numeric.h"

// The dump must stay within a tenth of the size zlib's default level made
// of it. libdeflate's level 1 is by far its fastest but up to 16 % larger,
// level 5 about 5 % smaller; members at the two levels in turn make the
// file 6 to 8 % larger in less time than level 4 (3 to 5 % larger) takes
// alone. A larger share of level 1 goes past a tenth on some worlds (a
// single long chain). bench/save_bench.cpp measures the levels and this mix.
const int world_dump_gzip_levels[] = {1, 5};
const size_t world_dump_gzip_level_count = sizeof world_dump_gzip_levels / sizeof world_dump_gzip_levels[0];

namespace {

bool write_block(void* stream, const char* data, size_t n) { return gzip_writer_put((gzip_writer*)stream, data, n); }

void put(text_buffer* o, const char* format, ...) __attribute__((format(printf, 2, 3)));

void put(text_buffer* o, const char* format, ...) {
    va_list args;
    va_start(args, format);
    text_vprintf(o, format, args);
    va_end(args);
}

// A key and a text on one line; an absent text is written empty, and a text
// of any length whole. A line break inside a text would split the record,
// so it is written as a blank.
void put_text(text_buffer* o, const char* key, const char* text) {
    text_puts(o, key);
    for (const char* p = text ? text : ""; *p;) {
        size_t n = strcspn(p, "\r\n");
        text_put(o, p, n);
        p += n;
        if (*p) {
            text_put(o, " ", 1);
            p++;
        }
    }
    text_put(o, "\n", 1);
}

// Three "%9.4f" fields back to back, as the format has them. A value that
// fills its field would run into the one before it and be read as part of
// it, so such a field (never one below 1000 or negative) gets a blank first.
void put_fields(text_buffer* o, const char* key, const f32* v) {
    text_puts(o, key);
    for (int i = 0; i < 3; i++) {
        char field[NUMBER_TEXT_MAX];
        size_t n = (size_t)(fixed_text(field, v[i], 9, 4) - field);
        if (i > 0 && (isdigit((unsigned char)field[0]) || isalpha((unsigned char)field[0]))) text_put(o, " ", 1);
        text_put(o, field, n);
    }
    text_put(o, "\n", 1);
}

void put_lights(text_buffer* o, const light* lights) {
    for (int i = 0; i < 8; i++) {
        const light& l = lights[i];
        put(o, "wl %d %d %.2f %.2f %.2f  %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", i, l.enabled,
            l.position[0], l.position[1], l.position[2], l.ambient[0], l.ambient[1], l.ambient[2], l.diffuse[0],
            l.diffuse[1], l.diffuse[2], l.specular[0], l.specular[1], l.specular[2]);
    }
}

void put_view(text_buffer* o, const view* v) {
    put(o, "wrotx %lf %lf %lf\n", v->rotx[0], v->rotx[1], v->rotx[2]);
    put(o, "wroty %lf %lf %lf\n", v->roty[0], v->roty[1], v->roty[2]);
    put(o, "wrotz %lf %lf %lf\n", v->rotz[0], v->rotz[1], v->rotz[2]);
    put(o, "wsc %f\n", v->sc);
    put_fields(o, "wdxdy ", v->dxdy);
    put_fields(o, "waxyz ", v->axyz);
    const i32* bg = v->bg;
    put(o, "wbg %d %d %d %d %d %d %d %d %d\n", bg[0], bg[1], bg[2], bg[3], bg[4], bg[5], bg[6], bg[7], bg[8]);
    put(o, "wnbg %d\nwaa %d\nwaxes %d\nwstereo %d\n", v->nbg, v->aa, v->axes, v->stereo);
    put(o, "wlwd %9.4f\nwpsz %9.4f\nwcsc %9.4f\nwssc %9.4f\nwrsc %9.4f\n", v->lwd, v->psz, v->csc, v->ssc, v->rsc);
    put(o, "wmv %d\nwmb %d\nwdc %d\nwpe %d\nwfc %d\nwrc %d\n", v->mv, v->mb, v->dc, v->pe, v->fc, v->rc);
    put(o, "wns %d\nwrb %d\nwsl %d\nwsh %d\n", v->ns, v->rb, v->sl, v->sh);
    put_lights(o, v->lights);
}

// Atom blocks are nearly all of a dump, so their lines are put together
// directly instead of through the format interpreter; the text is that of
// the formats "an %d", "ac %8.3f %8.3f %8.3f", "a %d %10.5f %10.5f %10.5f"
// and so on, field by field.
void add(char** p, const char* literal) {
    size_t n = strlen(literal);
    memcpy(*p, literal, n);
    *p += n;
}

void add_int(char** p, const char* before, long long v) {
    add(p, before);
    *p = int_text(*p, v);
}

void add_fixed(char** p, const char* before, const f32* v, int n, int width, int decimals) {
    add(p, before);
    for (int i = 0; i < n; i++) {
        if (i) *(*p)++ = ' ';
        *p = fixed_text(*p, v[i], width, decimals);
    }
}

// Colours repeat from atom to atom, and an atom's backbone colour is mostly
// its own, so the text of the last colour is kept and copied while the same
// values (bit for bit: -0 is written differently from 0) come again.
struct color_memo {
    f32 color[3];
    bool known;
    size_t len;
    char text[3 * NUMBER_TEXT_MAX];
};

void add_color(char** p, const char* before, const f32* color, color_memo* memo) {
    add(p, before);
    if (memo->known && !memcmp(memo->color, color, sizeof memo->color)) {
        memcpy(*p, memo->text, memo->len);
        *p += memo->len;
        return;
    }
    char* from = *p;
    add_fixed(p, "", color, 3, 8, 3);
    memcpy(memo->color, color, sizeof memo->color);
    memo->len = (size_t)(*p - from);
    memcpy(memo->text, from, memo->len);
    memo->known = true;
}

void put_atom(text_buffer* o, const atom* a, color_memo* memo) {
    put_text(o, "atom ", a->name);
    char* p = text_room(o, 16 * NUMBER_TEXT_MAX);
    add_int(&p, "an ", a->number);
    add_int(&p, "\naf ", a->flag);
    add_color(&p, "\nac ", a->color, memo);
    add_int(&p, "\naa ", a->style);
    add_int(&p, "\nab ", a->bb_style);
    const f32 numbers[2] = {a->occupancy, a->temp};
    add_fixed(&p, "\nao ", numbers, 2, 8, 3);
    add_int(&p, "\nai ", a->icode);
    add_int(&p, " ", a->finish);
    add_int(&p, " ", a->bb_finish);
    add_int(&p, " ", a->element);
    add_int(&p, " ", a->drawn);
    add_int(&p, "\nal ", a->index);
    add_color(&p, "\nae ", a->bb_color, memo);
    add(&p, "\n");
    text_commit(o, p);
    if (a->label) put_text(o, "at ", a->label);
    for (const coordinate_frame* f = a->frame; f; f = f->next) {
        p = text_room(o, 4 * NUMBER_TEXT_MAX);
        add_int(&p, "a ", f->number);
        const f32 xyz[3] = {f->x, f->y, f->z};
        add_fixed(&p, " ", xyz, 3, 10, 5);
        add(&p, "\n");
        text_commit(o, p);
    }
    for (const bond_entry* b = a->bonds; b; b = b->next) {
        if (!b->partner) continue;
        p = text_room(o, 2 * NUMBER_TEXT_MAX);
        add_int(&p, "a_ ", b->partner->number);
        add_int(&p, " ", b->order);
        add(&p, "\n");
        text_commit(o, p);
    }
    text_put(o, "enda\n", 5);
}

void put_residuum(text_buffer* o, const residuum* r, color_memo* memo) {
    put_text(o, "residuum ", r->name);
    // A line break as chain letter would end the line early.
    char chain = r->chain == '\n' || r->chain == '\r' ? ' ' : r->chain;
    put(o, "rn %d\nrf %d\nrc %c\n", r->number, r->flag, chain);
    put(o, "rx %8.3f %8.3f %8.3f\n", r->center[0], r->center[1], r->center[2]);
    put(o, "rl %d\nrt %d\n", r->seq_color, r->type);
    for (const atom* a = r->atoms; a; a = a->next) put_atom(o, a, memo);
    put(o, "endr\n");
}

void put_molecule_head(text_buffer* o, const molecule* m) {
    put_text(o, "molecule ", m->name);
    put(o, "mn %d\nmf %d\nmnr %d\nmna %d\nmnb %d\n", m->number, m->flag, m->nres, m->natoms, m->nbb);
    put(o, "mmfa %d\nmmfb %d\n", m->atom_styles, m->bb_styles);
    put(o, "mcx %f %f %f\n", m->center[0], m->center[1], m->center[2]);
    put(o, "mdx %f %f %f\n", m->shift[0], m->shift[1], m->shift[2]);
}

// The backbone points after the residua, and the block's end.
void put_molecule_tail(text_buffer* o, const molecule* m) {
    for (const backbone_point* p = m->backbone; p; p = p->next)
        if (p->atom)
            put(o, "b %d %.5f %.5f %.5f %.4f\n", p->atom->number, p->normal[0], p->normal[1], p->normal[2],
                p->width);
    put(o, "endm\n");
}

void put_molecule(text_buffer* o, const molecule* m, color_memo* memo) {
    put_molecule_head(o, m);
    for (const residuum* r = m->residua; r; r = r->next) put_residuum(o, r, memo);
    put_molecule_tail(o, m);
}

void put_monitors(text_buffer* o, const world* w) {
    for (const monitor* m = w->monitors; m; m = m->next) {
        put(o, "oo %d\n", m->kind);
        put(o, "ox %8.3f %8.3f %8.3f\n", m->pos[0], m->pos[1], m->pos[2]);
        for (int i = 0; i < 4; i++) {
            const atom* a = m->atoms[i];
            const molecule* owner = a && a->residuum ? a->residuum->molecule : nullptr;
            if (owner) put(o, "oa%d %d %d\n", i, owner->number, a->number);
        }
    }
}

void put_labels(text_buffer* o, const world* w) {
    for (const label* l = w->labels; l; l = l->next) {
        put_text(o, "lab ", l->text);
        put(o, "lxy %8.3f %8.3f %8.3f\n", l->pos[0], l->pos[1], l->pos[2]);
        put(o, "lcl %8.3f %8.3f %8.3f\n", l->color[0], l->color[1], l->color[2]);
    }
}

// ---- Formatting on several threads ---------------------------------------------

// The atom blocks are nearly all of the text, so worker threads format them
// in runs of about this many atoms (close to a megabyte of text), while the
// calling thread puts the rest together and keeps the order.
enum { RUN_ATOMS = 4096 };

void put_molecules(text_buffer* o, const void* from, const void* to) {
    color_memo memo;
    memo.known = false;
    for (const molecule* m = (const molecule*)from; m != to; m = m->next) put_molecule(o, m, &memo);
}

void put_residua(text_buffer* o, const void* from, const void* to) {
    color_memo memo;
    memo.known = false;
    for (const residuum* r = (const residuum*)from; r != to; r = r->next) put_residuum(o, r, &memo);
}

int atoms_in(const residuum* r) {
    int n = 0;
    for (const atom* a = r->atoms; a; a = a->next) n++;
    return n;
}

// A large molecule: its residua in runs, the rest here.
void put_large_molecule(text_buffer* o, gzip_writer* gz, const molecule* m) {
    put_molecule_head(o, m);
    text_flush(o);
    for (const residuum* r = m->residua; r;) {
        const residuum* from = r;
        for (int n = 0; r && n < RUN_ATOMS; r = r->next) n += atoms_in(r);
        gzip_writer_put_task(gz, put_residua, from, r);
    }
    put_molecule_tail(o, m);
}

// The molecules of a world: small ones gathered into runs, large ones split.
void put_world_molecules(text_buffer* o, gzip_writer* gz, const world* w) {
    for (const molecule* m = w->molecules; m;) {
        if (m->natoms >= RUN_ATOMS) {
            put_large_molecule(o, gz, m);
            m = m->next;
            continue;
        }
        const molecule* from = m;
        for (int n = 0; m && n < RUN_ATOMS && m->natoms < RUN_ATOMS; m = m->next) n += m->natoms;
        text_flush(o);
        gzip_writer_put_task(gz, put_molecules, from, m);
    }
}

void put_world(text_buffer* o, gzip_writer* gz, const world* w) {
    put(o, "world %d\n", w->number);
    put_text(o, "wname ", w->name);
    put(o, "wnum %d\nwnsel %d\nwflag %d\n", w->view->num, w->nsel, w->flag);
    put(o, "wnmols %d\nwnatoms %d\nwmax_nbb_atoms %d\n", w->nmols, w->natoms, w->max_nbb_atoms);
    put(o, "wmaxdist %f\nwundo %d\n", w->maxdist, w->undo);
    put_view(o, w->view);
    put_world_molecules(o, gz, w);
    put_monitors(o, w);
    put_labels(o, w);
    put(o, "endw\n");
}

}  // namespace

int write_world_dump(FILE* file, const char*) {
    c_numeric_scope numeric;
    // The text block is too large for a thread's stack to be sure of.
    text_buffer* o = (text_buffer*)memdebug_malloc(sizeof(text_buffer));
    gzip_writer* gz = o ? gzip_writer_open(file, world_dump_gzip_levels, world_dump_gzip_level_count) : nullptr;
    if (!gz) {
        memdebug_free(o);
        return -1;
    }
    text_begin(o, write_block, gz);
    put(o, "%%! ZELMORANTHE 0.75\n%%! --- Do not attempt to modify this gzFile manually.\n\n%%! DATA\n");
    for (const world* w = world_list; w; w = w->next) put_world(o, gz, w);
    put(o, "%%! END OF DUMP gzFile\n\n");
    bool written = text_flush(o);
    written = gzip_writer_close(gz) && written;
    memdebug_free(o);
    return written ? 0 : -1;
}
