#include "model/selection.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/hooks.h"
#include "model/geometry.h"
#include "model/memdebug.h"
#include "model/spatial_grid.h"

static void set_bit(i32& flag, bool on) {
    if (on)
        flag |= FLAG_SELECTED;
    else
        flag &= ~FLAG_SELECTED;
}

static bool selected(i32 flag) { return flag & FLAG_SELECTED; }

static void update_molecule_flags(molecule* m) {
    bool any_res = false;
    for (residuum* r = m->residua; r; r = r->next) {
        bool any = false;
        for (atom* a = r->atoms; a; a = a->next) {
            if (a->flag & (FLAG_SELECTED | FLAG_MARKED)) {
                a->flag |= FLAG_SELECTED;
                any = true;
            }
            a->flag &= ~FLAG_MARKED;
        }
        set_bit(r->flag, any);
        r->flag &= ~FLAG_MARKED;
        any_res |= any;
    }
    set_bit(m->flag, any_res);
    m->flag &= ~FLAG_MARKED;
}

static int count_selected_atoms(world* w) {
    int n = 0;
    for (molecule* m = w->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next)
                if (selected(a->flag)) n++;
    return n;
}

static void set_world_flag_from_molecules(world* w) {
    bool any = false;
    for (molecule* m = w->molecules; m && !any; m = m->next) any = selected(m->flag);
    set_bit(w->flag, any);
}

int update_selection(molecule* m) {
    world* w = cur_world;
    if (!w) return 0;
    if (m) {
        update_molecule_flags(m);
    } else {
        for (molecule* x = w->molecules; x; x = x->next) update_molecule_flags(x);
    }
    w->nsel = count_selected_atoms(w);
    w->flag &= ~FLAG_MARKED;
    if (w->nsel < 5) show_pick_status();
    set_world_flag_from_molecules(w);
    return w->nsel;
}

static void count_message(int n) {
    char text[64];
    snprintf(text, sizeof text, "%d atoms selected.", n);
    set_status_text(text);
}

// The status after a pick: the pick status for a small selection, else the count.
static void report_count() {
    if (!cur_world) return;
    if (cur_world->nsel < 5)
        show_pick_status();
    else
        count_message(cur_world->nsel);
}

// Update after a change to molecule m (null: every molecule); a selection
// too large for the pick status is reported by its count.
static int update_and_report(molecule* m) {
    int n = update_selection(m);
    if (n >= 5) count_message(n);
    return n;
}

int recount_selection_message() { return update_and_report(nullptr); }

static const char* nm(const atom* a) { return a->name ? a->name : ""; }

void show_pick_status() {
    world* w = cur_world;
    if (!w) return;
    atom* pick[5];
    int n = 0;
    if (w->nsel < 5) {
        for (molecule* m = w->molecules; m && n < 5; m = m->next) {
            if (!selected(m->flag)) continue;
            for (residuum* r = m->residua; r && n < 5; r = r->next) {
                if (!selected(r->flag)) continue;
                for (atom* a = r->atoms; a && n < 5; a = a->next)
                    if (selected(a->flag)) pick[n++] = a;
            }
        }
    }
    char text[512];
    switch (n) {
    case 1:
        snprintf(text, sizeof text, "Selected atom %s[%d]", nm(pick[0]), pick[0]->number);
        break;
    case 2:
        snprintf(text, sizeof text, "Distance %s[%d] - %s[%d] = %5.2f angstroms.", nm(pick[0]), pick[0]->number,
                 nm(pick[1]), pick[1]->number, atom_distance(pick[0], pick[1]));
        break;
    case 3:
        snprintf(text, sizeof text, "Angle %s[%d] - %s[%d] - %s[%d] = %5.2f degrees.", nm(pick[0]),
                 pick[0]->number, nm(pick[1]), pick[1]->number, nm(pick[2]), pick[2]->number,
                 atom_angle(pick[0], pick[1], pick[2]));
        break;
    case 4:
        snprintf(text, sizeof text, "Torsion %s[%d] - %s[%d] - %s[%d] - %s[%d] = %5.2f degrees.", nm(pick[0]),
                 pick[0]->number, nm(pick[1]), pick[1]->number, nm(pick[2]), pick[2]->number, nm(pick[3]),
                 pick[3]->number, atom_torsion(pick[0], pick[1], pick[2], pick[3]));
        break;
    default:
        snprintf(text, sizeof text, "Ready");
    }
    set_status_text(text);
}

static molecule* molecule_of(atom* a) { return a->residuum ? a->residuum->molecule : nullptr; }

