/*
 * Aligns the gap-free residues of the first two marked sequences with an affine-gap dynamic
 * program and writes the result back as new slot arrays. seq_align_selected_within lists residue
 * slots, seq_align_alloc takes seven tables into the shared seq_tables, and align_and_write then
 * fills S from the current matrix, runs seq_align_gotoh and turns T into an operation string with
 * seq_align_traceback. Only after that are the new sides built and installed. The tables are freed
 * before the sides are built, and seq_align_free may run more than once per alignment.
 */
#include "sequence/pair_align.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/hooks.h"
#include "model/memdebug.h"
#include "platform/memory.h"
#include "sequence/matrices.h"
#include "sequence/sequences.h"

// lenA and lenB are set by seq_align_alloc and reset to 0 by seq_align_free, which uses lenA + 1
// as the row count to free.
align_tables seq_tables;

namespace {

// Written by each seq_align_gotoh and read by seq_align_best_score; it stays 0 until an alignment
// has run.
f32 best_score = 0;

template <typename V>
V** alloc_table(i32 rows, i32 cols) {
    V** t = (V**)memdebug_malloc((size_t)rows * sizeof(V*));
    if (!t) return nullptr;
    // The pointer array is zeroed first so that rows after a failed allocation read as null, which
    // complete detects.
    memset((void*)t, 0, (size_t)rows * sizeof(V*));
    for (i32 i = 0; i < rows; i++) {
        t[i] = (V*)memdebug_malloc((size_t)cols * sizeof(V));
        if (!t[i]) return t;  // incomplete: the caller frees and refuses
        memset((void*)t[i], 0, (size_t)cols * sizeof(V));
    }
    return t;
}

template <typename V>
bool complete(V** t, i32 rows) {
    if (!t) return false;
    for (i32 i = 0; i < rows; i++)
        if (!t[i]) return false;
    return true;
}

template <typename V>
void free_table(V**& t, i32 rows) {
    if (!t) return;
    for (i32 i = 0; i < rows; i++) memdebug_free(t[i]);
    // The reference is set to null so that a second seq_align_free on the same tables skips them;
    // align_and_write and seq_align_selected_within both call it.
    memdebug_free(t);
    t = nullptr;
}

// Slot indices of the named slots (the residues) of s, in order.
i32* residue_slots(const sequence* s, i32* count) {
    *count = 0;
    for (i32 k = 0; k < s->length; k++)
        if (!seq_is_gap(s->residua[k])) (*count)++;
    // Room for at least one index, so a sequence of gaps only still gets a non-null array; for
    // example slots "A-C" give count 2 and indices {0, 2}.
    i32* idx = (i32*)memdebug_malloc((size_t)(*count ? *count : 1) * sizeof(i32));
    if (!idx) return nullptr;
    i32 n = 0;
    for (i32 k = 0; k < s->length; k++)
        if (!seq_is_gap(s->residua[k])) idx[n++] = k;
    return idx;
}

// A residue type as a matrix index: the 21 types, anything else as "other".
int score_index(const residuum* r) { return r->type <= 20 ? r->type : 20; }

void fill_scores(const sequence* a, const i32* ia, const sequence* b, const i32* ib) {
    // S[i][j] scores the i-th residue of a against the j-th of b, with ia and ib skipping gap
    // slots; the tables must already be allocated for these counts.
    f32** m = substitution_matrices[current_matrix].scores;
    for (i32 i = 0; i < seq_tables.lenA; i++)
        for (i32 j = 0; j < seq_tables.lenB; j++)
            seq_tables.S[i][j] = m[score_index(a->residua[ia[i]])][score_index(b->residua[ib[j]])];
}

// One side of an alignment being written: the new slot arrays.
struct aligned_side {
    // The slot array of the new side; slots never filled stay null.
    residuum** slots;
    // Per slot: the old owned value for a residue, 1 for a new gap.
    u8* owned;
};

bool alloc_side(aligned_side* side, i32 length) {
    // At least one entry, so an empty alignment still allocates; only slots is zeroed, because
    // drop_side reads slots alone.
    size_t n = length > 0 ? (size_t)length : 1;
    side->slots = (residuum**)memdebug_malloc(n * sizeof(residuum*));
    side->owned = (u8*)memdebug_malloc(n);
    if (side->slots) memset((void*)side->slots, 0, n * sizeof(residuum*));
    return side->slots && side->owned;
}

// Gives back a side that was not taken: its arrays and the gap records made
// for it (its residue slots still belong to the old array, and those are
// never gaps).
void drop_side(aligned_side* side, i32 length) {
    // Null slots are the ones never reached when building stopped.
    if (side->slots)
        for (i32 k = 0; k < length; k++)
            if (side->slots[k] && seq_is_gap(side->slots[k])) delete_residuum(side->slots[k]);
    memdebug_free(side->slots);
    memdebug_free(side->owned);
}

residuum* new_alignment_gap() {
    residuum* g = seq_new_gap(GAP_ALIGNED, 0);
    if (g) g->flag |= RES_AMINO;
    return g;
}

// Slot k of the new side: the next residue of the old sequence, or a new gap.
bool put_slot(aligned_side* side, i32 k, const sequence* from, const i32* idx, i32* next, bool residue) {
    if (residue) {
        // next counts the residues taken so far, so residues keep their old order.
        i32 o = idx[(*next)++];
        side->slots[k] = from->residua[o];
        side->owned[k] = from->owned[o];
        return true;
    }
    side->slots[k] = new_alignment_gap();
    side->owned[k] = 1;
    return side->slots[k] != nullptr;
}

bool build_sides(const char* ops, i32 length, const sequence* a, const i32* ia, const sequence* b, const i32* ib,
                 aligned_side* sa, aligned_side* sb) {
    if (!alloc_side(sa, length) || !alloc_side(sb, length)) return false;
    i32 na = 0, nb = 0;
    for (i32 k = 0; k < length; k++) {
        char op = ops[k];
        // '.' and '+' take a residue of a, '.' and '-' one of b; anything else gets a gap.
        if (!put_slot(sa, k, a, ia, &na, op != '-') || !put_slot(sb, k, b, ib, &nb, op != '+')) return false;
    }
    return true;
}

void memory_error() { error_box("Sequence alignment: memory allocation error.\n"); }

void too_large_error(i32 lenA, i32 lenB, size_t budget) {
    // A need of 0 means the byte count overflowed a size_t, hence the second message.
    size_t need = seq_align_table_bytes(lenA, lenB);
    char text[300];
    if (need)
        snprintf(text, sizeof text,
                 "Sequence alignment: memory allocation error.\n"
                 "Aligning %d with %d residues needs %zu MB of tables, more than the %zu MB it may take now.",
                 lenA, lenB, need >> 20, budget >> 20);
    else
        snprintf(text, sizeof text,
                 "Sequence alignment: memory allocation error.\n"
                 "Aligning %d with %d residues needs more memory than this system can address.",
                 lenA, lenB);
    error_box(text);
}

// The first two marked sequences, in list order.
bool two_marked(sequence** a, sequence** b) {
    *a = *b = nullptr;
    for (sequence* s = seq_list; s && !*b; s = s->next)
        if (s->selected) (*a ? *b : *a) = s;
    return *b != nullptr;
}

// Aligns the residues of a and b (already counted into ia, ib) with the
// tables allocated; writes the result back. -1 when memory runs out.
i32 align_and_write(sequence* a, const i32* ia, sequence* b, const i32* ib) {
    i32 lenA = seq_tables.lenA, lenB = seq_tables.lenB;
    fill_scores(a, ia, b, ib);
    // The normalised score it returns is not needed here.
    seq_align_gotoh(lenA, lenB);
    // At most lenA + lenB operations plus the terminator.
    char* ops = (char*)memdebug_malloc((size_t)lenA + (size_t)lenB + 1);
    if (!ops) return -1;
    seq_align_traceback(ops, lenA, lenB);
    // The tables are given back before the new slot arrays are taken.
    seq_align_free();
    // The length lies between the larger count and lenA + lenB: each '.' saves one slot.
    i32 length = (i32)strlen(ops);
    aligned_side sa = {nullptr, nullptr}, sb = {nullptr, nullptr};
    bool built = build_sides(ops, length, a, ia, b, ib, &sa, &sb);
    memdebug_free(ops);
    if (!built) {
        drop_side(&sa, length);
        drop_side(&sb, length);
        return -1;
    }
    // Installed only after both sides are complete, so a failure leaves both sequences untouched.
    seq_take_slots(a, sa.slots, sa.owned, length);
    seq_take_slots(b, sb.slots, sb.owned, length);
    return length;
}

}  // namespace

