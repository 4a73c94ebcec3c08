#include "model/memdebug.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/hooks.h"

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_ASAN 1
#endif
#endif

int64_t memdebug_total = 0;

// Every block handed out is recorded, so a pointer that was never handed out
// (or was given back already) is recognised and never passed to free, and
// the byte total is exact.
//
// Small blocks, which are almost all of a model (atoms, frames, names), come
// from 64 KiB slabs of one slot size each: a slab's bitmap says which slots
// are live and a side array keeps how far each block's requested size falls
// short of its slot. This keeps loading a million atoms fast and lean.
// Larger blocks come from the C heap and are recorded in an open-addressing
// table keyed by address. Under AddressSanitizer every block takes the second
// road, so the sanitizer keeps its red zones around each record; tests can
// switch the slabs on to check them too.
namespace {

// ---- table of large blocks and of slabs, keyed by address ---------------------

struct slot {
    void* key;   // null: free slot
    size_t value;
};

struct address_table {
    slot* slots = nullptr;
    size_t cap = 0;  // power of two
    size_t used = 0;
};

size_t hash_ptr(const void* p) {
    uint64_t x = (uint64_t)(uintptr_t)p;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return (size_t)x;
}

void table_put(slot* s, size_t cap, void* key, size_t value) {
    size_t i = hash_ptr(key) & (cap - 1);
    while (s[i].key) i = (i + 1) & (cap - 1);
    s[i].key = key;
    s[i].value = value;
}

bool table_reserve(address_table& t) {
    if ((t.used + 1) * 8 <= t.cap * 7) return true;
    size_t cap = t.cap ? t.cap * 2 : 1024;
    slot* s = (slot*)calloc(cap, sizeof(slot));
    if (!s) return false;
    for (size_t i = 0; i < t.cap; i++)
        if (t.slots[i].key) table_put(s, cap, t.slots[i].key, t.slots[i].value);
    free(t.slots);
    t.slots = s;
    t.cap = cap;
    return true;
}

// Index of the slot holding key, or t.cap when none does.
size_t table_find(const address_table& t, const void* key) {
    if (!t.cap) return 0;
    size_t i = hash_ptr(key) & (t.cap - 1);
    while (t.slots[i].key) {
        if (t.slots[i].key == key) return i;
        i = (i + 1) & (t.cap - 1);
    }
    return t.cap;
}

// Backward-shift deletion keeps linear probing free of tombstones.
void table_erase_at(address_table& t, size_t i) {
    size_t mask = t.cap - 1;
    size_t j = i;
    for (;;) {
        j = (j + 1) & mask;
        if (!t.slots[j].key) break;
        size_t home = hash_ptr(t.slots[j].key) & mask;
        bool movable = (j > i) ? (home <= i || home > j) : (home <= i && home > j);
        if (movable) {
            t.slots[i] = t.slots[j];
            i = j;
        }
    }
    t.slots[i].key = nullptr;
    t.slots[i].value = 0;
    t.used--;
}

address_table large_blocks;  // block -> requested size
size_t large_count = 0;

// Bytes taken from the system for the slabs' regions and records and for
// the large blocks (the address tables aside).
size_t held_bytes = 0;

// ---- slabs ---------------------------------------------------------------------

enum : size_t {
    SLAB_BYTES = 64 * 1024,
    GRANULE = 16,
    SMALL_MAX = 512,
    CLASS_COUNT = SMALL_MAX / GRANULE,
};

// A slab's record and its two side arrays are one heap block; the side
// arrays take about a byte per slot, so the bookkeeping stays a small part
// of what the slab holds.
struct slab {
    char* base;               // SLAB_BYTES, aligned to SLAB_BYTES
    struct region* owner;     // the region its memory comes from
    uint32_t slot_size;
    uint32_t nslots;
    uint32_t live;
    uint32_t first_word;      // no free slot in the bitmap words below it
    uint64_t* live_bits;      // bits past nslots are set, so they are never free
    uint8_t* excess;          // slot size less the requested size, by live slot
    slab* prev_partial;       // list of slabs of this class with a free slot
    slab* next_partial;
    bool in_partial;
};

slab* partial[CLASS_COUNT];
address_table slabs;  // slab base -> slab*
size_t small_count = 0;

#ifdef ZEL_ASAN
bool slabs_enabled = false;
#else
bool slabs_enabled = true;
#endif

#ifdef ZEL_ASAN
extern "C" void __asan_poison_memory_region(void const volatile* addr, size_t size);
extern "C" void __asan_unpoison_memory_region(void const volatile* addr, size_t size);
void poison(void* p, size_t n) { __asan_poison_memory_region(p, n); }
void unpoison(void* p, size_t n) { __asan_unpoison_memory_region(p, n); }
#else
void poison(void*, size_t) {}
void unpoison(void*, size_t) {}
#endif

void partial_push(slab* s, size_t c) {
    s->prev_partial = nullptr;
    s->next_partial = partial[c];
    if (partial[c]) partial[c]->prev_partial = s;
    partial[c] = s;
    s->in_partial = true;
}

void partial_remove(slab* s, size_t c) {
    if (s->prev_partial) s->prev_partial->next_partial = s->next_partial;
    else partial[c] = s->next_partial;
    if (s->next_partial) s->next_partial->prev_partial = s->prev_partial;
    s->prev_partial = s->next_partial = nullptr;
    s->in_partial = false;
}

// Slab memory comes straight from the system in regions of 32 slabs, each
// region aligned to its own size so the slab of any block is found from the
// block's address alone (an aligned heap block would waste up to a slab per
// slab). Mapping and unmapping each slab on its own would spend most of the
// time of loading or freeing a big structure in the kernel (each unmapping
// flushes the address translations of every processor); a region is given
// back only when all its slabs are empty, and one empty region is kept for
// the next slab, so a block taken and given back at a region boundary does
// not map and unmap every time. Regions take the system's ordinary pages:
// for huge pages the kernel gathers contiguous memory at the first touch of
// each region, which costs more system time than the fewer page faults
// save, most of all while a big paste fills many regions.
enum : size_t {
    REGION_BYTES = 2 * 1024 * 1024,
    SLABS_PER_REGION = REGION_BYTES / SLAB_BYTES,
};
static_assert(SLABS_PER_REGION == 32, "a region's slabs are one 32-bit mask");

struct region {
    char* base;
    uint32_t used;  // bit k: slab k is handed out
    region* prev_room;  // list of regions with a slab to spare
    region* next_room;
};

region* regions_with_room = nullptr;
size_t empty_regions = 0;

void room_push(region* g) {
    g->prev_room = nullptr;
    g->next_room = regions_with_room;
    if (regions_with_room) regions_with_room->prev_room = g;
    regions_with_room = g;
}

void room_remove(region* g) {
    if (g->prev_room) g->prev_room->next_room = g->next_room;
    else regions_with_room = g->next_room;
    if (g->next_room) g->next_room->prev_room = g->prev_room;
    g->prev_room = g->next_room = nullptr;
}

region* region_new() {
    region* g = (region*)calloc(1, sizeof(region));
    if (!g) return nullptr;
    size_t len = 2 * REGION_BYTES;
    char* m = (char*)mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) {
        free(g);
        return nullptr;
    }
    char* aligned = (char*)(((uintptr_t)m + REGION_BYTES - 1) & ~(uintptr_t)(REGION_BYTES - 1));
    if (aligned > m) munmap(m, (size_t)(aligned - m));
    char* end = m + len;
    if (end > aligned + REGION_BYTES) munmap(aligned + REGION_BYTES, (size_t)(end - aligned - REGION_BYTES));
    g->base = aligned;
    held_bytes += REGION_BYTES;
    poison(g->base, REGION_BYTES);
    room_push(g);
    empty_regions++;
    return g;
}

