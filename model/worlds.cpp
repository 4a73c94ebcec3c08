/*
 * Keeps the doubly linked list of worlds, their numbers counted from 1 and which world is current,
 * and steps every atom's coordinate frame forward, back or to either end. Moving between worlds
 * makes the chosen one current and rebuilds and renders the scene. Inserting or removing a world
 * renumbers the list from its head. Frame stepping moves each atom's frame pointer, then refreshes
 * the atom's display position from that frame. The frame queries read only the first atom of each
 * molecule.
 */
#include "model/worlds.h"

#include "core/config.h"
#include "core/hooks.h"

int animation_running = 0;

static void redraw() {
    rebuild_scene(nullptr);
    render_frame();
}

static void make_current(world* w) {
    cur_world = w;
    redraw();
}

void renumber_worlds() {
    // Renumbering walks back from the current world to the head, so with no current world nothing
    // is numbered.
    if (!cur_world) return;
    world* w = cur_world;
    while (w->prev) w = w->prev;
    for (i32 n = 1; w; w = w->next) w->number = n++;
}

void insert_world_after(world* after, world* w) {
    // With no world to follow, w is left unlinked and unnumbered.
    if (!after) return;
    w->prev = after;
    w->next = after->next;
    if (after->next) after->next->prev = w;
    after->next = w;
    renumber_worlds();
}

void append_world(world* tail, world* w) {
    w->prev = tail;
    w->next = nullptr;
    tail->next = w;
    w->number = tail->number + 1;
}

void add_new_world() {
    world* w = new_world();
    if (!w) return;
    insert_world_after(cur_world, w);
    make_current(w);
}

void previous_world() {
    if (cur_world && cur_world->prev) make_current(cur_world->prev);
}

void next_world() {
    if (cur_world && cur_world->next) make_current(cur_world->next);
}

void first_world() {
    // The test on prev only skips the redraw when the current world is already the head.
    if (cur_world && cur_world->prev) make_current(world_list);
}

void last_world() {
    if (cur_world && cur_world->next) make_current(world_list_tail(cur_world));
}

void goto_world(i32 n) {
    // Numbers outside 1..world_count are ignored; the search stops at the tail, so an unmatched
    // number lands on the last world.
    if (n < 1 || n > world_count || !world_list) return;
    world* w = world_list;
    while (w->next && w->number != n) w = w->next;
    make_current(w);
}

void remove_world() {
    world* old = cur_world;
    if (!old) return;
    // The neighbour picked here only needs to be in the list: the loop below moves the current
    // world to the head anyway.
    if (old->prev || old->next) {
        cur_world = old->prev ? old->prev : old->next;
        delete_world(old);
    } else {
        delete_world(old);
        world_list = cur_world = nullptr;
        // The removed world was the only one, so the data model is set up again; whatever current
        // world that leaves is walked back to the head below.
        init_data_model();
    }
    while (cur_world && cur_world->prev) cur_world = cur_world->prev;
    world_list = cur_world;
    renumber_worlds();
    world_count = 0;
    for (world* w = world_list; w; w = w->next) world_count++;
}

// ---- Frames ------------------------------------------------------------------

template <typename Step>
static void for_each_atom(molecule* m, Step step) {
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) {
            step(a);
            // Runs after every step, even one that left the frame unchanged, so every atom's
            // position is refreshed.
            update_display_coords(a);
        }
}

void molecule_next_frame(molecule* m) {
    for_each_atom(m, [](atom* a) {
        // Each atom steps on its own: an atom already at its last frame stays there while atoms
        // with more frames advance.
        if (a->frame && a->frame->next) a->frame = a->frame->next;
    });
}

void molecule_prev_frame(molecule* m) {
    for_each_atom(m, [](atom* a) {
        if (a->frame && a->frame->prev) a->frame = a->frame->prev;
    });
}

void molecule_first_frame(molecule* m) {
    for_each_atom(m, [](atom* a) {
        while (a->frame && a->frame->prev) a->frame = a->frame->prev;
    });
}

void molecule_last_frame(molecule* m) {
    for_each_atom(m, [](atom* a) {
        while (a->frame && a->frame->next) a->frame = a->frame->next;
    });
}

static void each_molecule(void (*op)(molecule*)) {
    if (!cur_world) return;
    for (molecule* m = cur_world->molecules; m; m = m->next) op(m);
}

void world_next_frame() { each_molecule(molecule_next_frame); }
void world_prev_frame() { each_molecule(molecule_prev_frame); }
void world_first_frame() { each_molecule(molecule_first_frame); }
void world_last_frame() { each_molecule(molecule_last_frame); }

// The current frame of the first atom of a molecule, or null for a molecule
// without residua or atoms (which the frame queries skip).
static coordinate_frame* first_atom_frame(molecule* m) {
    if (!m->residua || !m->residua->atoms) return nullptr;
    return m->residua->atoms->frame;
}

int world_has_next_frame() {
    if (!cur_world) return 0;
    for (molecule* m = cur_world->molecules; m; m = m->next) {
        coordinate_frame* f = first_atom_frame(m);
        if (f && f->next) return 1;
    }
    return 0;
}

int world_has_prev_frame() {
    if (!cur_world) return 0;
    for (molecule* m = cur_world->molecules; m; m = m->next) {
        coordinate_frame* f = first_atom_frame(m);
        if (f && f->prev) return 1;
    }
    return 0;
}

int world_current_frame() {
    // Reports the highest frame number among the molecules' first atoms, or 1 when there are none.
    // Molecules at frames 3 and 5 report 5.
    int n = 1;
    if (!cur_world) return n;
    for (molecule* m = cur_world->molecules; m; m = m->next) {
        coordinate_frame* f = first_atom_frame(m);
        if (f && f->number > n) n = f->number;
    }
    return n;
}

void update_display_coords(atom* a) {
    coordinate_frame* f = a->frame;
    if (!f) return;
    if (flexible_animation && animation_running) {
        // Eases toward the frame instead of jumping. With ratio 0.75, old x 0 and frame x 4, x
        // becomes 0*0.75 + 4*0.25 = 1, so each call covers a quarter of the remaining distance.
        f32 r = flexible_ratio;
        a->pos[0] = a->pos[0] * r + f->x * (1.0f - r);
        a->pos[1] = a->pos[1] * r + f->y * (1.0f - r);
        a->pos[2] = a->pos[2] * r + f->z * (1.0f - r);
    } else {
        a->pos[0] = f->x;
        a->pos[1] = f->y;
        a->pos[2] = f->z;
    }
}
