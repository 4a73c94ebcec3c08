/*
 * Aligns the first two molecules of the current world by structure. Their compared atoms become
 * point lists A and B, and the shorter list slides along the longer one to find the start with the
 * lowest RMSD. Each cycle then superposes B on the paired points, rescores every pair of positions
 * by distance and realigns by dynamic programming, until the alignment string repeats. The globals
 * align_sim, align_score and align_trace are shared by align_tables_alloc, align_dp and
 * align_traceback, so align_sim must be filled for the same n and m before align_dp runs. In a
 * string, '+' pairs two positions, 'I' is a position of A alone and 'D' one of B alone.
 */
#include "model/struct_align.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/hooks.h"
#include "model/geometry.h"
#include "model/memdebug.h"
#include "model/selection.h"
#include "model/superpose.h"

f32** align_sim = nullptr;
f32** align_score = nullptr;
u8** align_trace = nullptr;
// Charged only when a gap opens: align_dp adds nothing for a step in the same direction as the
// step into the cell it comes from.
const f32 align_gap_penalty = -5.0f;
// Upper bound of 4 GiB on the three tables together, counted as table_bytes counts them;
// align_tables_alloc refuses anything larger.
const uint64_t align_table_limit = 4ull << 30;

namespace {

// With these, a pair at distance d scores 20 / (1 + (d / 2.24)^2): 20 at 0, 10 at 2.24, 4 at 4.48.
const f32 distance_scale = 2.24f;
const f32 similarity_scale = 20.0f;
const int max_cycles = 100;
// Distance below which a pair counts towards the optimized RMSD in measure.
const f32 close_pair_cutoff = 4.0f;

// Bytes of a table of rows x cols cells of `cell` bytes with its row
// pointers, in double so that no size can wrap.
f64 table_bytes(i32 rows, i32 cols, size_t cell) {
    // Example: 2 rows of 3 f32 cells with 8-byte pointers: 2 * (8 + 12) = 40 bytes.
    return (f64)rows * ((f64)sizeof(void*) + (f64)cols * (f64)cell);
}

// One block: the row pointers, then the rows.
template <class T>
T** alloc_rows(i32 rows, i32 cols) {
    size_t head = (size_t)rows * sizeof(T*);
    T** t = (T**)memdebug_malloc(head + (size_t)rows * (size_t)cols * sizeof(T));
    if (!t) return nullptr;
    // The rows follow the pointers in the same block, so one memdebug_free of the returned pointer
    // releases the whole table.
    T* data = (T*)((char*)t + head);
    for (i32 i = 0; i < rows; i++) t[i] = data + (size_t)i * (size_t)cols;
    return t;
}

}  // namespace

// False for an empty dimension, for tables above align_table_limit, or when an allocation fails;
// in the last case all three tables are freed again and left null.
bool align_tables_alloc(i32 n, i32 m) {
    if (n < 1 || m < 1) return false;
    f64 bytes = table_bytes(n, m, sizeof(f32)) + table_bytes(n + 1, m + 1, sizeof(f32)) +
                table_bytes(n + 1, m + 1, sizeof(u8));
    if (bytes > (f64)align_table_limit) return false;
    align_sim = alloc_rows<f32>(n, m);
    align_score = alloc_rows<f32>(n + 1, m + 1);
    align_trace = alloc_rows<u8>(n + 1, m + 1);
    if (align_sim && align_score && align_trace) return true;
    align_tables_free();
    return false;
}

void align_tables_free() {
    memdebug_free(align_sim);
    memdebug_free(align_score);
    memdebug_free(align_trace);
    // Nulling leaves no stale pointers to freed blocks for the next run.
    align_sim = nullptr;
    align_score = nullptr;
    align_trace = nullptr;
}

// ---------------------------------------------------------------------------
// Dynamic programming and traceback

