#include "files/world_dump.h"

#include <cfloat>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include "core/config.h"
#include "core/hooks.h"
#include "files/dump_links.h"
#include "files/gzline.h"
#include "files/messages.h"
#include "model/backbone.h"
#include "model/elements.h"
#include "model/memdebug.h"
#include "model/records.h"
#include "model/worlds.h"
#include "platform/c_numeric.h"

namespace {

// What was wrong with the file; told once, after reading.
struct damage {
    bool truncated;    // it ends inside a world block or before its end mark
    i32 unreadable;    // lines of a known key whose values could not be read
    i32 out_of_range;  // values that kept the record's default instead
    i32 misplaced;     // lines outside the record they belong to, blocks left open
    i32 missing;       // links to atoms that are not there, dropped
    bool out_of_memory;
};

struct reader {
    world* first;  // the first world read
    world* w;      // the open records; each level exists only below the one above
    molecule* m;
    residuum* r;
    atom* a;
    world* world_tail;   // list tails, so appending never walks a list
    molecule* mol_tail;
    residuum* res_tail;
    atom* atom_tail;
    coordinate_frame* frame_tail;
    bool frame_read;  // the open atom's first frame has been filled
    monitor* mon;     // the world's last monitor and label
    label* lab;
    molecule_links links;
    world_links monitor_links;
    damage harm;
    bool end_mark;
};

void out_of_memory(reader* d) { d->harm.out_of_memory = true; }

void absorb(reader* d, const link_report& r) {
    d->harm.missing += r.missing;
    if (r.out_of_memory) out_of_memory(d);
}

// ---- values ------------------------------------------------------------------

enum value_kind : u8 { V_NONE, V_I32, V_U8, V_CHAR, V_F32, V_F64 };

// Where one value goes and which values it takes.
struct field {
    value_kind kind;
    size_t offset;
    double min, max;
};

size_t kind_size(value_kind k) {
    switch (k) {
    case V_I32:
    case V_F32:
        return 4;
    case V_F64:
        return 8;
    default:
        return 1;
    }
}

bool is_real(value_kind k) { return k == V_F32 || k == V_F64; }

const double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A dump's numbers are short plain decimals ("-12.345", "17"), and a
// million atoms hold tens of millions of them, more than the C library's
// general conversions can read quickly. Such a number is read here with
// the value and end strtod or strtoll would give: at most 18 digits make an
// exact integer, and for a real one below 2^53 divided by an exact power of
// ten is rounded once, to the nearest double, as strtod rounds. False for
// anything else (exponents, hexadecimal, inf, long digit runs), which the
// C library then reads.
bool plain_number(const char* s, bool real, double* out, const char** end) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+') s++;
    uint64_t m = 0;
    int digits = 0, decimals = 0;
    for (; *s >= '0' && *s <= '9'; s++, digits++) m = m * 10 + (uint64_t)(*s - '0');
    if (real && *s == '.')
        for (s++; *s >= '0' && *s <= '9'; s++, digits++, decimals++) m = m * 10 + (uint64_t)(*s - '0');
    if (digits == 0 || digits > 18) return false;
    if (!real) {
        *out = (double)(negative ? -(long long)m : (long long)m);
    } else {
        if (*s == 'e' || *s == 'E' || *s == 'x' || *s == 'X' || m > (1ULL << 53)) return false;
        double v = (double)m / exact_powers_of_ten[decimals];
        *out = negative ? -v : v;
    }
    *end = s;
    return true;
}

// Reads count numbers (decimal integers, or reals in the "C" locale's way)
// from *p on; false when one is missing. Integers beyond any field's range
// come back as huge values, for the range test to refuse.
bool scan_numbers(const char** p, bool real, int count, double* out) {
    for (int i = 0; i < count; i++) {
        if (plain_number(*p, real, &out[i], p)) continue;
        char* end;
        out[i] = real ? strtod(*p, &end) : (double)strtoll(*p, &end, 10);
        if (end == *p) return false;
        *p = end;
    }
    return true;
}

