#include "files/mol2_reader.h"

#include <cstdio>
#include <cstring>

#include "files/gzline.h"
#include "files/line_words.h"
#include "files/small_molecule.h"
#include "model/residues.h"
#include "platform/c_numeric.h"

namespace {

enum { ATOM_WORDS = 8 };

struct mol2_file {
    small_reader r;
    gz_lines in;
    bool pending;  // in.line holds a record line still to be handled
    i32 index;     // atom index over the whole file
    i32 subst;     // substructure id of the previous atom
};

bool next_line(mol2_file* f) {
    if (f->pending) {
        f->pending = false;
        return true;
    }
    return small_next_line(&f->r, &f->in);
}

bool record_line(const char* line, const char* record) { return strstr(line, record) != nullptr; }

// Like the ATOM residues of a PDB file: amino acid, nucleotide, or else a
// hetero group.
void classify(residuum* res) {
    res->flag &= ~(RES_AMINO | RES_NUCLEIC | RES_OTHER | RES_HETERO);
    i32 t = aa_index_of(residuum_code(res->name));
    if (t < 20) {
        res->type = (u8)t;
        res->flag |= RES_AMINO;
        return;
    }
    t = na_index_of(nucleotide_code(res->name));
    res->type = (u8)(t < 5 ? t : 0);
    res->flag |= t < 5 ? RES_NUCLEIC : RES_OTHER | RES_HETERO;
}

i32 role_flags(const residuum* res, const char* name) {
    if (res->flag & RES_AMINO) {
        if (!strcmp(name, "CA")) return ATOM_MAINCHAIN | ATOM_TRACE;
        if (!strcmp(name, "N") || !strcmp(name, "C") || !strcmp(name, "O")) return ATOM_MAINCHAIN;
        return ATOM_SIDECHAIN;
    }
    return (res->flag & RES_NUCLEIC) && name[0] == 'P' ? ATOM_TRACE : 0;
}

// "id name x y z type [subst_id [subst_name ...]]": the substructure fields
// are optional in the format; without them the atom joins substructure 1,
// "UNK".
void atom_line(mol2_file* f, char* line) {
    small_reader* r = &f->r;
    char* w[ATOM_WORDS];
    atom_values v;
    i32 subst = 1;
    int n = split_words(line, w, ATOM_WORDS);
    if (n < 6 || !word_int(w[0], &v.number) || !word_xyz(w + 2, v.xyz) || (n > 6 && !word_int(w[6], &subst))) {
        small_skip_line(r);
        return;
    }
    if (!r->res || subst != f->subst) {
        if (!small_open_residuum(r, n > 7 ? w[7] : "UNK", subst)) return;
        classify(r->res);
    }
    f->subst = subst;
    v.name = w[1];
    v.element = guess_element_mol2(w[5]);
    v.index = ++f->index;
    atom* a = small_add_atom(r, v);
    if (!a) return;
    a->flag |= role_flags(r->res, a->name);
    if (r->res->flag & RES_AMINO) {
        a->bb_style = BB_WIRE;
        r->mol->bb_styles |= BB_WIRE;
    }
}

// The atom count from the counts line "atoms [bonds [substructures ...]]".
i32 atom_count(char* line) {
    char* w[1];
    i32 count;
    return split_words(line, w, 1) == 1 && word_int(w[0], &count) ? count : 0;
}

// Finds the atom section; false at the end of the file or when the next
// molecule record comes first (left pending).
bool find_atoms(mol2_file* f) {
    while (next_line(f)) {
        if (record_line(f->in.line, "@<TRIPOS>ATOM")) return true;
        if (record_line(f->in.line, "@<TRIPOS>MOLECULE")) {
            f->pending = true;
            return false;
        }
    }
    return false;
}

void read_atoms(mol2_file* f, i32 count) {
    i32 i = 0;
    for (; i < count && next_line(f); i++) {
        if (record_line(f->in.line, "@<TRIPOS>")) {
            f->pending = true;
            break;
        }
        atom_line(f, f->in.line);
    }
    small_note_section(&f->r, "atom", i, count);
}

// The name line as read (without its line end), the counts line, then the
// atom section; the molecule is closed at once.
void read_molecule(mol2_file* f) {
    if (!next_line(f) || !small_open_molecule(&f->r, f->in.line)) return;
    if (next_line(f)) {
        i32 count = atom_count(f->in.line);
        if (count > 0 && find_atoms(f)) read_atoms(f, count);
    }
    small_close_molecule(&f->r);
}

}  // namespace

int read_mol2(gz_input* file) {
    mol2_file f = {};
    if (!small_start(&f.r, true, true)) return READ_FAILED;
    c_numeric_scope numeric;
    gzline_begin(&f.in, file);
    while (next_line(&f))
        if (record_line(f.in.line, "@<TRIPOS>MOLECULE")) read_molecule(&f);
    small_close_molecule(&f.r);
    char status[128];
    snprintf(status, sizeof status, "%d atom(s), %d molecule(s) loaded.", f.r.atoms, f.r.molecules);
    int result = small_finish(&f.r, &f.in, "MOL2", status);
    gzline_end(&f.in);
    return result;
}
