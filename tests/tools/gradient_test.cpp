// The gradient editor's strip: columns spread between the stops, the stop
// under a point, and strips narrower than the stops.
#include "tools/gradient.h"

#include <gtest/gtest.h>

namespace {

const uint32_t WHITE = 0xFFFFFF;

struct stops {
    uint32_t c[CUSTOM_STOP_COUNT] = {};
};

stops one_white(int k) {
    stops s;
    s.c[k] = WHITE;
    return s;
}

uint32_t grey(int level) { return (uint32_t)level * 0x010101; }

TEST(Gradient, BlackStopsGiveABlackStrip) {
    stops s;
    for (int x = 0; x < 369; x++) ASSERT_EQ(gradient_column_color(s.c, x, 369), 0u) << x;
}

// One white stop k: the strip rises linearly over the segment before it and
// falls over the one after it (seg = 41 for 369 columns).
TEST(Gradient, OneWhiteStopRisesAndFallsLinearly) {
    for (int k : {0, 4, 9}) {
        SCOPED_TRACE(k);
        stops s = one_white(k);
        for (int x = 0; x < 369; x++) {
            int d = x - 41 * k;
            float level = d <= -41 || d >= 41 ? 0.0f : d < 0 ? (41.0f + d) / 41.0f : (41.0f - d) / 41.0f;
            uint32_t expected = grey((int)(255.0f * level));
            uint32_t got = gradient_column_color(s.c, x, 369);
            // One unit of rounding between the two float paths is allowed.
            ASSERT_LE(std::abs((int)(got & 0xFF) - (int)(expected & 0xFF)), 1) << x;
            ASSERT_EQ(got, grey(got & 0xFF)) << x;
        }
    }
    EXPECT_EQ(gradient_column_color(one_white(4).c, 164, 369), WHITE);
    EXPECT_EQ(gradient_column_color(one_white(4).c, 123, 369), 0u);
}

TEST(Gradient, TheLastColumnMixesStopsEightAndNine) {
    stops s;
    s.c[8] = 0x0000FF;  // red
    s.c[9] = 0xFF0000;  // blue
    uint32_t c = gradient_column_color(s.c, 368, 369);
    EXPECT_EQ(c & 0xFF, (uint32_t)(255.0f * (1.0f - 40.0f / 41.0f)));
    EXPECT_EQ(c >> 16, (uint32_t)(255.0f * (40.0f / 41.0f)));
}

TEST(Gradient, ColoursArePackedRedLow) {
    stops s;
    for (uint32_t& c : s.c) c = 0x123456;
    EXPECT_EQ(gradient_column_color(s.c, 100, 369), (uint32_t)(255.0f * (0x12 / 255.0f)) << 16 |
                                                        (uint32_t)(255.0f * (0x34 / 255.0f)) << 8 |
                                                        (uint32_t)(255.0f * (0x56 / 255.0f)));
}

// Strips narrower than nine columns (seg would be 0) and strips whose last
// columns lie beyond stop 9 never divide by zero or read past the stops.
TEST(Gradient, NarrowStripsStayWithinTheStops) {
    stops s = one_white(9);
    for (int width : {0, 1, 5, 8, 9, 17}) {
        SCOPED_TRACE(width);
        for (int x = 0; x < width + 2; x++) {
            uint32_t c = gradient_column_color(s.c, x, width);
            EXPECT_EQ(c, grey(c & 0xFF));
        }
    }
    EXPECT_EQ(gradient_column_color(s.c, 16, 17), WHITE);
    EXPECT_EQ(gradient_column_color(s.c, 9, 8), WHITE);
}

TEST(Gradient, TheStripIsReadAsTenEqualZones) {
    const struct {
        int x, width, stop;
    } cases[] = {{0, 369, 0}, {36, 369, 0}, {37, 369, 1}, {368, 369, 9}, {369, 369, 9},
                 {-5, 369, 0}, {184, 369, 4}, {185, 369, 5}, {3, 0, 0},  {7, 8, 8}};
    for (const auto& c : cases) EXPECT_EQ(gradient_stop_at(c.x, c.width), c.stop) << c.x << " of " << c.width;
}

}  // namespace