f32 align_dp(i32 n, i32 m) {
    // Row 0 and column 0 score zero, so gaps before either sequence starts cost nothing, but their
    // trace 0 makes the first gap step out of them pay the penalty.
    for (i32 j = 0; j <= m; j++) {
        align_score[0][j] = 0.0f;
        align_trace[0][j] = 0;
    }
    for (i32 i = 1; i <= n; i++) {
        align_score[i][0] = 0.0f;
        align_trace[i][0] = 0;
        for (i32 j = 1; j <= m; j++) {
            f32 diag = align_score[i - 1][j - 1] + align_sim[i - 1][j - 1];
            // A cell reached from above (trace 1) extends that gap for free: two vertical steps in
            // a row cost -5 once.
            f32 up = align_score[i - 1][j] + (align_trace[i - 1][j] == 1 ? 0.0f : align_gap_penalty);
            f32 left = align_score[i][j - 1] + (align_trace[i][j - 1] == 2 ? 0.0f : align_gap_penalty);
            // Ties prefer the diagonal, then up. Example: n = m = 1 with sim 10 gives diag 10 and
            // up = left = -5, so the score is 10 with trace 0.
            if (diag >= up && diag >= left) {
                align_score[i][j] = diag;
                align_trace[i][j] = 0;
            } else if (up >= diag && up >= left) {
                align_score[i][j] = up;
                align_trace[i][j] = 1;
            } else {
                align_score[i][j] = left;
                align_trace[i][j] = 2;
            }
        }
    }
    return align_score[n][m];
}

// buffer must hold n + m + 1 characters: each step consumes at least one position, so the string
// is at most n + m long.
i32 align_traceback(char* buffer, i32 n, i32 m) {
    i32 len = 0, i = n, j = m;
    while (i > 0 && j > 0) {
        u8 t = align_trace[i][j];
        buffer[len++] = t == 0 ? '+' : t == 1 ? 'I' : 'D';
        if (t != 2) i--;
        if (t != 1) j--;
    }
    // Once one sequence is used up, the rest of the other becomes leading gaps.
    for (; i > 0; i--) buffer[len++] = 'I';
    for (; j > 0; j--) buffer[len++] = 'D';
    // The walk ran from the end, so the string is reversed into reading order.
    for (i32 k = 0; k < len / 2; k++) {
        char c = buffer[k];
        buffer[k] = buffer[len - 1 - k];
        buffer[len - 1 - k] = c;
    }
    buffer[len] = '\0';
    return len;
}

// ---------------------------------------------------------------------------
// The alignment

