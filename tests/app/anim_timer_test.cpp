/*
 * Tests Timer1Timer, the animation tick, against a fake window panel and a RecordingSink that
 * counts renders, rebuilds, UI syncs and world status updates. SetUp points the file-scope panel
 * pointer at the fixture's panel, installs the three callbacks, and zeroes the timer globals so
 * that each test starts idle at speed 1. The tests cover playback over worlds or over one
 * molecule's frames in every mode and frame skip, tick counting by speed, the view switches mv, mb
 * and rc that keep the timer alive, auto-rotation steps, stopping when nothing needs the timer,
 * and the busy flag that turns a nested tick into a no-op.
 */
#include "app/anim_timer.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/config.h"
#include "model/transform.h"
#include "model/worlds.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_sink.h"

namespace {

// The windows' side: Timer1's state, the panel's number box and play button.
struct fake_panel {
    // Starts at 1 so a test can see the tick turn the timer off; only f_enable writes it.
    int timer_enabled = 1;
    // Every value pushed to the number box, in order; the frame tests compare it with the expected
    // positions.
    std::vector<int> numbers;
    int play_images = 0;
};

// The callbacks are plain functions with no context argument, so they reach the fixture's panel
// through this pointer, which is valid only between SetUp and TearDown.
fake_panel* fp = nullptr;

void f_enable(int on) { fp->timer_enabled = on; }
void f_number(int n) { fp->numbers.push_back(n); }
void f_play() { fp->play_images++; }

class TimerTest : public ModelTest {
protected:
    fake_panel panel;
    RecordingSink* sink = nullptr;

    void SetUp() override {
        ModelTest::SetUp();
        fp = &panel;
        timer_window w = {f_enable, f_number, f_play};
        install_timer_window(&w);
        timer_busy = 0;
        timer_ticks = 0;
        anim_frame_counter = 0;
        bounce_backward = 0;
        anim_speed = 1;
        sink = new RecordingSink;
    }
    void TearDown() override {
        delete sink;
        install_timer_window(nullptr);
        fp = nullptr;
        ModelTest::TearDown();
    }
    recorded_calls& calls() { return sink->calls; }
    view* v() { return cur_world->view; }
};

// n worlds in the list, world `start` current.
void make_worlds(int n, int start) {
    for (int i = 1; i < n; i++) add_new_world();
    goto_world(start);
}

// One molecule of one atom with n frames, at frame `start`.
void make_frames(int n, int start) {
    // add_atom makes frame 1 and each add_frame adds one more, giving n frames; start-1 calls of
    // world_next_frame then move from frame 1 to frame `start`.
    atom* a = add_atom(add_residuum(add_molecule(), "ALA", 1), "CA ", 0, 0, 0);
    for (int i = 1; i < n; i++) add_frame(a, (f32)i, 0, 0);
    for (int i = 1; i < start; i++) world_next_frame();
}

// The position under test is the current frame when animating frames and the current world's
// number otherwise, both counted from 1.
int current_position(int frames) { return frames ? world_current_frame() : cur_world->number; }

struct mode_case {
    int animate_models;  // 0 worlds, 1 frames
    int mode, skip, count, start;
    std::vector<int> positions;  // after each tick
    // The 1-based tick on which animation_running first read 0.
    int stopped_at_tick;         // 0: still playing at the end
};

const char* mode_name(int mode) {
    static const char* names[] = {"normal", "reverse", "loop", "bounce"};
    return names[mode];
}

}  // namespace

