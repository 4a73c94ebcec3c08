/*
 * Resolves the number-based links of a world dump once a molecule or world has been read. Each
 * bond line becomes an entry placed at once in its atom's list, plus a bond_half that remembers
 * the partner's number. resolve_molecule_links groups the halves by their pair of atom numbers and
 * pairs each group. Halves still unpaired are linked through a sorted atom_index, entries still
 * without a partner are dropped, and the backbone points are then linked. Monitor slots are
 * resolved the same way, against an index of the whole world. The buffers grow by doubling and are
 * reused across molecules until freed.
 */
#include "files/dump_links.h"

#include <algorithm>
#include <cstring>

#include "model/memdebug.h"

namespace {

// Makes room for one more element; false when memory runs out.
template <typename T>
bool reserve_one(T** array, i32 count, i32* cap) {
    if (count < *cap) return true;
    // Capacity starts at 256 and doubles; growth is refused once doubling would leave i32 range.
    if (*cap > INT32_MAX / 2) return false;
    i32 grown_cap = *cap ? *cap * 2 : 256;
    T* grown = (T*)memdebug_malloc(sizeof(T) * (size_t)grown_cap);
    if (!grown) return false;
    if (count) memcpy((void*)grown, (const void*)*array, sizeof(T) * (size_t)count);
    memdebug_free(*array);
    *array = grown;
    *cap = grown_cap;
    return true;
}

// Ties are broken by reading order, so lower_bound lands on the earliest atom that has a key.
bool ref_less(const atom_ref& a, const atom_ref& b) { return a.key != b.key ? a.key < b.key : a.order < b.order; }

bool bonded(const atom* a, const atom* b) {
    for (const bond_entry* e = a->bonds; e; e = e->next)
        if (e->partner == b) return true;
    return false;
}

f32 distance2(const atom* a, const atom* b) {
    f32 dx = a->pos[0] - b->pos[0], dy = a->pos[1] - b->pos[1], dz = a->pos[2] - b->pos[2];
    return dx * dx + dy * dy + dz * dz;
}

void link_halves(molecule_links* l, bond_half* a, bond_half* b) {
    a->entry->partner = l->atoms[b->owner];
    b->entry->partner = l->atoms[a->owner];
    a->linked = b->linked = true;
}

// Two halves of a group can make a bond when they come from different atoms
// that are not bonded yet, one on each side of the group (both sides are one
// when the two numbers are equal).
bool can_pair(const molecule_links* l, const bond_half& a, const bond_half& b) {
    const atom* x = l->atoms[a.owner];
    const atom* y = l->atoms[b.owner];
    if (x == y || bonded(x, y)) return false;
    // For example, in group (5,7) two atoms both numbered 5 sit on one side and are refused, while
    // in group (5,5) they may pair.
    return x->number != y->number || (uint32_t)(a.group >> 32) == (uint32_t)a.group;
}

// Atom numbers are the only link the file has, so when several atoms of a
// molecule share a number (as the builder's atoms do) more than one pairing
// fits the file. A small group is paired shortest distance first, which
// restores the bonds a structure can have; a large one (only a damaged or
// machine-made file has them) pairs each half with the oldest waiting half
// of the other side, which stays linear.
enum { GEOMETRIC_GROUP_MAX = 256 };

struct candidate {
    f32 d2;
    i32 i, j;
};

// The index tie-break makes the order total, so equal distances pair the same way on every run.
bool candidate_less(const candidate& a, const candidate& b) {
    if (a.d2 != b.d2) return a.d2 < b.d2;
    return a.i != b.i ? a.i < b.i : a.j < b.j;
}

// This is greedy, nearest first, with each half used once. can_pair is checked again, because an
// earlier link makes the two atoms bonded and blocks a second bond between them. scratch must hold
// n*(n-1)/2 candidates.
void pair_by_distance(molecule_links* l, bond_half* h, i32 n, candidate* scratch) {
    i32 count = 0;
    for (i32 i = 0; i < n; i++)
        for (i32 j = i + 1; j < n; j++)
            if (can_pair(l, h[i], h[j]))
                scratch[count++] = {distance2(l->atoms[h[i].owner], l->atoms[h[j].owner]), i, j};
    std::sort(scratch, scratch + count, candidate_less);
    for (i32 k = 0; k < count; k++) {
        bond_half* a = &h[scratch[k].i];
        bond_half* b = &h[scratch[k].j];
        if (!a->linked && !b->linked && can_pair(l, *a, *b)) link_halves(l, a, b);
    }
}

void pair_in_order(molecule_links* l, bond_half* h, i32 n, i32* scratch) {
    // Waiting halves: queue 0 for the lower number, 1 for the higher.
    i32* queue[2] = {scratch, scratch + n};
    i32 head[2] = {0, 0}, tail[2] = {0, 0};
    uint32_t lo = (uint32_t)(h[0].group >> 32);
    bool one_side = lo == (uint32_t)h[0].group;
    for (i32 i = 0; i < n; i++) {
        int side = one_side || (uint32_t)l->atoms[h[i].owner]->number == lo ? 0 : 1;
        int other = one_side ? 0 : 1 - side;
        // Only the head of the other queue is tried; a half it cannot pair with waits at the tail
        // of its own side.
        if (head[other] < tail[other] && can_pair(l, h[i], h[queue[other][head[other]]])) {
            link_halves(l, &h[i], &h[queue[other][head[other]++]]);
            continue;
        }
        queue[side][tail[side]++] = i;
    }
}

bool half_less(const bond_half& a, const bond_half& b) {
    return a.group != b.group ? a.group < b.group : a.seq < b.seq;
}

// Sorts the halves into groups; returns the size of the largest.
i32 group_halves(molecule_links* l) {
    for (i32 i = 0; i < l->nhalves; i++) {
        bond_half& h = l->halves[i];
        // For example, atom 7 listing partner 3 and atom 3 listing partner 7 both get (3<<32)|7.
        uint32_t x = (uint32_t)l->atoms[h.owner]->number, y = (uint32_t)h.partner_number;
        h.group = ((uint64_t)std::min(x, y) << 32) | std::max(x, y);
    }
    std::sort(l->halves, l->halves + l->nhalves, half_less);
    i32 largest = 0;
    for (i32 start = 0, end; start < l->nhalves; start = end) {
        for (end = start + 1; end < l->nhalves && l->halves[end].group == l->halves[start].group;) end++;
        largest = std::max(largest, end - start);
    }
    return largest;
}

bool pair_halves(molecule_links* l) {
    if (!l->nhalves) return true;
    i32 largest = group_halves(l);
    // Sized for the largest group either way. With a largest group of 300, candidates for 256
    // halves (32640) are reserved, plus room for two queues of 300. The floor of 1 candidate
    // avoids a zero-size request.
    size_t small = (size_t)std::min(largest, (i32)GEOMETRIC_GROUP_MAX);
    size_t pairs = sizeof(candidate) * std::max(small * (small - 1) / 2, (size_t)1);
    size_t queues = largest > GEOMETRIC_GROUP_MAX ? sizeof(i32) * 2 * (size_t)largest : 0;
    void* scratch = memdebug_malloc(std::max(pairs, queues));
    // On failure nothing is paired; the caller still links the halves as leftovers through the
    // index.
    if (!scratch) return false;
    for (i32 start = 0, end; start < l->nhalves; start = end) {
        for (end = start + 1; end < l->nhalves && l->halves[end].group == l->halves[start].group;) end++;
        i32 n = end - start;
        if (n <= GEOMETRIC_GROUP_MAX)
            pair_by_distance(l, l->halves + start, n, (candidate*)scratch);
        else
            pair_in_order(l, l->halves + start, n, (i32*)scratch);
    }
    memdebug_free(scratch);
    return true;
}

bool index_molecule(const molecule_links* l, atom_index* x) {
    for (i32 i = 0; i < l->natoms; i++)
        if (!atom_index_add(x, atom_number_key(l->atoms[i]->number), l->atoms[i])) return false;
    atom_index_sort(x);
    return true;
}

// A half whose partner wrote nothing back (a file edited by hand) is bonded
// to the first atom of its number, as the partner's own entry would have
// been; one naming no atom of the molecule is dropped.
void link_leftovers(molecule_links* l, const atom_index* x, link_report* report) {
    for (i32 i = 0; i < l->nhalves; i++) {
        bond_half& h = l->halves[i];
        if (h.linked) continue;
        atom* owner = l->atoms[h.owner];
        // after = -1 gives the first atom of the number. When add_bond fails, the half stays
        // unlinked and its entry is dropped later.
        atom* partner = atom_index_find(x, atom_number_key(h.partner_number), -1, nullptr);
        if (!partner) {
            report->missing++;
        } else if (partner != owner && !bonded(owner, partner) && add_bond(partner, owner, h.entry->order)) {
            h.entry->partner = partner;
            h.linked = true;
        }
    }
}

// Unlinks and frees every entry whose partner is still null, lowering nbonds to match.
void drop_unlinked_entries(molecule_links* l) {
    for (i32 i = 0; i < l->natoms; i++) {
        atom* a = l->atoms[i];
        bond_entry** link = &a->bonds;
        while (*link) {
            bond_entry* e = *link;
            if (e->partner) {
                link = &e->next;
                continue;
            }
            *link = e->next;
            memdebug_free(e);
            a->nbonds--;
        }
    }
}

bool link_backbone(molecule_links* l, molecule* m, const atom_index* x, link_report* report) {
    backbone_point* tail = nullptr;
    i32 after = -1, count = 0;
    for (i32 i = 0; i < l->npoints; i++) {
        const backbone_line& line = l->points[i];
        // after carries the previous point's reading order. For example, points 4, 4 with two
        // atoms numbered 4 take the first atom and then the second, and a third point 4 falls back
        // to the first.
        atom* a = atom_index_find(x, atom_number_key(line.number), after, &after);
        if (!a) {
            report->missing++;
            continue;
        }
        backbone_point* p = new_backbone_point();
        if (!p) {
            report->out_of_memory = true;
            // Points linked so far stay, and nbb counts only them.
            break;
        }
        p->atom = a;
        memcpy(p->normal, line.normal, sizeof p->normal);
        p->width = line.width;
        if (tail)
            insert_backbone_point_after(tail, p);
        else
            m->backbone = p;
        tail = p;
        count++;
    }
    m->nbb = count;
    return count > 0;
}

}  // namespace