// Stores v into the field of the record, or counts it and leaves the field
// as the record's constructor made it when it is out of range. NaN and
// infinities are out of every range.
void store(reader* d, void* record, const field& f, int i, double v) {
    if (!(v >= f.min && v <= f.max)) {
        d->harm.out_of_range++;
        return;
    }
    char* p = (char*)record + f.offset + (size_t)i * kind_size(f.kind);
    switch (f.kind) {
    case V_I32:
        *(i32*)p = (i32)v;
        break;
    case V_U8:
        *(u8*)p = (u8)v;
        break;
    case V_CHAR:
        *p = (char)(int)v;
        break;
    case V_F32:
        *(f32*)p = (f32)v;
        break;
    case V_F64:
        *(f64*)p = v;
        break;
    case V_NONE:
        break;
    }
}

// Reads count values of one field kind into consecutive fields; a line with
// a value missing changes nothing.
void read_fields(reader* d, void* record, const field& f, int count, const char* text) {
    double v[9];
    if (!scan_numbers(&text, is_real(f.kind), count, v)) {
        d->harm.unreadable++;
        return;
    }
    for (int i = 0; i < count; i++) store(d, record, f, i, v[i]);
}

// Reads values of different fields from one line, all or nothing.
void read_mixed(reader* d, void* record, const field* fields, int count, const char* text) {
    double v[16];
    for (int i = 0; i < count; i++)
        if (!scan_numbers(&text, is_real(fields[i].kind), 1, &v[i])) {
            d->harm.unreadable++;
            return;
        }
    for (int i = 0; i < count; i++) store(d, record, fields[i], 0, v[i]);
}

// ---- names -------------------------------------------------------------------

// A text without trailing control characters. Trailing blanks are part of
// a name: atom names from PDB columns are "N  ", "C  ", "O  ", and the
// backbone selection tells "C " from "CA" by that blank. Empty, or the
// "(null)" that other writers put for an absent name, means no name.
size_t name_length(const char* text) {
    size_t n = strlen(text);
    while (n && ((unsigned char)text[n - 1] < ' ' || text[n - 1] == 127)) n--;
    return n;
}

bool absent_name(const char* text, size_t n) { return n == 0 || (n == 6 && !strncmp(text, "(null)", 6)); }

char* copy_text(reader* d, const char* text, size_t n) {
    char* s = (char*)memdebug_malloc(n + 1);
    if (!s) {
        out_of_memory(d);
        return nullptr;
    }
    memcpy(s, text, n);
    s[n] = 0;
    return s;
}

void set_name(reader* d, char** target, const char* text) {
    size_t n = name_length(text);
    memdebug_free(*target);
    *target = absent_name(text, n) ? nullptr : copy_text(d, text, n);
}

// ---- record levels ---------------------------------------------------------------

enum level : u8 { L_WORLD, L_VIEW, L_MOLECULE, L_RESIDUUM, L_ATOM, L_MONITOR, L_LABEL };

void* record_of(const reader* d, level l) {
    switch (l) {
    case L_WORLD:
        return d->w;
    case L_VIEW:
        return d->w ? d->w->view : nullptr;
    case L_MOLECULE:
        return d->m;
    case L_RESIDUUM:
        return d->r;
    case L_ATOM:
        return d->a;
    case L_MONITOR:
        return d->mon;
    case L_LABEL:
        return d->lab;
    }
    return nullptr;
}

i32 count_atoms_of(const molecule* m, i32* selected) {
    i32 n = 0;
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) {
            n++;
            if (selected && (a->flag & FLAG_SELECTED)) (*selected)++;
        }
    return n;
}

// The counters follow what was read, not what the file claims.
void recount_molecule(molecule* m) {
    m->nres = 0;
    for (residuum* r = m->residua; r; r = r->next) m->nres++;
    m->natoms = count_atoms_of(m, nullptr);
}

