/*
 * Rebuilds a molecule's backbone as a linked list with one point per trace-flagged atom, in
 * residuum and atom order, and sets each residuum's centre on the way. The build then calls
 * compute_backbone_normals, which reads only the positions of the point atoms, so it must run
 * again after those atoms move. Each normal is the unit cross product of a point's two
 * neighbouring segments, turned so consecutive normals stay on one side.
 */
#include "model/backbone.h"

#include <cmath>
#include <cstring>

static void add_pos(f32* sum, const atom* a) {
    sum[0] += a->pos[0];
    sum[1] += a->pos[1];
    sum[2] += a->pos[2];
}

int build_backbone(molecule* m) {
    free_backbone_list(m->backbone);
    m->backbone = nullptr;
    m->nbb = 0;
    if (!m->residua) return 0;
    backbone_point* tail = nullptr;
    int n = 0;
    f32 last_trace[3] = {0, 0, 0};
    for (residuum* r = m->residua; r; r = r->next) {
        f32 sum[3] = {0, 0, 0};
        int count = 0;
        bool amino = r->flag & RES_AMINO;
        bool nucleic = r->flag & RES_NUCLEIC;
        for (atom* a = r->atoms; a; a = a->next) {
            if (a->flag & ATOM_TRACE) {
                backbone_point* p = new_backbone_point();
                if (p) {
                    p->atom = a;
                    p->width = 1.0f;
                    if (tail)
                        insert_backbone_point_after(tail, p);
                    else
                        m->backbone = p;
                    tail = p;
                    n++;
                }
                // Only a type 0 amino residuum counts its trace atom towards the centre. Other
                // amino types average their side-chain atoms alone.
                if (amino && r->type == 0) {
                    add_pos(sum, a);
                    count++;
                }
                memcpy(last_trace, a->pos, sizeof last_trace);
            } else if (amino) {
                if (a->flag & ATOM_SIDECHAIN) {
                    add_pos(sum, a);
                    count++;
                }
            } else if (nucleic && a->name && strncmp(a->name, "C5", 2) == 0) {
                // A later atom named C5-something replaces an earlier one, so the last such atom
                // is the centre.
                memcpy(sum, a->pos, sizeof sum);
                count = 1;
            }
        }
        if (count) {
            for (int i = 0; i < 3; i++) r->center[i] = sum[i] / (f32)count;
        } else {
            // With nothing counted, the centre is the latest trace position so far. This may come
            // from an earlier residuum, or be the origin if no trace atom has come yet.
            memcpy(r->center, last_trace, sizeof last_trace);
        }
    }
    m->nbb = n;
    compute_backbone_normals(m);
    return n;
}

void compute_backbone_normals(molecule* m) {
    backbone_point* first = m->backbone;
    if (!first) return;
    // Widths are left alone: they are 1.0 from the build and may since have
    // been set by secondary structure, which turning a molecule must keep.
    for (backbone_point* p = first; p; p = p->next) {
        if (p->prev && p->next) {
            const f32* A = p->prev->atom->pos;
            const f32* P = p->atom->pos;
            const f32* B = p->next->atom->pos;
            f32 a[3] = {P[0] - A[0], P[1] - A[1], P[2] - A[2]};
            f32 b[3] = {B[0] - P[0], B[1] - P[1], B[2] - P[2]};
            f32 n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
            f32 len = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // Nearly collinear neighbours give a zero normal rather than a division by a tiny
            // length.
            for (int i = 0; i < 3; i++) p->normal[i] = len >= 1e-6f ? n[i] / len : 0.0f;
        } else if (!p->next) {
            if (p->prev)
                memcpy(p->normal, p->prev->normal, sizeof p->normal);
            else
                p->normal[0] = p->normal[1] = p->normal[2] = 1.0f;
        }
    }
    // The first point has no earlier neighbour, so it takes the second point's normal.
    if (first->next) memcpy(first->normal, first->next->normal, sizeof first->normal);
    for (backbone_point* p = first->next; p; p = p->next) {
        const f32* n = p->normal;
        const f32* q = p->prev->normal;
        f32 s = fabsf(n[0] + q[0]) + fabsf(n[1] + q[1]) + fabsf(n[2] + q[2]);
        // A normal is flipped when it opposes the previous one. For example, n=(0,0,1) and
        // q=(0,0,-1) give s=0 and a flip, while equal normals give s=2. Points are checked in
        // order, each against its already corrected predecessor.
        if (s < 1.5f)
            for (int i = 0; i < 3; i++) p->normal[i] = -p->normal[i];
    }
}