// Numbers are keyed as unsigned 32 bits, so negative numbers sort after positive ones but still
// match exactly.
uint64_t atom_number_key(i32 number) { return (uint32_t)number; }

uint64_t mol_atom_key(i32 mol_number, i32 atom_number) {
    return ((uint64_t)(uint32_t)mol_number << 32) | (uint32_t)atom_number;
}

bool atom_index_add(atom_index* x, uint64_t key, atom* a) {
    if (!reserve_one(&x->refs, x->count, &x->cap)) return false;
    x->refs[x->count] = {key, x->count, a};
    x->count++;
    return true;
}

void atom_index_sort(atom_index* x) { std::sort(x->refs, x->refs + x->count, ref_less); }

atom* atom_index_find(const atom_index* x, uint64_t key, i32 after, i32* order) {
    const atom_ref* begin = x->refs;
    const atom_ref* end = begin + x->count;
    // For example, with key 9 at orders 2 and 5, after = 2 finds order 5, and after = 5 finds none
    // and falls back to order 2. The index must be sorted.
    const atom_ref* r = std::lower_bound(begin, end, atom_ref{key, after + 1, nullptr}, ref_less);
    if (r == end || r->key != key) r = std::lower_bound(begin, end, atom_ref{key, INT32_MIN, nullptr}, ref_less);
    if (r == end || r->key != key) return nullptr;
    if (order) *order = r->order;
    return r->a;
}

