#include "sequence/sequences.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/hooks.h"
#include "model/memdebug.h"
#include "model/residues.h"

sequence* seq_list = nullptr;
i32 seq_selected_count = 0;

namespace {

// The last sequence of the list, kept by the linking functions so that
// appending never walks the list: a file of many records reads in linear time.
sequence* seq_tail = nullptr;

u32 generation = 1;
bool model_changed = false;

// Which slots hold which model residuum, sorted by record address so a
// notification for a residuum no sequence holds costs one binary search.
struct held_slot {
    residuum* r;
    sequence* s;
    i32 k;
    bool operator<(const held_slot& o) const { return r < o.r; }
};
std::vector<held_slot> held;
// The gathered sequences by source molecule, built with `held`.
std::vector<std::pair<molecule*, sequence*>> sources;
// Sequences the notifications dropped since the index was built. Freeing a
// world notifies once per residuum, so a drop passes over the dropped
// sequence's entries instead of rebuilding the index. No other sequence can
// take a dropped one's address meanwhile: linking it would rebuild the index.
std::unordered_set<sequence*> dropped;
bool held_valid = false;

void build_held() {
    held.clear();
    sources.clear();
    dropped.clear();
    for (sequence* s = seq_list; s; s = s->next) {
        if (s->source) sources.push_back({s->source, s});
        for (i32 k = 0; k < s->length; k++)
            if (!s->owned[k] && s->residua[k]) held.push_back({s->residua[k], s, k});
    }
    std::sort(held.begin(), held.end());
    std::sort(sources.begin(), sources.end());
    held_valid = true;
}

bool is_live(sequence* s) { return s && !dropped.count(s); }

// Removes a sequence on the model's word, keeping the index usable.
void drop(sequence* s) {
    bool valid = held_valid;
    seq_remove(s);
    if (valid) {
        dropped.insert(s);
        held_valid = true;
    }
    model_changed = true;
}

void notify_residuum(residuum* r) { seq_model_freeing_residuum(r); }
void notify_molecule(molecule* m) { seq_model_freeing_molecule(m); }

void listen_to_model() {
    static bool installed = false;
    if (installed) return;
    set_model_free_listener(notify_residuum, notify_molecule);
    installed = true;
}

void delete_own(residuum* r) {
    if (r) delete_residuum(r);
}

// An own record that stands for a model residuum about to be freed.
residuum* own_copy(const residuum* r) {
    residuum* c = new_residuum();
    if (!c) return nullptr;
    c->name = memdebug_strdup(r->name);
    if (r->name && !c->name) {
        delete_residuum(c);
        return nullptr;
    }
    c->number = r->number;
    c->chain = r->chain;
    c->flag = r->flag;
    c->type = r->type;
    c->seq_color = r->seq_color;
    memcpy(c->center, r->center, sizeof c->center);
    return c;
}

}  // namespace

sequence* new_sequence(const char* name, i32 length) {
    listen_to_model();
    if (length < 0) return nullptr;
    sequence* s = (sequence*)memdebug_malloc(sizeof(sequence));
    if (!s) return nullptr;
    memset((void*)s, 0, sizeof *s);
    size_t n = length > 0 ? (size_t)length : 1;
    s->residua = (residuum**)memdebug_malloc(n * sizeof(residuum*));
    s->owned = (u8*)memdebug_malloc(n);
    s->name = memdebug_strdup(name);
    if (!s->residua || !s->owned || (name && !s->name)) {
        memdebug_free(s->residua);
        memdebug_free(s->owned);
        memdebug_free(s->name);
        memdebug_free(s);
        return nullptr;
    }
    memset((void*)s->residua, 0, n * sizeof(residuum*));
    memset(s->owned, 0, n);
    s->length = length;
    return s;
}

void seq_clear_slots(sequence* s) {
    for (i32 k = 0; k < s->length; k++)
        if (s->owned[k]) delete_own(s->residua[k]);
    memdebug_free(s->residua);
    memdebug_free(s->owned);
    s->residua = nullptr;
    s->owned = nullptr;
    s->length = 0;
    seq_list_changed();
}

void delete_sequence(sequence* s) {
    if (!s) return;
    seq_clear_slots(s);
    memdebug_free(s->name);
    memdebug_free(s);
}

sequence* seq_last() { return seq_tail; }

i32 seq_count() {
    i32 n = 0;
    for (sequence* s = seq_list; s; s = s->next) n++;
    return n;
}

void seq_insert_after(sequence* after, sequence* s) {
    if (!after) after = seq_last();
    s->prev = after;
    if (after) {
        s->next = after->next;
        if (after->next) after->next->prev = s;
        after->next = s;
    } else {
        s->next = nullptr;
        seq_list = s;
    }
    if (after == seq_tail) seq_tail = s;
    seq_list_changed();
}

void seq_append(sequence* s) { seq_insert_after(nullptr, s); }

void seq_unlink(sequence* s) {
    if (s->prev)
        s->prev->next = s->next;
    else if (seq_list == s)
        seq_list = s->next;
    if (s->next) s->next->prev = s->prev;
    if (seq_tail == s) seq_tail = s->prev;
    s->next = s->prev = nullptr;
    seq_list_changed();
}

