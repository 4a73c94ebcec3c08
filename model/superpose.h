// Comparing two molecules atom by atom: the plain RMSD, the best RMSD after
// an optimal rigid superposition (optionally laying the second molecule onto
// the first) and the distance RMSD of the internal distance matrices.
#pragma once
#include "model/records.h"

// Results of rmsd_command below 0.
enum rmsd_error {
    RMSD_TOO_MANY = -1,      // more than two molecules take part
    RMSD_COUNTS_DIFFER = -2, // the molecules have different numbers of compared atoms
    RMSD_NOTHING = -3,       // fewer than two molecules, or no atom compared
};

// Copies of the current-frame coordinates of one molecule's compared atoms:
// points[i] points at three floats; atoms[i] (when kept) is the atom copied.
// The three arrays share one block, held by `points`.
struct point_list {
    f32** points;
    f32* coords;   // the storage points[] point into
    atom** atoms;  // null unless asked for
    i32 count;
    struct molecule* molecule;
    point_list* next;
};

// True when the atom is compared: with `only_selected`, it must carry
// FLAG_SELECTED; with opt_superimpose_ca on, it must be a trace atom.
bool atom_is_compared(const atom* a, bool only_selected);
// Number of compared atoms of m.
i32 count_compared_atoms(molecule* m, bool only_selected);
// Builds the list of m's compared atoms in list order (refreshing each one's
// display position first); `count` must be their number. Null when memory
// runs out.
point_list* make_point_list(molecule* m, bool only_selected, i32 count, bool keep_atoms);
// Frees the list and every list linked after it.
void free_point_lists(point_list* list);

// sqrt(sum |A_i - B_i|^2 / n); -1.0 when n is not positive.
f32 rmsd_plain(f32* const* a, f32* const* b, i32 n);
// RMS difference of the pair distances within A and within B; -1.0 when
// there is no pair (n below 2).
f32 drmsd(f32* const* a, f32* const* b, i32 n);

// The sweeps of superpose stop here even when they have not settled, which
// near-degenerate point sets can drive into a very long drift.
extern const i32 superpose_max_sweeps;
// Sweeps run by the last superpose (for tests and the benchmark).
extern i32 superpose_sweeps;
// RMSD of A against B after the best rotation of B about its centroid. The
// points are left as they are. Optional outputs (null: not wanted): the
// rotation U as three row pointers, and the two centroids; b is laid onto A
// by U (b - centre_b) + centre_a. -1.0 (U the identity, centroids 0) when n
// is not positive.
f32 superpose(f32* const* a, f32* const* b, i32 n, f32** rotation, f32* centre_a, f32* centre_b);
// v := U (v - centre_b) + centre_a.
void lay_point(f32* const* rotation, const f32* centre_a, const f32* centre_b, f32* v);

// Compares the two molecules of the current world (the selected ones with a
// selection) in one of the modes 1 to 8: 1, 2, 3 and 6 superpose (2 and 6
// lay molecule 2 onto molecule 1), 4 and 5 give the distance RMSD, 7 and 8
// the plain RMSD; 1, 2, 4, 6 and 7 report on the status line. Returns the
// value or an rmsd_error code (also RMSD_NOTHING when memory runs out).
f32 rmsd_command(i32 rmsd_mode);