// Keeps last_picked_atom in step with one atom's new state.
static void note_pick(atom* a) {
    if (selected(a->flag))
        last_picked_atom = a;
    else if (last_picked_atom == a)
        last_picked_atom = nullptr;
}

// The last picked atom is only remembered while it stays selected; a range
// selection would otherwise start from an atom the user let go of.
static void forget_pick_if_unselected() {
    if (last_picked_atom && !selected(last_picked_atom->flag)) last_picked_atom = nullptr;
}

void toggle_atom_selection(atom* a) {
    a->flag ^= FLAG_SELECTED;
    note_pick(a);
    update_and_report(molecule_of(a));
}

static void give_atoms_state(residuum* r, bool on, bool track) {
    for (atom* a = r->atoms; a; a = a->next) {
        set_bit(a->flag, on);
        if (track) note_pick(a);
    }
}

void toggle_residuum_selection(residuum* r) {
    r->flag ^= FLAG_SELECTED;
    give_atoms_state(r, selected(r->flag), true);
    update_and_report(r->molecule);
}

void select_residuum(residuum* r) {
    select_residuum_quiet(r);
    update_and_report(r->molecule);
}

// The residua of a range all lie in r's list, so one update of r's molecule
// after selecting them leaves the same flags, count and final status as an
// update after each one, without recounting the world once per residuum.
void select_residuum_range(residuum* r) {
    if (!last_picked_atom || !last_picked_atom->residuum || !r) return;
    residuum* last = last_picked_atom->residuum;
    if (last->number == r->number) return;
    bool forwards = last->number > r->number;
    for (residuum* x = r; x && x != last; x = forwards ? x->next : x->prev) select_residuum_quiet(x);
    update_and_report(r->molecule);
}

void toggle_molecule_selection(molecule* m) {
    if (m) {
        m->flag ^= FLAG_SELECTED;
        bool on = selected(m->flag);
        for (residuum* r = m->residua; r; r = r->next) {
            r->flag &= ~FLAG_SELECTED;
            give_atoms_state(r, on, false);
        }
        forget_pick_if_unselected();
    }
    update_and_report(m);
}

void toggle_residuum_selection_quiet(residuum* r) {
    r->flag ^= FLAG_SELECTED;
    give_atoms_state(r, selected(r->flag), true);
}

void select_residuum_quiet(residuum* r) {
    r->flag |= FLAG_SELECTED;
    give_atoms_state(r, true, false);
}

void unselect_residuum_quiet(residuum* r) {
    r->flag &= ~FLAG_SELECTED;
    give_atoms_state(r, false, false);
    forget_pick_if_unselected();
}

void select_all() {
    world* w = cur_world;
    if (!w) return;
    int n = 0;
    for (molecule* m = w->molecules; m; m = m->next) {
        m->flag |= FLAG_SELECTED;
        for (residuum* r = m->residua; r; r = r->next) {
            r->flag |= FLAG_SELECTED;
            for (atom* a = r->atoms; a; a = a->next, n++) a->flag |= FLAG_SELECTED;
        }
    }
    w->flag |= FLAG_SELECTED;
    w->nsel = n;
    report_count();
}

void unselect_all() {
    world* w = cur_world;
    if (!w) return;
    for (molecule* m = w->molecules; m; m = m->next) {
        m->flag &= ~FLAG_SELECTED;
        for (residuum* r = m->residua; r; r = r->next) {
            r->flag &= ~FLAG_SELECTED;
            for (atom* a = r->atoms; a; a = a->next) a->flag &= ~FLAG_SELECTED;
        }
    }
    w->flag &= ~FLAG_SELECTED;
    w->nsel = 0;
    last_picked_atom = nullptr;
    set_status_text("Ready");
}

void invert_all() {
    world* w = cur_world;
    if (!w) return;
    int n = 0;
    bool any_mol = false;
    for (molecule* m = w->molecules; m; m = m->next) {
        bool any_res = false;
        for (residuum* r = m->residua; r; r = r->next) {
            bool any = false;
            for (atom* a = r->atoms; a; a = a->next) {
                a->flag ^= FLAG_SELECTED;
                if (selected(a->flag)) {
                    any = true;
                    n++;
                }
            }
            set_bit(r->flag, any);
            any_res |= any;
        }
        set_bit(m->flag, any_res);
        any_mol |= any_res;
    }
    set_bit(w->flag, any_mol);
    w->nsel = n;
    forget_pick_if_unselected();
    report_count();
}

