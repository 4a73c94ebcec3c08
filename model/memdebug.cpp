#include "model/memdebug.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/hooks.h"

int64_t memdebug_total = 0;

// Live blocks are kept in an open-addressing hash table keyed by address, so
// recording and forgetting a block costs O(1) however many atoms are loaded,
// and a pointer that is not in the table is known never to have been handed
// out (or to have been given back already) and is therefore never freed.
namespace {

struct slot {
    void* block;   // null: free slot
    size_t size;
};

slot* table = nullptr;
size_t table_cap = 0;   // power of two
size_t table_used = 0;

size_t hash_ptr(const void* p) {
    uint64_t x = (uint64_t)(uintptr_t)p;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return (size_t)x;
}

void put(slot* t, size_t cap, void* block, size_t size) {
    size_t i = hash_ptr(block) & (cap - 1);
    while (t[i].block) i = (i + 1) & (cap - 1);
    t[i].block = block;
    t[i].size = size;
}

bool grow() {
    size_t cap = table_cap ? table_cap * 2 : 1024;
    slot* t = (slot*)calloc(cap, sizeof(slot));
    if (!t) return false;
    for (size_t i = 0; i < table_cap; i++)
        if (table[i].block) put(t, cap, table[i].block, table[i].size);
    free(table);
    table = t;
    table_cap = cap;
    return true;
}

// Index of the slot holding p, or table_cap when none does.
size_t find(const void* p) {
    if (!table_cap) return 0;
    size_t i = hash_ptr(p) & (table_cap - 1);
    while (table[i].block) {
        if (table[i].block == p) return i;
        i = (i + 1) & (table_cap - 1);
    }
    return table_cap;
}

// Backward-shift deletion keeps linear probing free of tombstones.
void erase_at(size_t i) {
    size_t mask = table_cap - 1;
    size_t j = i;
    for (;;) {
        j = (j + 1) & mask;
        if (!table[j].block) break;
        size_t home = hash_ptr(table[j].block) & mask;
        bool movable = (j > i) ? (home <= i || home > j) : (home <= i && home > j);
        if (movable) {
            table[i] = table[j];
            i = j;
        }
    }
    table[i].block = nullptr;
    table[i].size = 0;
    table_used--;
}

}  // namespace

void memdebug_init() { memdebug_total = 0; }

void* memdebug_malloc(size_t size) {
    if (size == 0) return nullptr;
    // Keep the load factor at or below 7/8 so probe chains stay short.
    if ((table_used + 1) * 8 > table_cap * 7 && !grow()) return nullptr;
    void* p = malloc(size);
    if (!p) return nullptr;
    put(table, table_cap, p, size);
    table_used++;
    memdebug_total += (int64_t)size;
    return p;
}

void memdebug_free(void* p) {
    if (!p) return;
    size_t i = find(p);
    if (i == table_cap) {
        // Never handed out, or already given back: freeing it would corrupt
        // the C heap, so it is only reported.
        error_box("MEMDEBUG: Uallocated pointer encountered.");
        return;
    }
    memdebug_total -= (int64_t)table[i].size;
    erase_at(i);
    free(p);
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

size_t memdebug_live_blocks() { return table_used; }

size_t memdebug_table_bytes() { return table_cap * sizeof(slot); }
