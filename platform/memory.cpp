#include "platform/memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

size_t available_memory_bytes() {
    if (FILE* f = fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kb = 0;
        bool found = false;
        while (!found && fgets(line, sizeof line, f)) found = sscanf(line, "MemAvailable: %llu kB", &kb) == 1;
        fclose(f);
        if (found) return (size_t)kb * 1024;
    }
    long pages = sysconf(_SC_AVPHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? (size_t)pages * (size_t)page : 0;
}

namespace {

// The share of a room that one piece of work may take: the program itself,
// the window system's buffers and the allocator's own slack need the rest.
size_t share(size_t room, size_t parts, size_t of) {
    return room == SIZE_MAX ? SIZE_MAX : room / of * parts + room % of * parts / of;
}

size_t room_left(size_t limit, size_t used) { return used < limit ? limit - used : 0; }

// The first number after `key` in the file, in bytes (`scale` per unit);
// false when the file or the key is missing.
bool read_number(const char* path, const char* key, size_t scale, size_t* value) {
    FILE* f = fopen(path, "r");
    if (!f) return false;
    char line[512];
    size_t key_len = strlen(key);
    bool found = false;
    while (!found && fgets(line, sizeof line, f)) {
        unsigned long long n = 0;
        found = strncmp(line, key, key_len) == 0 && sscanf(line + key_len, " %llu", &n) == 1;
        if (found) *value = (size_t)n * scale;
    }
    fclose(f);
    return found;
}

// Room under the address-space limit: the limit less what is mapped now.
size_t address_room() {
    rlimit lim{};
    if (getrlimit(RLIMIT_AS, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    size_t used = 0;
    if (!read_number("/proc/self/status", "VmSize:", 1024, &used)) return 0;
    return room_left((size_t)lim.rlim_cur, used);
}

// The process's control group: in the unified hierarchy (the line
// "0::/path" of /proc/self/cgroup), or in the first one's memory
// controller (a line "N:...memory...:/path"); empty when there is none.
std::string own_group(bool unified) {
    FILE* f = fopen("/proc/self/cgroup", "r");
    if (!f) return "";
    char line[4096];
    std::string group;
    while (group.empty() && fgets(line, sizeof line, f)) {
        std::string text(line, strcspn(line, "\n"));
        size_t first = text.find(':'), second = first == std::string::npos ? first : text.find(':', first + 1);
        if (second == std::string::npos) continue;
        std::string controllers = "," + text.substr(first + 1, second - first - 1) + ",";
        bool wanted = unified ? controllers == ",," : controllers.find(",memory,") != std::string::npos;
        if (wanted) group = text.substr(second + 1);
    }
    fclose(f);
    return group;
}

// Room under the tightest limit of the group and the groups above it (a
// parent's limit holds for its children as well), the hierarchy mounted at
// `root` keeping each group's limit and use in the files named.
size_t tightest_room(const std::string& root, std::string group, const char* limit_file, const char* use_file) {
    size_t room = SIZE_MAX;
    if (group.empty() || group[0] != '/') return room;
    for (;;) {
        std::string dir = root + (group == "/" ? std::string() : group) + "/";
        size_t max = 0, current = 0;
        // A limit of "max" reads as no number, so such a group sets none.
        if (read_number((dir + limit_file).c_str(), "", 1, &max) &&
            read_number((dir + use_file).c_str(), "", 1, &current) && room_left(max, current) < room)
            room = room_left(max, current);
        if (group == "/") break;
        size_t slash = group.rfind('/');
        group = slash == 0 ? "/" : group.substr(0, slash);
    }
    return room;
}

size_t group_room() {
    std::string unified = own_group(true), memory = own_group(false);
    size_t room = tightest_room("/sys/fs/cgroup", unified, "memory.max", "memory.current");
    size_t other = tightest_room("/sys/fs/cgroup/unified", unified, "memory.max", "memory.current");
    if (other < room) room = other;
    other = tightest_room("/sys/fs/cgroup/memory", memory, "memory.limit_in_bytes", "memory.usage_in_bytes");
    return other < room ? other : room;
}

}  // namespace

size_t memory_budget_from(size_t available, size_t address_room, size_t group_room) {
    size_t budget = share(available, 1, 2);
    size_t limited = share(address_room, 3, 4);
    if (limited < budget) budget = limited;
    limited = share(group_room, 3, 4);
    return limited < budget ? limited : budget;
}

size_t memory_budget_bytes() {
    return memory_budget_from(available_memory_bytes(), address_room(), group_room());
}