size_t seq_align_table_bytes(i32 lenA, i32 lenB) {
    if (lenA < 0 || lenB < 0) return 0;
    // Example with 4-byte f32 and i32 and 8-byte pointers: lenA = lenB = 1 gives 2 rows, per_cell
    // 28, per_row 56, so row_bytes is 112 and the total is 224.
    size_t rows = (size_t)lenA + 1, cols = (size_t)lenB + 1;
    const size_t per_cell = 4 * sizeof(f32) + 3 * sizeof(i32);
    const size_t per_row = 4 * sizeof(f32*) + 3 * sizeof(i32*);
    if (cols > SIZE_MAX / per_cell) return 0;
    size_t row_bytes = cols * per_cell + per_row;
    if (rows > SIZE_MAX / row_bytes) return 0;
    return rows * row_bytes;
}

align_alloc_result seq_align_alloc(i32 lenA, i32 lenB, size_t available) {
    size_t need = seq_align_table_bytes(lenA, lenB);
    // A need of 0 also covers negative lengths; nothing is allocated on this path.
    if (need == 0 || need > available) return ALIGN_TOO_LARGE;
    i32 rows = lenA + 1, cols = lenB + 1;
    seq_tables.lenA = lenA;
    seq_tables.lenB = lenB;
    seq_tables.S = alloc_table<f32>(rows, cols);
    seq_tables.H = alloc_table<f32>(rows, cols);
    seq_tables.E = alloc_table<f32>(rows, cols);
    seq_tables.F = alloc_table<f32>(rows, cols);
    seq_tables.T = alloc_table<i32>(rows, cols);
    seq_tables.Elen = alloc_table<i32>(rows, cols);
    seq_tables.Flen = alloc_table<i32>(rows, cols);
    if (complete(seq_tables.S, rows) && complete(seq_tables.H, rows) && complete(seq_tables.E, rows) &&
        complete(seq_tables.F, rows) && complete(seq_tables.T, rows) && complete(seq_tables.Elen, rows) &&
        complete(seq_tables.Flen, rows))
        return ALIGN_ALLOCATED;
    // lenA is already set, so seq_align_free frees exactly the rows taken.
    seq_align_free();
    return ALIGN_NO_MEMORY;
}

