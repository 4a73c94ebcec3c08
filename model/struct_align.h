// Structural alignment of the two molecules of the current world: superpose,
// score every pair of positions by distance, align with gaps by dynamic
// programming, superpose on the aligned pairs and repeat until the alignment
// stops changing.
#pragma once
#include "model/records.h"

enum align_result {
    ALIGN_DONE = 0,
    ALIGN_TOO_MANY = -1,   // more than two molecules
    ALIGN_NOTHING = -3,    // fewer than two molecules, or one without a compared atom
    ALIGN_TOO_LARGE = -4,  // the work tables do not fit in memory (already shown with error_box)
};

// Work tables of one run: align_sim N rows of M similarities, align_score and
// align_trace N + 1 rows of M + 1 cells; a trace cell holds 0 (pair), 1 (a
// position of molecule 1 against a gap) or 2 (a position of molecule 2
// against a gap).
extern f32** align_sim;
extern f32** align_score;
extern u8** align_trace;
extern const f32 align_gap_penalty;
// Tables larger than this many bytes in all are refused.
extern const uint64_t align_table_limit;

// Allocates the three tables for N x M positions; false (nothing allocated)
// when they would exceed align_table_limit or memory runs out.
bool align_tables_alloc(i32 n, i32 m);
void align_tables_free();

// Fills align_score and align_trace from align_sim; the score of cell (N, M).
f32 align_dp(i32 n, i32 m);
// Writes the alignment read back from align_trace into buffer ('+' a pair,
// 'I' a position of molecule 1 opposite a gap, 'D' one of molecule 2; at
// most N + M characters and a NUL); returns its length.
i32 align_traceback(char* buffer, i32 n, i32 m);

// Runs the alignment (see align_result). Afterwards the aligned atoms are the
// selection and molecule 2 lies on molecule 1; when the user agrees, every
// column goes to the sequence processor as a residue pair, a gap given as
// null.
f32 structural_alignment();
