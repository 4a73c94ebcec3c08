#include "files/pdb_models.h"

#include <cstdint>
#include <cstring>

#include "files/messages.h"
#include "model/memdebug.h"

namespace {

template <typename T>
bool grow(T** array, i32 used, i32 cap) {
    T* grown = (T*)memdebug_malloc(sizeof(T) * (size_t)cap);
    if (!grown) return false;
    if (used) memcpy((void*)grown, (const void*)*array, sizeof(T) * (size_t)used);
    memdebug_free(*array);
    *array = grown;
    return true;
}

bool reserve(model_frames* mf) {
    if (mf->count < mf->cap) return true;
    i32 cap = mf->cap ? mf->cap * 2 : 1024;
    i32 n = mf->count;
    bool ok = grow(&mf->last, n, cap) && grow(&mf->filled, n, cap) &&
              grow(&mf->next_same, n, cap) && grow(&mf->cursor, n, cap) && grow(&mf->keys, n, cap);
    if (ok) mf->cap = cap;
    return ok;
}

uint32_t hash_key(const char* key) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < PDB_ATOM_KEY; i++) h = (h ^ (unsigned char)key[i]) * 16777619u;
    return h;
}

// The slot that holds the first atom of key, or the empty slot where it
// belongs.
i32 find_slot(const model_frames* mf, const char* key) {
    i32 s = (i32)(hash_key(key) & (uint32_t)mf->slot_mask);
    while (mf->slots[s] >= 0 && memcmp(mf->keys[mf->slots[s]], key, PDB_ATOM_KEY) != 0)
        s = (s + 1) & mf->slot_mask;
    return s;
}

// Indexes the first model's atoms by key. Atoms are entered from the last to
// the first, each at the head of its key's list, so every list runs in file
// order.
bool build_index(model_frames* mf) {
    i32 size = 1024;
    while (size < 2 * mf->count) size *= 2;
    mf->slots = (i32*)memdebug_malloc(sizeof(i32) * (size_t)size);
    if (!mf->slots) return false;
    memset(mf->slots, 0xff, sizeof(i32) * (size_t)size);
    mf->slot_mask = size - 1;
    for (i32 i = mf->count - 1; i >= 0; i--) {
        i32 s = find_slot(mf, mf->keys[i]);
        mf->next_same[i] = mf->slots[s];
        mf->slots[s] = i;
    }
    return true;
}

}  // namespace

void pdb_atom_key(const char* line, char* key) {
    memcpy(key, line + 12, 4);       // atom name, columns 13-16
    memcpy(key + 4, line + 17, 10);  // columns 18-27
}

void model_frames_init(model_frames* mf) { memset(mf, 0, sizeof *mf); }

bool model_frames_log(model_frames* mf, atom* a, const char* key) {
    if (!reserve(mf)) return false;
    i32 i = mf->count++;
    mf->last[i] = a->frame;
    mf->filled[i] = 1;
    memcpy(mf->keys[i], key, PDB_ATOM_KEY);
    return true;
}

// A model that gave no atom a frame adds no frame and leaves the cursors as
// they are, so a run of bare MODEL records costs nothing per atom.
bool model_frames_next_model(model_frames* mf) {
    if (mf->model && !model_frames_finish(mf)) return false;
    if (mf->model && !mf->added) return true;
    if (!mf->model && !build_index(mf)) return false;
    mf->model = mf->model ? mf->model + 1 : 2;
    mf->added = 0;
    for (i32 i = 0; i < mf->count; i++) mf->cursor[i] = i;
    return true;
}

int model_frames_add(model_frames* mf, const char* key, f32 x, f32 y, f32 z) {
    if (!mf->model) return 0;
    i32 head = mf->slots[find_slot(mf, key)];
    i32 i = head < 0 ? -1 : mf->cursor[head];
    if (i < 0) {
        mf->extra++;
        return 0;
    }
    coordinate_frame* f = new_frame();
    if (!f) return -1;
    f->x = x;
    f->y = y;
    f->z = z;
    insert_frame_after(mf->last[i], f);
    mf->last[i] = f;
    mf->filled[i] = mf->model;
    mf->cursor[head] = mf->next_same[i];
    mf->added++;
    return 1;
}

bool model_frames_finish(model_frames* mf) {
    if (!mf->model) return true;
    for (i32 i = 0; mf->added && i < mf->count; i++) {
        if (mf->filled[i] == mf->model) continue;
        coordinate_frame* copy = new_frame();
        if (!copy) return false;
        coordinate_frame* prev = mf->last[i];
        copy->x = prev->x;
        copy->y = prev->y;
        copy->z = prev->z;
        insert_frame_after(prev, copy);
        mf->last[i] = copy;
        mf->filled[i] = mf->model;
        mf->missing++;
    }
    if (mf->missing)
        status_printf("Model %d: %d atom(s) missing; they keep their previous coordinates.", mf->model,
                      mf->missing);
    if (mf->extra) status_printf("Model %d: %d extra atom(s) ignored.", mf->model, mf->extra);
    mf->missing = mf->extra = 0;
    return true;
}

void model_frames_free(model_frames* mf) {
    memdebug_free(mf->last);
    memdebug_free(mf->filled);
    memdebug_free(mf->next_same);
    memdebug_free(mf->cursor);
    memdebug_free(mf->keys);
    memdebug_free(mf->slots);
    model_frames_init(mf);
}
