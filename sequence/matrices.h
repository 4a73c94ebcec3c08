// Substitution matrices for the pairwise alignment, each with its own gap
// values, read once from the text file "data/matrix" in the program's
// directory; and the values the alignment uses now.
#pragma once
#include "model/records.h"

struct substitution_matrix {
    char name[50];
    f32 gap_open;
    f32 gap_extend;
    // 21 rows of 21 scores, each row its own block; row = type of the first
    // sequence's residue, column = type of the second's (aa_one_letter order).
    // Row and column 20 (any other residue) stay 0.
    f32** scores;
};

extern substitution_matrix* substitution_matrices;
extern i32 substitution_matrix_count;
extern i32 current_matrix;
// Added to a score: a gap of k residues scores gap_open + k * gap_extend.
extern f32 gap_open;
extern f32 gap_extend;

// Reads "<program_dir>/data/matrix"; -1 when it cannot be opened, else the
// result of closing it.
int load_substitution_matrices();
// The same for any file (the program's one, or a test's).
int load_substitution_matrix_file(const char* path);
void free_substitution_matrices();
