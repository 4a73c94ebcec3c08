/*
 * Compares two molecules of the current world point by point. Compared atoms are copied from their
 * current frame into point lists. Three measures can then be taken: the plain RMSD, the distance
 * RMSD over all internal pairs, or the best-fit RMSD. For the best fit, sweeps of plane rotations
 * raise the trace of the rotated correlation matrix. rmsd_command picks the pair of molecules,
 * builds two linked lists, runs its mode's measure, can lay molecule 2 onto molecule 1, and
 * reports. Every superpose call rewrites the shared superpose_sweeps counter.
 */
#include "model/superpose.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/hooks.h"
#include "model/geometry.h"
#include "model/memdebug.h"
#include "model/transform.h"
#include "model/worlds.h"

const i32 superpose_max_sweeps = 300;
// Reset to 0 by superpose and counted from 1 by best_rotation, so it stays 0 when n is not
// positive.
i32 superpose_sweeps = 0;

// ---------------------------------------------------------------------------
// Point lists

bool atom_is_compared(const atom* a, bool only_selected) {
    if (only_selected && !(a->flag & FLAG_SELECTED)) return false;
    // With opt_superimpose_ca off, every atom that passes the selection test is compared.
    return !opt_superimpose_ca || (a->flag & ATOM_TRACE);
}

i32 count_compared_atoms(molecule* m, bool only_selected) {
    i32 n = 0;
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next)
            if (atom_is_compared(a, only_selected)) n++;
    return n;
}

// One block per list: the point pointers, the atoms when kept, the
// coordinates.
point_list* make_point_list(molecule* m, bool only_selected, i32 count, bool keep_atoms) {
    // A zero or negative count gives no list; callers must treat null as nothing to compare.
    if (count < 1) return nullptr;
    size_t n = (size_t)count;
    size_t atoms_bytes = keep_atoms ? n * sizeof(atom*) : 0;
    point_list* list = (point_list*)memdebug_malloc(sizeof(point_list));
    // The block holds n point pointers, then n atom pointers when kept, then 3n floats. Pointers
    // come first so the floats follow pointer-aligned storage. Example with 8-byte pointers and
    // count 4 with atoms kept: 32 + 32 + 48 = 112 bytes.
    char* block = (char*)memdebug_malloc(n * sizeof(f32*) + atoms_bytes + n * 3 * sizeof(f32));
    if (!list || !block) {
        memdebug_free(list);
        memdebug_free(block);
        return nullptr;
    }
    // Zeroing sets count to 0 and next to null; count then serves as the fill index.
    memset(list, 0, sizeof *list);
    list->molecule = m;
    list->points = (f32**)block;
    list->atoms = keep_atoms ? (atom**)(block + n * sizeof(f32*)) : nullptr;
    list->coords = (f32*)(block + n * sizeof(f32*) + atoms_bytes);
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a && list->count < count; a = a->next) {
            if (!atom_is_compared(a, only_selected)) continue;
            update_display_coords(a);
            f32* p = list->coords + 3 * (size_t)list->count;
            p[0] = a->frame->x;
            p[1] = a->frame->y;
            p[2] = a->frame->z;
            list->points[list->count] = p;
            if (keep_atoms) list->atoms[list->count] = a;
            list->count++;
        }
    return list;
}

void free_point_lists(point_list* list) {
    while (list) {
        point_list* next = list->next;
        // points is the start of the shared block, so this single free also releases atoms and
        // coords.
        memdebug_free(list->points);
        memdebug_free(list);
        list = next;
    }
}

// ---------------------------------------------------------------------------
// The three computations

namespace {

const f64 pi = 3.14159265358979323846;

f32 squared_distance(const f32* p, const f32* q) {
    f32 sum = 0.0f;
    for (int i = 0; i < 3; i++) {
        f32 d = p[i] - q[i];
        sum += d * d;
    }
    return sum;
}

}  // namespace

f32 rmsd_plain(f32* const* a, f32* const* b, i32 n) {
    // Returning before the division keeps n = 0 from producing NaN.
    if (n <= 0) return -1.0f;
    f32 sum = 0.0f;
    for (i32 i = 0; i < n; i++) sum += squared_distance(a[i], b[i]);
    return sqrtf(sum / (f32)n);
}