void atom_index_free(atom_index* x) {
    memdebug_free(x->refs);
    *x = {};
}

void molecule_links_init(molecule_links* l) { memset(l, 0, sizeof *l); }

void molecule_links_free(molecule_links* l) {
    memdebug_free(l->atoms);
    memdebug_free(l->halves);
    memdebug_free(l->points);
    molecule_links_init(l);
}

void molecule_links_clear(molecule_links* l) {
    // The arrays and capacities are kept for the next molecule.
    l->natoms = l->nhalves = l->npoints = 0;
    l->last_entry = nullptr;
}

bool links_add_atom(molecule_links* l, atom* a) {
    if (!reserve_one(&l->atoms, l->natoms, &l->cap_atoms)) return false;
    l->atoms[l->natoms++] = a;
    // This starts the new atom's bond list afresh, so its first bond becomes the list head.
    l->last_entry = nullptr;
    return true;
}

bool links_add_bond(molecule_links* l, i32 partner_number, u8 order) {
    if (!l->natoms) return false;
    atom* a = l->atoms[l->natoms - 1];
    // nbonds is capped at UINT16_MAX. The entry goes to the tail through last_entry, so file order
    // is kept, and group is filled in later by group_halves.
    if (a->nbonds == UINT16_MAX || !reserve_one(&l->halves, l->nhalves, &l->cap_halves)) return false;
    bond_entry* e = new_bond();
    if (!e) return false;
    e->order = order;
    if (l->last_entry)
        l->last_entry->next = e;
    else
        a->bonds = e;
    l->last_entry = e;
    a->nbonds++;
    l->halves[l->nhalves] = {0, e, l->natoms - 1, partner_number, l->nhalves, false};
    l->nhalves++;
    return true;
}

