// The main window's timer tick without any window system: it steps the
// animation through the worlds or through the coordinate frames of the
// current world, turns the view by its auto-rotation steps, and redraws for
// the roller-coaster camera and motion blur; with none of them wanted it
// switches the timer off.
//
// The window ticks every 15 ms: a timer asked for 1 ms delivers about one
// tick in 15 ms on a desktop, and the speeds users know (auto-rotation per
// tick, ticks between animation steps) are set for that tick. Call the tick
// as ::Timer1Timer from inside the window class.
#pragma once

// What the tick needs from the windows. World steps go through the command
// interpreter, redraws and SyncUiWithState through the engine hooks.
struct timer_window {
    // Timer1 on (1) or off (0).
    void (*enable_timer)(int on);
    // The animation panel's number box shows a frame number.
    void (*show_frame_number)(int frame);
    // The animation panel's play button shows its play image again.
    void (*show_play_image)();
};

// Installs the windows' side (copied); null members do nothing, a null
// argument restores that for all.
void install_timer_window(const timer_window* window);

// 1 while a tick runs; a tick arriving meanwhile does nothing.
extern int timer_busy;
// Ticks since the last animation step (set to 0 at the window's first show).
extern int timer_ticks;
// Frames the animation panel's recorder counts; reset when the timer stops.
extern int anim_frame_counter;
// Direction of a Bounce playback (0 forwards, 1 backwards). The animation
// panel sets it to 0 when it is constructed; only the tick reads and flips
// it afterwards.
extern int bounce_backward;

void Timer1Timer();
