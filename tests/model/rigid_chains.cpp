/*
 * Builds fixed test geometry. It makes a seeded random C-alpha walk, a rigid rotation-plus-shift
 * of points, side points at a fixed offset, ALA chains built from point lists, and a read-back of
 * a molecule's current-frame coordinates in list order. The same seed always yields the same walk,
 * since std::mt19937 is fully specified.
 */
#include "tests/model/rigid_chains.h"

#include <cmath>
#include <random>

#include "model/memdebug.h"
#include "model/residues.h"
#include "model/worlds.h"
#include "tests/support/fixtures.h"

std::vector<vec3> ca_walk(int n, unsigned seed) {
    std::mt19937 gen(seed);
    // gen() yields 32-bit values, so dividing by 2^32 gives [0,1), scaled to [-1,1).
    auto uniform = [&gen]() { return (f64)gen() / 4294967296.0 * 2.0 - 1.0; };
    std::vector<vec3> points;
    vec3 p = {0, 0, 0};
    f64 prev[3] = {1, 0, 0};
    for (int i = 0; i < n; i++) {
        // The point is stored before the step, so the walk starts at the origin and n points take
        // n - 1 steps.
        points.push_back(p);
        f64 d[3], len;
        // Rejection sampling keeps only vectors of length 0.2 to 1, which inside the unit ball
        // spreads directions evenly and avoids dividing by a tiny length. The cosine with the
        // previous direction must be at least -0.2, so a step never turns back by more than about
        // 101.5 degrees.
        do {
            for (f64& c : d) c = uniform();
            len = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        } while (len < 0.2 || len > 1.0 || (d[0] * prev[0] + d[1] * prev[1] + d[2] * prev[2]) / len < -0.2);
        for (int k = 0; k < 3; k++) {
            prev[k] = d[k] / len;
            // prev holds the unit direction for the next step's check, and the step length is
            // always 3.8.
            p[k] += (f32)(3.8 * prev[k]);
        }
    }
    return points;
}

vec3 turn_and_move(const vec3& p) {
    // Rotates about x, then y, then z by fixed angles in radians, then adds the shift (12, -7,
    // 30).
    const f64 ax = 0.7, ay = -1.1, az = 2.3, shift[3] = {12.0, -7.0, 30.0};
    f64 x = p[0], y = p[1], z = p[2], t;
    // t keeps the new value until both formulas have used the old coordinate.
    t = y * cos(ax) - z * sin(ax), z = y * sin(ax) + z * cos(ax), y = t;
    t = x * cos(ay) + z * sin(ay), z = -x * sin(ay) + z * cos(ay), x = t;
    t = x * cos(az) - y * sin(az), y = x * sin(az) + y * cos(az), x = t;
    return {(f32)(x + shift[0]), (f32)(y + shift[1]), (f32)(z + shift[2])};
}

std::vector<vec3> turn_and_move(const std::vector<vec3>& points) {
    std::vector<vec3> out;
    for (const vec3& p : points) out.push_back(turn_and_move(p));
    return out;
}

std::vector<vec3> side_points(const std::vector<vec3>& points) {
    std::vector<vec3> out;
    // The offset (1, -1, 0.5) has length sqrt(1 + 1 + 0.25) = 1.5.
    for (const vec3& p : points) out.push_back({p[0] + 1.0f, p[1] - 1.0f, p[2] + 0.5f});
    return out;
}

// Built with tail pointers rather than the fixtures' appenders, which walk
// to the end of the list on every call: the chains here reach tens of
// thousands of residues.
static atom* chain_atom(residuum* r, atom* tail, const char* name, const vec3& p, i32 role, int* number) {
    // Sets the first frame's coordinates and calls update_display_coords before the atom is
    // appended. number is shared with the caller so numbering runs on across residua.
    atom* a = new_atom();
    a->name = memdebug_strdup(name);
    a->frame->x = p[0];
    a->frame->y = p[1];
    a->frame->z = p[2];
    a->element = 6;
    a->number = (*number)++;
    a->flag |= role;
    update_display_coords(a);
    // A null tail puts the atom at the head of an empty residuum. Otherwise it goes right behind
    // tail.
    residuum_append_atom(r, tail, a);
    return a;
}

molecule* add_ca_chain(const std::vector<vec3>& points, const char* name, const std::vector<vec3>* side) {
    molecule* m = add_molecule(name);
    residuum* tail = nullptr;
    int number = 1;
    for (size_t i = 0; i < points.size(); i++) {
        residuum* r = new_residuum();
        r->name = memdebug_strdup("ALA");
        r->number = (i32)i + 1;
        r->chain = 'A';
        // Clears the nucleic and other bits before setting amino, so the residuum carries exactly
        // one kind.
        r->flag = (r->flag & ~(RES_NUCLEIC | RES_OTHER)) | RES_AMINO;
        r->type = (u8)aa_index_of(residuum_code("ALA"));
        // Passing the previous residuum as tail keeps each append constant-time. tail is null only
        // for the first one.
        molecule_append_residuum(m, tail, r);
        tail = r;
        atom* ca = chain_atom(r, nullptr, "CA ", points[i], ATOM_MAINCHAIN | ATOM_TRACE, &number);
        // side must have at least as many points as points. With it, atoms alternate CA, CB and
        // are numbered 1, 2, 3, 4 and so on.
        if (side) chain_atom(r, ca, "CB ", (*side)[i], ATOM_SIDECHAIN, &number);
    }
    return m;
}

std::vector<vec3> frame_coords(const molecule* m) {
    std::vector<vec3> out;
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) out.push_back({a->frame->x, a->frame->y, a->frame->z});
    return out;
}
