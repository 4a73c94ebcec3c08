#include "platform/midi_out.h"

#include <RtMidi.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const char* const SEQUENCER = "/dev/snd/seq";

// Errors are reported through the results of the calls, not thrown.
void quiet(RtMidiError::Type, const std::string&, void*) {}

class alsa_midi_output : public midi_output {
public:
    int device_count() override {
        RtMidiOut* out = port();
        return out ? (int)out->getPortCount() : 0;
    }

    std::string device_name(int index) override {
        RtMidiOut* out = port();
        return out && index >= 0 ? out->getPortName((unsigned)index) : std::string();
    }

    bool open(int index) override {
        RtMidiOut* out = port();
        if (!out || index < 0 || index >= device_count()) return false;
        out->closePort();
        out->openPort((unsigned)index, "Zelmoranthe");
        return out->isPortOpen();
    }

    // A port has no volume of its own: the device's master volume is set
    // with the universal real-time message, 14 bits taken from the louder
    // channel.
    void set_volume(uint32_t volume) override {
        uint32_t level = std::max(volume & 0xFFFF, volume >> 16) >> 2;
        std::vector<unsigned char> sysex = {0xF0, 0x7F, 0x7F, 0x04, 0x01, (unsigned char)(level & 0x7F),
                                            (unsigned char)(level >> 7), 0xF7};
        send(sysex);
    }

    void short_message(uint32_t message) override {
        unsigned char status = message & 0xFF;
        std::vector<unsigned char> bytes = {status, (unsigned char)((message >> 8) & 0x7F)};
        // Program change and channel pressure carry one data byte, the
        // other channel messages two.
        if ((status & 0xE0) != 0xC0) bytes.push_back((unsigned char)((message >> 16) & 0x7F));
        send(bytes);
    }

    void close() override {
        if (out_) out_->closePort();
    }

private:
    // Made at first use; null when the ALSA sequencer cannot be reached.
    RtMidiOut* port() {
        // Without the sequencer device there is nothing to list; asking
        // RtMidi would only print its failure.
        if (!out_ && !failed_ && access(SEQUENCER, R_OK | W_OK) != 0) failed_ = true;
        if (!out_ && !failed_) {
            try {
                out_ = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "Zelmoranthe");
                out_->setErrorCallback(quiet, nullptr);
            } catch (const RtMidiError&) {
                failed_ = true;
            }
        }
        return out_.get();
    }

    void send(std::vector<unsigned char>& bytes) {
        if (out_ && out_->isPortOpen()) out_->sendMessage(&bytes);
    }

    std::unique_ptr<RtMidiOut> out_;
    bool failed_ = false;
};

}  // namespace

midi_output& system_midi_output() {
    static alsa_midi_output output;
    return output;
}
