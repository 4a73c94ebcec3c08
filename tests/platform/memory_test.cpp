// What one piece of work may take: half of what the system has available,
// and less where the process's address-space limit or its control group's
// limit leaves less room, so that a file costing more than memory holds is
// stopped before an allocation fails or the kernel ends the program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/memory.h"
#include "tests/support/fixtures.h"

namespace {

const size_t GB = size_t(1) << 30, NONE = SIZE_MAX;

struct budget_case {
    const char* name;
    size_t available, address_room, group_room, expected;
};

class Budget : public testing::TestWithParam<budget_case> {};

TEST_P(Budget, TakesTheTightestShare) {
    const budget_case& c = GetParam();
    EXPECT_EQ(memory_budget_from(c.available, c.address_room, c.group_room), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Memory, Budget,
    testing::Values(budget_case{"no_limits", 16 * GB, NONE, NONE, 8 * GB},
                    budget_case{"address_limit_lower", 16 * GB, 2 * GB, NONE, 3 * GB / 2},
                    budget_case{"group_limit_lower", 16 * GB, NONE, 4 * GB, 3 * GB},
                    budget_case{"both_limits", 16 * GB, 2 * GB, 1 * GB, 3 * GB / 4},
                    budget_case{"limits_above_what_is_free", 2 * GB, 100 * GB, 100 * GB, 1 * GB},
                    budget_case{"no_room_left", 16 * GB, 0, NONE, 0},
                    budget_case{"huge_rooms_do_not_overflow", NONE - 1, NONE - 1, NONE - 1, (NONE - 1) / 2}),
    [](const testing::TestParamInfo<budget_case>& i) { return std::string(i.param.name); });

// The real reading: in a child whose address space may grow by 1 GB more,
// the budget is at most three quarters of that room.
TEST(MemoryBudget, HonoursTheAddressSpaceLimit) {
    EXPECT_EQ(in_child_with_address_room(GB,
                                         [] {
                                             size_t budget = memory_budget_bytes();
                                             return budget <= 3 * GB / 4 && budget > GB / 2 ? 0 : 1;
                                         }),
              0);
}

// A control group of its own for a child, limited to `limit` bytes, in the
// memory controller's hierarchy (version 1) or the unified one; empty when
// none can be made here (no such hierarchy, or not allowed to).
std::string limited_group(size_t limit) {
    std::ifstream in("/proc/self/cgroup");
    std::string line, v1, v2;
    while (std::getline(in, line)) {
        size_t first = line.find(':'), second = line.find(':', first + 1);
        std::string controllers = line.substr(first + 1, second - first - 1), path = line.substr(second + 1);
        if (controllers == "memory") v1 = "/sys/fs/cgroup/memory" + path;
        if (line.compare(0, 3, "0::") == 0) v2 = "/sys/fs/cgroup" + path;
    }
    const std::string name = "/zel-budget-" + std::to_string(getpid());
    for (auto [base, file] : {std::pair{v1, "memory.limit_in_bytes"}, std::pair{v2, "memory.max"}}) {
        if (base.empty() || mkdir((base + name).c_str(), 0755) != 0) continue;
        std::ofstream(base + name + "/" + file) << limit;
        std::ifstream check(base + name + "/" + file);
        size_t set = 0;
        if (check >> set && set == limit) return base + name;
        rmdir((base + name).c_str());
    }
    return "";
}

// The real reading in a control group limited to 1 GB: the budget is at
// most three quarters of it, whatever the system has free.
TEST(MemoryBudget, HonoursTheControlGroupLimit) {
    std::string group = limited_group(GB);
    if (group.empty()) GTEST_SKIP() << "no control group with a memory limit can be made here";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::ofstream(group + "/cgroup.procs") << getpid();
        size_t budget = memory_budget_bytes();
        _exit(budget <= 3 * GB / 4 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    rmdir(group.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(MemoryBudget, IsAtMostHalfOfWhatIsAvailable) {
    size_t available = available_memory_bytes();
    ASSERT_GT(available, 0u);
    // A little slack: the reading is taken twice and the system moves.
    EXPECT_LE(memory_budget_bytes(), available / 2 + available / 20);
}

}  // namespace
