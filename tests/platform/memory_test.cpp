// What one piece of work may take: half of what the system has available,
// and less where the process's address-space limit or its control group's
// limit leaves less room, so that a file costing more than memory holds is
// stopped before an allocation fails or the kernel ends the program.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/memory.h"
#include "tests/support/fixtures.h"

namespace {

const size_t GB = size_t(1) << 30, MB = size_t(1) << 20, NONE = SIZE_MAX;
const limit_room NO_LIMIT = {NONE, NONE};

struct budget_case {
    const char* name;
    size_t available;
    limit_room address_space, group;
    memory_budget expected;
};

class Budget : public testing::TestWithParam<budget_case> {};

// The tightest share sets the budget, and the budget says which it was and
// under what limit.
TEST_P(Budget, TakesTheTightestShare) {
    const budget_case& c = GetParam();
    memory_budget b = memory_budget_from(c.available, c.address_space, c.group);
    EXPECT_EQ(b.bytes, c.expected.bytes);
    EXPECT_EQ(b.bound, c.expected.bound);
    EXPECT_EQ(b.limit, c.expected.limit);
}

INSTANTIATE_TEST_SUITE_P(
    Memory, Budget,
    testing::Values(
        budget_case{"no_limits", 16 * GB, NO_LIMIT, NO_LIMIT, {8 * GB, BUDGET_AVAILABLE, 0}},
        budget_case{"address_limit_lower", 16 * GB, {3 * GB, 2 * GB}, NO_LIMIT,
                    {3 * GB / 2, BUDGET_ADDRESS_SPACE, 3 * GB}},
        budget_case{"group_limit_lower", 16 * GB, NO_LIMIT, {6 * GB, 4 * GB}, {3 * GB, BUDGET_CONTROL_GROUP, 6 * GB}},
        budget_case{"group_tighter_than_address", 16 * GB, {3 * GB, 2 * GB}, {2 * GB, 1 * GB},
                    {3 * GB / 4, BUDGET_CONTROL_GROUP, 2 * GB}},
        budget_case{"address_tighter_than_group", 16 * GB, {2 * GB, 1 * GB}, {3 * GB, 2 * GB},
                    {3 * GB / 4, BUDGET_ADDRESS_SPACE, 2 * GB}},
        budget_case{"limits_above_what_is_free", 2 * GB, {100 * GB, 100 * GB}, {100 * GB, 100 * GB},
                    {1 * GB, BUDGET_AVAILABLE, 0}},
        // Even shares: what is free is named, the broadest reason.
        budget_case{"limit_as_tight_as_what_is_free", 3 * GB, {4 * GB, 2 * GB}, NO_LIMIT,
                    {3 * GB / 2, BUDGET_AVAILABLE, 0}},
        budget_case{"no_room_left", 16 * GB, {GB, 0}, NO_LIMIT, {0, BUDGET_ADDRESS_SPACE, GB}},
        budget_case{"huge_rooms_do_not_overflow", NONE - 1, {NONE - 1, NONE - 1}, {NONE - 1, NONE - 1},
                    {(NONE - 1) / 2, BUDGET_AVAILABLE, 0}}),
    [](const testing::TestParamInfo<budget_case>& i) { return std::string(i.param.name); });

struct group_case {
    const char* name;
    size_t limit, usage, inactive_file, room;
};

class GroupRoom : public testing::TestWithParam<group_case> {};

// What a group uses counts only as far as the kernel cannot reclaim it:
// its inactive file cache is left out.
TEST_P(GroupRoom, LeavesOutTheCacheTheKernelReclaims) {
    const group_case& c = GetParam();
    EXPECT_EQ(group_room_from(c.limit, c.usage, c.inactive_file), c.room);
}

INSTANTIATE_TEST_SUITE_P(
    Memory, GroupRoom,
    testing::Values(
        // A 3 GB group that has just read a 2.6 GB file.
        group_case{"after_reading_a_large_file", 3 * GB, 2900 * MB, 2600 * MB, 3 * GB - 300 * MB},
        group_case{"no_file_cache", 3 * GB, 2 * GB, 0, 1 * GB},
        group_case{"over_its_limit", 3 * GB, 4 * GB, 512 * MB, 0},
        // The statistics read a moment after the use.
        group_case{"cache_above_the_use", 3 * GB, 1 * GB, 2 * GB, 3 * GB}),
    [](const testing::TestParamInfo<group_case>& i) { return std::string(i.param.name); });

// The real reading: in a child whose address space may grow by 1 GB more,
// the budget is at most three quarters of that room, and names the limit.
TEST(MemoryBudget, HonoursTheAddressSpaceLimit) {
    EXPECT_EQ(in_child_with_address_room(GB,
                                         [] {
                                             rlimit lim{};
                                             getrlimit(RLIMIT_AS, &lim);
                                             memory_budget b = memory_budget_now();
                                             if (b.bytes > 3 * GB / 4 || b.bytes <= GB / 2) return 1;
                                             return b.bound == BUDGET_ADDRESS_SPACE && b.limit == lim.rlim_cur ? 0
                                                                                                                : 2;
                                         }),
              0);
}

// A child in the group: 0 when the budget read there passes `check`.
int budget_in_group(const std::string& group, bool (*check)(const memory_budget&)) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) _exit(enter_group(group) ? (check(memory_budget_now()) ? 0 : 1) : 2);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The real reading in a control group limited to 1 GB: the budget is at
// most three quarters of it, whatever the system has free, and names the
// group's limit.
TEST(MemoryBudget, HonoursTheControlGroupLimit) {
    std::string group = limited_group(GB);
    if (group.empty()) GTEST_SKIP() << "no control group with a memory limit can be made here";
    if (available_memory_bytes() / 2 <= GB) GTEST_SKIP() << "less than 2 GB free: what is free sets the budget";
    int result = budget_in_group(group, [](const memory_budget& b) {
        return b.bytes <= 3 * GB / 4 && b.bytes > GB / 2 && b.bound == BUDGET_CONTROL_GROUP && b.limit == GB;
    });
    rmdir(group.c_str());
    EXPECT_EQ(result, 0);
}

