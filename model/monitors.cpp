/*
 * Turns the current selection into measurement monitors and adds graph panels, appending both to
 * the current world's lists. Atoms are gathered only through selected molecules and residua, and a
 * monitor is made only when its kind's atom count is met.
 */
#include "model/monitors.h"

#include "core/config.h"
#include "model/memdebug.h"

namespace {

bool selected(i32 flag) { return (flag & FLAG_SELECTED) != 0; }

// The first selected atoms in list order, at most `max`, walking only the
// selected molecules and residua; none when five or more atoms are selected.
int collect_selected(world* w, atom** out, int max) {
    int n = 0;
    // With five or more atoms selected no atom-based monitor is made, while the RMS kinds, which
    // need no atoms, still are.
    if (w->nsel >= 5) return 0;
    for (molecule* m = w->molecules; m && n < max; m = m->next) {
        if (!selected(m->flag)) continue;
        for (residuum* r = m->residua; r && n < max; r = r->next) {
            if (!selected(r->flag)) continue;
            for (atom* a = r->atoms; a && n < max; a = a->next)
                if (selected(a->flag)) out[n++] = a;
        }
    }
    return n;
}

// Atoms a monitor of `kind` measures; -1 for a kind that makes no monitor.
int atoms_needed(i32 kind) {
    switch (kind) {
    case MONITOR_DISTANCE: return 2;
    case MONITOR_ANGLE: return 3;
    case MONITOR_TORSION: return 4;
    case MONITOR_BEST_RMSD:
    case MONITOR_DISTANCE_RMSD:
    case MONITOR_RMSD: return 0;
    default: return -1;
    }
}

bool measures_atoms(const monitor* m) {
    for (const atom* a : m->atoms)
        if (a) return true;
    return false;
}

void append_to_world(world* w, monitor* m) {
    if (w->monitors)
        append_monitor(w->monitors, m);
    else
        w->monitors = m;
}

void create_monitor(world* w, i32 kind) {
    int need = atoms_needed(kind);
    if (need < 0) return;
    atom* picked[5] = {};
    // Example: an angle needs 3; with two selected atoms this returns 2 and nothing is made. Up to
    // five are gathered, but only the first `need` (at most four) are copied below.
    if (need > 0 && collect_selected(w, picked, 5) < need) return;
    monitor* m = new_monitor();
    if (!m) return;
    m->kind = kind;
    for (int i = 0; i < need; i++) m->atoms[i] = picked[i];
    append_to_world(w, m);
}

}  // namespace

void add_monitor(i32 kind) {
    if (cur_world) create_monitor(cur_world, kind);
    current_monitor = kind;
}

void add_graph(i32 kind) {
    if (!cur_world) return;
    graph* g = new_graph();
    if (!g) return;
    g->kind = kind;
    if (kind != GRAPH_DISTANCE_MAP) {
        // Other graphs take a shorter band than new_graph's y of -0.5 and height of 1.0.
        g->y = -0.33f;
        g->height = 0.66f;
    }
    if (cur_world->graphs)
        append_graph(cur_world->graphs, g);
    else
        cur_world->graphs = g;
}

void free_atom_monitors(world* w) {
    monitor** link = &w->monitors;
    while (*link) {
        monitor* m = *link;
        // RMS monitors get no atoms from create_monitor, so all their slots stay null and they are
        // kept.
        if (measures_atoms(m)) {
            *link = m->next;
            memdebug_free(m);
        } else {
            link = &m->next;
        }
    }
}