void seq_align_free() {
    i32 rows = seq_tables.lenA + 1;
    free_table(seq_tables.S, rows);
    free_table(seq_tables.H, rows);
    free_table(seq_tables.E, rows);
    free_table(seq_tables.F, rows);
    free_table(seq_tables.T, rows);
    free_table(seq_tables.Elen, rows);
    free_table(seq_tables.Flen, rows);
    seq_tables.lenA = seq_tables.lenB = 0;
}

f32 seq_align_gotoh(i32 lenA, i32 lenB) {
    f32 **S = seq_tables.S, **H = seq_tables.H, **E = seq_tables.E, **F = seq_tables.F;
    i32 **T = seq_tables.T, **Elen = seq_tables.Elen, **Flen = seq_tables.Flen;
    // Borders: end gaps are free.
    H[0][0] = 0;
    // A zero H down the first column and along the first row makes leading overhangs free.
    // Starting the gap tables at gap_open makes the first extension cost gap_open + gap_extend,
    // the same as opening from H.
    for (i32 i = 1; i <= lenA; i++) {
        H[i][0] = 0;
        F[i][0] = H[i][0] + gap_open;
        T[i][0] = 0;
        Flen[i][0] = 0;
    }
    for (i32 j = 1; j <= lenB; j++) {
        H[0][j] = 0;
        E[0][j] = H[0][j] + gap_open;
        T[0][j] = 0;
        Elen[0][j] = 0;
    }
    for (i32 i = 1; i <= lenA; i++)
        for (i32 j = 1; j <= lenB; j++) {
            // E extends a run of a's residues against gaps and F one of b's. Opening costs
            // gap_open + gap_extend, so a gap of k residues costs gap_open + k * gap_extend; with
            // -1 and -0.1, three gaps cost -1.3.
            E[i][j] = E[i - 1][j] + gap_extend;
            Elen[i][j] = Elen[i - 1][j] + 1;
            f32 c = H[i - 1][j] + gap_open + gap_extend;
            if (c > E[i][j]) {
                E[i][j] = c;
                Elen[i][j] = 1;
            }
            F[i][j] = F[i][j - 1] + gap_extend;
            Flen[i][j] = Flen[i][j - 1] + 1;
            c = H[i][j - 1] + gap_open + gap_extend;
            if (c > F[i][j]) {
                F[i][j] = c;
                Flen[i][j] = 1;
            }
            H[i][j] = H[i - 1][j - 1] + S[i - 1][j - 1];
            T[i][j] = 0;
            // Ties go to the diagonal, then to the horizontal gap.
            if (F[i][j] > H[i][j]) {
                H[i][j] = F[i][j];
                // T holds 0 for a pair, minus the run length for an F gap and plus it for an E
                // gap, so the traceback consumes a whole run at once.
                T[i][j] = -Flen[i][j];
            }
            if (E[i][j] > H[i][j]) {
                H[i][j] = E[i][j];
                T[i][j] = Elen[i][j];
            }
        }
    // End cell: an overhang at either end is free, so the best cell of the
    // last row or column may end the alignment; the first one met wins a tie.
    f32 best = H[lenA][lenB];
    i32 code = T[lenA][lenB];
    // The last row and column are searched, except the corner itself. A code of lenA - i marks a's
    // trailing residues as one '+' run: with lenA 5 and best at row 3 the code is 2. A code of j -
    // lenB does the same for b with '-'.
    for (i32 i = 0; i < lenA; i++)
        if (H[i][lenB] > best) {
            best = H[i][lenB];
            code = lenA - i;
        }
    for (i32 j = 0; j < lenB; j++)
        if (H[lenA][j] > best) {
            best = H[lenA][j];
            code = j - lenB;
        }
    H[lenA][lenB] = best;
    T[lenA][lenB] = code;
    best_score = best;
    i32 shorter = std::min(lenA, lenB);
    // For example, best 12 with lengths 4 and 10 returns 3.
    return shorter > 0 ? best / (f32)shorter : 0;
}

