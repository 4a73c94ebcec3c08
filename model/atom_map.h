// A fixed-size table from atoms to atoms, used to find the copy of an atom
// when a deep copy rewires bonds and backbone points: O(1) per look-up, so
// copying a million atoms stays linear. Its one array comes from the counting
// allocator.
#pragma once
#include <cstddef>

#include "model/records.h"

struct atom_map_slot;

struct atom_map {
    atom_map_slot* slots;  // open addressing, linear probing
    size_t mask;           // table size - 1 (size a power of two)
    size_t used, limit;    // keys held, and the most it takes (half its size)
};

// Room for `count` keys. Returns false, with nothing allocated, when memory
// runs out.
bool atom_map_init(atom_map* m, size_t count);
void atom_map_free(atom_map* m);
// Records key -> value; more keys than the table was made for are refused.
bool atom_map_put(atom_map* m, const atom* key, atom* value);
// The value recorded for key, or null.
atom* atom_map_get(const atom_map* m, const atom* key);