void recount_world(world* w) {
    w->nmols = w->natoms = w->nsel = 0;
    for (molecule* m = w->molecules; m; m = m->next) {
        w->nmols++;
        w->natoms += count_atoms_of(m, &w->nsel);
        if (m->nbb > w->max_nbb_atoms) w->max_nbb_atoms = m->nbb;
    }
}

// At the end of the file the open atom lacks its closing line and may lack
// its coordinates, so it goes; a residuum or molecule left empty goes too.
void drop_unfinished(reader* d) {
    if (d->a) {
        links_drop_last_atom(&d->links);
        delete_atom(d->a);
        d->a = nullptr;
    }
    if (d->r && !d->r->atoms) delete_residuum(d->r);
    d->r = nullptr;
    if (d->m && !d->m->residua) {
        delete_molecule(d->m);
        d->m = nullptr;
    }
}

// Links the molecule's bonds and backbone points. A molecule cut off by the
// end of the file, or one without usable points, gets its trace built.
void finish_molecule(reader* d, bool at_end) {
    if (at_end) drop_unfinished(d);
    if (d->m) {
        link_report report = {};
        if (!resolve_molecule_links(&d->links, d->m, !at_end, &report)) build_backbone(d->m);
        absorb(d, report);
        recount_molecule(d->m);
    }
    molecule_links_clear(&d->links);
    d->m = nullptr;
    d->r = nullptr;
    d->a = nullptr;
}

void close_world(reader* d, bool at_end) {
    if (d->m) {
        if (!at_end) d->harm.misplaced++;
        finish_molecule(d, at_end);
    }
    link_report report = {};
    resolve_monitor_slots(&d->monitor_links, d->w, &report);
    absorb(d, report);
    recount_world(d->w);
    d->w = nullptr;
    d->mon = nullptr;
    d->lab = nullptr;
}

void begin_world(reader* d) {
    world* w;
    if (!d->first && opt_replace_worlds) {
        destroy_all();
        init_data_model();
        w = world_list;
    } else {
        w = new_world();
        world* tail = d->world_tail ? d->world_tail : world_list_tail(world_list);
        if (w && tail) {
            append_world(tail, w);
        } else if (w) {
            world_list = cur_world = w;
            w->number = 1;
        }
    }
    if (!w) {
        out_of_memory(d);
        return;
    }
    memdebug_free(w->name);
    w->name = nullptr;
    if (!d->first) d->first = w;
    d->w = w;
    d->world_tail = w;
    d->mol_tail = last_molecule(w->molecules);
}

// ---- keys ------------------------------------------------------------------------

typedef void (*key_handler)(reader* d, const char* value, const char* line, size_t len);

struct key_entry {
    const char* key;  // with the blank that follows it, where it has one
    level lvl;        // the record that must be open
    key_handler handler;
    field target;  // for keys without handler: count values of one kind
    int count;
};

constexpr key_entry special(const char* key, level l, key_handler h) { return {key, l, h, {V_NONE, 0, 0, 0}, 0}; }
// A key whose value the reader does not take (counters are recounted).
constexpr key_entry ignored(const char* key, level l) { return {key, l, nullptr, {V_NONE, 0, 0, 0}, 0}; }
constexpr key_entry ints(const char* key, level l, size_t offset, int count = 1, double min = INT32_MIN,
                         double max = INT32_MAX) {
    return {key, l, nullptr, {V_I32, offset, min, max}, count};
}
constexpr key_entry bytes(const char* key, level l, size_t offset, double max = 255) {
    return {key, l, nullptr, {V_U8, offset, 0, max}, 1};
}
constexpr key_entry floats(const char* key, level l, size_t offset, int count = 1) {
    return {key, l, nullptr, {V_F32, offset, -FLT_MAX, FLT_MAX}, count};
}
constexpr key_entry doubles(const char* key, level l, size_t offset) {
    return {key, l, nullptr, {V_F64, offset, -DBL_MAX, DBL_MAX}, 3};
}