namespace {

// Everything one run holds; A is molecule 1's list, B (a->next) molecule 2's.
struct align_run {
    i32 n, m;
    point_list* a;
    point_list* b;
    char* start;  // each string holds n + m + 1 characters
    char* previous;
    char* current;
    char* best;
    f32** pair_a;  // the paired points, at most min(n, m)
    f32** pair_b;
};

i32 smaller(i32 x, i32 y) { return x < y ? x : y; }

char* new_string(const align_run& run) { return (char*)memdebug_malloc((size_t)run.n + (size_t)run.m + 1); }

bool alloc_run(align_run& run) {
    if (!align_tables_alloc(run.n, run.m)) return false;
    run.a = make_point_list(cur_world->molecules, false, run.n, true);
    run.b = run.a ? make_point_list(cur_world->molecules->next, false, run.m, true) : nullptr;
    // free_run passes only run.a to free_point_lists, so B is hung behind A.
    if (run.a) run.a->next = run.b;
    run.start = new_string(run);
    run.previous = new_string(run);
    run.current = new_string(run);
    run.best = new_string(run);
    // Each '+' consumes one position of each list, so no string pairs more than min(n, m) points.
    size_t pairs = (size_t)smaller(run.n, run.m) * sizeof(f32*);
    run.pair_a = (f32**)memdebug_malloc(pairs);
    run.pair_b = (f32**)memdebug_malloc(pairs);
    // On false, some buffers may already be allocated; the caller runs free_run, which relies on
    // the run having been zeroed.
    return run.b && run.start && run.previous && run.current && run.best && run.pair_a && run.pair_b;
}

void free_run(align_run& run) {
    free_point_lists(run.a);
    for (char* s : {run.start, run.previous, run.current, run.best}) memdebug_free(s);
    memdebug_free(run.pair_a);
    memdebug_free(run.pair_b);
    align_tables_free();
}

// Calls visit(i, j) for every pair of the alignment string, in order.
template <class F>
void each_pair(const char* s, F visit) {
    i32 i = 0, j = 0;
    for (; *s; s++) {
        if (*s == '+') visit(i, j);
        if (*s != 'D') i++;
        if (*s != 'I') j++;
    }
}

// Fills pair_a and pair_b with the points the string pairs; their number.
i32 pair_points(align_run& run, const char* s) {
    i32 k = 0;
    each_pair(s, [&](i32 i, i32 j) {
        run.pair_a[k] = run.a->points[i];
        run.pair_b[k] = run.b->points[j];
        k++;
    });
    return k;
}

// Every molecule counts, whatever the selection.
i32 count_positions(align_run& run) {
    i32 molecules = 0;
    for (molecule* m = cur_world->molecules; m; m = m->next) {
        // A third molecule ends the count at once.
        if (++molecules == 3) return ALIGN_TOO_MANY;
        (molecules == 1 ? run.n : run.m) = count_compared_atoms(m, false);
    }
    if (molecules < 2 || run.n == 0 || run.m == 0) return ALIGN_NOTHING;
    return ALIGN_DONE;
}

// The shorter list slides along the longer one; the offset of the smallest
// RMSD wins (the first of equals, 0 when none is below 100).
i32 best_offset(const align_run& run) {
    bool first_shorter = run.n <= run.m;
    f32* const* shorter = first_shorter ? run.a->points : run.b->points;
    f32* const* longer = first_shorter ? run.b->points : run.a->points;
    // Example n = 5, m = 8: span 3, and the five points of A are compared with B points o..o+4 for
    // o = 0..3.
    i32 length = smaller(run.n, run.m), span = first_shorter ? run.m - run.n : run.n - run.m;
    f32 best = 100.0f;
    i32 offset = 0;
    for (i32 o = 0; o <= span; o++) {
        // Null outputs: only the RMSD is wanted here, not the transformation.
        f32 r = superpose(shorter, longer + o, length, nullptr, nullptr, nullptr);
        if (r < best) {
            best = r;
            offset = o;
        }
    }
    return offset;
}

void write_start(align_run& run, i32 offset) {
    // The longer list's extra positions become gaps: 'D' when B is longer, 'I' when A is.
    char gap = run.n <= run.m ? 'D' : 'I';
    i32 length = smaller(run.n, run.m), span = run.n <= run.m ? run.m - run.n : run.n - run.m;
    // Example n = 5, m = 8, offset 2: "DD+++++D", eight characters, consuming 5 positions of A and
    // 8 of B.
    memset(run.start, gap, (size_t)offset);
    memset(run.start + offset, '+', (size_t)length);
    memset(run.start + offset + length, gap, (size_t)(span - offset));
    run.start[span + length] = '\0';
}

void score_positions(const align_run& run) {
    for (i32 i = 0; i < run.n; i++)
        for (i32 j = 0; j < run.m; j++) {
            // Reads B's current coordinates, so it must follow the lay_point pass of each cycle.
            f32 x = point_distance(run.a->points[i], run.b->points[j]) / distance_scale;
            align_sim[i][j] = similarity_scale / (1.0f + x * x);
        }
}

// Superpose on the pairs, move all of B, rescore and realign until the
// alignment repeats; the best string is the one whose superposition scored
// highest.
void run_cycles(align_run& run) {
    strcpy(run.previous, run.start);
    strcpy(run.current, run.start);
    strcpy(run.best, run.start);
    f32 best_score = -1e6f;
    f32 u[3][3], ca[3], cb[3];
    f32* rows[3] = {u[0], u[1], u[2]};
    for (int cycle = 0; cycle < max_cycles; cycle++) {
        i32 pairs = pair_points(run, run.current);
        superpose(run.pair_a, run.pair_b, pairs, rows, ca, cb);
        // B's points are moved in place, so each cycle starts from the previous cycle's positions
        // and the moves add up.
        for (i32 k = 0; k < run.m; k++) lay_point(rows, ca, cb, run.b->points[k]);
        score_positions(run);
        f32 score = align_dp(run.n, run.m);
        align_traceback(run.current, run.n, run.m);
        // This score comes from the superposition built on previous's pairs, so previous, not the
        // new current, is kept as best.
        if (score > best_score) {
            best_score = score;
            strcpy(run.best, run.previous);
        }
        // An unchanged string would give the same superposition again, so the cycles stop here or
        // after max_cycles.
        if (!strcmp(run.current, run.previous)) break;
        strcpy(run.previous, run.current);
    }
}

// The aligned atoms become the selection, and molecule 2 is laid onto
// molecule 1 by superposing exactly them.
void select_aligned(const align_run& run) {
    // Clearing first leaves only the aligned atoms selected; update_selection then derives
    // residuum, molecule and world flags and the count from the atom flags.
    unselect_all();
    each_pair(run.best, [&](i32 i, i32 j) {
        run.a->atoms[i]->flag |= FLAG_SELECTED;
        run.b->atoms[j]->flag |= FLAG_SELECTED;
    });
    update_selection(nullptr);
    rmsd_command(6);
}

struct align_report {
    f32 rmsd_all, rmsd_close;
    i32 length, close;
};

// RMSD over all aligned pairs, and over those closer than the cutoff after
// superposing them all.
align_report measure(align_run& run) {
    align_report rep = {0.0f, 0.0f, 0, 0};
    f32 u[3][3], ca[3], cb[3];
    f32* rows[3] = {u[0], u[1], u[2]};
    rep.length = pair_points(run, run.best);
    rep.rmsd_all = superpose(run.pair_a, run.pair_b, rep.length, rows, ca, cb);
    f32 sum = 0.0f;
    for (i32 k = 0; k < rep.length; k++) {
        // A copy is laid so that B's point list stays where run_cycles left it.
        f32 v[3] = {run.pair_b[k][0], run.pair_b[k][1], run.pair_b[k][2]};
        lay_point(rows, ca, cb, v);
        f32 d = point_distance(run.pair_a[k], v);
        if (d < close_pair_cutoff) {
            rep.close++;
            sum += d * d;
        }
    }
    // Example distances 1, 3 and 5: two are close, sum 10, rmsd_close = sqrt(5) ≈ 2.24; with none
    // close it stays 0.
    if (rep.close) rep.rmsd_close = sqrtf(sum / (f32)rep.close);
    return rep;
}

// On Yes the alignment goes to the sequence processor as a pair of gapped
// sequences.
void offer_to_sequences(const align_run& run, const align_report& rep) {
    char text[512];
    snprintf(text, sizeof text,
             "Structural alignment RMSD: %.3f, length: %d\nOptimized alignment RMSD: %.3f, length: %d\n"
             "Do you wish to feed the alignment to Sequence Processor?",
             (double)rep.rmsd_all, rep.length, (double)rep.rmsd_close, rep.close);
    if (question_box(text) != 1) return;
    seqview_add_alignment_pair(run.best, (int)strlen(run.best), run.a->atoms, run.b->atoms);
}

}  // namespace

f32 structural_alignment() {
    if (!cur_world) return ALIGN_NOTHING;
    align_run run;
    // Zeroing nulls every pointer, so free_run after a partial alloc_run meets only allocated
    // blocks or nulls.
    memset(&run, 0, sizeof run);
    i32 code = count_positions(run);
    // The status codes are returned as f32 values.
    if (code != ALIGN_DONE) return (f32)code;
    if (!alloc_run(run)) {
        free_run(run);
        char text[160];
        // run.n and run.m survive free_run, so the message still reports the sizes.
        snprintf(text, sizeof text, "Not enough memory for the structural alignment of %d x %d positions.\n", run.n,
                 run.m);
        error_box(text);
        return ALIGN_TOO_LARGE;
    }
    write_start(run, best_offset(run));
    set_status_text("Computing structural alignment...");
    run_cycles(run);
    // select_aligned runs before measure, and measure's superposition reads B's points as
    // run_cycles moved them.
    select_aligned(run);
    offer_to_sequences(run, measure(run));
    free_run(run);
    return ALIGN_DONE;
}
