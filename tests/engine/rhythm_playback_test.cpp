// Rhythm playback: the events that count-in bars, a rhythm and recorded claps put on the sequencer.
#include "rhythm_test_support.h"

#include "core/data_files.h"
#include "platform/dialogs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The members are built in declaration order, so the distinct sounds are set before the output and
// the rhythm exist. They are destroyed in reverse order, so Settings are restored last.
class RhythmPlayback : public ::testing::Test {
protected:
    RhythmPlayback() { r.SetPlaybackTarget(pb.Out.get(), &pb.Seq); }
    test::TScopedRhythmSettings settings;
    test::TRecordingPlayback pb;
    tClapRhythm r;
};

// With both flags false the bar holds only waits and cues on track 2. Cue 19 follows the
// next-to-last beat and cue 17 the last, then start.
TEST_F(RhythmPlayback, SilentCountInBarInThreeEight)
{
    r.SelectTimeSignature(5); // 3/8
    r.QueueCountInBar(17, 19, false, false);
    EXPECT_THAT(pb.Seq.Calls, ElementsAre("2 wait 336", "2 wait 336", "2 cue 19", "2 wait 336", "2 cue 17", "start"));
}

// Each click is preceded by its beat-notification cue. Beat 1 takes the accent click and beat 2
// the plain one, while track 1 only waits out the whole 1344-tick bar.
TEST_F(RhythmPlayback, SoundingCountInBarInTwoFourWithBeatNotifications)
{
    r.SelectTimeSignature(2); // 2/4: the next-to-last beat is beat 1
    r.QueueCountInBar(17, 19, true, true);
    EXPECT_THAT(pb.Seq.Calls,
                ElementsAre("2 cue 513", "2 on 9 56 120", "2 wait 672", "2 off 9 56 0", "2 cue 19", // 2 x 256 + 1
                            "2 cue 514", "2 on 9 37 80", "2 wait 672", "2 off 9 37 0", "2 cue 17",  // accent 2: -20
                            "1 wait 1344", "start"));
}

// The tap sound's velocity is 110: accent 3 plays at 110, accent 2 at 100 and accent 0 at 80. The
// tied quarters sound as one 1344-tick note. Track 2 clicks only in the lead-in and gives cues
// alone in the rhythm bars.
TEST_F(RhythmPlayback, RhythmWithLeadInTiesRestsAndAccents)
{
    Settings.PlayRhythmWithMetronome = 0;
    r.SelectTimeSignature(2);
    test::SetNotes(r, {"q", "~q", "r8", "8", "q"});
    r.Notes[1].Accent = 3;
    r.Notes[2].Accent = 2;
    r.Notes[4].Accent = 0; // 30 below the tap sound
    r.Notes[5].Accent = 2;
    r.QueueRhythm(10, 0, true);
    EXPECT_THAT(pb.Seq.Track(1),
                ElementsAre("wait 1344",                              // after the lead-in bar
                            "on 9 39 110", "wait 1344", "off 9 39 0", // the tied pair as one
                            "wait 336",                               // the rest
                            "on 9 39 80", "wait 336", "off 9 39 0", "on 9 39 100", "wait 672", "off 9 39 0"));
    EXPECT_THAT(pb.Seq.Track(2),
                ElementsAre("cue 513", "on 9 56 120", "wait 672", "off 9 56 0", // lead-in: always heard
                            "cue 514", "on 9 37 80", "wait 672", "off 9 37 0", "cue 11", "wait 672", "wait 672",
                            "cue 12",                                     // bar 1, metronome silent
                            "wait 672", "cue 13", "wait 672", "cue 12")); // bar 2: next-to-last beat
}

// 20 - 30 is below zero and is raised to 1.
TEST_F(RhythmPlayback, TheSoftestAccentStillSounds)
{
    Settings.TapSounds[0].Velocity = 20;
    test::SetNotes(r, {"w"});
    r.Notes[1].Accent = 0;
    r.QueueRhythm(10, 0, false);
    EXPECT_EQ(pb.Seq.Track(1)[0], "on 9 39 1"); // a velocity of 0 would be a note-off
}

// Index 1 picks TapSounds[1] (channel 8, key 60, velocity 90), and the argument becomes the wait
// between on and off.
TEST_F(RhythmPlayback, TheChosenTapSoundPlaysTheRhythm)
{
    RhythmSoundIndex = 1;
    r.QueueTapSound(500);
    EXPECT_THAT(pb.Seq.Calls, ElementsAre("1 on 8 60 90", "1 wait 500", "1 off 8 60 0"));
}

// Two 3/4 bars with the metronome off: track 1 waits each 2016-tick bar whole. Track 2 waits three
// beats and cues 16 per bar, then cues 18 once at the end.
TEST_F(RhythmPlayback, CountInOfTheRemainingBars)
{
    r.SelectTimeSignature(3); // 3/4
    r.Bars = 2;
    Settings.ClapRhythmWithMetronome = 0;
    r.QueueCountIn(10, -1);
    EXPECT_THAT(pb.Seq.Track(1), ElementsAre("wait 2016", "wait 2016"));
    EXPECT_THAT(pb.Seq.Track(2),
                ElementsAre("wait 672", "wait 672", "wait 672", "cue 16", "wait 672", "wait 672", "wait 672", "cue 16",
                            "cue 18"));
}