const i32 PACKED_COLOR_MAX = 0xFFFFFF;  // 0x00BBGGRR
const i32 ATOM_STYLE_MASK = 127;        // every atom_style bit
const i32 BB_STYLE_MASK = 2047;         // every bb_style bit
static_assert(offsetof(atom, temp) == offsetof(atom, occupancy) + sizeof(f32), "occupancy and temp are read as a pair");

void read_world_name(reader* d, const char* value, const char*, size_t) { set_name(d, &d->w->name, value); }

// "wl": index, enabled, and the first three components of position,
// ambient, diffuse and specular; all fourteen values or nothing.
void read_light(reader* d, const char* value, const char*, size_t) {
    double head[2], v[12];
    if (!scan_numbers(&value, false, 2, head) || !scan_numbers(&value, true, 12, v)) {
        d->harm.unreadable++;
        return;
    }
    if (!(head[0] >= 0 && head[0] <= 7)) {
        d->harm.out_of_range++;
        return;
    }
    light* l = &d->w->view->lights[(int)head[0]];
    store(d, l, {V_I32, offsetof(light, enabled), INT32_MIN, INT32_MAX}, 0, head[1]);
    static const size_t vectors[4] = {offsetof(light, position), offsetof(light, ambient), offsetof(light, diffuse),
                                      offsetof(light, specular)};
    for (int i = 0; i < 12; i++) store(d, l, {V_F32, vectors[i / 3], -FLT_MAX, FLT_MAX}, i % 3, v[i]);
}

void read_monitor(reader* d, const char* value, const char*, size_t) {
    double kind;
    if (!scan_numbers(&value, false, 1, &kind)) {
        d->harm.unreadable++;
        return;
    }
    monitor* m = new_monitor();
    if (!m) return out_of_memory(d);
    store(d, m, {V_I32, offsetof(monitor, kind), 0, MONITOR_RMSD}, 0, kind);
    if (d->mon)
        d->mon->next = m;
    else
        d->w->monitors = m;
    d->mon = m;
}

// "oa0".."oa3": molecule and atom number, linked when the world is complete.
void read_monitor_atom(reader* d, const char* value, const char* line, size_t) {
    double v[2];
    if (!scan_numbers(&value, false, 2, v)) {
        d->harm.unreadable++;
        return;
    }
    if (!(v[0] >= INT32_MIN && v[0] <= INT32_MAX && v[1] >= INT32_MIN && v[1] <= INT32_MAX)) {
        d->harm.out_of_range++;
        return;
    }
    if (!world_links_add(&d->monitor_links, {d->mon, line[2] - '0', (i32)v[0], (i32)v[1]})) out_of_memory(d);
}

// add_label finds the tail by walking the current world's labels; handing it
// an empty list and linking the label after our own tail keeps reading many
// labels linear.
void read_label(reader* d, const char* value, const char*, size_t) {
    char* text = copy_text(d, value, name_length(value));
    if (!text) return;
    world* w = d->w;
    world* current = cur_world;
    label* head = w->labels;
    cur_world = w;
    w->labels = nullptr;
    label* l = add_label(text, 0, 0, 0);
    cur_world = current;
    w->labels = head ? head : l;
    memdebug_free(text);
    if (!l) return out_of_memory(d);
    if (d->lab) {
        d->lab->next = l;
        l->prev = d->lab;
    }
    d->lab = l;
}

void end_world(reader* d, const char*, const char*, size_t) { close_world(d, false); }

void begin_molecule(reader* d, const char* value, const char*, size_t) {
    if (d->m) {
        d->harm.misplaced++;
        finish_molecule(d, false);
    }
    molecule* m = new_molecule();
    if (!m) return out_of_memory(d);
    if (*value == ' ') value++;
    set_name(d, &m->name, value);
    world_append_molecule(d->w, d->mol_tail, m);
    d->m = d->mol_tail = m;
    d->res_tail = nullptr;
}

