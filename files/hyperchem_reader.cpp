/*
 * Reads a HyperChem file line by line into molecules through the small_reader helpers. A "mol"
 * line opens a molecule with one residue named UNK, each "atom" line inside it adds an atom, and
 * "endmol" closes it. Other lines, and a "mol" line met while a molecule is open, are passed over.
 */
#include "files/hyperchem_reader.h"

#include <cstdio>
#include <cstring>

#include "files/gzline.h"
#include "files/line_words.h"
#include "files/pdb_element.h"
#include "files/small_molecule.h"
#include "platform/c_numeric.h"

namespace {

enum { ATOM_WORDS = 10 };

// "atom number name element type flags charge x y z [bonds...]": the type
// names the atom; the name, flags, charge and bond list are not kept.
void atom_line(small_reader* r, char** w, int n, i32* index) {
    atom_values v;
    f32 charge;
    // An atom line with fewer than ten words, or whose number, charge or coordinates do not parse,
    // is skipped. The charge is parsed only for this check.
    if (n < ATOM_WORDS || !word_int(w[1], &v.number) || !word_float(w[6], &charge) || !word_xyz(w + 7, v.xyz)) {
        small_skip_line(r);
        return;
    }
    v.name = w[4];
    v.element = element_by_symbol(w[3]);
    // Atoms count from 1 within each molecule, since read_hin resets the count at each "mol" line.
    v.index = ++*index;
    small_add_atom(r, v);
}

}  // namespace

int read_hin(gz_input* file) {
    small_reader r;
    if (!small_start(&r, true, false)) return READ_FAILED;
    c_numeric_scope numeric;
    gz_lines in;
    gzline_begin(&in, file);
    i32 index = 0;
    while (small_next_line(&r, &in)) {
        char* w[ATOM_WORDS];
        int n = split_words(in.line, w, ATOM_WORDS);
        if (!n) continue;
        if (!r.mol && !strcmp(w[0], "mol")) {
            index = 0;
            if (small_open_molecule(&r, nullptr)) small_open_residuum(&r, "UNK", 1);
        } else if (r.mol && !strcmp(w[0], "atom")) {
            atom_line(&r, w, n, &index);
        } else if (r.mol && !strcmp(w[0], "endmol")) {
            small_close_molecule(&r);
        }
    }
    // Closes a molecule still open when the lines end, one that has no "endmol".
    small_close_molecule(&r);
    char status[128];
    snprintf(status, sizeof status, "%d atom(s), %d molecule(s) loaded.", r.atoms, r.molecules);
    int result = small_finish(&r, &in, "HyperChem", status);
    gzline_end(&in);
    return result;
}
