// The world list (independent scenes, one of them current) and the stepping
// of the atoms' coordinate frames.
#pragma once
#include "model/records.h"

// 1 while an animation plays (animation panel and timer).
extern int animation_running;

void renumber_worlds();
void insert_world_after(world* after, world* w);
// Links w after `tail`, the last world, numbering it on: no other world's
// number changes, so appending many worlds stays linear.
void append_world(world* tail, world* w);
void add_new_world();
void previous_world();
void next_world();
void first_world();
void last_world();
void goto_world(i32 n);
void remove_world();

void molecule_next_frame(molecule* m);
void molecule_prev_frame(molecule* m);
void molecule_first_frame(molecule* m);
void molecule_last_frame(molecule* m);

void world_next_frame();
void world_prev_frame();
void world_first_frame();
void world_last_frame();
int world_has_next_frame();
int world_has_prev_frame();
int world_current_frame();

void update_display_coords(atom* a);