void read_backbone_point(reader* d, const char* value, const char*, size_t) {
    double number, v[4];
    if (!scan_numbers(&value, false, 1, &number) || !scan_numbers(&value, true, 4, v)) {
        d->harm.unreadable++;
        return;
    }
    backbone_line p = {};
    store(d, &p, {V_I32, offsetof(backbone_line, number), INT32_MIN, INT32_MAX}, 0, number);
    for (int i = 0; i < 3; i++) store(d, &p, {V_F32, offsetof(backbone_line, normal), -FLT_MAX, FLT_MAX}, i, v[i]);
    store(d, &p, {V_F32, offsetof(backbone_line, width), -FLT_MAX, FLT_MAX}, 0, v[3]);
    if (!(number >= INT32_MIN && number <= INT32_MAX)) return;
    if (!links_add_backbone(&d->links, p)) out_of_memory(d);
}

void end_molecule(reader* d, const char*, const char*, size_t) {
    if (d->r) d->harm.misplaced++;
    finish_molecule(d, false);
}

void begin_residuum(reader* d, const char* value, const char*, size_t) {
    if (d->r) d->harm.misplaced++;
    residuum* r = new_residuum();
    if (!r) return out_of_memory(d);
    set_name(d, &r->name, value);
    molecule_append_residuum(d->m, d->res_tail, r);
    d->r = d->res_tail = r;
    d->atom_tail = nullptr;
    d->a = nullptr;
}

void read_chain(reader* d, const char*, const char* line, size_t len) {
    if (len > 3)
        d->r->chain = line[3];
    else
        d->harm.unreadable++;
}

void end_residuum(reader* d, const char*, const char*, size_t) {
    if (d->a) d->harm.misplaced++;
    d->r = nullptr;
    d->a = nullptr;
}

void begin_atom(reader* d, const char* value, const char*, size_t) {
    if (d->a) d->harm.misplaced++;
    d->a = nullptr;
    atom* a = new_atom();
    if (!a) return out_of_memory(d);
    residuum_append_atom(d->r, d->atom_tail, a);
    if (!links_add_atom(&d->links, a)) {
        delete_atom(a);
        return out_of_memory(d);
    }
    set_name(d, &a->name, value);
    d->a = d->atom_tail = a;
    d->frame_tail = a->frame;
    d->frame_read = false;
}

// "ai": insertion code, material, backbone material, element, drawn mark.
void read_atom_bytes(reader* d, const char* value, const char*, size_t) {
    static const field fields[5] = {
        {V_CHAR, offsetof(atom, icode), -128, 255},
        {V_CHAR, offsetof(atom, finish), MATERIAL_PLASTIC, MATERIAL_GLOSSY_METAL},
        {V_CHAR, offsetof(atom, bb_finish), MATERIAL_PLASTIC, MATERIAL_GLOSSY_METAL},
        {V_U8, offsetof(atom, element), 0, ELEMENT_COUNT - 1},
        {V_U8, offsetof(atom, drawn), 0, 255},
    };
    read_mixed(d, d->a, fields, 5, value);
}

void read_atom_label(reader* d, const char* value, const char*, size_t) {
    size_t n = name_length(value);
    memdebug_free(d->a->label);
    d->a->label = n ? copy_text(d, value, n) : nullptr;
}

// "a": the first line fills the atom's own first frame (its number kept) and
// its display position; each later line adds a frame numbered one more than
// the one before.
void read_frame(reader* d, const char* value, const char*, size_t) {
    double number, xyz[3];
    if (!scan_numbers(&value, false, 1, &number) || !scan_numbers(&value, true, 3, xyz)) {
        d->harm.unreadable++;
        return;
    }
    coordinate_frame* f = d->frame_tail;
    if (d->frame_read) {
        if (f->number == INT32_MAX) {  // the next number would not fit
            d->harm.out_of_range++;
            return;
        }
        f = new_frame();
        if (!f) return out_of_memory(d);
        insert_frame_after(d->frame_tail, f);
        d->frame_tail = f;
    } else {
        store(d, f, {V_I32, offsetof(coordinate_frame, number), INT32_MIN, INT32_MAX}, 0, number);
    }
    static const size_t axes[3] = {offsetof(coordinate_frame, x), offsetof(coordinate_frame, y),
                                   offsetof(coordinate_frame, z)};
    for (int i = 0; i < 3; i++) store(d, f, {V_F32, axes[i], -FLT_MAX, FLT_MAX}, 0, xyz[i]);
    if (!d->frame_read) {
        d->a->pos[0] = f->x;
        d->a->pos[1] = f->y;
        d->a->pos[2] = f->z;
        d->frame_read = true;
    }
}

