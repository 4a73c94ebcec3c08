/*
 * Keeps the atom names already met in the current residue in a hash table with linear probing.
 * Each name is four bytes packed into one integer. A slot counts as taken only while its stamp
 * equals the set's stamp, so clearing for the next residue just bumps the stamp. Adding a name
 * either finds it, reporting and merging its lettered flag, or grows the table to keep it at most
 * half full and places the name there. init must come before any other call.
 */
#include "files/atom_name_set.h"

#include <cstring>

#include "model/memdebug.h"

namespace {

// Compares names as one integer; the field must have four readable bytes, and no terminator is
// needed.
uint32_t pack(const char* field) {
    uint32_t v;
    memcpy(&v, field, 4);
    return v;
}

// mask is the table size less one, and the size is always a power of two, so the & keeps the slot
// in range.
int32_t slot_of(uint32_t name, int32_t mask) { return (int32_t)((name * 2654435761u) >> 7) & mask; }

// Puts a name known to be absent into a free slot.
void place(atom_name_set* s, uint32_t name, bool lettered) {
    int32_t i = slot_of(name, s->mask);
    while (s->stamps[i] == s->stamp) i = (i + 1) & s->mask;
    s->names[i] = name;
    s->lettered[i] = lettered;
    s->stamps[i] = s->stamp;
    s->count++;
}

// Doubles the table, keeping the names of the current residue.
bool grow(atom_name_set* s) {
    int32_t old_size = s->names ? s->mask + 1 : 0;
    // The first table has 64 slots and each growth doubles it, which keeps the size a power of two
    // for the mask.
    int32_t size = old_size ? old_size * 2 : 64;
    uint32_t* names = (uint32_t*)memdebug_malloc(sizeof(uint32_t) * (size_t)size);
    uint32_t* stamps = (uint32_t*)memdebug_malloc(sizeof(uint32_t) * (size_t)size);
    bool* lettered = (bool*)memdebug_malloc(sizeof(bool) * (size_t)size);
    if (!names || !stamps || !lettered) {
        memdebug_free(names);
        memdebug_free(stamps);
        memdebug_free(lettered);
        return false;
    }
    // The stamp is never 0, because init sets 1 and clear skips 0, so every new slot starts free.
    memset(stamps, 0, sizeof(uint32_t) * (size_t)size);
    atom_name_set old = *s;
    s->names = names;
    s->stamps = stamps;
    s->lettered = lettered;
    s->mask = size - 1;
    s->count = 0;
    // Only names of the current residue move across; stale names are dropped and count is rebuilt
    // by place.
    for (int32_t i = 0; i < old_size; i++)
        if (old.stamps[i] == s->stamp) place(s, old.names[i], old.lettered[i]);
    memdebug_free(old.names);
    memdebug_free(old.stamps);
    memdebug_free(old.lettered);
    return true;
}

}  // namespace

void atom_name_set_init(atom_name_set* s) {
    memset(s, 0, sizeof *s);
    s->stamp = 1;
}

void atom_name_set_free(atom_name_set* s) {
    memdebug_free(s->names);
    memdebug_free(s->stamps);
    memdebug_free(s->lettered);
    atom_name_set_init(s);
}

void atom_name_set_clear(atom_name_set* s) {
    s->count = 0;
    // When the stamp wraps to 0, zeroing every stamp and restarting at 1 keeps old slots from
    // matching a reused value.
    if (++s->stamp != 0) return;
    // The stamps wrapped round: every slot is stale again.
    if (s->stamps) memset(s->stamps, 0, sizeof(uint32_t) * (size_t)(s->mask + 1));
    s->stamp = 1;
}

atom_name_seen atom_name_set_add(atom_name_set* s, const char* field, bool lettered) {
    uint32_t name = pack(field);
    if (s->names) {
        // Names are never removed, so an absent name cannot lie past the first free slot.
        for (int32_t i = slot_of(name, s->mask); s->stamps[i] == s->stamp; i = (i + 1) & s->mask) {
            if (s->names[i] != name) continue;
            atom_name_seen seen = s->lettered[i] ? NAME_SEEN_LETTERED : NAME_SEEN_BLANK;
            s->lettered[i] = s->lettered[i] || lettered;
            return seen;
        }
    }
    // With 64 slots, 32 names fit, and adding the 33rd makes 2*33 > 64, which grows the table to
    // 128.
    if ((!s->names || 2 * (s->count + 1) > s->mask + 1) && !grow(s)) return NAME_NEW;
    place(s, name, lettered);
    return NAME_NEW;
}