// Takes a free slab's memory from a region; null when the system has none.
char* slab_memory(region** owner) {
    region* g = regions_with_room;
    if (!g && !(g = region_new())) return nullptr;
    if (!g->used) empty_regions--;
    uint32_t k = (uint32_t)__builtin_ctz(~g->used);
    g->used |= 1u << k;
    if (g->used == UINT32_MAX) room_remove(g);
    *owner = g;
    return g->base + (size_t)k * SLAB_BYTES;
}

void slab_memory_back(region* g, char* base) {
    poison(base, SLAB_BYTES);
    if (g->used == UINT32_MAX) room_push(g);
    g->used &= ~(1u << (uint32_t)((base - g->base) / SLAB_BYTES));
    if (g->used) return;
    if (!empty_regions) {
        empty_regions++;
        return;
    }
    room_remove(g);
    unpoison(g->base, REGION_BYTES);
    munmap(g->base, REGION_BYTES);
    held_bytes -= REGION_BYTES;
    free(g);
}

// A slab's record with its bitmap and its excess bytes.
size_t slab_record_bytes(uint32_t nslots) { return sizeof(slab) + (nslots + 63) / 64 * sizeof(uint64_t) + nslots; }

void slab_free_memory(slab* s) {
    if (s->base) slab_memory_back(s->owner, s->base);
    held_bytes -= slab_record_bytes(s->nslots);
    free(s);
}

slab* slab_new(size_t c) {
    if (!table_reserve(slabs)) return nullptr;
    uint32_t slot_size = (uint32_t)((c + 1) * GRANULE);
    uint32_t nslots = (uint32_t)(SLAB_BYTES / slot_size);
    uint32_t words = (nslots + 63) / 64;
    slab* s = (slab*)calloc(1, slab_record_bytes(nslots));
    if (!s) return nullptr;
    held_bytes += slab_record_bytes(nslots);
    s->slot_size = slot_size;
    s->nslots = nslots;
    s->live_bits = (uint64_t*)(s + 1);
    s->excess = (uint8_t*)(s->live_bits + words);
    if (nslots % 64) s->live_bits[words - 1] = ~0ULL << (nslots % 64);
    s->base = slab_memory(&s->owner);
    if (!s->base) {
        slab_free_memory(s);
        return nullptr;
    }
    table_put(slabs.slots, slabs.cap, s->base, (size_t)(uintptr_t)s);
    slabs.used++;
    partial_push(s, c);
    return s;
}