// "a_": partner number and order; the partner is found when the molecule is
// complete.
void read_bond(reader* d, const char* value, const char*, size_t) {
    double v[2];
    if (!scan_numbers(&value, false, 2, v)) {
        d->harm.unreadable++;
        return;
    }
    if (!(v[0] >= INT32_MIN && v[0] <= INT32_MAX) || d->a->nbonds == UINT16_MAX) {
        d->harm.out_of_range++;
        return;
    }
    bond_entry order_holder = {};
    store(d, &order_holder, {V_U8, offsetof(bond_entry, order), 0, 4}, 0, v[1]);
    if (!links_add_bond(&d->links, (i32)v[0], order_holder.order)) out_of_memory(d);
}

void end_atom(reader* d, const char*, const char*, size_t) { d->a = nullptr; }

// Grouped by first letter; each key is compared with the blank after it.
const key_entry keys[] = {
    special("a ", L_ATOM, read_frame),
    special("a_ ", L_ATOM, read_bond),
    ints("an ", L_ATOM, offsetof(atom, number)),
    ints("af ", L_ATOM, offsetof(atom, flag)),
    floats("ac ", L_ATOM, offsetof(atom, color), 3),
    ints("aa ", L_ATOM, offsetof(atom, style), 1, 0, ATOM_STYLE_MASK),
    ints("ab ", L_ATOM, offsetof(atom, bb_style), 1, 0, BB_STYLE_MASK),
    floats("ao ", L_ATOM, offsetof(atom, occupancy), 2),
    special("ai ", L_ATOM, read_atom_bytes),
    ints("al ", L_ATOM, offsetof(atom, index)),
    floats("ae ", L_ATOM, offsetof(atom, bb_color), 3),
    special("at ", L_ATOM, read_atom_label),
    special("atom ", L_RESIDUUM, begin_atom),
    special("b ", L_MOLECULE, read_backbone_point),
    special("enda", L_ATOM, end_atom),
    special("endr", L_RESIDUUM, end_residuum),
    special("endm", L_MOLECULE, end_molecule),
    special("endw", L_WORLD, end_world),
    special("lab ", L_WORLD, read_label),
    floats("lxy ", L_LABEL, offsetof(label, pos), 3),
    floats("lcl ", L_LABEL, offsetof(label, color), 3),
    special("molecule", L_WORLD, begin_molecule),
    ints("mn ", L_MOLECULE, offsetof(molecule, number)),
    ints("mf ", L_MOLECULE, offsetof(molecule, flag)),
    ignored("mnr ", L_MOLECULE),
    ignored("mna ", L_MOLECULE),
    ignored("mnb ", L_MOLECULE),
    ints("mmfa ", L_MOLECULE, offsetof(molecule, atom_styles), 1, 0, ATOM_STYLE_MASK),
    ints("mmfb ", L_MOLECULE, offsetof(molecule, bb_styles), 1, 0, BB_STYLE_MASK),
    floats("mcx ", L_MOLECULE, offsetof(molecule, center), 3),
    floats("mdx ", L_MOLECULE, offsetof(molecule, shift), 3),
    special("oo ", L_WORLD, read_monitor),
    floats("ox ", L_MONITOR, offsetof(monitor, pos), 3),
    special("oa0 ", L_MONITOR, read_monitor_atom),
    special("oa1 ", L_MONITOR, read_monitor_atom),
    special("oa2 ", L_MONITOR, read_monitor_atom),
    special("oa3 ", L_MONITOR, read_monitor_atom),
    special("residuum ", L_MOLECULE, begin_residuum),
    ints("rn ", L_RESIDUUM, offsetof(residuum, number)),
    ints("rf ", L_RESIDUUM, offsetof(residuum, flag)),
    special("rc ", L_RESIDUUM, read_chain),
    floats("rx ", L_RESIDUUM, offsetof(residuum, center), 3),
    ints("rl ", L_RESIDUUM, offsetof(residuum, seq_color), 1, 0, PACKED_COLOR_MAX),
    bytes("rt ", L_RESIDUUM, offsetof(residuum, type), 20),
    special("wname ", L_WORLD, read_world_name),
    ignored("wnum ", L_WORLD),
    ignored("wnsel ", L_WORLD),
    ints("wflag ", L_WORLD, offsetof(world, flag)),
    ignored("wnmols ", L_WORLD),
    ignored("wnatoms ", L_WORLD),
    ints("wmax_nbb_atoms ", L_WORLD, offsetof(world, max_nbb_atoms)),
    floats("wmaxdist ", L_WORLD, offsetof(world, maxdist)),
    ints("wundo ", L_WORLD, offsetof(world, undo)),
    doubles("wrotx ", L_VIEW, offsetof(view, rotx)),
    doubles("wroty ", L_VIEW, offsetof(view, roty)),
    doubles("wrotz ", L_VIEW, offsetof(view, rotz)),
    floats("wsc ", L_VIEW, offsetof(view, sc)),
    floats("wdxdy ", L_VIEW, offsetof(view, dxdy), 3),
    floats("waxyz ", L_VIEW, offsetof(view, axyz), 3),
    ints("wbg ", L_VIEW, offsetof(view, bg), 9, 0, PACKED_COLOR_MAX),
    bytes("wnbg ", L_VIEW, offsetof(view, nbg)),
    bytes("waa ", L_VIEW, offsetof(view, aa)),
    bytes("waxes ", L_VIEW, offsetof(view, axes)),
    bytes("wstereo ", L_VIEW, offsetof(view, stereo)),
    floats("wlwd ", L_VIEW, offsetof(view, lwd)),
    floats("wpsz ", L_VIEW, offsetof(view, psz)),
    floats("wcsc ", L_VIEW, offsetof(view, csc)),
    floats("wssc ", L_VIEW, offsetof(view, ssc)),
    floats("wrsc ", L_VIEW, offsetof(view, rsc)),
    bytes("wmv ", L_VIEW, offsetof(view, mv)),
    bytes("wmb ", L_VIEW, offsetof(view, mb)),
    bytes("wdc ", L_VIEW, offsetof(view, dc)),
    ints("wpe ", L_VIEW, offsetof(view, pe)),
    ints("wfc ", L_VIEW, offsetof(view, fc)),
    bytes("wrc ", L_VIEW, offsetof(view, rc)),
    ints("wns ", L_VIEW, offsetof(view, ns)),
    bytes("wrb ", L_VIEW, offsetof(view, rb)),
    ints("wsl ", L_VIEW, offsetof(view, sl)),
    ints("wsh ", L_VIEW, offsetof(view, sh)),
    special("wl ", L_WORLD, read_light),
};

