/*
 * Runs the window timer's tick: Timer1Timer checks whether anything still needs the timer, steps
 * the animation every anim_speed ticks and redraws for the view's switches. Steps go through
 * step_ops, one set moving between worlds through the command interpreter and one between frames
 * of the current world, and animation_step picks the direction by anim_mode. Window answers come
 * through win, which install_timer_window fills over no-op defaults.
 */
#include "app/anim_timer.h"

#include "app/commands.h"
#include "core/config.h"
#include "core/hooks.h"
#include "model/transform.h"
#include "model/worlds.h"

int timer_busy = 0;
int timer_ticks = 0;
int anim_frame_counter = 0;
int bounce_backward = 0;

namespace {

void timer_untouched(int) {}
void number_untouched(int) {}
void button_untouched() {}

// The no-op defaults keep every member of win callable before any install or without one.
const timer_window fallback = {timer_untouched, number_untouched, button_untouched};
timer_window win = fallback;

// One animation over worlds or over frames: the neighbour tests and moves.
struct step_ops {
    int (*has_next)();
    int (*has_prev)();
    void (*next)();
    void (*prev)();
    void (*first)();
};

int has_next_world() { return cur_world && cur_world->next; }
int has_prev_world() { return cur_world && cur_world->prev; }
void next_world_cmd() { exec_command("next_world", nullptr); }
void prev_world_cmd() { exec_command("previous_world", nullptr); }
void first_world_cmd() { exec_command("first_world", nullptr); }

// World moves go through exec_command, whose navigation commands also refresh the world status and
// the UI.
const step_ops world_steps = {has_next_world, has_prev_world, next_world_cmd, prev_world_cmd, first_world_cmd};
const step_ops frame_steps = {world_has_next_frame, world_has_prev_frame, world_next_frame, world_prev_frame,
                              world_first_frame};

// A step moves anim_frame_skip + 1 worlds or frames.
void repeat(void (*move)()) {
    // With anim_frame_skip 2 the loop runs for i 0, 1 and 2: three moves per step.
    for (int i = 0; i <= anim_frame_skip; i++) move();
}

void stop_playback() {
    animation_running = 0;
    win.show_play_image();
}

// Bounce turns at either end; false when there is nowhere to go.
bool bounce(const step_ops& s) {
    // Going forwards at the last world, has_next fails and has_prev holds: the step goes back and
    // bounce_backward becomes 1.
    bool back = bounce_backward != 0;
    if (back ? s.has_prev() : s.has_next()) {
        repeat(back ? s.prev : s.next);
    } else if (back ? s.has_next() : s.has_prev()) {
        repeat(back ? s.next : s.prev);
        bounce_backward = !back;
    } else {
        return false;
    }
    return true;
}

// One step by anim_mode; false when playback stopped instead.
bool animation_step(const step_ops& s) {
    // Mode 1 plays backwards and stops at the start, mode 2 wraps to the first after the end, mode
    // 3 bounces, and any other mode plays forwards and stops at the end.
    switch (anim_mode) {
    case 1:
        if (!s.has_prev()) break;
        repeat(s.prev);
        return true;
    case 2:
        if (s.has_next())
            repeat(s.next);
        else
            s.first();
        return true;
    case 3:
        if (bounce(s)) return true;
        break;
    default:
        if (!s.has_next()) break;
        repeat(s.next);
        return true;
    }
    stop_playback();
    return false;
}

void step_animation() {
    // World playback syncs the UI even after it stops; frame playback shows the number, rebuilds
    // and draws only when a step was made.
    if (!animate_models) {
        animation_step(world_steps);
        sync_ui_state();
    } else if (animation_step(frame_steps)) {
        win.show_frame_number(world_current_frame());
        rebuild_scene(nullptr);
        render_frame();
    }
}

// The current view's switches; the world may change within a tick.
bool view_wants_timer() {
    const view* v = cur_world ? cur_world->view : nullptr;
    return v && (v->mv || v->mb || v->rc);
}

void redraw_view() {
    if (!cur_world) return;
    view* v = cur_world->view;
    if (v->rc) render_frame();
    if (v->mv) {
        rotate_view_y(v->axyz[0]);
        rotate_view_x(v->axyz[1]);
        rotate_view_z(v->axyz[2]);
        render_frame();
    } else if (v->mb) {
        render_frame();
    }
}

}  // namespace

void install_timer_window(const timer_window* w) {
    // Resetting first means a member left null in a new install falls back to its no-op instead of
    // keeping an earlier hook.
    win = fallback;
    if (!w) return;
    if (w->enable_timer) win.enable_timer = w->enable_timer;
    if (w->show_frame_number) win.show_frame_number = w->show_frame_number;
    if (w->show_play_image) win.show_play_image = w->show_play_image;
}

void Timer1Timer() {
    if (timer_busy) return;
    timer_busy = 1;
    // With nothing wanting the timer it is switched off and both counters start from zero on the
    // next run.
    if (!animation_running && !view_wants_timer()) {
        win.enable_timer(0);
        timer_ticks = 0;
        anim_frame_counter = 0;
        timer_busy = 0;
        return;
    }
    timer_ticks++;
    // With anim_speed 4 a step comes every fourth tick, about 60 ms at the window's 15 ms tick.
    if (animation_running && timer_ticks >= anim_speed) {
        timer_ticks = 0;
        step_animation();
    }
    redraw_view();
    timer_busy = 0;
}
