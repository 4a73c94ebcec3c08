// Saved window places brought onto a smaller screen: the rules, case by case.
#include <gtest/gtest.h>

#include <vector>

#include "app/screen_fit.h"

// Prints a rectangle as width x height + x + y, so a failed comparison lists each window's size
// and place.
void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
}

namespace {

// A 1000 × 800 screen; a frame with a title bar 20 high, a border of 1 and
// a grip of 5 below. The room for windows' own areas is (1, 20) to (998, 794).
const QRect area(0, 0, 1000, 800);
// With this frame, a 200-wide window pushed back from the right edge lands at x = 1000 - 1 - 200 =
// 799, and a cut window gets 1000 - 2 = 998 by 800 - 20 - 5 = 775.
const QMargins frame(1, 20, 1, 5);

// The saved window areas and the expected fitted ones, one per window in the same order.
struct fit_case {
    const char* name;
    std::vector<QRect> saved, fitted;
};

void PrintTo(const fit_case& c, std::ostream* out) { *out << c.name; }

class FitLayout : public ::testing::TestWithParam<fit_case> {};

TEST_P(FitLayout, BringsTheLayoutOntoTheScreen) {
    const fit_case& c = GetParam();
    // Compares the whole vectors, so the count and the order of windows must match too.
    EXPECT_EQ(fit_layout(c.saved, area, frame), c.fitted);
}

const fit_case fit_cases[] = {
    {"on_the_screen_stays_even_overlapping",
     {QRect(10, 30, 300, 200), QRect(200, 100, 300, 200)},
     {QRect(10, 30, 300, 200), QRect(200, 100, 300, 200)}},
    {"past_the_right_edge_moves_back_keeping_its_size", {QRect(1100, 100, 200, 300)}, {QRect(799, 100, 200, 300)}},
    {"title_bar_above_the_screen_comes_down", {QRect(300, 5, 200, 300)}, {QRect(300, 20, 200, 300)}},
    {"larger_than_the_screen_is_cut_to_it", {QRect(50, 50, 1200, 900)}, {QRect(1, 20, 998, 775)}},
    {"side_by_side_past_the_edge_stay_side_by_side",
     {QRect(1100, 20, 200, 300), QRect(1350, 20, 200, 300)},
     {QRect(549, 20, 200, 300), QRect(799, 20, 200, 300)}},
    {"overlapping_in_the_saved_layout_may_stay_so",
     {QRect(1100, 20, 200, 300), QRect(1150, 50, 200, 300)},
     {QRect(749, 20, 200, 300), QRect(799, 50, 200, 300)}},
    {"moved_over_another_goes_to_the_nearest_free_place",
     {QRect(700, 20, 299, 300), QRect(1200, 100, 200, 200)},
     {QRect(700, 20, 299, 300), QRect(799, 345, 200, 200)}},
    {"without_a_free_place_stays_where_it_was_moved",
     {QRect(1, 20, 998, 775), QRect(1200, 100, 200, 200)},
     {QRect(1, 20, 998, 775), QRect(799, 100, 200, 200)}},
};

// Each test is named after its case, so the names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Screen, FitLayout, ::testing::ValuesIn(fit_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
