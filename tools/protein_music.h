// Protein music: a note repeated on a MIDI output device while playing.
// Every third tick of the window's timer sounds the note; the note before it
// is ended first, and stopping silences the channel, so nothing rings on.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/records.h"

class midi_output;

// The device played on while playing, else null.
extern midi_output* music_midi_out;
extern u8 music_playing;
extern f32 music_counter;    // ticks since the last note
extern f32 music_threshold;  // a note when the counter passes it

// Short messages (status byte, key or controller, value).
enum : uint32_t {
    MUSIC_NOTE_ON = 0x90 | (48 << 8) | (64 << 16),  // C3 at velocity 64, channel 1
    MUSIC_NOTE_OFF = 0x80 | (48 << 8),
    MUSIC_ALL_NOTES_OFF = 0xB0 | (123 << 8),
    MUSIC_VOLUME_FULL = 0xFFFFFFFF,  // both channels
    MUSIC_VOLUME_OFF = 0,
};

// The names of the output's devices in index order.
std::vector<std::string> music_device_names(midi_output& out);
// Opens device `index` and starts playing; false (still stopped) when the
// device cannot be opened.
bool music_start(midi_output& out, int index);
// Ends the sounding note, silences the channel and closes the device.
void music_stop();
// One timer tick while playing.
void music_tick();
