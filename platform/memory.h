// How much memory the system can still give this process.
#pragma once
#include <cstddef>

// Bytes available for new allocations without swapping (MemAvailable of
// /proc/meminfo, or the free pages when that cannot be read).
size_t available_memory_bytes();

// What set a budget: a share of what the system has available, or the room
// left under the process's address-space limit (RLIMIT_AS), under which an
// allocation fails, or under its control group's memory limit, past which
// the kernel ends the program.
enum budget_bound { BUDGET_AVAILABLE, BUDGET_ADDRESS_SPACE, BUDGET_CONTROL_GROUP };

struct memory_budget {
    size_t bytes;        // what one piece of work may take
    budget_bound bound;  // what set it
    size_t limit;        // the limit that set it, in bytes; 0 when what is available did
};

// A limit and the room left under it; both SIZE_MAX when there is none.
struct limit_room {
    size_t limit, room;
};

// What one piece of work (reading a file, aligning) may take now: a share
// of what the system has available, so that the rest of the machine and
// the rest of the program stay usable, and less where the process's own
// limits leave less room.
memory_budget memory_budget_now();
// Its bytes alone.
size_t memory_budget_bytes();

// The same reckoning from its readings, for the tests: `available` as
// above; the address-space limit and the control group's tightest limit,
// each with the room left under it.
memory_budget memory_budget_from(size_t available, limit_room address_space, limit_room group);

// The room left under a control group's limit: what the group uses counts
// only as far as the kernel cannot reclaim it, so the file cache it has
// not used again lately (its inactive file pages), which the kernel drops
// when the group needs room, is left out.
size_t group_room_from(size_t limit, size_t usage, size_t inactive_file);
