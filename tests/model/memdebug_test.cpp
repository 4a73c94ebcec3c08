#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/memdebug.h"
#include "tests/support/recording_sink.h"

// Every case runs with small blocks from the C heap and from slabs.
class MemdebugTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        memdebug_init();
        was_ = memdebug_use_slabs(GetParam());
    }
    void TearDown() override {
        memdebug_use_slabs(was_);
        memdebug_init();
    }
    RecordingSink sink;

private:
    bool was_ = false;
};

INSTANTIATE_TEST_SUITE_P(HeapAndSlabs, MemdebugTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "slabs" : "heap"; });

TEST_P(MemdebugTest, ZeroSizeGivesNullAndCountsNothing) {
    EXPECT_EQ(memdebug_malloc(0), nullptr);
    EXPECT_EQ(memdebug_total, 0);
}

TEST_P(MemdebugTest, TotalFollowsBlocksAndReportResets) {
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

TEST_P(MemdebugTest, NullFreeAndCleanReportSayNothing) {
    memdebug_free(nullptr);
    memdebug_report();
    EXPECT_TRUE(sink.calls.errors.empty());
}

TEST_P(MemdebugTest, ForeignPointerIsReportedAndNotFreed) {
    // A block from the C heap directly: reported, and left to its owner
    // (freeing it here would be an invalid free under the sanitizers).
    void* foreign = malloc(16);
    memdebug_free(foreign);
    ASSERT_EQ(sink.calls.errors.size(), 1u);
    EXPECT_EQ(sink.calls.errors[0], "MEMDEBUG: Uallocated pointer encountered.");
    free(foreign);
}

TEST_P(MemdebugTest, DoubleFreeIsReportedOnce) {
    void* p = memdebug_malloc(8);
    memdebug_free(p);
    memdebug_free(p);  // must not reach the C heap a second time
    EXPECT_EQ(sink.calls.errors.size(), 1u);
    EXPECT_EQ(memdebug_total, 0);
}

TEST_P(MemdebugTest, MoreBlocksThanTheOldSlotTableAreAllRecorded) {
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

TEST_P(MemdebugTest, BlocksNeverOverlapWhenSlotsAreReused) {
    // Several slabs' worth of a slot size that does not divide a slab evenly,
    // with every third block given back and taken again: each block keeps
    // the bytes written to it.
    const size_t size = 40;
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 4000; i++) blocks.push_back((unsigned char*)memdebug_malloc(size));
    for (size_t i = 0; i < blocks.size(); i += 3) memdebug_free(blocks[i]);
    for (size_t i = 0; i < blocks.size(); i += 3) blocks[i] = (unsigned char*)memdebug_malloc(size);
    for (int i = 0; i < 1500; i++) blocks.push_back((unsigned char*)memdebug_malloc(size));
    for (size_t i = 0; i < blocks.size(); i++) memset(blocks[i], (int)(i % 251), size);
    size_t damaged = 0;
    for (size_t i = 0; i < blocks.size(); i++)
        for (size_t k = 0; k < size; k++) damaged += blocks[i][k] != (unsigned char)(i % 251);
    EXPECT_EQ(damaged, 0u);
    EXPECT_EQ(memdebug_total, (int64_t)(size * blocks.size()));
    for (unsigned char* b : blocks) memdebug_free(b);
    EXPECT_EQ(memdebug_total, 0);
    EXPECT_TRUE(sink.calls.errors.empty());
}

TEST_P(MemdebugTest, TotalIsSixtyFourBits) {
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

TEST_P(MemdebugTest, StrdupCopiesThroughTheAllocator) {
    char* s = memdebug_strdup("CA");
    EXPECT_STREQ(s, "CA");
    EXPECT_EQ(memdebug_total, 3);
    memdebug_free(s);
    EXPECT_EQ(memdebug_strdup(nullptr), nullptr);
}

TEST_P(MemdebugTest, PointersInsideBlocksAreNotBlocks) {
    char* p = (char*)memdebug_malloc(48);
    memdebug_free(p + 16);  // inside a block, even on a slot boundary of a smaller size
    memdebug_free(p + 1);
    EXPECT_EQ(sink.calls.errors.size(), 2u);
    EXPECT_EQ(memdebug_total, 48);
    memdebug_free(p);
    EXPECT_EQ(memdebug_total, 0);
}

TEST_P(MemdebugTest, EverySizeIsCountedExactly) {
    // Small and large sizes around the slot granularity.
    std::vector<void*> blocks;
    int64_t sum = 0;
    for (size_t n : {1u, 15u, 16u, 17u, 511u, 512u, 513u, 4096u, 100000u}) {
        blocks.push_back(memdebug_malloc(n));
        sum += (int64_t)n;
        EXPECT_EQ(memdebug_total, sum);
    }
    memset(blocks[5], 0xab, 512);  // a block is usable to its last byte
    for (void* b : blocks) memdebug_free(b);
    EXPECT_EQ(memdebug_total, 0);
    EXPECT_TRUE(sink.calls.errors.empty());
}

// What the blocks take from the system: small blocks their whole slab slot
// (96 bytes for 84, the size of a residue record and its name), large ones
// their size; given back when they are freed.
TEST_P(MemdebugTest, HeldBytesFollowWhatTheBlocksTake) {
    const int64_t start = (int64_t)memdebug_held_bytes(), count = 100000;
    std::vector<void*> blocks;
    for (int k = 0; k < count; k++) blocks.push_back(memdebug_malloc(84));
    blocks.push_back(memdebug_malloc(1 << 20));
    const int64_t least = count * (GetParam() ? 96 : 84) + (1 << 20);
    const int64_t grown = (int64_t)memdebug_held_bytes() - start;
    // Less the empty region of 2 MB that may be held from before.
    EXPECT_GE(grown, least - (2 << 20));
    // The slabs' records, a region partly filled and the tables come on top.
    EXPECT_LE(grown, least + least / 2 + (2 << 20));
    for (void* b : blocks) memdebug_free(b);
    // An empty region is kept for the next slab; the tables keep their size.
    EXPECT_LE((int64_t)memdebug_held_bytes() - start, (2 << 20) + (int64_t)memdebug_table_bytes());
    EXPECT_EQ(memdebug_total, 0);
}