TEST_F(TimerTest, AnimationModesOverWorldsAndFrames) {
    // Columns are target, mode, skip, count, start, positions, stop tick. A skip of s moves s+1
    // places per tick: with skip 2 over 7 worlds from world 1, playback goes 1→4→7, and the third
    // tick finds no world beyond 7 and stops there. Loop with skip 1 over 3 worlds goes 1→3, wraps
    // to 1, then 3 again. Bounce with skip 1 over 5 frames goes 1→3→5, turns, then 3→1.
    const mode_case cases[] = {
        {0, 0, 0, 3, 1, {2, 3, 3}, 3},
        {0, 0, 2, 7, 1, {4, 7, 7}, 3},
        {0, 1, 0, 3, 1, {1}, 1},  // reverse from the first world stops at once
        {0, 1, 0, 3, 3, {2, 1, 1}, 3},
        {0, 2, 0, 3, 2, {3, 1, 2, 3}, 0},
        {0, 2, 1, 3, 1, {3, 1, 3}, 0},
        {0, 3, 0, 3, 1, {2, 3, 2, 1, 2, 3}, 0},
        {0, 3, 0, 1, 1, {1}, 1},
        {1, 0, 0, 3, 1, {2, 3, 3}, 3},
        {1, 0, 2, 4, 1, {4, 4}, 2},
        {1, 1, 0, 3, 2, {1, 1}, 2},
        {1, 2, 0, 3, 3, {1, 2}, 0},  // loop at the last frame goes to the first
        {1, 3, 0, 3, 2, {3, 2, 1, 2}, 0},
        {1, 3, 1, 5, 1, {3, 5, 3, 1}, 0},
        {1, 3, 0, 1, 1, {1}, 1},
    };
    for (const auto& c : cases) {
        // Each case rebuilds the model from scratch and resets bounce_backward, so no world, frame
        // or bounce direction carries over from the previous case.
        destroy_all();
        init_data_model();
        animate_models = (u8)c.animate_models;
        anim_mode = c.mode;
        anim_frame_skip = c.skip;
        bounce_backward = 0;
        if (c.animate_models)
            make_frames(c.count, c.start);
        else
            make_worlds(c.count, c.start);
        animation_running = 1;
        panel = fake_panel{};
        calls() = recorded_calls{};
        int stopped = 0;
        for (size_t t = 0; t < c.positions.size(); t++) {
            int syncs = calls().ui_syncs;
            Timer1Timer();
            EXPECT_EQ(current_position(c.animate_models), c.positions[t])
                << mode_name(c.mode) << " skip " << c.skip << (c.animate_models ? " frames" : " worlds") << " tick "
                << t + 1;
            // SyncUiWithState after every world step, stop included.
            if (!c.animate_models) {
                EXPECT_GT(calls().ui_syncs, syncs);
            }
            // Keeps the first tick on which playback was seen stopped; later ticks leave it
            // unchanged.
            if (!animation_running && !stopped) stopped = (int)t + 1;
        }
        EXPECT_EQ(stopped, c.stopped_at_tick) << mode_name(c.mode) << " " << c.count;
        // The play button is reset once exactly when playback stopped, and never while it keeps
        // playing.
        EXPECT_EQ(panel.play_images, c.stopped_at_tick ? 1 : 0);
        EXPECT_EQ(panel.timer_enabled, 1);
        if (c.animate_models) {
            // The number box follows every frame step that moved.
            size_t moved = c.stopped_at_tick ? (size_t)c.stopped_at_tick - 1 : c.positions.size();
            ASSERT_EQ(panel.numbers.size(), moved);
            for (size_t i = 0; i < moved; i++) EXPECT_EQ(panel.numbers[i], c.positions[i]);
            EXPECT_EQ(calls().rebuilds.size(), moved);
            EXPECT_EQ(calls().renders, (int)moved);
        }
    }
}

TEST_F(TimerTest, WorldStepsRunTheWorldCommands) {
    make_worlds(3, 1);
    animation_running = 1;
    anim_frame_skip = 1;
    calls() = recorded_calls{};
    Timer1Timer();
    EXPECT_EQ(cur_world->number, 3);
    // Each "next_world" updates the world line and redraws itself.
    EXPECT_EQ(calls().world_status_updates, 2);
    EXPECT_EQ(calls().renders, 2);
}

TEST_F(TimerTest, SpeedCountsTicksBetweenSteps) {
    const struct {
        int speed;
        // Expected world after each tick: speeds 0 and 1 step on every tick, speed 2 on the second
        // and fourth, speed 3 only on the third of these four.
        std::vector<int> worlds;
    } cases[] = {
        {0, {2, 3, 4, 5}},
        {1, {2, 3, 4, 5}},
        {2, {1, 2, 2, 3}},
        {3, {1, 1, 2, 2}},
    };
    for (const auto& c : cases) {
        destroy_all();
        init_data_model();
        make_worlds(6, 1);
        anim_speed = c.speed;
        timer_ticks = 0;
        animation_running = 1;
        for (size_t t = 0; t < c.worlds.size(); t++) {
            Timer1Timer();
            EXPECT_EQ(cur_world->number, c.worlds[t]) << "speed " << c.speed << " tick " << t + 1;
        }
    }
}

TEST_F(TimerTest, TimerStopsWhenNothingNeedsIt) {
    // Nonzero counters with no playback and no view switch set, so the assertions can see the tick
    // reset them when it disables the timer.
    timer_ticks = 7;
    anim_frame_counter = 12;
    Timer1Timer();
    EXPECT_EQ(panel.timer_enabled, 0);
    EXPECT_EQ(timer_ticks, 0);
    EXPECT_EQ(anim_frame_counter, 0);
    EXPECT_EQ(timer_busy, 0);
    EXPECT_EQ(calls().renders, 0);
}

