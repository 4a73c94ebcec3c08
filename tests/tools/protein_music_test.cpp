// Protein music on a recording MIDI output: the notes every third tick,
// each ended before the next, and a silent, closed device after stopping.
#include "tools/protein_music.h"

#include "files/open_driver.h"
#include "tests/support/fixtures.h"
#include "tests/tools/fake_midi.h"

namespace {

class ProteinMusicTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        out.devices = {"Midi Through Port-0", "Synth"};
    }
    void TearDown() override {
        music_stop();
        ModelTest::TearDown();
    }
    void ticks(int n) {
        for (int i = 0; i < n; i++) music_tick();
    }
    fake_midi_output out;
};

TEST_F(ProteinMusicTest, ListsTheDevicesInIndexOrder) {
    EXPECT_EQ(music_device_names(out), out.devices);
    fake_midi_output none;
    EXPECT_TRUE(music_device_names(none).empty());
}

// The sequence for a real protein: the music reads nothing from the model,
// so it is the same for ubiquitin as for an empty world.
TEST_F(ProteinMusicTest, ARealProteinPlaysTheNoteEveryThirdTick) {
    ASSERT_EQ(open_structure_file((std::string(ZEL_TEST_DATA) + "/1ubq.pdb").c_str(), "", 1), 0);
    ASSERT_TRUE(music_start(out, 1));
    EXPECT_EQ(music_playing, 1);
    EXPECT_EQ(music_threshold, 2.0f);
    ticks(2);
    EXPECT_EQ(out.log, (std::vector<std::string>{"open 1", MIDI_VOLUME_FULL}));
    ticks(1);
    EXPECT_EQ(music_counter, 0.0f);
    ticks(6);
    ticks(2);
    music_stop();
    EXPECT_EQ(out.log, (std::vector<std::string>{"open 1", MIDI_VOLUME_FULL, MIDI_NOTE_ON, MIDI_NOTE_OFF, MIDI_NOTE_ON,
                                                 MIDI_NOTE_OFF, MIDI_NOTE_ON, MIDI_NOTE_OFF, MIDI_ALL_NOTES_OFF,
                                                 MIDI_VOLUME_OFF, "close"}));
    EXPECT_EQ(music_playing, 0);
    EXPECT_EQ(music_midi_out, nullptr);
    EXPECT_EQ(out.opened, -1);
}

TEST_F(ProteinMusicTest, StopBeforeTheFirstNoteSendsNoNoteOff) {
    ASSERT_TRUE(music_start(out, 0));
    ticks(2);
    music_stop();
    EXPECT_EQ(out.log,
              (std::vector<std::string>{"open 0", MIDI_VOLUME_FULL, MIDI_ALL_NOTES_OFF, MIDI_VOLUME_OFF, "close"}));
    ticks(5);  // stopped: ticks do nothing
    EXPECT_EQ(out.log.size(), 5u);
}

TEST_F(ProteinMusicTest, PlayingAgainReopensAndCountsFromZero) {
    ASSERT_TRUE(music_start(out, 1));
    ticks(2);
    music_stop();
    out.log.clear();
    ASSERT_TRUE(music_start(out, 1));
    EXPECT_EQ(music_counter, 0.0f);
    ticks(3);
    EXPECT_EQ(out.log, (std::vector<std::string>{"open 1", MIDI_VOLUME_FULL, MIDI_NOTE_ON}));
}

TEST_F(ProteinMusicTest, ADeviceThatCannotBeOpenedLeavesMusicStopped) {
    out.refused = 1;
    EXPECT_FALSE(music_start(out, 1));
    EXPECT_EQ(music_playing, 0);
    EXPECT_EQ(music_midi_out, nullptr);
    ticks(3);
    EXPECT_TRUE(out.log.empty());
}

// Without an ALSA sequencer (as on a build machine) the system output lists
// no device and opens none; with one, its devices have names.
TEST(SystemMidiOutput, ListsWhatTheSystemHasAndNeverFails) {
    midi_output& out = system_midi_output();
    int n = out.device_count();
    EXPECT_GE(n, 0);
    for (int i = 0; i < n; i++) EXPECT_FALSE(out.device_name(i).empty());
    EXPECT_FALSE(out.open(n));
    out.short_message(MUSIC_NOTE_ON);  // nothing open: dropped
    out.close();
}

}  // namespace