f32 drmsd(f32* const* a, f32* const* b, i32 n) {
    if (n < 2) return -1.0f;
    f32 sum = 0.0f;
    // Each unordered pair is counted once, n(n-1)/2 in all: three points give three pairs. A
    // 64-bit count lets n of 100000, about 5e9 pairs, be counted without overflowing.
    int64_t count = 0;
    for (i32 i = 1; i < n; i++)
        for (i32 j = 0; j < i; j++) {
            f32 d = point_distance(a[i], a[j]) - point_distance(b[i], b[j]);
            sum += d * d;
            count++;
        }
    return sqrtf(sum / (f32)count);
}

namespace {

typedef f32 mat3[3][3];

void identity(mat3 m) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) m[i][j] = i == j ? 1.0f : 0.0f;
}

void copy(const mat3 from, mat3 to) { memcpy(to, from, sizeof(mat3)); }

// r := p q, or p q^T when transposed.
void multiply(const mat3 p, const mat3 q, bool transposed, mat3 r) {
    mat3 t;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            f32 s = 0.0f;
            for (int k = 0; k < 3; k++) s += p[i][k] * (transposed ? q[j][k] : q[k][j]);
            t[i][j] = s;
        }
    // Building the product in t before copying lets r be the same matrix as p or q, as
    // best_rotation does with c.
    copy(t, r);
}

void centroid(f32* const* p, i32 n, f32* c) {
    for (int axis = 0; axis < 3; axis++) {
        f32 sum = 0.0f;
        for (i32 k = 0; k < n; k++) sum += p[k][axis];
        c[axis] = sum / (f32)n;
    }
}

// C[i][j] := sum over k of (A_k - cA)[i] (B_k - cB)[j].
void correlation(f32* const* a, f32* const* b, i32 n, const f32* ca, const f32* cb, mat3 c) {
    memset(c, 0, sizeof(mat3));
    for (i32 k = 0; k < n; k++) {
        f32 u[3], v[3];
        for (int i = 0; i < 3; i++) {
            u[i] = a[k][i] - ca[i];
            v[i] = b[k][i] - cb[i];
        }
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) c[i][j] += u[i] * v[j];
    }
}

// The plane a turn about x, y or z works in: Q[p][q] = -s, Q[q][p] = s.
struct plane {
    int p, q;
};
// These are the planes for turns about x, y and z in that order.
const plane sweep_planes[3] = {{1, 2}, {2, 0}, {0, 1}};

// The turn in the plane that maximises the trace of C Q^T.
f32 plane_angle(const mat3 c, plane pl) {
    // In this plane the trace of C Q^T equals den cos(angle) + num sin(angle). atan finds where
    // that expression stops changing.
    f32 num = c[pl.q][pl.p] - c[pl.p][pl.q];
    f32 den = c[pl.p][pl.p] + c[pl.q][pl.q];
    f32 angle = num == 0.0f ? 0.0f : (f32)atan((f64)(num / den));
    // If the stationary point gives a negative value, it is the minimum, and turning by pi more
    // reaches the maximum. Example: num 0 and den -2 give angle 0 and value -2, so the turn
    // becomes pi.
    if ((f64)num * sin((f64)angle) + (f64)den * cos((f64)angle) < 0) angle = (f32)((f64)angle + pi);
    return angle;
}

void plane_rotation(plane pl, f32 angle, mat3 q) {
    f32 c = (f32)cos((f64)angle), s = (f32)sin((f64)angle);
    identity(q);
    q[pl.p][pl.p] = c;
    q[pl.p][pl.q] = -s;
    q[pl.q][pl.p] = s;
    q[pl.q][pl.q] = c;
}

f64 trace(const mat3 m) { return (f64)m[0][0] + (f64)m[1][1] + (f64)m[2][2]; }

