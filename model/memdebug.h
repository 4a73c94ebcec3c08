// Counting allocator: every heap block of the engine goes through here so that
// blocks never handed out are caught and leaks are reported at shutdown.
#pragma once
#include <cstddef>
#include <cstdint>

extern int64_t memdebug_total;  // bytes handed out and not yet given back

void memdebug_init();
void* memdebug_malloc(size_t size);
void memdebug_free(void* p);
void memdebug_report();

// Own copy of a string through the counting allocator; null for null.
char* memdebug_strdup(const char* s);
// Number of blocks currently recorded (for tests and the benchmark).
size_t memdebug_live_blocks();
// Bytes the allocator's address tables hold (benchmark figure).
size_t memdebug_table_bytes();
// Bytes the allocator holds from the system now: the slabs with their
// records, the large blocks and the tables. Unlike memdebug_total it counts
// what a block really takes (its whole slot, the slab it opened), so its
// growth over a piece of work is the memory that work took. Under
// AddressSanitizer, whose blocks take more than they hold, only what the
// blocks hold.
size_t memdebug_held_bytes();
// Small blocks come from slabs except under AddressSanitizer, where each
// block is its own heap block so the sanitizer can guard it. Switches the
// slabs on or off for blocks taken from now on (blocks already handed out
// keep their origin); returns the previous setting.
bool memdebug_use_slabs(bool on);
