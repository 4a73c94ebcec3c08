#include "sequence/matrices.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config.h"
#include "model/memdebug.h"
#include "platform/c_numeric.h"
#include "platform/paths.h"

substitution_matrix* substitution_matrices = nullptr;
i32 substitution_matrix_count = 0;
i32 current_matrix = 0;
f32 gap_open = -1.0f;
f32 gap_extend = -0.1f;

namespace {

const int LINE_MAX_CHARS = 1000;
const int SCORES_PER_MATRIX = 400;

bool allocate_matrices(i32 n) {
    substitution_matrices = (substitution_matrix*)memdebug_malloc((size_t)n * sizeof(substitution_matrix));
    if (!substitution_matrices) return false;
    memset((void*)substitution_matrices, 0, (size_t)n * sizeof(substitution_matrix));
    substitution_matrix_count = n;
    for (i32 m = 0; m < n; m++) {
        f32** rows = (f32**)memdebug_malloc(21 * sizeof(f32*));
        substitution_matrices[m].scores = rows;
        if (!rows) break;
        memset((void*)rows, 0, 21 * sizeof(f32*));
        for (int r = 0; r < 21; r++) {
            rows[r] = (f32*)memdebug_malloc(21 * sizeof(f32));
            if (!rows[r]) break;
            memset(rows[r], 0, 21 * sizeof(f32));
        }
    }
    for (i32 m = 0; m < n; m++) {
        f32** rows = substitution_matrices[m].scores;
        bool complete = rows != nullptr;
        for (int r = 0; complete && r < 21; r++) complete = rows[r] != nullptr;
        if (!complete) {
            free_substitution_matrices();
            return false;
        }
    }
    return true;
}

// The name after the keyword, cut to 49 characters, without trailing blanks
// and line ends; a blank right after the keyword stays part of it.
void take_name(substitution_matrix* m, const char* rest) {
    snprintf(m->name, sizeof m->name, "%s", rest);
    size_t n = strlen(m->name);
    while (n > 0 && (unsigned char)m->name[n - 1] <= 32) m->name[--n] = 0;
}

// Reading state: which matrix is filled and how many of its scores are read.
struct matrix_reader {
    i32 filling = 0;
    int scores_wanted = 0;  // scores still to read for the matrix being filled
};

// Takes the scores of one line and returns where the rest of the line starts
// that is to be read as an ordinary line: after the 400th score, or at a word
// that is no number (the matrix keeps the scores read so far and zeros
// elsewhere, and the next matrix is filled). Null when the whole line was
// scores and more are wanted.
const char* take_scores(matrix_reader* rd, const char* line) {
    substitution_matrix* m = &substitution_matrices[rd->filling];
    const char* p = line;
    while (rd->scores_wanted > 0) {
        p += strspn(p, " \t\r\n");
        if (!*p) return nullptr;
        char* end;
        double v = strtod(p, &end);
        if (end == p) {
            rd->scores_wanted = 0;
        } else {
            int k = SCORES_PER_MATRIX - rd->scores_wanted--;
            m->scores[k / 20][k % 20] = (f32)v;
            p = end;
        }
        if (rd->scores_wanted == 0 && rd->filling < substitution_matrix_count - 1) rd->filling++;
    }
    return p;
}

void read_line(matrix_reader* rd, const char* line, FILE* f) {
    if (!strncmp(line, "COUNT", 5)) {
        int n = 0;
        if (sscanf(line, "%*s%d", &n) == 1 && n >= 1 && n < 1000 && substitution_matrix_count == 0)
            allocate_matrices(n);
        return;
    }
    if (!strncmp(line, "MATRIX", 6) && substitution_matrix_count > 0) {
        substitution_matrix* m = &substitution_matrices[rd->filling];
        take_name(m, line + 6);
        char values[LINE_MAX_CHARS + 2];
        if (fgets(values, sizeof values, f)) sscanf(values, "%f%f", &m->gap_open, &m->gap_extend);
        rd->scores_wanted = SCORES_PER_MATRIX;
    }
}

}  // namespace

int load_substitution_matrix_file(const char* path) {
    FILE* f = fopen(path, "r");
    if (!f) return -1;
    c_numeric_scope numeric;
    matrix_reader rd;
    char line[LINE_MAX_CHARS + 2];
    while (fgets(line, sizeof line, f)) {
        const char* rest = line;
        if (rd.scores_wanted > 0 && !(rest = take_scores(&rd, line))) continue;
        read_line(&rd, rest, f);
    }
    return fclose(f);
}

int load_substitution_matrices() {
    char path[CFG_TEXT_MAX + 16];
    if (!join_path(path, sizeof path, program_dir, "data/matrix")) return -1;
    return load_substitution_matrix_file(path);
}

void free_substitution_matrices() {
    if (!substitution_matrices) return;
    for (i32 m = 0; m < substitution_matrix_count; m++) {
        f32** rows = substitution_matrices[m].scores;
        if (!rows) continue;
        for (int r = 0; r < 21; r++) memdebug_free(rows[r]);
        memdebug_free(rows);
    }
    memdebug_free(substitution_matrices);
    substitution_matrices = nullptr;
    substitution_matrix_count = 0;
    current_matrix = 0;
}
