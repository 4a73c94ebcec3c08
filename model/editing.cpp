#include "model/editing.h"

#include <cstdint>

#include "core/hooks.h"
#include "model/backbone.h"
#include "model/colors.h"
#include "model/elements.h"
#include "model/memdebug.h"
#include "model/selection.h"
#include "model/worlds.h"

i32 current_element = 6;

namespace {

bool selected(i32 flag) { return (flag & FLAG_SELECTED) != 0; }

}  // namespace

// ---- Look-up -------------------------------------------------------------------

atom* find_atom_by_number(molecule* m, i32 n) {
    if (!m) return nullptr;
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next)
            if (a->number == n) return a;
    return nullptr;
}

atom* find_atom_by_mol_and_number(i32 mol_number, i32 n) {
    if (!cur_world) return nullptr;
    for (molecule* m = cur_world->molecules; m; m = m->next)
        if (m->number == mol_number) return find_atom_by_number(m, n);
    return nullptr;
}

// ---- Deleting the selection -------------------------------------------------------

// Deletes the selected atoms of r; true when there were any.
static bool delete_selected_atoms(residuum* r) {
    bool lost = false;
    for (atom* a = r->atoms; a;) {
        atom* next = a->next;
        if (selected(a->flag)) {
            delete_atom(a);
            lost = true;
        }
        a = next;
    }
    return lost;
}

// Deletes the selected atoms of m's selected residua and the residua left
// without atoms; true when m lost atoms.
static bool prune_molecule(molecule* m) {
    bool lost = false;
    for (residuum* r = m->residua; r;) {
        residuum* next = r->next;
        if (selected(r->flag)) {
            lost |= delete_selected_atoms(r);
            if (!r->atoms) delete_residuum(r);
        }
        r = next;
    }
    return lost;
}

void delete_selected() {
    world* w = cur_world;
    if (!w) return;
    for (molecule* m = w->molecules; m;) {
        molecule* next = m->next;
        if (selected(m->flag)) {
            bool lost = prune_molecule(m);
            if (!m->residua)
                delete_molecule(m);
            else if (lost)
                build_backbone(m);
        }
        m = next;
    }
    update_selection(nullptr);
    rebuild_scene(nullptr);
    render_frame();
}

// ---- Renumbering ---------------------------------------------------------------

// Whether start + (count - 1) * step, and so every number before it, fits.
static bool numbers_fit(i32 start, i32 step, int64_t count) {
    if (count == 0) return true;
    int64_t last = (int64_t)start + (count - 1) * (int64_t)step;
    return last >= INT32_MIN && last <= INT32_MAX;
}

void renumber(i32 atom_start, i32 atom_step, i32 res_start, i32 res_step, i32 mol_start, i32 mol_step) {
    world* w = cur_world;
    if (!w) return;
    int64_t nmol = 0, nres = 0, natom = 0;
    for (molecule* m = w->molecules; m; m = m->next, nmol++)
        for (residuum* r = m->residua; r; r = r->next, nres++)
            for (atom* a = r->atoms; a; a = a->next) natom++;
    // Checked before anything changes, so a refused renumbering leaves the
    // old numbers whole rather than wrapping part of them round.
    if (!numbers_fit(atom_start, atom_step, natom) || !numbers_fit(res_start, res_step, nres) ||
        !numbers_fit(mol_start, mol_step, nmol)) {
        error_box("The numbers would exceed the largest possible number; nothing was renumbered.");
        return;
    }
    int64_t i = 0, j = 0, k = 0;
    for (molecule* m = w->molecules; m; m = m->next) {
        m->number = (i32)(mol_start + k++ * (int64_t)mol_step);
        for (residuum* r = m->residua; r; r = r->next) {
            r->number = (i32)(res_start + j++ * (int64_t)res_step);
            for (atom* a = r->atoms; a; a = a->next) a->number = (i32)(atom_start + i++ * (int64_t)atom_step);
        }
    }
}

// ---- Single-atom builder -------------------------------------------------------------

// One above the largest atom number of w (1 in a world without numbered
// atoms), so that look-ups by number (world dump, monitors) find each
// builder atom again.
static i32 next_atom_number(world* w) {
    i32 largest = 0;
    for (molecule* m = w->molecules; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next)
            for (atom* a = r->atoms; a; a = a->next)
                if (a->number > largest) largest = a->number;
    return largest < INT32_MAX ? largest + 1 : INT32_MAX;
}

static void free_parts(molecule* m, residuum* r, atom* a, char* name) {
    memdebug_free(name);
    if (a) delete_atom(a);
    if (r) delete_residuum(r);
    if (m) delete_molecule(m);
}