static bool backbone_name(const char* name) {
    if (!name) return false;
    return strncmp(name, "CA", 2) == 0 || strncmp(name, "C ", 2) == 0 || strncmp(name, "O ", 2) == 0 ||
           strncmp(name, "N ", 2) == 0;
}

int select_backbone() {
    if (!cur_world) return 0;
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next)
                if (backbone_name(a->name)) a->flag |= FLAG_SELECTED;
    return update_selection(nullptr);
}

static bool has_selected_atom(const residuum* r) {
    for (const atom* a = r->atoms; a; a = a->next)
        if (selected(a->flag)) return true;
    return false;
}

// One whole-world update after the loop leaves the same flags and count as an
// update per molecule, and keeps the command linear in the world's size.
void select_whole_residua() {
    if (!cur_world) return;
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            if (has_selected_atom(r)) select_residuum_quiet(r);
    update_selection(nullptr);
    report_count();
}

// Selecting each residuum quietly and updating once gives the flags, count and
// final status that a full update after each residuum would give.
void select_secondary_structure() {
    if (!cur_world) return;
    bool any = false;
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            if (r->flag & (RES_HELIX | RES_STRAND)) {
                select_residuum_quiet(r);
                any = true;
            }
    if (any)
        update_and_report(nullptr);
    else
        update_selection(nullptr);
}

// Whether the point q lies in the shell lo <= d^2 <= hi around the point p.
static bool in_shell(const f32* p, const f32* q, f32 lo, f32 hi) {
    f32 dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
    f32 d2 = dx * dx + dy * dy + dz * dz;
    return d2 >= lo && d2 <= hi;
}

void mark_shell(atom* a, f32 rmin, f32 rmax) {
    if (!cur_world) return;
    f32 lo = rmin * rmin, hi = rmax * rmax;
    for (molecule* m = cur_world->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* b = r->atoms; b; b = b->next)
                if (in_shell(a->pos, b->pos, lo, hi)) b->flag |= FLAG_MARKED;
}

// The atoms of a world in list order with their display positions.
struct atom_table {
    i32 n;
    atom** atoms;
    f32* xyz;
};

static i32 count_world_atoms(const world* w) {
    i32 n = 0;
    for (molecule* m = w->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next) n++;
    return n;
}

static void free_atom_table(atom_table* t) {
    memdebug_free(t->atoms);
    memdebug_free(t->xyz);
}

static bool build_atom_table(const world* w, atom_table* t) {
    t->n = count_world_atoms(w);
    size_t n = t->n > 0 ? (size_t)t->n : 1;
    t->atoms = (atom**)memdebug_malloc(sizeof(atom*) * n);
    t->xyz = (f32*)memdebug_malloc(sizeof(f32) * 3 * n);
    if (!t->atoms || !t->xyz) {
        free_atom_table(t);
        return false;
    }
    i32 i = 0;
    for (molecule* m = w->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next, i++) {
                t->atoms[i] = a;
                memcpy(t->xyz + 3 * (size_t)i, a->pos, sizeof a->pos);
            }
    return true;
}

// mark_shell(atom, 0, radius) for every selected atom, with the candidates
// of each taken from a cell grid instead of the whole world; the distance
// test is the same, so the marks are too. False when memory runs out.
static bool mark_neighbourhoods(const world* w, f32 radius) {
    atom_table t;
    if (!build_atom_table(w, &t)) return false;
    spatial_grid g;
    if (!grid_build(&g, t.xyz, t.n, fabsf(radius))) {
        free_atom_table(&t);
        return false;
    }
    const f32 lo = 0.0f, hi = radius * radius;  // rmin is 0
    for (i32 i = 0; i < t.n; i++) {
        if (!selected(t.atoms[i]->flag)) continue;
        const f32* p = t.xyz + 3 * (size_t)i;
        grid_visit_near(&g, p, [&](i32 j) {
            if (in_shell(p, t.xyz + 3 * (size_t)j, lo, hi)) t.atoms[j]->flag |= FLAG_MARKED;
        });
    }
    grid_free(&g);
    free_atom_table(&t);
    return true;
}

int select_neighborhood() {
    world* w = cur_world;
    if (!w || !selected(w->flag)) {
        error_box("At least one atom must be selected to find neighborhood.");
        return 0;
    }
    // Without memory for the grid the plain search still gives the answer.
    if (!mark_neighbourhoods(w, neighborhood_size))
        for (molecule* m = w->molecules; m; m = m->next)
            for (residuum* r = m->residua; r; r = r->next)
                for (atom* a = r->atoms; a; a = a->next)
                    if (selected(a->flag)) mark_shell(a, 0.0f, neighborhood_size);
    return update_selection(nullptr);
}