const i32 KEY_COUNT = (i32)(sizeof keys / sizeof keys[0]);

// The key the line begins with, or null. Keys are found among those of
// the line's first letter, whose lengths are counted once.
const key_entry* find_key(const char* line, size_t len, size_t* key_len) {
    struct span {
        i32 begin, end;
    };
    static const struct table {
        span letter[26];
        size_t length[KEY_COUNT];
        table() : letter{}, length{} {
            for (i32 i = KEY_COUNT - 1; i >= 0; i--) {
                span& s = letter[keys[i].key[0] - 'a'];
                if (!s.end) s.end = i + 1;
                s.begin = i;
                length[i] = strlen(keys[i].key);
            }
        }
    } index;
    if (*line < 'a' || *line > 'z') return nullptr;
    const span& s = index.letter[*line - 'a'];
    for (i32 i = s.begin; i < s.end; i++) {
        size_t n = index.length[i];
        if (n <= len && line[1] == keys[i].key[1] && !memcmp(line, keys[i].key, n)) {
            *key_len = n;
            return &keys[i];
        }
    }
    return nullptr;
}

// A line of a world block. Lines of no known key are skipped (later
// versions may add keys); a known key outside its record is out of place.
void take_key(reader* d, const char* line, size_t len) {
    size_t key_len;
    const key_entry* k = find_key(line, len, &key_len);
    if (!k) return;
    void* record = record_of(d, k->lvl);
    if (!record) {
        d->harm.misplaced++;
        return;
    }
    const char* value = line + key_len;
    if (k->handler)
        k->handler(d, value, line, len);
    else if (k->target.kind != V_NONE)
        read_fields(d, record, k->target, k->count, value);
}

