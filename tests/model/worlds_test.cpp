/*
 * Tests for the world list and for trajectory frame stepping: adding, removing and moving between
 * worlds, and stepping the frames of every molecule in the current world. The fixture helpers walk
 * world_list by its next pointers, and nth counts from 1 at the head. A RecordingSink counts
 * renders and rebuilds only from its creation, so the navigation tests create it after setup,
 * where make_worlds's own adds would otherwise be counted.
 */
#include <gtest/gtest.h>

#include "core/config.h"
#include "model/worlds.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_sink.h"

class WorldsTest : public ModelTest {
protected:
    // Worlds 1..n with the first one current.
    void make_worlds(int n) {
        // Starts at 1 because the fixture already holds one world; add_new_world makes each new
        // world current.
        for (int i = 1; i < n; i++) add_new_world();
        cur_world = world_list;
    }
    std::vector<int> numbers() {
        std::vector<int> v;
        for (world* w = world_list; w; w = w->next) v.push_back(w->number);
        return v;
    }
    world* nth(int n) {
        world* w = world_list;
        while (--n > 0) w = w->next;
        return w;
    }
};

TEST_F(WorldsTest, AddNewWorldLinksAfterCurrentAndRedraws) {
    RecordingSink sink;
    add_new_world();
    add_new_world();
    EXPECT_EQ(world_count, 3);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3}));
    // Each add makes the new world current, so after two adds world 3 is current.
    EXPECT_EQ(cur_world, nth(3));
    EXPECT_EQ(sink.calls.renders, 2);
    ASSERT_EQ(sink.calls.rebuilds.size(), 2u);
    EXPECT_EQ(sink.calls.rebuilds[0], nullptr);
    cur_world = nth(1);
    // Inserting after world 1 renumbers the list, so numbers stay 1..4 in list order and the new
    // world becomes number 2.
    add_new_world();  // between 1 and the old 2
    EXPECT_EQ(cur_world, nth(2));
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3, 4}));
}

struct remove_case {
    int worlds, current;
    int expect_count;
    int expect_current_old_index;  // 1-based index before removal, 0: fresh world
};

TEST_F(WorldsTest, RemoveWorldTable) {
    const remove_case cases[] = {
        {3, 2, 2, 1},  // world 2 of 3: world 1 current
        {3, 1, 2, 2},  // world 1 of 3: former world 2 (now 1) current
        {3, 3, 2, 1},  // the tail: the head becomes current
        {1, 1, 1, 0},  // the only world: a fresh one
    };
    for (const remove_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.worlds << " worlds, current " << c.current);
        destroy_all();
        init_data_model();
        make_worlds(c.worlds);
        cur_world = nth(c.current);
        // Looked up before removal because removal renumbers the worlds, so the survivor is
        // matched by pointer, not by number.
        world* expect = c.expect_current_old_index ? nth(c.expect_current_old_index) : nullptr;
        remove_world();
        EXPECT_EQ(world_count, c.expect_count);
        std::vector<int> want;
        for (int i = 1; i <= c.expect_count; i++) want.push_back(i);
        EXPECT_EQ(numbers(), want);
        // In every case the new current world is the head, numbered 1; with a single world a fresh
        // one replaces it.
        EXPECT_EQ(cur_world, world_list);
        if (expect) {
            EXPECT_EQ(cur_world, expect);
        }
        EXPECT_EQ(cur_world->number, 1);
    }
}

TEST_F(WorldsTest, RemovingTheOnlyWorldCopiesTheDefaultView) {
    // Set before removal so the fresh world can be seen to copy default_view's line width.
    default_view->lwd = 3.0f;
    add_peptide(2);
    remove_world();
    EXPECT_EQ(cur_world->molecules, nullptr);
    EXPECT_EQ(cur_world->view->lwd, 3.0f);
}

TEST_F(WorldsTest, NavigationRedrawsOnlyWhenItMoves) {
    make_worlds(3);
    RecordingSink sink;
    // At the head, previous and first cannot move, so nothing renders.
    previous_world();
    first_world();
    EXPECT_EQ(sink.calls.renders, 0);
    EXPECT_EQ(cur_world, nth(1));
    next_world();
    EXPECT_EQ(cur_world, nth(2));
    last_world();
    EXPECT_EQ(cur_world, nth(3));
    // At the tail, next and last do not move, so the three renders come from next, last and the
    // final first.
    next_world();
    last_world();
    EXPECT_EQ(cur_world, nth(3));
    first_world();
    EXPECT_EQ(cur_world, nth(1));
    EXPECT_EQ(sink.calls.renders, 3);
}

