#include "model/colors.h"

#include <random>

#include "model/elements.h"
#include "model/residues.h"

f32 color_ramp[COLOR_RAMP_SIZE][3];
uint32_t custom_colormap[CUSTOM_STOP_COUNT];

// ---- Ramps -----------------------------------------------------------------

namespace {

const i32 LAST_ENTRY = COLOR_RAMP_SIZE - 1;
const f32 STEP_A = 1.0f / 750;  // 0.0013333333
const f32 STEP_B = 0.002f;
const f32 STEP_C = 1.0f / 999;  // 0.001001001
const f32 GREEN_PEAK = 0.99f;   // green turns back once it reaches this
const i32 RISE_AFTER = 250;     // the rising channel starts after this entry
const i32 CUSTOM_SPAN = 111;    // entries between two custom stops

// The running values may pass 1; the table never holds more than 1.
void store_entry(i32 i, const f32 c[3]) {
    for (int k = 0; k < 3; k++) color_ramp[i][k] = c[k] > 1.0f ? 1.0f : c[k];
}

f32 fall(f32 v, f32 step) {
    v -= step;
    return v < 0 ? 0 : v;
}

// Blue-green-red and red-green-blue: one channel falls from 1, green climbs
// to its peak and back down (it is not held at 0, so the last entries are
// slightly negative), the other channel climbs from entry 251 on.
void spectrum_ramp(int falling, int rising, f32 rise_step) {
    f32 c[3] = {0, 0, 0};
    c[falling] = 1;
    f32 green_step = STEP_B;
    for (i32 i = 0; i < COLOR_RAMP_SIZE; i++) {
        c[falling] = fall(c[falling], STEP_A);
        c[1] += green_step;
        if (c[1] >= GREEN_PEAK) green_step = -green_step;
        if (i > RISE_AFTER) c[rising] += rise_step;
        store_entry(i, c);
    }
}

// White-red (red stays) and white-black (all three fade).
void fading_ramp(bool red_fades) {
    f32 c[3] = {1, 1, 1};
    for (i32 i = 0; i < COLOR_RAMP_SIZE; i++) {
        for (int k = red_fades ? 0 : 1; k < 3; k++) c[k] = fall(c[k], STEP_C);
        store_entry(i, c);
    }
}

void red_black_green_ramp() {
    for (i32 i = 0; i < COLOR_RAMP_SIZE; i++) {
        i32 d = LAST_ENTRY - 2 * i;
        color_ramp[i][0] = (f32)(d > 0 ? d : 0) / 999.0f;
        color_ramp[i][1] = (f32)(d < 0 ? -d : 0) / 999.0f;
        color_ramp[i][2] = 0;
    }
}

f32 stop_channel(i32 stop, int channel) {
    return (f32)((custom_colormap[stop] >> (8 * channel)) & 0xFF) / 255.0f;
}

// Nine spans of 111 entries blend the ten stops; entry 999 is the last stop.
void custom_ramp() {
    for (i32 i = 0; i < COLOR_RAMP_SIZE; i++) {
        i32 k = i / CUSTOM_SPAN;
        i32 k2 = k + 1 < CUSTOM_STOP_COUNT ? k + 1 : CUSTOM_STOP_COUNT - 1;
        f32 t = (f32)(i - CUSTOM_SPAN * k) / (f32)CUSTOM_SPAN;
        if (t < 0) t = 0;
        if (t > 1) t = 1;
        for (int ch = 0; ch < 3; ch++)
            color_ramp[i][ch] = (1 - t) * stop_channel(k, ch) + t * stop_channel(k2, ch);
    }
}

}  // namespace

void make_color_ramp(i32 kind) {
    switch (kind) {
    case RAMP_BLUE_GREEN_RED: spectrum_ramp(2, 0, STEP_B); break;
    case RAMP_RED_GREEN_BLUE: spectrum_ramp(0, 2, STEP_A); break;
    case RAMP_WHITE_RED: fading_ramp(false); break;
    case RAMP_RED_BLACK_GREEN: red_black_green_ramp(); break;
    case RAMP_WHITE_BLACK: fading_ramp(true); break;
    case RAMP_CUSTOM: custom_ramp(); break;
    default: break;
    }
}

void element_color(i32 element, f32* red, f32* green, f32* blue) {
    if (element < 0 || element >= ELEMENT_COUNT) element = 0;
    const f32* rgb = element_table[element].rgb;
    *red = rgb[0];
    *green = rgb[1];
    *blue = rgb[2];
}