f32 seq_align_best_score() { return best_score; }

void seq_align_traceback(char* out, i32 lenA, i32 lenB) {
    // Walks back from the corner, writing operations in reverse; whatever is left at a border is
    // emitted as overhang, and the string is reversed at the end.
    i32 **T = seq_tables.T, i = lenA, j = lenB, n = 0;
    while (i > 0 && j > 0) {
        i32 t = T[i][j];
        if (t == 0) {
            out[n++] = '.';
            i--;
            j--;
        } else if (t > 0) {
            // A run never reaches past the border; the bound keeps a damaged
            // table from writing past the string.
            for (i32 k = 0; k < t && i > 0; k++, i--) out[n++] = '+';
        } else {
            for (i32 k = 0; k < -t && j > 0; k++, j--) out[n++] = '-';
        }
    }
    while (j-- > 0) out[n++] = '-';
    while (i-- > 0) out[n++] = '+';
    out[n] = 0;
    std::reverse(out, out + n);
}

i32 seq_align_selected_within(size_t budget) {
    if (substitution_matrix_count <= 0 || !substitution_matrices) {
        error_box("Alignment parameters not loaded; check data/matrix file.");
        return -1;
    }
    sequence *a, *b;
    if (!two_marked(&a, &b)) {
        error_box("At least two sequences must be selected for alignment.");
        return -1;
    }
    i32 lenA, lenB;
    i32* ia = residue_slots(a, &lenA);
    i32* ib = residue_slots(b, &lenB);
    // The tables are taken before anything changes, so a refused pair keeps
    // its slots and its gaps.
    align_alloc_result got = ia && ib ? seq_align_alloc(lenA, lenB, budget) : ALIGN_NO_MEMORY;
    i32 length = -1;
    if (got == ALIGN_ALLOCATED) length = align_and_write(a, ia, b, ib);
    // This also frees tables left when align_and_write returned early.
    seq_align_free();
    memdebug_free(ia);
    memdebug_free(ib);
    // Too large wins over out of memory, since nothing was aligned then.
    if (got == ALIGN_TOO_LARGE)
        too_large_error(lenA, lenB, budget);
    else if (length < 0)
        memory_error();
    return length;
}

// The budget is whatever memory_budget_bytes allows at the time of the call.
i32 seq_align_selected() { return seq_align_selected_within(memory_budget_bytes()); }