// Turns U plane by plane until a sweep's angles sum to at most 1e-5. At the
// sweep limit U becomes the rotation of the largest trace (the best fit) met.
void best_rotation(mat3 c, mat3 u) {
    identity(u);
    mat3 best;
    copy(u, best);
    // The identity is the starting best, scored by the trace of the unturned C.
    f64 best_trace = trace(c);
    for (superpose_sweeps = 1;; superpose_sweeps++) {
        f32 sum = 0.0f;
        for (const plane& pl : sweep_planes) {
            f32 angle = plane_angle(c, pl);
            mat3 q;
            plane_rotation(pl, angle, q);
            // Updating c and u together keeps c equal to C U^T, whose trace each plane turn
            // raises.
            multiply(c, q, true, c);
            multiply(q, u, false, u);
            sum += fabsf(angle);
        }
        // The negated test also ends the loop when sum is NaN, leaving u as the last turned
        // matrix.
        if (!((f64)sum > 1e-5)) return;
        // best is only compared after an unsettled sweep, so it matters only when the limit is
        // reached.
        if (trace(c) > best_trace) {
            best_trace = trace(c);
            copy(u, best);
        }
        if (superpose_sweeps >= superpose_max_sweeps) {
            copy(best, u);
            return;
        }
    }
}

void rotate(const mat3 u, const f32* v, f32* w) {
    for (int i = 0; i < 3; i++) w[i] = u[i][0] * v[0] + u[i][1] * v[1] + u[i][2] * v[2];
}

f32 residual(f32* const* a, f32* const* b, i32 n, const f32* ca, const f32* cb, const mat3 u) {
    f32 sum = 0.0f;
    for (i32 k = 0; k < n; k++) {
        f32 p[3], q[3], w[3];
        for (int i = 0; i < 3; i++) {
            p[i] = a[k][i] - ca[i];
            q[i] = b[k][i] - cb[i];
        }
        // Only B's centred point is turned; A's stays in its own frame, matching how lay_point
        // moves b.
        rotate(u, q, w);
        sum += squared_distance(p, w);
    }
    return sum;
}

void hand_out(const mat3 u, const f32* ca, const f32* cb, f32** rotation, f32* centre_a, f32* centre_b) {
    if (rotation)
        for (int i = 0; i < 3; i++) memcpy(rotation[i], u[i], 3 * sizeof(f32));
    if (centre_a) memcpy(centre_a, ca, 3 * sizeof(f32));
    if (centre_b) memcpy(centre_b, cb, 3 * sizeof(f32));
}

}  // namespace

f32 superpose(f32* const* a, f32* const* b, i32 n, f32** rotation, f32* centre_a, f32* centre_b) {
    mat3 u;
    identity(u);
    f32 ca[3] = {0, 0, 0}, cb[3] = {0, 0, 0};
    // Resetting here makes the counter describe this call even on the early return.
    superpose_sweeps = 0;
    if (n <= 0) {
        hand_out(u, ca, cb, rotation, centre_a, centre_b);
        return -1.0f;
    }
    // The centred points are formed on the fly, so the callers' points keep
    // their exact values.
    centroid(a, n, ca);
    centroid(b, n, cb);
    mat3 c;
    correlation(a, b, n, ca, cb, c);
    best_rotation(c, u);
    f32 sum = residual(a, b, n, ca, cb, u);
    hand_out(u, ca, cb, rotation, centre_a, centre_b);
    // Example: a summed squared residual of 12 over n = 3 gives sqrt(4) = 2.
    return sqrtf(sum / (f32)n);
}

void lay_point(f32* const* rotation, const f32* centre_a, const f32* centre_b, f32* v) {
    f32 d[3] = {v[0] - centre_b[0], v[1] - centre_b[1], v[2] - centre_b[2]};
    for (int i = 0; i < 3; i++)
        v[i] = rotation[i][0] * d[0] + rotation[i][1] * d[1] + rotation[i][2] * d[2] + centre_a[i];
}

// ---------------------------------------------------------------------------
// The command