TEST_F(WorldsTest, GotoWorldChecksItsRange) {
    make_worlds(3);
    RecordingSink sink;
    // 0, 4 and -1 lie outside 1..3 and are ignored without a render.
    for (int n : {0, 4, -1}) {
        goto_world(n);
        EXPECT_EQ(cur_world, nth(1));
    }
    EXPECT_EQ(sink.calls.renders, 0);
    goto_world(3);
    EXPECT_EQ(cur_world, nth(3));
    goto_world(2);
    EXPECT_EQ(cur_world, nth(2));
    EXPECT_EQ(sink.calls.renders, 2);
}

// A molecule whose every atom has `frames` frames at x = 1, 2, 3, ...
static molecule* trajectory(int frames, const char* name) {
    // Atom CA sits at y 0 and CB at y 1, each starting at x 1 in frame 1, with frames 2..frames
    // added at x equal to the frame number.
    molecule* m = add_molecule(name);
    residuum* r = add_residuum(m, "ALA", 1);
    for (int k = 0; k < 2; k++) {
        atom* a = add_atom(r, k ? "CB" : "CA", 1, (f32)k, 0);
        for (int i = 2; i <= frames; i++) add_frame(a, (f32)i, (f32)k, 0);
    }
    return m;
}

TEST_F(WorldsTest, FrameQueriesAndStepping) {
    molecule* m = trajectory(5, "T");
    molecule_first_frame(m);
    molecule_next_frame(m);
    molecule_next_frame(m);
    // First frame, then two steps: frame 3, so the first atom is at x 3.
    EXPECT_EQ(world_current_frame(), 3);
    EXPECT_EQ(world_has_next_frame(), 1);
    EXPECT_EQ(world_has_prev_frame(), 1);
    EXPECT_EQ(m->residua->atoms->pos[0], 3.0f);
    world_last_frame();
    EXPECT_EQ(world_has_next_frame(), 0);
    EXPECT_EQ(world_current_frame(), 5);
    world_first_frame();
    EXPECT_EQ(world_has_prev_frame(), 0);
    // The second atom is back at x 1 too, so stepping moves every atom, not just the first.
    EXPECT_EQ(m->residua->atoms->next->pos[0], 1.0f);
    world_prev_frame();  // before the first: stays
    EXPECT_EQ(world_current_frame(), 1);
}

TEST_F(WorldsTest, UnequalFrameCountsStepIndependently) {
    molecule* a = trajectory(2, "A");
    molecule* b = trajectory(4, "B");
    world_next_frame();
    world_next_frame();
    world_next_frame();
    // After three steps A stops at its last frame, 2, while B reaches 4, and the world reports
    // frame 4.
    EXPECT_EQ(a->residua->atoms->frame->number, 2);
    EXPECT_EQ(b->residua->atoms->frame->number, 4);
    EXPECT_EQ(a->residua->atoms->pos[0], 2.0f);
    EXPECT_EQ(world_current_frame(), 4);
}

TEST_F(WorldsTest, FrameQueriesSkipEmptyMolecules) {
    add_molecule("empty");
    residuum* r = add_residuum(add_molecule("no atoms"), "ALA", 1);
    (void)r;
    // Molecules with no atoms or no residua give no next or previous frame, and the current frame
    // reads 1.
    EXPECT_EQ(world_has_next_frame(), 0);
    EXPECT_EQ(world_has_prev_frame(), 0);
    EXPECT_EQ(world_current_frame(), 1);
    trajectory(3, "T");
    EXPECT_EQ(world_has_next_frame(), 1);
    world_next_frame();
    EXPECT_EQ(world_current_frame(), 2);
}

TEST_F(WorldsTest, FlexibleAnimationLagsBehindTheFrames) {
    molecule* m = trajectory(2, "T");
    atom* a = m->residua->atoms;
    flexible_animation = 1;
    flexible_ratio = 0.75f;
    animation_running = 1;
    // With ratio 0.75 the atom covers only 1 - 0.75 of the gap: 1 + (2 - 1) * 0.25 = 1.25.
    world_next_frame();  // from x 1 to frame x 2: a quarter of the way
    EXPECT_FLOAT_EQ(a->pos[0], 1.25f);
    animation_running = 0;
    // Frame 2 is the last, so the frame stays, and with the animation stopped the atom ends
    // exactly at frame 2's x of 2.
    world_next_frame();
    EXPECT_EQ(a->pos[0], 2.0f);
}
