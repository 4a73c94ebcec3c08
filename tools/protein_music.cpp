/*
 * Drives protein music through a midi_output. music_start opens a device and resets the tick
 * counter, music_tick counts ticks and sounds the note when the counter passes the threshold, and
 * music_stop ends any sounding note and closes the device. The globals are shared with the window,
 * and note_sounding decides whether a note-off must be sent first.
 */
#include "tools/protein_music.h"

#include "platform/midi_out.h"

midi_output* music_midi_out = nullptr;
u8 music_playing = 0;
f32 music_counter = 0;
f32 music_threshold = 2.0f;

namespace {
// Set while a note-on has not yet been followed by a note-off.
bool note_sounding = false;
}

std::vector<std::string> music_device_names(midi_output& out) {
    std::vector<std::string> names;
    int count = out.device_count();
    for (int i = 0; i < count; i++) names.push_back(out.device_name(i));
    return names;
}

bool music_start(midi_output& out, int index) {
    // A running device is stopped first, so a failed open still leaves music stopped.
    if (music_playing) music_stop();
    if (!out.open(index)) return false;
    music_midi_out = &out;
    music_playing = 1;
    music_counter = 0;
    music_threshold = 2.0f;
    note_sounding = false;
    out.set_volume(MUSIC_VOLUME_FULL);
    return true;
}

void music_stop() {
    if (!music_playing) return;
    if (note_sounding) music_midi_out->short_message(MUSIC_NOTE_OFF);
    music_midi_out->short_message(MUSIC_ALL_NOTES_OFF);
    music_midi_out->set_volume(MUSIC_VOLUME_OFF);
    music_midi_out->close();
    music_midi_out = nullptr;
    music_playing = 0;
    note_sounding = false;
}

void music_tick() {
    if (!music_playing) return;
    music_counter += 1;
    // With the threshold at 2, the counter reaches 1, 2, then 3 and sounds the note on every third
    // tick.
    if (!(music_counter > music_threshold)) return;
    if (note_sounding) music_midi_out->short_message(MUSIC_NOTE_OFF);
    music_midi_out->short_message(MUSIC_NOTE_ON);
    note_sounding = true;
    music_counter = 0;
}