namespace {

enum computation { BEST_FIT, DISTANCE, PLAIN };

struct rmsd_mode_info {
    computation what;
    bool moves;          // lays molecule 2 onto molecule 1
    const char* report;  // status text; null: silent
};

// Indexed by mode - 1. Only BEST_FIT rows set moves, so a move always has a rotation and centroids
// to use.
const rmsd_mode_info rmsd_modes[8] = {
    {BEST_FIT, false, "BEST RMSD = %.3f"},
    {BEST_FIT, true, "BEST RMSD = %.3f"},
    {BEST_FIT, false, nullptr},
    {DISTANCE, false, "DISTANCE RMSD = %.3f"},
    {DISTANCE, false, nullptr},
    {BEST_FIT, true, "STRUCTURAL ALIGNMENT RMSD = %.3f, LENGTH = %d"},
    {PLAIN, false, "RMSD = %.3f"},
    {PLAIN, false, nullptr},
};

struct compared_pair {
    molecule* first;
    molecule* second;
    i32 count;
};

// Finds the two molecules taking part, or returns the error code.
i32 find_compared_pair(bool only_selected, compared_pair* pair) {
    i32 taking = 0, previous = -1;
    for (molecule* m = cur_world->molecules; m; m = m->next) {
        if (only_selected && !(m->flag & FLAG_SELECTED)) continue;
        i32 n = count_compared_atoms(m, only_selected);
        // Each molecule considered must match the previous one's count. This check runs before
        // zero-count molecules are skipped, so counts of 10, 10, 12 give COUNTS_DIFFER, while 10,
        // 10, 10 give TOO_MANY.
        if (previous >= 0 && n != previous) return RMSD_COUNTS_DIFFER;
        previous = n;
        if (only_selected && n == 0) continue;
        if (taking == 0) pair->first = m;
        if (taking == 1) pair->second = m;
        taking++;
    }
    pair->count = previous;
    // previous holds the count of the last molecule considered; with no molecule considered it
    // stays -1.
    if (previous <= 0 || taking < 2) return RMSD_NOTHING;
    if (taking > 2) return RMSD_TOO_MANY;
    return 0;
}

// Every atom of m2, current frame only, laid onto molecule 1; both molecules
// then take molecule 1's former shift, so that m2 is drawn over m1.
void lay_molecule(molecule* m1, molecule* m2, f32* const* u, const f32* ca, const f32* cb) {
    for (residuum* r = m2->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) {
            coordinate_frame* f = a->frame;
            f32 v[3] = {f->x, f->y, f->z};
            lay_point(u, ca, cb, v);
            f->x = v[0];
            f->y = v[1];
            f->z = v[2];
            update_display_coords(a);
        }
    f32 shift[3];
    // center_molecule rewrites both shift and center. Only its centre reset is kept, because both
    // shifts are then set to m1's saved one so the molecules stay drawn together.
    memcpy(shift, m1->shift, sizeof shift);
    center_molecule(m1);
    center_molecule(m2);
    memcpy(m1->shift, shift, sizeof shift);
    memcpy(m2->shift, shift, sizeof shift);
}

}  // namespace

f32 rmsd_command(i32 rmsd_mode) {
    // Checked before rmsd_modes is indexed, so out-of-range modes never read past the table.
    if (!cur_world || rmsd_mode < 1 || rmsd_mode > 8) return RMSD_NOTHING;
    const rmsd_mode_info& info = rmsd_modes[rmsd_mode - 1];
    bool only_selected = cur_world->flag & FLAG_SELECTED;
    compared_pair pair = {nullptr, nullptr, 0};
    i32 code = find_compared_pair(only_selected, &pair);
    if (code) return (f32)code;

    point_list* one = make_point_list(pair.first, only_selected, pair.count, false);
    // The second list is built only when the first succeeded, and a failure of either frees what
    // exists.
    point_list* two = one ? make_point_list(pair.second, only_selected, pair.count, false) : nullptr;
    if (!two) {
        free_point_lists(one);
        return RMSD_NOTHING;
    }
    // Linking the two lists lets the single free_point_lists call at the end release both.
    one->next = two;

    f32 u[3][3], ca[3], cb[3];
    // rows gives superpose and lay_point the row-pointer form of u.
    f32* rows[3] = {u[0], u[1], u[2]};
    f32 value;
    if (info.what == BEST_FIT)
        value = superpose(one->points, two->points, pair.count, rows, ca, cb);
    else if (info.what == DISTANCE)
        value = drmsd(one->points, two->points, pair.count);
    else
        value = rmsd_plain(one->points, two->points, pair.count);
    if (info.moves) lay_molecule(pair.first, pair.second, rows, ca, cb);
    if (info.report) {
        char text[128];
        // pair.count is always passed; formats without %d ignore it, and only mode 6 prints it as
        // LENGTH.
        snprintf(text, sizeof text, info.report, (double)value, pair.count);
        set_status_text(text);
    }
    free_point_lists(one);
    return value;
}