// ---- Schemes ---------------------------------------------------------------

namespace {

std::mt19937 random_colors;

}  // namespace

void seed_random_colors(uint32_t seed) { random_colors.seed(seed); }

namespace {

enum { TARGET_ATOM = 1, TARGET_BB = 2 };

// State of one colouring operation.
struct scheme_walk {
    i32 scheme;
    bool selection;   // skip what is not selected
    int targets;      // TARGET_ATOM and/or TARGET_BB
    i32 last_number;  // number of the world's last molecule
    i32 mol_pos;      // position of the molecule in the world
    i32 res_pos;      // position of the residuum in its molecule
    i32 run_number;   // 1-based helix-or-strand run of the residuum
    i32 run_count;    // runs in the molecule
    f32 checker;      // next checker grey

    scheme_walk(i32 s, bool sel, int t)
        : scheme(s), selection(sel), targets(t), last_number(0), mol_pos(0), res_pos(0),
          run_number(0), run_count(0), checker(1) {}
};

bool is_scheme(i32 s) { return s >= SCHEME_MOL_ORDER && s <= SCHEME_SS_ORDER; }

bool skipped(const scheme_walk& w, i32 flag) { return w.selection && !(flag & FLAG_SELECTED); }

// Truncates toward zero and holds the result inside the ramp, whatever the
// records say (NaN included), so no colouring reads outside the table.
i32 ramp_index(f32 v) {
    if (!(v > 0)) return 0;
    if (v >= (f32)LAST_ENTRY) return LAST_ENTRY;
    return (i32)v;
}

i32 range_index(f32 value, f32 lo, f32 hi) { return ramp_index((value - lo) * 999.0f / (hi - lo)); }

// A type index read from a file may be anything up to 255; every value past
// the table takes the last row, that of an unknown residue.
const aa_property& type_properties(const residuum* r) { return aa_properties[r->type > 20 ? 20 : r->type]; }

// Atom numbers may be negative or larger than the count after renumbering;
// the product is formed in 64 bits so large numbers cannot overflow.
i32 atom_order_index(const atom* a, const molecule* m) {
    if (m->natoms <= 0) return 0;
    int64_t k = (int64_t)a->number * LAST_ENTRY / m->natoms;
    return k < 0 ? 0 : k > LAST_ENTRY ? LAST_ENTRY : (i32)k;
}

bool in_run(const residuum* r) { return r->flag & (RES_HELIX | RES_STRAND); }

// True when r begins a helix-or-strand run; `prev_in_run` carries the state
// from the residuum before.
bool starts_run(const residuum* r, bool* prev_in_run) {
    bool cur = in_run(r);
    bool starts = cur && !*prev_in_run;
    *prev_in_run = cur;
    return starts;
}

i32 count_runs(const molecule* m) {
    i32 n = 0;
    bool prev = false;
    for (const residuum* r = m->residua; r; r = r->next)
        if (starts_run(r, &prev)) n++;
    return n;
}

// The ramp entry the scheme gives the atom, or -1 to leave its colour.
i32 scheme_index(scheme_walk& w, const molecule* m, const residuum* r, const atom* a) {
    switch (w.scheme) {
    case SCHEME_MOL_ORDER:
        return w.last_number > 1 ? ramp_index((f32)w.mol_pos / (f32)(w.last_number - 1) * 999.0f) : LAST_ENTRY;
    case SCHEME_RES_ORDER:
        return m->nres >= 2 ? ramp_index((f32)w.res_pos / (f32)(m->nres - 1) * 999.0f) : 0;
    case SCHEME_PHI: return ramp_index((type_properties(r).pi - 2.77f) * (1.0f / 8.4f) * 999.0f);
    case SCHEME_KD: return ramp_index((type_properties(r).hydropathy + 4.5f) * (1.0f / 9.1f) * 999.0f);
    case SCHEME_SIZE: return ramp_index((1.0f / 3.7f) * type_properties(r).size * 999.0f);
    case SCHEME_RANDOM: return (i32)(random_colors() % COLOR_RAMP_SIZE);
    case SCHEME_OCCUP:
        return m->occ_max > m->occ_min ? range_index(a->occupancy, m->occ_min, m->occ_max) : -1;
    case SCHEME_TEMP: return m->temp_max > m->temp_min ? range_index(a->temp, m->temp_min, m->temp_max) : -1;
    case SCHEME_ATOM_ORDER: return atom_order_index(a, m);
    case SCHEME_SS_ORDER:
        return in_run(r) && w.run_count > 0 ? ramp_index((f32)w.run_number / (f32)w.run_count * 999.0f) : -1;
    default: return -1;
    }
}

void set_rgb(f32 out[3], f32 r, f32 g, f32 b) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
}