void* slab_take(size_t size) {
    size_t c = (size - 1) / GRANULE;
    slab* s = partial[c];
    if (!s && !(s = slab_new(c))) return nullptr;
    // A slab on the partial list has a free slot, so the scan ends in it.
    uint32_t w = s->first_word;
    while (s->live_bits[w] == ~0ULL) w++;
    s->first_word = w;
    uint32_t i = w * 64 + (uint32_t)__builtin_ctzll(~s->live_bits[w]);
    s->live_bits[w] |= 1ULL << (i % 64);
    s->excess[i] = (uint8_t)(s->slot_size - size);
    if (++s->live == s->nslots) partial_remove(s, c);
    char* p = s->base + (size_t)i * s->slot_size;
    unpoison(p, size);
    small_count++;
    return p;
}

// The slab holding p, or null when p lies in none.
slab* slab_of(const void* p) {
    void* base = (void*)((uintptr_t)p & ~(uintptr_t)(SLAB_BYTES - 1));
    size_t i = table_find(slabs, base);
    return i == slabs.cap ? nullptr : (slab*)(uintptr_t)slabs.slots[i].value;
}

// Gives back a slab block; false when p is not a live block of the slab.
bool slab_give_back(slab* s, void* p) {
    size_t offset = (size_t)((char*)p - s->base);
    if (offset % s->slot_size) return false;
    uint32_t i = (uint32_t)(offset / s->slot_size);
    if (i >= s->nslots || !(s->live_bits[i / 64] & (1ULL << (i % 64)))) return false;
    s->live_bits[i / 64] &= ~(1ULL << (i % 64));
    if (i / 64 < s->first_word) s->first_word = i / 64;
    memdebug_total -= s->slot_size - s->excess[i];
    small_count--;
    size_t c = s->slot_size / GRANULE - 1;
    if (!s->in_partial) partial_push(s, c);
    if (--s->live == 0) {
        // An empty slab goes back to its region, and an empty region to the
        // system, so freeing a big structure returns its memory.
        partial_remove(s, c);
        table_erase_at(slabs, table_find(slabs, s->base));
        slab_free_memory(s);
        return true;
    }
    poison(p, s->slot_size);
    return true;
}

bool large_give_back(void* p) {
    size_t i = table_find(large_blocks, p);
    if (i == large_blocks.cap) return false;
    memdebug_total -= (int64_t)large_blocks.slots[i].value;
    held_bytes -= large_blocks.slots[i].value;
    table_erase_at(large_blocks, i);
    large_count--;
    free(p);
    return true;
}

}  // namespace

void memdebug_init() { memdebug_total = 0; }

void* memdebug_malloc(size_t size) {
    if (size == 0) return nullptr;
    void* p;
    if (slabs_enabled && size <= SMALL_MAX) {
        p = slab_take(size);
    } else {
        if (!table_reserve(large_blocks)) return nullptr;
        p = malloc(size);
        if (p) {
            table_put(large_blocks.slots, large_blocks.cap, p, size);
            large_blocks.used++;
            large_count++;
            held_bytes += size;
        }
    }
    if (p) memdebug_total += (int64_t)size;
    return p;
}

void memdebug_free(void* p) {
    if (!p) return;
    slab* s = slab_of(p);
    bool known = s ? slab_give_back(s, p) : large_give_back(p);
    // Never handed out, or already given back: freeing it would corrupt the
    // C heap, so it is only reported.
    if (!known) error_box("MEMDEBUG: Uallocated pointer encountered.");
}

void memdebug_report() {
    if (memdebug_total > 0) {
        char text[80];
        snprintf(text, sizeof text, "MEMDEBUG: Memory leak: %" PRId64 " bytes", memdebug_total);
        error_box(text);
    }
    memdebug_total = 0;
}

char* memdebug_strdup(const char* s) {
    if (!s) return nullptr;
    size_t n = strlen(s) + 1;
    char* c = (char*)memdebug_malloc(n);
    if (c) memcpy(c, s, n);
    return c;
}

size_t memdebug_live_blocks() { return small_count + large_count; }

size_t memdebug_table_bytes() { return (large_blocks.cap + slabs.cap) * sizeof(slot); }

size_t memdebug_held_bytes() { return held_bytes + memdebug_table_bytes(); }

bool memdebug_use_slabs(bool on) {
    bool was = slabs_enabled;
    slabs_enabled = on;
    return was;
}
