#include "files/car_reader.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "files/gzline.h"
#include "files/line_words.h"
#include "files/pdb_element.h"
#include "files/small_molecule.h"
#include "platform/c_numeric.h"

namespace {

enum { ATOM_WORDS = 8 };

// The cell line "PBC a b c alpha beta gamma (group)" also has eight words
// and three numbers after the first, so it is told apart by its key; the
// element word of an atom line begins with a letter.
bool atom_line(char* line, atom_values* v) {
    char* w[ATOM_WORDS];
    if (split_words(line, w, ATOM_WORDS) < ATOM_WORDS || !strcmp(w[0], "PBC")) return false;
    if (!isalpha((unsigned char)w[7][0]) || !word_xyz(w + 1, v->xyz)) return false;
    v->name = w[0];
    v->element = element_by_symbol(w[7]);
    return true;
}

}  // namespace

int read_car(gz_input* file) {
    small_reader r;
    if (!small_start(&r, true, false)) return READ_FAILED;
    c_numeric_scope numeric;
    gz_lines in;
    gzline_begin(&in, file);
    i32 count = 0;
    while (small_next_line(&r, &in)) {
        atom_values v;
        if (!atom_line(in.line, &v)) continue;
        if (!r.mol && !(small_open_molecule(&r, nullptr) && small_open_residuum(&r, "UNK", 1))) break;
        v.number = v.index = ++count;
        small_add_atom(&r, v);
    }
    small_close_molecule(&r);
    char status[128];
    snprintf(status, sizeof status, "%d atom(s), %d molecule(s) loaded.", r.atoms, r.molecules);
    int result = small_finish(&r, &in, "CAR", status);
    gzline_end(&in);
    return result;
}