// Claps start at 0, 500 and 1000 ms and last 100 ms, which at tempo 90 are ticks too: 100 held,
// 400 apart. The last clap is held to the bar's end, 2688 - 1000 = 1688, rather than to its
// release.
TEST_F(RhythmPlayback, RecordedClapsAtTempoNinety)
{
    Settings.PlayRhythmWithMetronome = 0;
    r.Bars = 1;
    r.TempoInUse = 90; // a tick lasts a millisecond
    r.ClapCount = 3;
    for (int k = 1; k <= 3; ++k) {
        r.Claps[size_t(k)].PressMs = (k - 1) * 500;
        r.Claps[size_t(k)].ReleaseMs = (k - 1) * 500 + 100;
    }
    r.PlayClaps(10);
    EXPECT_THAT(pb.Seq.Track(1),
                ElementsAre("on 9 39 110", "wait 100", "off 9 39 0", "wait 400", "on 9 39 110", "wait 100",
                            "off 9 39 0", "wait 400", "on 9 39 110", "wait 1688",
                            "off 9 39 0")); // to the end of the bar
    EXPECT_THAT(pb.Seq.Track(2), ElementsAre("cue 11", "wait 672", "wait 672", "wait 672", "wait 672", "cue 12"));
    EXPECT_EQ(pb.Seq.Calls.back(), "start");
}

// At tempo 120, 252 ms is 252 × 120 / 90 = 336 ticks. Track 1 waits the 1344-tick lead-in plus
// 336, which is 1680, and the clap is held to the bar's end: 1344 - 336 = 1008.
TEST_F(RhythmPlayback, RecordedClapsAfterALeadIn)
{
    Settings.PlayLeadIn = 1;
    r.SelectTimeSignature(2);
    r.Bars = 1;
    r.TempoInUse = 120;
    r.ClapCount = 1;
    r.Claps[1].PressMs = 252; // an eighth into the rhythm
    r.Claps[1].ReleaseMs = 400;
    r.PlayClaps(10);
    EXPECT_THAT(pb.Seq.Track(1), ElementsAre("wait 1680", "on 9 39 110", "wait 1008", "off 9 39 0"));
    EXPECT_EQ(pb.Seq.Track(2)[8], "cue 11");
}

// With ClapCount still 0, PlayClaps queues nothing. The second half opens device 1 on a device
// list that lists nothing and whose Open returns null, and then neither the rhythm nor the tap
// sound reaches the sequencer.
TEST_F(RhythmPlayback, NothingWithoutClapsOrWithoutAnOpenDevice)
{
    r.PlayClaps(10);
    EXPECT_THAT(pb.Seq.Calls, IsEmpty());

    struct TNoDevice : IMidiOutDevices {
        std::vector<TMidiDeviceInfo> List() override { return {}; }
        std::unique_ptr<IMidiOutput> Open(const TMidiDeviceInfo&, std::string&) override { return nullptr; }
    } none;
    test::TRecordingSequencer seq;
    TMidiOut closed(seq, none, Settings);
    closed.ChangeDevice(1); // the placeholder: no sound
    r.SetPlaybackTarget(&closed, &seq);
    test::SetNotes(r, {"q", "q", "h"});
    r.QueueRhythm(10, 0, true);
    r.QueueTapSound(100);
    EXPECT_THAT(seq.Calls, IsEmpty());
}

} // namespace
} // namespace kv

namespace kv {
namespace {

// TapWaves[0] is loaded from the resource media folder. With SoundCardDelay 0, SelectClapSound(1)
// changes the index but keeps the loaded stream. A later load for index 1, whose wave name is
// empty, clears it. With a delay of 40, selecting index 0 tries the missing file and shows one
// dialog naming it.
TEST(RhythmTapSound, TheWaveOfTheChosenTapSoundIsLoaded)
{
    test::TScopedRhythmSettings settings;
    const std::string savedMedia = MediaPath;
    MediaPath = std::string(KV_SOURCE_RESOURCES) + "/Media/";
    Settings.TapWaves[0] = "TapClap.wav";
    Settings.TapWaves[1] = "";
    ScopedScriptedDialogs dialogs;

    LoadClapSound(44100);
    ASSERT_TRUE(ClapWaveStream);
    EXPECT_GT(ClapWaveStream->Frames(), 0);

    Settings.SoundCardDelay = 0; // the MIDI tap sound is used: nothing to load
    SelectClapSound(1);
    EXPECT_EQ(RhythmSoundIndex, 1);
    EXPECT_TRUE(ClapWaveStream);
    LoadClapSound(44100); // no wave for the piano sound
    EXPECT_FALSE(ClapWaveStream);

    Settings.TapWaves[0] = "Missing.wav";
    Settings.SoundCardDelay = 40;
    SelectClapSound(0);
    EXPECT_FALSE(ClapWaveStream);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_THAT(dialogs.shown()[0].text, ::testing::HasSubstr("Missing.wav"));
    MediaPath = savedMedia;
    ClapWaveStream.reset();
}

} // namespace
} // namespace kv
