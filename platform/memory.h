// How much memory the system can still give this process.
#pragma once
#include <cstddef>

// Bytes available for new allocations without swapping (MemAvailable of
// /proc/meminfo, or the free pages when that cannot be read).
size_t available_memory_bytes();

// What one piece of work (reading a file, aligning) may take, in bytes: a
// share of what the system has available, so that the rest of the machine
// and the rest of the program stay usable, and less where the process's own
// limits leave less room: its address-space limit (RLIMIT_AS), under which
// an allocation fails, and its control group's memory.max, past which the
// kernel ends the program.
size_t memory_budget_bytes();

// The same reckoning from its readings, for the tests: `available` as
// above; the room left under the address-space limit and under the control
// group's limit, each SIZE_MAX when there is no such limit.
size_t memory_budget_from(size_t available, size_t address_room, size_t group_room);