molecule* add_atom(f32 x, f32 y, f32 z) {
    world* w = cur_world;
    if (!w) return nullptr;
    i32 element = current_element >= 0 && current_element < ELEMENT_COUNT ? current_element : 0;
    molecule* m = new_molecule();
    residuum* r = new_residuum();
    atom* a = new_atom();
    char* name = memdebug_strdup(element_table[element].symbol);
    if (!m || !r || !a || !name) {
        free_parts(m, r, a, name);
        return nullptr;
    }
    a->name = name;
    a->frame->x = x;
    a->frame->y = y;
    a->frame->z = z;
    a->number = next_atom_number(w);
    a->index = 1;
    a->style = STYLE_WIRE;
    a->element = (u8)element;
    update_display_coords(a);
    molecule_append_residuum(m, nullptr, r);
    residuum_append_atom(r, nullptr, a);
    m->atom_styles = STYLE_WIRE;
    molecule* tail = last_molecule(w->molecules);
    m->number = tail ? tail->number + 1 : 1;
    world_append_molecule(w, tail, m);
    color_molecule(m, SCHEME_CPK);
    return m;
}

// ---- Bonding --------------------------------------------------------------------

static void change_atom_count(molecule* m, i32 delta) {
    m->natoms += delta;
    if (m->owner) m->owner->natoms += delta;
}

// Unlinks r from its molecule, whose counters (and its world's) lose r and
// its atoms.
static void detach_residuum(residuum* r) {
    molecule* m = r->molecule;
    if (r->prev)
        r->prev->next = r->next;
    else
        m->residua = r->next;
    if (r->next) r->next->prev = r->prev;
    r->next = r->prev = nullptr;
    m->nres--;
    i32 n = 0;
    for (atom* a = r->atoms; a; a = a->next) n++;
    change_atom_count(m, -n);
}

// Moves the atom chain of `from` to the end of `to`, counters following.
static void move_atoms(residuum* from, residuum* to) {
    atom* first = from->atoms;
    if (!first) return;
    i32 n = 0;
    for (atom* a = first; a; a = a->next, n++) a->residuum = to;
    atom* tail = last_atom(to->atoms);
    if (tail) {
        tail->next = first;
        first->prev = tail;
    } else {
        to->atoms = first;
    }
    from->atoms = nullptr;
    to->flag |= from->flag & FLAG_SELECTED;
    change_atom_count(from->molecule, -n);
    change_atom_count(to->molecule, n);
}

// Every coordinate frame of m's atoms, their display positions and m's
// residue centres move by d.
static void translate_molecule_atoms(molecule* m, const f32* d) {
    for (residuum* r = m->residua; r; r = r->next) {
        for (int i = 0; i < 3; i++) r->center[i] += d[i];
        for (atom* a = r->atoms; a; a = a->next) {
            for (coordinate_frame* f = first_frame(a->frame); f; f = f->next) {
                f->x += d[0];
                f->y += d[1];
                f->z += d[2];
            }
            for (int i = 0; i < 3; i++) a->pos[i] += d[i];
        }
    }
}

// The atoms of rb join ra; every other residuum of rb's molecule moves, as a
// residuum, to the end of ra's molecule. Only rb and its molecule record,
// both empty by then, are deleted: bonding a builder atom to one atom of a
// loaded protein must not throw the rest of the protein away. The moved
// atoms are drawn at their coordinates plus their molecule's shift; they
// take the difference of the two shifts into their coordinates, so that
// they stay where they were drawn.
static void merge_molecules(residuum* ra, residuum* rb) {
    molecule* ma = ra->molecule;
    molecule* mb = rb->molecule;
    bool traced = ma->backbone || mb->backbone;
    f32 d[3] = {mb->shift[0] - ma->shift[0], mb->shift[1] - ma->shift[1], mb->shift[2] - ma->shift[2]};
    if (d[0] != 0.0f || d[1] != 0.0f || d[2] != 0.0f) translate_molecule_atoms(mb, d);
    move_atoms(rb, ra);
    residuum* tail = last_residuum(ma->residua);
    for (residuum* r = mb->residua; r;) {
        residuum* next = r->next;
        if (r != rb) {
            detach_residuum(r);
            molecule_append_residuum(ma, tail, r);
            tail = r;
        }
        r = next;
    }
    ma->atom_styles |= mb->atom_styles;
    ma->bb_styles |= mb->bb_styles;
    ma->flag |= mb->flag & FLAG_SELECTED;
    delete_molecule(mb);
    // The old traces pointed into both molecules; one trace over the merged
    // residua replaces them.
    if (traced) build_backbone(ma);
}

static molecule* molecule_of(const atom* a) { return a && a->residuum ? a->residuum->molecule : nullptr; }

bond_entry* bond_atoms(atom* a, atom* b) {
    molecule* ma = molecule_of(a);
    molecule* mb = molecule_of(b);
    // An atom cannot bond to itself, nor across worlds or the clipboard.
    if (!ma || !mb || a == b || ma->owner != mb->owner) return nullptr;
    if (ma != mb) merge_molecules(a->residuum, b->residuum);
    if (!add_bond(a, b, 1)) return nullptr;
    bond_entry* e = add_bond(b, a, 1);
    // Never leave a bond stored in one atom only.
    if (!e) remove_bonds_to(a, b);
    return e;
}
