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
// false, `value` left as it was, when the file or the key is missing.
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

// The address-space limit and the room under it: the limit less what is
// mapped now.
limit_room address_room() {
    rlimit lim{};
    if (getrlimit(RLIMIT_AS, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return {SIZE_MAX, SIZE_MAX};
    size_t used = 0;
    if (!read_number("/proc/self/status", "VmSize:", 1024, &used)) return {(size_t)lim.rlim_cur, 0};
    return {(size_t)lim.rlim_cur, room_left((size_t)lim.rlim_cur, used)};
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

// Where a hierarchy keeps each group's limit, its use and, in its
// statistics, the inactive file cache of the group with its children.
struct group_files {
    const char* limit;
    const char* usage;
    const char* inactive_file;  // the key in "memory.stat"
};
const group_files unified_files = {"memory.max", "memory.current", "inactive_file"};
const group_files memory_files = {"memory.limit_in_bytes", "memory.usage_in_bytes", "total_inactive_file"};

// The tightest limit of the group and the groups above it (a parent's
// limit holds for its children as well) with the room under it, the
// hierarchy mounted at `root`.
limit_room tightest_room(const std::string& root, std::string group, const group_files& files) {
    limit_room tightest = {SIZE_MAX, SIZE_MAX};
    if (group.empty() || group[0] != '/') return tightest;
    for (;;) {
        std::string dir = root + (group == "/" ? std::string() : group) + "/";
        size_t max = 0, usage = 0, inactive = 0;
        // A limit of "max" reads as no number, so such a group sets none.
        if (read_number((dir + files.limit).c_str(), "", 1, &max) &&
            read_number((dir + files.usage).c_str(), "", 1, &usage)) {
            // Without statistics, all that the group uses counts.
            read_number((dir + "memory.stat").c_str(), (std::string(files.inactive_file) + " ").c_str(), 1,
                        &inactive);
            size_t room = group_room_from(max, usage, inactive);
            if (room < tightest.room) tightest = {max, room};
        }
        if (group == "/") break;
        size_t slash = group.rfind('/');
        group = slash == 0 ? "/" : group.substr(0, slash);
    }
    return tightest;
}

limit_room tighter(limit_room a, limit_room b) { return b.room < a.room ? b : a; }

limit_room group_room() {
    std::string unified = own_group(true), memory = own_group(false);
    return tighter(tighter(tightest_room("/sys/fs/cgroup", unified, unified_files),
                           tightest_room("/sys/fs/cgroup/unified", unified, unified_files)),
                   tightest_room("/sys/fs/cgroup/memory", memory, memory_files));
}

}  // namespace

size_t group_room_from(size_t limit, size_t usage, size_t inactive_file) {
    return room_left(limit, usage - (inactive_file < usage ? inactive_file : usage));
}

memory_budget memory_budget_from(size_t available, limit_room address_space, limit_room group) {
    memory_budget budget = {share(available, 1, 2), BUDGET_AVAILABLE, 0};
    size_t limited = share(address_space.room, 3, 4);
    if (limited < budget.bytes) budget = {limited, BUDGET_ADDRESS_SPACE, address_space.limit};
    limited = share(group.room, 3, 4);
    if (limited < budget.bytes) budget = {limited, BUDGET_CONTROL_GROUP, group.limit};
    return budget;
}

memory_budget memory_budget_now() {
    return memory_budget_from(available_memory_bytes(), address_room(), group_room());
}

size_t memory_budget_bytes() { return memory_budget_now().bytes; }