bool links_add_backbone(molecule_links* l, const backbone_line& p) {
    if (!reserve_one(&l->points, l->npoints, &l->cap_points)) return false;
    l->points[l->npoints++] = p;
    return true;
}

void links_drop_last_atom(molecule_links* l) {
    if (!l->natoms) return;
    i32 last = l->natoms - 1;
    while (l->nhalves && l->halves[l->nhalves - 1].owner == last) l->nhalves--;
    l->natoms = last;
    l->last_entry = nullptr;
}

bool resolve_molecule_links(molecule_links* l, molecule* m, bool use_points, link_report* report) {
    if (!pair_halves(l)) report->out_of_memory = true;
    bool points = use_points && l->npoints > 0;
    bool leftovers = false;
    for (i32 i = 0; i < l->nhalves && !leftovers; i++) leftovers = !l->halves[i].linked;
    atom_index x = {};
    // The index is built only when backbone points or leftover halves need it.
    bool indexed = (points || leftovers) && index_molecule(l, &x);
    if ((points || leftovers) && !indexed) report->out_of_memory = true;
    if (indexed && leftovers) link_leftovers(l, &x, report);
    drop_unlinked_entries(l);
    bool linked = indexed && points && link_backbone(l, m, &x, report);
    atom_index_free(&x);
    return linked;
}

bool world_links_add(world_links* l, const monitor_slot& s) {
    if (!reserve_one(&l->slots, l->count, &l->cap)) return false;
    l->slots[l->count++] = s;
    return true;
}

void resolve_monitor_slots(world_links* l, world* w, link_report* report) {
    if (!l->count) return;
    atom_index x = {};
    bool ok = true;
    for (molecule* m = w->molecules; m && ok; m = m->next)
        for (residuum* r = m->residua; r && ok; r = r->next)
            for (atom* a = r->atoms; a && ok; a = a->next)
                ok = atom_index_add(&x, mol_atom_key(m->number, a->number), a);
    // If the index is incomplete, every slot gets null and counts as missing.
    if (!ok) report->out_of_memory = true;
    atom_index_sort(&x);
    for (i32 i = 0; i < l->count; i++) {
        monitor_slot& s = l->slots[i];
        atom* a = ok ? atom_index_find(&x, mol_atom_key(s.mol_number, s.atom_number), -1, nullptr) : nullptr;
        if (!a) report->missing++;
        // The slot is written even when no atom is found, so a slot whose atom is missing holds
        // null.
        s.mon->atoms[s.slot] = a;
    }
    atom_index_free(&x);
    // The slots are forgotten but the buffer is kept for the next world.
    l->count = 0;
}

void world_links_free(world_links* l) {
    memdebug_free(l->slots);
    *l = {};
}
