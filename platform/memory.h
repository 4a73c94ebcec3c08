// How much memory the system can still give this process.
#pragma once
#include <cstddef>

// Bytes available for new allocations without swapping (MemAvailable of
// /proc/meminfo, or the free pages when that cannot be read).
size_t available_memory_bytes();
