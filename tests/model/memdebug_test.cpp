#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "model/memdebug.h"
#include "tests/support/recording_sink.h"

class MemdebugTest : public ::testing::Test {
protected:
    void SetUp() override { memdebug_init(); }
    void TearDown() override { memdebug_init(); }
    RecordingSink sink;
};

TEST_F(MemdebugTest, ZeroSizeGivesNullAndCountsNothing) {
    EXPECT_EQ(memdebug_malloc(0), nullptr);
    EXPECT_EQ(memdebug_total, 0);
}

TEST_F(MemdebugTest, TotalFollowsBlocksAndReportResets) {
    void* a = memdebug_malloc(10);
    void* b = memdebug_malloc(20);
    EXPECT_EQ(memdebug_total, 30);
    memdebug_free(a);
    EXPECT_EQ(memdebug_total, 20);
    memdebug_report();
    ASSERT_EQ(sink.calls.errors.size(), 1u);
    EXPECT_EQ(sink.calls.errors[0], "MEMDEBUG: Memory leak: 20 bytes");
    EXPECT_EQ(memdebug_total, 0);
    memdebug_free(b);
}

TEST_F(MemdebugTest, NullFreeAndCleanReportSayNothing) {
    memdebug_free(nullptr);
    memdebug_report();
    EXPECT_TRUE(sink.calls.errors.empty());
}

TEST_F(MemdebugTest, ForeignPointerIsReportedAndNotFreed) {
    // A block from the C heap directly: reported, and left to its owner
    // (freeing it here would be an invalid free under the sanitizers).
    void* foreign = malloc(16);
    memdebug_free(foreign);
    ASSERT_EQ(sink.calls.errors.size(), 1u);
    EXPECT_EQ(sink.calls.errors[0], "MEMDEBUG: Uallocated pointer encountered.");
    free(foreign);
}

TEST_F(MemdebugTest, DoubleFreeIsReportedOnce) {
    void* p = memdebug_malloc(8);
    memdebug_free(p);
    memdebug_free(p);  // must not reach the C heap a second time
    EXPECT_EQ(sink.calls.errors.size(), 1u);
    EXPECT_EQ(memdebug_total, 0);
}

TEST_F(MemdebugTest, MoreBlocksThanTheOldSlotTableAreAllRecorded) {
    // Far past 100,000 live blocks every free must still be recognised.
    std::vector<void*> blocks;
    for (int i = 0; i < 250000; i++) blocks.push_back(memdebug_malloc(1 + i % 7));
    EXPECT_EQ(memdebug_live_blocks(), 250000u);
    for (size_t i = 0; i < blocks.size(); i += 2) memdebug_free(blocks[i]);
    for (size_t i = 1; i < blocks.size(); i += 2) memdebug_free(blocks[i]);
    EXPECT_TRUE(sink.calls.errors.empty());
    EXPECT_EQ(memdebug_total, 0);
    EXPECT_EQ(memdebug_live_blocks(), 0u);
}

TEST_F(MemdebugTest, TotalIsSixtyFourBits) {
    // Sizes past 2^31 in sum must not wrap the counter; count without
    // really taking the memory by adding to the total directly.
    memdebug_total = 3000000000LL;
    void* p = memdebug_malloc(5);
    EXPECT_EQ(memdebug_total, 3000000005LL);
    memdebug_free(p);
    memdebug_report();
    ASSERT_EQ(sink.calls.errors.size(), 1u);
    EXPECT_EQ(sink.calls.errors[0], "MEMDEBUG: Memory leak: 3000000000 bytes");
}

TEST_F(MemdebugTest, StrdupCopiesThroughTheAllocator) {
    char* s = memdebug_strdup("CA");
    EXPECT_STREQ(s, "CA");
    EXPECT_EQ(memdebug_total, 3);
    memdebug_free(s);
    EXPECT_EQ(memdebug_strdup(nullptr), nullptr);
}