void take_line(reader* d, const char* line, size_t len) {
    bool world_line = len >= 4 && !memcmp(line, "worl", 4);
    if (!d->w) {
        if (world_line) begin_world(d);
        if (!strncmp(line, "%! END OF DUMP", 14)) d->end_mark = true;
        return;
    }
    if (world_line) {  // the block before was not closed
        d->harm.misplaced++;
        close_world(d, false);
        begin_world(d);
        return;
    }
    take_key(d, line, len);
}

// ---- the report ---------------------------------------------------------------

void add_part(char* text, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

void add_part(char* text, size_t size, const char* format, ...) {
    size_t n = strlen(text);
    if (n + 2 >= size) return;
    if (n) {
        strcpy(text + n, "; ");
        n += 2;
    }
    va_list args;
    va_start(args, format);
    vsnprintf(text + n, size - n, format, args);
    va_end(args);
}

void report_damage(const damage& h, const char* read_error) {
    char parts[1024] = "";
    if (read_error) add_part(parts, sizeof parts, "it cannot be read to its end (%s)", read_error);
    if (h.truncated) add_part(parts, sizeof parts, "it ends before its last world is complete");
    if (h.out_of_memory) add_part(parts, sizeof parts, "memory ran out");
    if (h.misplaced) add_part(parts, sizeof parts, "%d line(s) out of place", h.misplaced);
    if (h.unreadable) add_part(parts, sizeof parts, "%d line(s) with values that cannot be read", h.unreadable);
    if (h.out_of_range)
        add_part(parts, sizeof parts, "%d value(s) out of range, replaced by defaults", h.out_of_range);
    if (h.missing) add_part(parts, sizeof parts, "%d link(s) to missing atoms, dropped", h.missing);
    if (*parts) error_printf("The world file is damaged: %s.\nWhat was read whole has been kept.\n", parts);
}

}  // namespace

int read_world_dump(gz_input* file) {
    c_numeric_scope numeric;
    reader d = {};
    molecule_links_init(&d.links);
    gz_lines in;
    if (gzline_begin_ahead(&in, file))
        while (!d.harm.out_of_memory && gzline_next(&in)) take_line(&d, in.line, in.len);
    if (d.w) {
        d.harm.truncated = !d.harm.out_of_memory;
        close_world(&d, true);
    } else if (d.first && !d.end_mark && !d.harm.out_of_memory) {
        d.harm.truncated = true;
    }
    // The worlds read are in place and one of them is current before the
    // user hears of the damage.
    molecule_links_free(&d.links);
    world_links_free(&d.monitor_links);
    if (d.first) cur_world = d.first;
    set_status_text("Ready.");
    report_damage(d.harm, gzline_failed(&in) ? gzline_error(&in) : nullptr);
    gzline_end(&in);
    return 0;
}