// The colour the scheme gives the atom; false leaves the atom's colour.
bool scheme_color(scheme_walk& w, const molecule* m, const residuum* r, const atom* a, f32 out[3]) {
    switch (w.scheme) {
    case SCHEME_SS:
        if (r->flag & RES_HELIX) set_rgb(out, 0.8f, 0, 0);
        else if (r->flag & RES_STRAND) set_rgb(out, 0, 0.2f, 0.8f);
        else set_rgb(out, 0.8f, 0.8f, 0.8f);
        return true;
    case SCHEME_CPK: element_color(a->element, &out[0], &out[1], &out[2]); return true;
    case SCHEME_CHECKER:
        set_rgb(out, w.checker, w.checker, w.checker);
        w.checker = 1 - w.checker;
        return true;
    default: break;
    }
    i32 k = scheme_index(w, m, r, a);
    if (k < 0) return false;
    set_rgb(out, color_ramp[k][0], color_ramp[k][1], color_ramp[k][2]);
    return true;
}

void write_color(atom* a, const f32 c[3], int targets) {
    for (int k = 0; k < 3; k++) {
        if (targets & TARGET_ATOM) a->color[k] = c[k];
        if (targets & TARGET_BB) a->bb_color[k] = c[k];
    }
}

// Positions and run numbers count every residuum, selected or not.
void color_residua(scheme_walk& w, molecule* m) {
    w.run_count = w.scheme == SCHEME_SS_ORDER ? count_runs(m) : 0;
    w.run_number = 0;
    w.res_pos = 0;
    bool prev_in_run = false;
    for (residuum* r = m->residua; r; r = r->next, w.res_pos++) {
        if (starts_run(r, &prev_in_run)) w.run_number++;
        if (skipped(w, r->flag)) continue;
        for (atom* a = r->atoms; a; a = a->next) {
            if (skipped(w, a->flag)) continue;
            f32 c[3];
            if (scheme_color(w, m, r, a, c)) write_color(a, c, w.targets);
        }
    }
}

void color_world(i32 scheme, int targets) {
    world* wd = cur_world;
    if (!wd || !wd->molecules || !is_scheme(scheme)) return;
    scheme_walk w(scheme, wd->flag & FLAG_SELECTED, targets);
    w.last_number = last_molecule(wd->molecules)->number;
    for (molecule* m = wd->molecules; m; m = m->next, w.mol_pos++) {
        if (skipped(w, m->flag)) continue;
        color_residua(w, m);
    }
}

// Only mol_order needs the molecule's position and the last number; the
// walk over the world's molecules is left out for every other scheme.
void place_molecule(scheme_walk& w, const molecule* m) {
    if (w.scheme != SCHEME_MOL_ORDER) return;
    i32 p = 0;
    for (const molecule* q = cur_world->molecules; q; q = q->next, p++) {
        if (q == m) w.mol_pos = p;
        w.last_number = q->number;
    }
}

}  // namespace

void set_atom_colors(i32 scheme) { color_world(scheme, TARGET_ATOM); }

void set_bb_colors(i32 scheme) { color_world(scheme, TARGET_BB); }

void color_molecule_atoms(i32 scheme, molecule* m) {
    if (!m || !cur_world || !is_scheme(scheme)) return;
    bool selection = cur_world->flag & FLAG_SELECTED;
    if (selection && !(m->flag & FLAG_SELECTED)) return;
    scheme_walk w(scheme, selection, TARGET_ATOM);
    place_molecule(w, m);
    color_residua(w, m);
}

// Membership in the current world is read from the molecule's owner, kept by
// the linking operations, so that readers colouring each molecule they append
// do not search the list once per molecule.
void color_molecule(molecule* m, i32 scheme) {
    if (!m || !cur_world || m->owner != cur_world || !is_scheme(scheme)) return;
    scheme_walk w(scheme, false, TARGET_ATOM | TARGET_BB);
    place_molecule(w, m);
    color_residua(w, m);
}
