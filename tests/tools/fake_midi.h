// A MIDI output that records what it is asked to do, with a configurable
// list of devices and devices that refuse to open.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "platform/midi_out.h"

// How the log shows the messages of protein music.
inline const std::string MIDI_NOTE_ON = "message 403090", MIDI_NOTE_OFF = "message 003080",
                         MIDI_ALL_NOTES_OFF = "message 007BB0", MIDI_VOLUME_FULL = "volume FFFFFFFF",
                         MIDI_VOLUME_OFF = "volume 000000";

class fake_midi_output : public midi_output {
public:
    std::vector<std::string> devices;
    int refused = -1;  // index of a device that cannot be opened
    int opened = -1;   // the open device, -1 when none
    std::vector<std::string> log;

    int device_count() override { return (int)devices.size(); }
    std::string device_name(int index) override { return devices.at(index); }
    bool open(int index) override {
        if (index == refused || index < 0 || index >= device_count()) return false;
        opened = index;
        log.push_back("open " + std::to_string(index));
        return true;
    }
    void set_volume(uint32_t volume) override { log.push_back(hex("volume", volume)); }
    void short_message(uint32_t message) override { log.push_back(hex("message", message)); }
    void close() override {
        opened = -1;
        log.push_back("close");
    }

    static std::string hex(const char* what, uint32_t value) {
        char text[32];
        snprintf(text, sizeof text, "%s %06X", what, value);
        return text;
    }
};