void seq_remove(sequence* s) {
    if (s->selected) seq_selected_count--;
    seq_unlink(s);
    delete_sequence(s);
}

void seq_free_all() {
    while (seq_list) {
        sequence* s = seq_list;
        seq_unlink(s);
        delete_sequence(s);
    }
    seq_selected_count = 0;
}

residuum* seq_new_gap(u8 type, i32 number) {
    residuum* r = new_residuum();
    if (!r) return nullptr;
    r->type = type;
    r->number = number;
    return r;
}

residuum* seq_new_residue(u8 type, i32 number) {
    residuum* r = seq_new_gap(type, number);
    if (!r) return nullptr;
    r->name = memdebug_strdup(aa_three_letter[type <= 20 ? type : 20]);
    if (!r->name) {
        delete_residuum(r);
        return nullptr;
    }
    r->flag |= RES_AMINO;
    return r;
}

static void put(sequence* s, i32 k, residuum* r, u8 own) {
    if (s->owned[k] && s->residua[k] != r) delete_own(s->residua[k]);
    s->residua[k] = r;
    s->owned[k] = own;
    held_valid = false;
}

void seq_put_own(sequence* s, i32 k, residuum* r) { put(s, k, r, 1); }
void seq_put_model(sequence* s, i32 k, residuum* r) { put(s, k, r, 0); }

void seq_take_slots(sequence* s, residuum** slots, u8* owned, i32 length) {
    // A sequence without slots yet (a file's, being read) has none to free.
    if (s->length > 0) {
        std::vector<residuum*> kept;
        for (i32 k = 0; k < length; k++)
            if (owned[k]) kept.push_back(slots[k]);
        std::sort(kept.begin(), kept.end());
        for (i32 k = 0; k < s->length; k++)
            if (s->owned[k] && !std::binary_search(kept.begin(), kept.end(), s->residua[k]))
                delete_own(s->residua[k]);
    }
    memdebug_free(s->residua);
    memdebug_free(s->owned);
    s->residua = slots;
    s->owned = owned;
    s->length = length;
    seq_list_changed();
}

void seq_set_name(sequence* s, const char* name) {
    memdebug_free(s->name);
    s->name = memdebug_strdup(name);
}

void seq_recount_selected() {
    seq_selected_count = 0;
    for (sequence* s = seq_list; s; s = s->next)
        if (s->selected) seq_selected_count++;
}

void seq_list_changed() {
    generation++;
    held_valid = false;
}

u32 seq_generation() { return generation; }

i32 seq_model_freeing_molecule(molecule* m) {
    if (!seq_list || !m) return 0;
    if (!held_valid) build_held();
    i32 n = 0;
    auto first = std::lower_bound(sources.begin(), sources.end(), std::make_pair(m, (sequence*)nullptr));
    for (auto it = first; it != sources.end() && it->first == m; ++it)
        if (is_live(it->second)) {
            drop(it->second);
            n++;
        }
    return n;
}

i32 seq_model_freeing_residuum(residuum* r) {
    if (!seq_list || !r) return 0;
    i32 n = seq_model_freeing_molecule(r->molecule);
    if (!held_valid) build_held();
    std::vector<sequence*> lost;
    auto it = std::lower_bound(held.begin(), held.end(), held_slot{r, nullptr, 0});
    for (; it != held.end() && it->r == r; ++it) {
        if (!is_live(it->s)) continue;
        // The index entry is spent in place: the other entries stay valid,
        // so freeing a whole aligned chain never rebuilds the index.
        residuum* c = own_copy(r);
        it->s->residua[it->k] = c;
        it->s->owned[it->k] = 1;
        // Without memory for a copy the sequence goes rather than keep a
        // slot the model is about to free.
        if (!c) lost.push_back(it->s);
        it->s = nullptr;
        model_changed = true;
    }
    std::sort(lost.begin(), lost.end());
    lost.erase(std::unique(lost.begin(), lost.end()), lost.end());
    for (sequence* s : lost) {
        drop(s);
        n++;
    }
    return n;
}

bool seq_take_model_change() {
    bool changed = model_changed;
    model_changed = false;
    return changed;
}

void mark_all_sequences() {
    for (sequence* s = seq_list; s; s = s->next) s->selected = 1;
    seq_recount_selected();
}

void invert_sequence_marks() {
    for (sequence* s = seq_list; s; s = s->next) s->selected = !s->selected;
    seq_recount_selected();
}

void unmark_all_sequences() {
    for (sequence* s = seq_list; s; s = s->next) s->selected = 0;
    seq_selected_count = 0;
}

void remove_marked_sequences() {
    sequence* s = seq_list;
    while (s) {
        sequence* next = s->next;
        if (s->selected) seq_remove(s);
        s = next;
    }
    seq_selected_count = 0;
}

sequence* first_marked_sequence() {
    for (sequence* s = seq_list; s; s = s->next)
        if (s->selected) return s;
    return seq_list;
}