// A group of 512 MB that has just read a file of 400 MB: its file cache,
// which the kernel drops when the group needs the room, leaves the budget
// near three quarters of the whole limit, not of what the cache leaves.
TEST(MemoryBudget, LeavesOutTheControlGroupsFileCache) {
    std::string group = limited_group(512 * MB);
    if (group.empty()) GTEST_SKIP() << "no control group with a memory limit can be made here";
    if (available_memory_bytes() / 2 <= GB) GTEST_SKIP() << "less than 2 GB free: what is free sets the budget";
    // The file stays while the budget is read: removing it drops its cache.
    std::string dir = make_temp_dir(), cache = dir + "/cache";
    size_t usage = fill_group_file_cache(group, cache, 400 * MB);
    int result = usage < 360 * MB ? -2 : budget_in_group(group, [](const memory_budget& b) {
        return b.bytes > 3 * 448 * MB / 4 && b.bytes <= 3 * 512 * MB / 4 && b.bound == BUDGET_CONTROL_GROUP;
    });
    unlink(cache.c_str());
    rmdir(dir.c_str());
    rmdir(group.c_str());
    if (result == -2) GTEST_SKIP() << "the file read left " << (usage >> 20) << " MB in the group's cache";
    EXPECT_EQ(result, 0);
}

TEST(MemoryBudget, IsAtMostHalfOfWhatIsAvailable) {
    size_t available = available_memory_bytes();
    ASSERT_GT(available, 0u);
    // A little slack: the reading is taken twice and the system moves.
    EXPECT_LE(memory_budget_bytes(), available / 2 + available / 20);
}

}  // namespace