TEST_F(TimerTest, EachViewSwitchKeepsTheTimerRunning) {
    const struct {
        u8 view::*field;
        int renders;
    } cases[] = {{&view::mv, 1}, {&view::mb, 1}, {&view::rc, 1}};
    for (const auto& c : cases) {
        v()->mv = v()->mb = v()->rc = 0;
        v()->*c.field = 1;
        panel.timer_enabled = 1;
        calls() = recorded_calls{};
        Timer1Timer();
        EXPECT_EQ(panel.timer_enabled, 1);
        EXPECT_EQ(calls().renders, c.renders);
        EXPECT_EQ(timer_ticks, 1);
        timer_ticks = 0;
    }
    // The camera and the rotation each redraw.
    v()->mv = v()->rc = 1;
    calls() = recorded_calls{};
    Timer1Timer();
    EXPECT_EQ(calls().renders, 2);
}

TEST_F(TimerTest, AutoRotationTurnsByTheStepsInOrder) {
    v()->mv = 1;
    v()->axyz[0] = 0.1f;
    v()->axyz[1] = -0.2f;
    v()->axyz[2] = 0.3f;
    // The expected view is built by applying the same per-axis steps to a copy in the order y, x,
    // z. The live view is saved and restored around that so Timer1Timer starts from the state of
    // the previous tick, and two iterations check that the turns accumulate.
    view want = *v();
    for (int i = 0; i < 2; i++) {
        view saved = *v();
        *v() = want;
        rotate_view_y(0.1f);
        rotate_view_x(-0.2f);
        rotate_view_z(0.3f);
        want = *v();
        *v() = saved;
        Timer1Timer();
        for (int k = 0; k < 3; k++) {
            EXPECT_DOUBLE_EQ(v()->rotx[k], want.rotx[k]);
            EXPECT_DOUBLE_EQ(v()->roty[k], want.roty[k]);
            EXPECT_DOUBLE_EQ(v()->rotz[k], want.rotz[k]);
        }
    }
}

TEST_F(TimerTest, AutoRotationWithZeroStepsRunsButTurnsNothing) {
    v()->mv = 1;
    for (int i = 0; i < 3; i++) Timer1Timer();
    EXPECT_EQ(panel.timer_enabled, 1);
    // With all axyz steps at zero the rotation matrices stay at identity, yet every tick still
    // draws and the timer stays on.
    EXPECT_EQ(v()->rotx[0], 1.0);
    EXPECT_EQ(v()->roty[1], 1.0);
    EXPECT_EQ(calls().renders, 3);
}

TEST_F(TimerTest, PlaybackEndStopsTheTimerAtTheNextTickUnlessAViewSwitchKeepsIt) {
    for (int rotating : {0, 1}) {
        destroy_all();
        init_data_model();
        make_worlds(2, 2);
        v()->mv = (u8)rotating;
        animation_running = 1;
        panel = fake_panel{};
        // The tick that ends playback leaves the timer enabled; only the next tick, with nothing
        // running, checks the switches and disables it unless mv keeps it.
        Timer1Timer();  // no next world: playback stops
        EXPECT_EQ(animation_running, 0);
        EXPECT_EQ(panel.timer_enabled, 1);
        Timer1Timer();
        EXPECT_EQ(panel.timer_enabled, rotating);
    }
}

TEST_F(TimerTest, SwitchingToAWorldWithoutSwitchesStopsTheTimer) {
    make_worlds(2, 1);
    v()->mv = 1;
    Timer1Timer();
    EXPECT_EQ(panel.timer_enabled, 1);
    next_world();
    Timer1Timer();
    // The second world's view has no switch set, so after next_world the tick follows that view
    // and stops the timer.
    EXPECT_EQ(panel.timer_enabled, 0);
}

TEST_F(TimerTest, TheNewWorldsSwitchesRuleTheRestOfTheTick) {
    make_worlds(2, 1);
    world* second = cur_world->next;
    second->view->mv = 1;
    second->view->axyz[0] = 0.5f;
    animation_running = 1;
    Timer1Timer();
    EXPECT_EQ(cur_world, second);
    // Playback moves to the second world first, and then its own mv and axyz rotate its view
    // within the same tick.
    EXPECT_NE(second->view->rotx[0], 1.0);  // turned within the same tick
}

TEST_F(TimerTest, ATickDuringATickDoesNothing) {
    make_worlds(3, 1);
    animation_running = 1;
    // While timer_busy is set the tick neither steps, counts nor draws; the test clears the flag
    // itself before it ends.
    timer_busy = 1;
    calls() = recorded_calls{};
    Timer1Timer();
    EXPECT_EQ(cur_world->number, 1);
    EXPECT_EQ(timer_ticks, 0);
    EXPECT_EQ(calls().renders, 0);
    timer_busy = 0;
}
