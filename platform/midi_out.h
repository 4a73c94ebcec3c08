// MIDI output: the system's output devices, one open device at a time, and
// the short messages sent to it.
#pragma once
#include <cstdint>
#include <string>

class midi_output {
public:
    virtual ~midi_output() = default;
    // Devices present now, counted afresh at each call.
    virtual int device_count() = 0;
    virtual std::string device_name(int index) = 0;
    // Opens device `index` (closing one already open); false when it cannot.
    virtual bool open(int index) = 0;
    // Device volume: left channel in the low word, right in the high word,
    // 0 .. 0xFFFF each.
    virtual void set_volume(uint32_t volume) = 0;
    // A short message: status in the low byte, then the data bytes.
    virtual void short_message(uint32_t message) = 0;
    virtual void close() = 0;
};

// The system's MIDI output (ALSA sequencer ports). Without a sequencer or
// port it lists no device and opens none.
midi_output& system_midi_output();
