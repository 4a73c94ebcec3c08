#include "model/atom_map.h"

#include <cstdint>
#include <cstring>

#include "model/memdebug.h"

struct atom_map_slot {
    const atom* key;  // null: free slot
    atom* value;
};

static size_t slot_of(const atom_map* m, const atom* key) {
    uint64_t x = (uint64_t)(uintptr_t)key;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return (size_t)x & m->mask;
}

bool atom_map_init(atom_map* m, size_t count) {
    // At most half full, so probe chains stay short and a free slot is
    // always left to end a search.
    size_t size = 16;
    while (size / 2 < count) size *= 2;
    m->slots = (atom_map_slot*)memdebug_malloc(size * sizeof(atom_map_slot));
    m->mask = m->used = m->limit = 0;
    if (!m->slots) return false;
    memset(m->slots, 0, size * sizeof(atom_map_slot));
    m->mask = size - 1;
    m->limit = size / 2;
    return true;
}

void atom_map_free(atom_map* m) {
    memdebug_free(m->slots);
    m->slots = nullptr;
    m->mask = m->used = m->limit = 0;
}

bool atom_map_put(atom_map* m, const atom* key, atom* value) {
    if (!m->slots || !key) return false;
    size_t i = slot_of(m, key);
    while (m->slots[i].key && m->slots[i].key != key) i = (i + 1) & m->mask;
    if (!m->slots[i].key) {
        // Never filled past half, so every search meets a free slot.
        if (m->used == m->limit) return false;
        m->used++;
    }
    m->slots[i].key = key;
    m->slots[i].value = value;
    return true;
}

atom* atom_map_get(const atom_map* m, const atom* key) {
    if (!m->slots || !key) return nullptr;
    for (size_t i = slot_of(m, key); m->slots[i].key; i = (i + 1) & m->mask)
        if (m->slots[i].key == key) return m->slots[i].value;
    return nullptr;
}
