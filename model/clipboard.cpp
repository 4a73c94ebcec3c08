// Deep copies of molecules and the clipboard's Copy, Cut and Paste.
//
// A copy finds the copies of bond partners and backbone atoms through the
// originals themselves, not by atom number: numbers need not be unique
// (builder atoms, hand-made files), and a search by number would make
// copying a large world quadratic. While a list is copied, each original
// atom carries a mark and points to its copy through its `prev` link; both
// are put back from the lists afterwards. (A table from original to copy
// did the same, but a million look-ups at random places in a table larger
// than the processor's caches made copying grow faster than the atoms.)
#include <cstring>

#include "model/editing.h"
#include "model/memdebug.h"
#include "model/monitors.h"
#include "model/selection.h"

namespace {

enum : i32 { COPIED_MARK = 0x40000000 };

// The copy of an original atom, or null when it is not being copied.
atom* copy_of(const atom* a) { return a && (a->flag & COPIED_MARK) ? a->prev : nullptr; }

// Undoes the marks and the `prev` links that point to copies.
void restore_originals(molecule* list) {
    for (molecule* m = list; m; m = m->next)
        for (residuum* r = m->residua; r; r = r->next) {
            atom* prev = nullptr;
            for (atom* a = r->atoms; a; prev = a, a = a->next) {
                a->flag &= ~COPIED_MARK;
                a->prev = prev;
            }
        }
}

// Own copy of s in *out; false only when s exists and memory ran out.
bool copy_string(const char* s, char** out) {
    *out = memdebug_strdup(s);
    return !s || *out;
}

// The source's frames from its current one on; the copy starts on the first.
bool copy_frames(const atom* s, atom* c) {
    const coordinate_frame* f = s->frame;
    coordinate_frame* tail = c->frame;
    if (!f) return true;
    for (;;) {
        tail->x = f->x;
        tail->y = f->y;
        tail->z = f->z;
        tail->number = f->number;
        f = f->next;
        if (!f) return true;
        coordinate_frame* g = new_frame();
        if (!g) return false;
        insert_frame_after(tail, g);
        tail = g;
    }
}

// Each copy is linked into its parent as soon as it exists, so that a
// failure further on is undone by deleting the copied molecules.
atom* copy_atom(const atom* s, residuum* into, atom* after) {
    atom* c = new_atom();
    if (!c) return nullptr;
    coordinate_frame* f = c->frame;
    *c = *s;
    c->next = c->prev = nullptr;
    c->frame = f;
    c->name = c->label = nullptr;
    c->residuum = nullptr;
    c->bonds = nullptr;
    c->nbonds = 0;
    residuum_append_atom(into, after, c);
    if (!copy_string(s->name, &c->name) || !copy_string(s->label, &c->label) || !copy_frames(s, c)) return nullptr;
    return c;
}

residuum* copy_residuum(const residuum* s, molecule* into, residuum* after) {
    residuum* c = new_residuum();
    if (!c) return nullptr;
    *c = *s;
    c->next = c->prev = nullptr;
    c->atoms = nullptr;
    c->name = nullptr;
    c->molecule = nullptr;
    molecule_append_residuum(into, after, c);
    if (!copy_string(s->name, &c->name)) return nullptr;
    return c;
}

bool copy_atoms(residuum* s, residuum* c) {
    atom* tail = nullptr;
    for (atom* a = s->atoms; a; a = a->next) {
        tail = copy_atom(a, c, tail);
        if (!tail) return false;
        a->flag |= COPIED_MARK;
        a->prev = tail;
    }
    return true;
}

bool copy_residua(molecule* s, molecule* c) {
    residuum* tail = nullptr;
    for (residuum* r = s->residua; r; r = r->next) {
        tail = copy_residuum(r, c, tail);
        if (!tail || !copy_atoms(r, tail)) return false;
    }
    return true;
}

// A molecule with the fields of s and nothing linked yet; its counters are
// kept by the linking of the copied residua and atoms.
molecule* copy_molecule_record(const molecule* s) {
    molecule* c = new_molecule();
    if (!c) return nullptr;
    *c = *s;
    c->next = c->prev = nullptr;
    c->residua = nullptr;
    c->name = nullptr;
    c->backbone = nullptr;
    c->owner = nullptr;
    c->nbb = c->nres = c->natoms = 0;
    return c;
}

// Copies molecules, residua, atoms and frames, marking each original atom.
bool copy_records(molecule* list, molecule** head) {
    molecule* tail = nullptr;
    for (molecule* s = list; s; s = s->next) {
        molecule* c = copy_molecule_record(s);
        if (!c) return false;
        if (tail)
            insert_molecule_after(tail, c);
        else
            *head = c;
        tail = c;
        if (!copy_string(s->name, &c->name) || !copy_residua(s, c)) return false;
    }
    return true;
}

bool copy_backbone(const molecule* s, molecule* c) {
    backbone_point* tail = nullptr;
    for (const backbone_point* p = s->backbone; p; p = p->next) {
        atom* a = copy_of(p->atom);
        if (!a) continue;  // its atom is not in the copy: the point is left out
        backbone_point* q = new_backbone_point();
        if (!q) return false;
        q->atom = a;
        memcpy(q->normal, p->normal, sizeof q->normal);
        q->width = p->width;
        if (tail)
            insert_backbone_point_after(tail, q);
        else
            c->backbone = q;
        tail = q;
        c->nbb++;
    }
    return true;
}

// Walks s and its copy c side by side (the copy has the same shape).
bool copy_bonds(const molecule* s, molecule* c) {
    residuum* rc = c->residua;
    for (const residuum* r = s->residua; r; r = r->next, rc = rc->next) {
        atom* ac = rc->atoms;
        for (const atom* a = r->atoms; a; a = a->next, ac = ac->next)
            for (const bond_entry* b = a->bonds; b; b = b->next) {
                atom* partner = copy_of(b->partner);
                // A partner outside the copied molecules has no copy: the
                // entry is left out rather than pointing nowhere.
                if (partner && !add_bond(ac, partner, b->order)) return false;
            }
    }
    return true;
}

bool copy_links(const molecule* list, molecule* copies) {
    for (const molecule* s = list; s; s = s->next, copies = copies->next)
        if (!copy_backbone(s, copies) || !copy_bonds(s, copies)) return false;
    return true;
}

// The clipboard := a copy of the current world's molecules. The old
// clipboard is only let go once the copy exists, and a failed copy reports
// false, so that Cut never deletes what it could not keep.
bool replace_clipboard() {
    if (!cur_world) return false;
    molecule* copy = copy_molecules(cur_world->molecules);
    if (!copy && cur_world->molecules) return false;
    delete_molecule_list(clipboard);
    clipboard = copy;
    return true;
}

}  // namespace

molecule* copy_molecules(molecule* list) {
    if (!list) return nullptr;
    molecule* head = nullptr;
    bool done = copy_records(list, &head) && copy_links(list, head);
    restore_originals(list);
    if (done) return head;
    delete_molecule_list(head);
    return nullptr;
}

void copy_to_clipboard() { replace_clipboard(); }

void cut_to_clipboard() {
    if (!replace_clipboard()) return;
    world* w = cur_world;
    // Every measured atom goes: drop those monitors at once rather than
    // searching the monitor list for each deleted atom.
    free_atom_monitors(w);
    while (w->molecules) delete_molecule(w->molecules);
    // The selection went with the atoms; the world's count and flag follow.
    update_selection(nullptr);
}

void paste_from_clipboard() {
    world* w = cur_world;
    if (!w || !clipboard) return;
    molecule* copy = copy_molecules(clipboard);
    if (!copy) return;
    molecule* tail = last_molecule(w->molecules);
    while (copy) {
        molecule* m = copy;
        copy = m->next;
        if (copy) copy->prev = nullptr;
        m->next = nullptr;
        world_append_molecule(w, tail, m);
        tail = m;
    }
    // Pasted atoms keep their selection marks; the world's count follows.
    update_selection(nullptr);
}
