/*
 * Keeps the sequence list in step with the molecules of cur_world, and builds sequences from model
 * residua or from an alignment string. A gathered sequence points its slots at model residua
 * through seq_put_model and keeps its molecule in source, while gap slots get records of their own
 * through seq_put_own. gather_sequences and assign_sequences walk seq_list against cur_world's
 * molecule list, and use pointer vectors sorted by address so that each membership test is a
 * binary search. Gathering removes only sequences that have a source.
 */
#include "sequence/gathering.h"

#include <algorithm>
#include <vector>

#include "model/memdebug.h"

namespace {

// Sorted, so that a world of many molecules and a long list meet in
// n log n rather than n * n.
std::vector<const molecule*> gathered_sources() {
    std::vector<const molecule*> v;
    for (sequence* s = seq_list; s; s = s->next)
        if (s->source) v.push_back(s->source);
    // The order is by address alone, which is all binary_search needs.
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<const molecule*> current_molecules() {
    std::vector<const molecule*> v;
    if (cur_world)
        for (molecule* m = cur_world->molecules; m; m = m->next) v.push_back(m);
    std::sort(v.begin(), v.end());
    return v;
}

bool has_amino_residuum(const molecule* m) {
    for (residuum* r = m->residua; r; r = r->next)
        if (r->flag & RES_AMINO) return true;
    return false;
}

// The residua are counted first so that the sequence gets one slot per residuum, and slot k points
// at the k-th residuum. Null when new_sequence fails.
sequence* sequence_of(molecule* m) {
    i32 n = 0;
    for (residuum* r = m->residua; r; r = r->next) n++;
    sequence* s = new_sequence(m->name, n);
    if (!s) return nullptr;
    i32 k = 0;
    for (residuum* r = m->residua; r; r = r->next) seq_put_model(s, k++, r);
    s->source = m;
    return s;
}

// Walks slots and residua together and skips gap slots, so the n-th non-gap slot gets m's n-th
// residuum. It stops when either runs out, resets each assigned residuum's seq_color to 0, and
// reports the list changed once.
void assign(sequence* s, molecule* m) {
    residuum* r = m->residua;
    for (i32 k = 0; k < s->length && r; k++) {
        if (seq_is_gap(s->residua[k])) continue;
        seq_put_model(s, k, r);
        r->seq_color = 0;
        r = r->next;
    }
    seq_list_changed();
}

bool put_gap(sequence* s, i32 k) {
    residuum* g = seq_new_gap(GAP_TYPED, 0);
    if (!g) return false;
    seq_put_own(s, k, g);
    return true;
}

// Slot k takes the parent residuum of the next atom of the list, or an own
// gap when that atom or its parent is missing.
bool put_parent(sequence* s, i32 k, atom** atoms, int& index) {
    atom* a = atoms[index++];
    if (a && a->residuum) {
        seq_put_model(s, k, a->residuum);
        return true;
    }
    return put_gap(s, k);
}

}  // namespace

i32 gather_sequences() {
    i32 added = 0;
    // This is taken before anything is added. A molecule is skipped when it has no residua,
    // already has a gathered sequence, or has no amino-acid residuum.
    std::vector<const molecule*> had = gathered_sources();
    sequence* tail = seq_last();
    if (cur_world)
        for (molecule* m = cur_world->molecules; m; m = m->next) {
            if (!m->residua || std::binary_search(had.begin(), had.end(), m) || !has_amino_residuum(m)) continue;
            sequence* s = sequence_of(m);
            if (!s) continue;
            seq_insert_after(tail, s);
            tail = s;
            added++;
        }
    std::vector<const molecule*> present = current_molecules();
    sequence* s = seq_list;
    while (s) {
        // next is read before seq_remove takes s out of the list. Sequences with no source are
        // kept.
        sequence* next = s->next;
        if (s->source && !std::binary_search(present.begin(), present.end(), s->source)) seq_remove(s);
        s = next;
    }
    return added;
}

bool sequence_matches(const sequence* s, const molecule* m) {
    i32 k = 0;
    for (const residuum* r = m->residua; r; r = r->next) {
        // Gaps are passed over here exactly as assign() passes them over, so
        // the slot that matched a residue is the slot that takes it.
        while (k < s->length && seq_is_gap(s->residua[k])) k++;
        // Slots past the molecule's last residuum are not checked. For example, types A,B against
        // slots A,gap,B,C match, with k ending at 3.
        if (k >= s->length || s->residua[k]->type != r->type) return false;
        k++;
    }
    // An empty molecule leaves k at 0 and does not match. A single residuum matches only when its
    // slot lies past slot 0, as in gap,A.
    return k > 1;
}

i32 assign_sequences() {
    i32 n = 0;
    if (!cur_world || !cur_world->molecules) return 0;
    // Every sequence is tried against every molecule. A sequence that matches several molecules is
    // assigned to each in turn, so the last one's residua stay in its slots, and n counts every
    // pair.
    for (sequence* s = seq_list; s; s = s->next)
        for (molecule* m = cur_world->molecules; m; m = m->next)
            if (sequence_matches(s, m)) {
                assign(s, m);
                n++;
            }
    return n;
}

void fill_selected_with_gaps() {
    for (sequence* s = seq_list; s; s = s->next)
        for (i32 k = 0; k < s->length; k++) {
            residuum* r = s->residua[k];
            if (!r || seq_is_gap(r) || !(r->flag & FLAG_SELECTED)) continue;
            // A slot that points at a model residuum gets a new own gap record with the same type,
            // number and flags, so the model is never touched. A failed allocation leaves the slot
            // as it was.
            if (!s->owned[k]) {
                residuum* own = seq_new_gap(r->type, r->number);
                if (!own) continue;
                own->flag = r->flag;
                seq_put_own(s, k, own);
                continue;
            }
            // An own record is changed in place: its name is freed and cleared.
            memdebug_free(r->name);
            r->name = nullptr;
        }
}

bool add_alignment_pair(const char* ops, int n, atom** atoms_a, atom** atoms_b) {
    if (!ops || !atoms_a || !atoms_b || n < 0) return false;
    sequence* a = new_sequence("1", n);
    sequence* b = new_sequence("2", n);
    bool ok = a && b;
    int ia = 0, ib = 0;
    // ia and ib advance only when a column takes an atom of that chain. Each atoms array therefore
    // holds one entry per non-gap column of its chain: "+DI" reads atoms_a[0..1] and
    // atoms_b[0..1].
    for (int k = 0; ok && k < n; k++) {
        char op = ops[k];
        if (op == '+')
            ok = put_parent(a, k, atoms_a, ia) && put_parent(b, k, atoms_b, ib);
        else if (op == 'D')
            ok = put_gap(a, k) && put_parent(b, k, atoms_b, ib);
        else if (op == 'I')
            ok = put_parent(a, k, atoms_a, ia) && put_gap(b, k);
        else
            ok = put_gap(a, k) && put_gap(b, k);
    }
    // On any failure neither sequence is appended, so the list gets both sequences or nothing.
    if (!ok) {
        delete_sequence(a);
        delete_sequence(b);
        return false;
    }
    seq_append(a);
    seq_append(b);
    return true;
}
