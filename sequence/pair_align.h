// Pairwise global alignment with affine gaps and free end gaps (Gotoh),
// scoring residue pairs from the current substitution matrix; and the
// "Align selected sequences" command that writes the result back into the
// two sequences as gap slots.
#pragma once
#include <cstddef>

#include "model/records.h"

// The working tables of one alignment, (lenA + 1) rows of (lenB + 1)
// entries each: pair scores, best score, best score ending in a vertical gap
// (E) or a horizontal one (F), the traceback code and the gap run lengths.
struct align_tables {
    i32 lenA, lenB;
    f32** S;
    f32** H;
    f32** E;
    f32** F;
    i32** T;
    i32** Elen;
    i32** Flen;
};
extern align_tables seq_tables;

// Bytes the seven tables take for sequences of lenA and lenB residues; 0
// when the count does not fit in a size_t.
size_t seq_align_table_bytes(i32 lenA, i32 lenB);

enum align_alloc_result { ALIGN_ALLOCATED, ALIGN_TOO_LARGE, ALIGN_NO_MEMORY };
// Allocates the tables. ALIGN_TOO_LARGE (nothing allocated) when they would
// take more than `available` bytes; ALIGN_NO_MEMORY when an allocation fails
// (what was taken is given back).
align_alloc_result seq_align_alloc(i32 lenA, i32 lenB, size_t available);
void seq_align_free();

// Fills H, E, F, T, Elen and Flen from S and gap_open/gap_extend, picks the
// end cell, and returns the best score divided by the smaller length (0 when
// a sequence is empty).
f32 seq_align_gotoh(i32 lenA, i32 lenB);
// The best (unnormalised) score the last seq_align_gotoh found.
f32 seq_align_best_score();
// Writes the operation string: '.' a pair, '+' a residue of the first
// sequence against a gap, '-' a gap against a residue of the second. `out`
// has room for lenA + lenB + 1 characters.
void seq_align_traceback(char* out, i32 lenA, i32 lenB);

// "Align selected sequences": aligns the first two marked sequences of the
// list, without their existing gaps. Returns the alignment length, or -1
// after an error box (no matrices, fewer than two marked, tables larger
// than the budget of one piece of work, memory_budget_bytes, memory running
// out); on error both sequences are left as they were.
i32 seq_align_selected();
// The same with the memory budget given (tests).
i32 seq_align_selected_within(size_t budget);
