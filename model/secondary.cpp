/*
 * Assigns helix, strand or coil to residues from distances along each molecule's backbone trace,
 * using the atoms' current frames. A sliding window of five points classifies the middle residue
 * by the mean of two distances taken between points three apart. A window of four then clears the
 * helix bit of its two inner points when neither outer point is helix and an inner one is.
 */
#include "model/secondary.h"

#include <cmath>

const f32 helix_limit = 5.75f;
const f64 strand_limit = 9.1;

static const i32 ss_bits = RES_HELIX | RES_STRAND | RES_COIL;

static residuum* residuum_of(const backbone_point* p) { return p->atom->residuum; }

static f32 trace_distance(const backbone_point* p, const backbone_point* q) {
    const coordinate_frame* a = p->atom->frame;
    const coordinate_frame* b = q->atom->frame;
    f32 dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
    f32 sum = dx * dx + dy * dy + dz * dz;
    return sqrtf(sum);
}

// Calls visit(w) for each run of N consecutive trace points, w[N - 1] being
// the newest, in trace order.
template <int N, typename Visit>
static void for_each_window(backbone_point* trace, Visit visit) {
    backbone_point* w[N] = {};
    int seen = 0;
    for (backbone_point* p = trace; p; p = p->next) {
        for (int k = 0; k + 1 < N; k++) w[k] = w[k + 1];
        w[N - 1] = p;
        if (++seen >= N) visit(w);
    }
}

static void classify_by_distances(backbone_point* trace) {
    for_each_window<5>(trace, [](backbone_point** w) {
        // Example: distances of 5.2 and 5.6 give a mean of 5.4, below 5.75, so the residue is
        // helix; a mean above 9.1 gives strand, and anything between gives coil. The first two and
        // last two points are never a window's middle and keep their flags.
        f32 d1 = trace_distance(w[1], w[4]);
        f32 d2 = trace_distance(w[0], w[3]);
        residuum* r = residuum_of(w[2]);
        r->flag &= ~ss_bits;
        f32 mean = (d1 + d2) * 0.5f;
        if (mean < helix_limit)
            r->flag |= RES_HELIX;
        else if ((f64)mean > strand_limit)
            r->flag |= RES_STRAND;
        else
            r->flag |= RES_COIL;
    });
}

static bool is_helix(const backbone_point* p) { return residuum_of(p)->flag & RES_HELIX; }

static void remove_short_helices(backbone_point* trace) {
    for_each_window<4>(trace, [](backbone_point** w) {
        // w[0] is the oldest point (Q3), w[3] the newest (Q0).
        if (is_helix(w[0]) || is_helix(w[3])) return;
        if (!is_helix(w[1]) && !is_helix(w[2])) return;
        residuum_of(w[1])->flag &= ~RES_HELIX;
        residuum_of(w[2])->flag &= ~RES_HELIX;
    });
}

static bool has_points(const backbone_point* p, int n) {
    for (; p && n > 0; p = p->next) n--;
    return n == 0;
}

// A trace too short for one distance window is left alone entirely.
static void assign_molecule(molecule* m) {
    if (!has_points(m->backbone, 5)) return;
    classify_by_distances(m->backbone);
    remove_short_helices(m->backbone);
}

void assign_secondary_structure() {
    if (!cur_world) return;
    // When the world's selected flag is set, only selected molecules are assigned.
    bool only_selected = cur_world->flag & FLAG_SELECTED;
    for (molecule* m = cur_world->molecules; m; m = m->next)
        if (!only_selected || (m->flag & FLAG_SELECTED)) assign_molecule(m);
}
