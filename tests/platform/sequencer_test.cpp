/*
 * Drives the sequencer in Virtual mode, where time moves only when the test calls AdvanceTo with a
 * nanosecond instant, and records what reaches a recording MIDI output and recording windows.
 * Events go into tracks 1 and 2 as MIDI messages, tick waits or window cues. SeqStart anchors the
 * tracks at the current instant, the tracks run side by side, and SeqStop drops pending work and
 * changes the generation counter. Cues arrive as posted events, so each check pumps the queue
 * first. One test uses RealTime mode's own thread, and the last checks the sequencer clock against
 * the program's.
 */
#include "platform/sequencer.h"

#include "midi_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kv {
namespace {

using test::TRecordingOutput;
using test::TRecordingWindow;

// Nanoseconds per millisecond, the unit that AdvanceTo and NextDueNs use.
constexpr int64_t Ms = 1000000;

TEST(SequencerTiming, TickArithmetic)
{
    // ms = ticks × 90 / tempo, truncated: 1344 × 90 / 150 = 806.4 gives 806; MsToTicks inverts it,
    // so 806 × 150 / 90 = 1343.3 gives 1343.
    EXPECT_EQ(TicksToMs(1344, 150), 806);
    EXPECT_EQ(TicksToMs(672, 90), 672);
    EXPECT_EQ(TicksToMs(2688, 120), 2016);
    EXPECT_EQ(MsToTicks(500, 90), 500);
    EXPECT_EQ(MsToTicks(806, 150), 1343);
}

TEST(SequencerTiming, ChordOf1344TicksAtTempo150LastsItsTime)
{
    TSequencer seq(TSequencer::Virtual);
    TRecordingOutput out;
    seq.SeqSetOutput(&out);
    seq.SeqSetTempo(150);
    // Packed short message from the low byte up: status 0x90, note 0x3C, velocity 0x7F.
    seq.SeqAddEvent(1, 0x7F3C90, 0, SeqKindMidi);
    seq.SeqAddEvent(1, 1344, 0, SeqKindWait);
    seq.SeqAddEvent(1, 0x3C80, 0, SeqKindMidi);
    seq.SeqStart();
    seq.AdvanceTo(0);
    EXPECT_EQ(out.Take(), std::vector<uint32_t>{0x7F3C90});
    // The due time keeps the exact 806.4 ms, so 806 ms is still early and 807 ms plays the
    // note-off.
    EXPECT_EQ(seq.NextDueNs(), 806400000); // 1344 x 90 / 150 ms
    seq.AdvanceTo(806 * Ms);
    EXPECT_TRUE(out.Take().empty());
    seq.AdvanceTo(807 * Ms);
    EXPECT_EQ(out.Take(), std::vector<uint32_t>{0x3C80});
}

TEST(SequencerTracks, BothTracksStartTogetherAndInterleaveInTimeOrder)
{
    TSequencer seq(TSequencer::Virtual);
    TRecordingOutput out;
    seq.SeqSetOutput(&out);
    seq.SeqSetTempo(90); // one tick per ms
    seq.SeqAddEvent(1, 0x01, 0, SeqKindMidi);
    seq.SeqAddEvent(1, 100, 0, SeqKindWait);
    seq.SeqAddEvent(1, 0x02, 0, SeqKindMidi);
    seq.SeqAddEvent(2, 0x11, 0, SeqKindMidi);
    seq.SeqAddEvent(2, 50, 0, SeqKindWait);
    seq.SeqAddEvent(2, 0x12, 0, SeqKindMidi);
    seq.SeqAddEvent(2, 100, 0, SeqKindWait);
    seq.SeqAddEvent(2, 0x13, 0, SeqKindMidi);
    // Nothing plays before the start.
    seq.AdvanceTo(1000 * Ms);
    EXPECT_TRUE(out.Take().empty());
    seq.SeqStart();
    // At equal times track 1 plays before track 2; after that, due time decides: 0x12 at 50 ms,
    // 0x02 at 100 ms, 0x13 at 150 ms.
    seq.AdvanceTo(1000 * Ms + 200 * Ms);
    EXPECT_EQ(out.Take(), (std::vector<uint32_t>{0x01, 0x11, 0x12, 0x02, 0x13}));
}

TEST(SequencerTracks, EventsAddedWhilePlayingSecondStartNegativeWaitAndBadTrack)
{
    TSequencer seq(TSequencer::Virtual);
    TRecordingOutput out;
    seq.SeqSetOutput(&out);
    seq.SeqSetTempo(90);
    seq.SeqAddEvent(1, 100, 0, SeqKindWait);
    seq.SeqAddEvent(1, 0x01, 0, SeqKindMidi);
    seq.SeqStart();
    seq.AdvanceTo(50 * Ms);
    // A second start changes nothing: the wait still ends at 100 ms.
    seq.SeqStart();
    seq.SeqAddEvent(1, 0x02, 0, SeqKindMidi); // appended behind the wait
    seq.SeqAddEvent(3, 0x03, 0, SeqKindMidi); // no such track
    // The appended event follows the wait directly, so both play at 100 ms, and the event for
    // track 3 never plays.
    seq.AdvanceTo(99 * Ms);
    EXPECT_TRUE(out.Take().empty());
    seq.AdvanceTo(100 * Ms);
    EXPECT_EQ(out.Take(), (std::vector<uint32_t>{0x01, 0x02}));
    // Track 2 was empty: its events play from now on, not from the start of the playback.
    seq.AdvanceTo(300 * Ms);
    seq.SeqAddEvent(2, 0xFFFFFFCE, 0, SeqKindWait); // a wait of -50 counts as 0
    seq.SeqAddEvent(2, 0x04, 0, SeqKindMidi);
    seq.SeqAddEvent(2, 10, 0, SeqKindWait);
    seq.SeqAddEvent(2, 0x05, 0, SeqKindMidi);
    // Advancing to the same instant plays whatever is now due; 0x05 still waits its 10 ms.
    seq.AdvanceTo(300 * Ms);
    EXPECT_EQ(out.Take(), std::vector<uint32_t>{0x04});
    seq.AdvanceTo(310 * Ms);
    EXPECT_EQ(out.Take(), std::vector<uint32_t>{0x05});
}

TEST(SequencerTracks, TempoChangeAppliesFromTheNextWait)
{
    TSequencer seq(TSequencer::Virtual);
    TRecordingOutput out;
    seq.SeqSetOutput(&out);
    seq.SeqSetTempo(90);
    seq.SeqAddEvent(1, 100, 0, SeqKindWait);
    seq.SeqAddEvent(1, 0x01, 0, SeqKindMidi);
    seq.SeqAddEvent(1, 100, 0, SeqKindWait);
    seq.SeqAddEvent(1, 0x02, 0, SeqKindMidi);
    seq.SeqStart();
    seq.AdvanceTo(10 * Ms);
    // The running wait was timed at tempo 90 and still ends at 100 ms; the next 100 ticks at tempo
    // 180 last 50 ms.
    seq.SeqSetTempo(180);
    seq.AdvanceTo(100 * Ms);
    EXPECT_EQ(out.Take(), std::vector<uint32_t>{0x01});
    seq.AdvanceTo(150 * Ms);
    EXPECT_EQ(out.Take(), std::vector<uint32_t>{0x02});
}

TEST(SequencerMetronome, OffSilencesTrack2NoteOnsOnly)
{
    TSequencer seq(TSequencer::Virtual);
    TRecordingOutput out;
    seq.SeqSetOutput(&out);
    // With the metronome off, track 2's note-on is dropped while its note-off and track 1's note
    // still pass.
    seq.SeqSetMetronome(false);
    seq.SeqAddEvent(1, ShortMessage(0x90, 60, 100), 0, SeqKindMidi);
    seq.SeqAddEvent(2, ShortMessage(0x99, 37, 110), 0, SeqKindMidi);
    seq.SeqAddEvent(2, ShortMessage(0x89, 37, 0), 0, SeqKindMidi);
    seq.SeqStart();
    seq.AdvanceTo(0);
    EXPECT_EQ(out.Take(), (std::vector<uint32_t>{ShortMessage(0x90, 60, 100), ShortMessage(0x89, 37, 0)}));
    // After a stop and a restart with the metronome on, the same track 2 note-on plays.
    seq.SeqStop();
    seq.SeqSetMetronome(true);
    seq.SeqAddEvent(2, ShortMessage(0x99, 37, 110), 0, SeqKindMidi);
    seq.SeqStart();
    seq.AdvanceTo(0);
    EXPECT_EQ(out.Take(), std::vector<uint32_t>{ShortMessage(0x99, 37, 110)});
}

TEST(SequencerOutput, DetachedOutputGetsNothing)
{
    TSequencer seq(TSequencer::Virtual);
    TRecordingOutput out;
    seq.SeqSetOutput(&out);
    seq.SeqAddEvent(1, 0x01, 0, SeqKindMidi);
    seq.SeqAddEvent(1, 10, 0, SeqKindWait);
    seq.SeqAddEvent(1, 0x02, 0, SeqKindMidi);
    seq.SeqStart();
    seq.AdvanceTo(0);
    // Once detached, the output gets nothing, even though 0x02 falls due during the advance.
    seq.SeqSetOutput(nullptr);
    seq.AdvanceTo(1000 * Ms);
    EXPECT_EQ(out.Take(), std::vector<uint32_t>{0x01});
}

TEST(SequencerCues, ReachTheirWindowWithCodeAndScheduledTimeShiftedByTheDelay)
{
    test::EnsureApp();
    TSequencer seq(TSequencer::Virtual);
    TRecordingWindow window, other;
    seq.SeqSetTempo(90);
    // Cues are delivered 30 ms after their place; Time carries that shifted time in ms (start at
    // 1000, so 1030 and 1100 + 30 = 1130), WParam the code, and LParam the same time as Time.
    seq.SeqSetDelay(30);
    seq.SeqAddEvent(1, 100, 0, SeqKindWait);
    seq.SeqAddEvent(1, WindowHandle(&window), 41, SeqKindCue);
    seq.SeqAddEvent(2, WindowHandle(&other), 0x412, SeqKindCue);
    seq.SeqAddEvent(2, 12345, 7, SeqKindCue); // a handle of nobody
    seq.AdvanceTo(1000 * Ms);
    seq.SeqStart();
    // At 1029 ms, track 2's cue is still 1 ms short of due.
    seq.AdvanceTo(1029 * Ms);
    test::Pump();
    EXPECT_TRUE(other.Messages.empty()); // due 30 ms after its place
    seq.AdvanceTo(1200 * Ms);
    test::Pump();
    ASSERT_EQ(other.Messages.size(), 1u);
    EXPECT_EQ(other.Messages[0].Msg, CM_SequencerEvent);
    EXPECT_EQ(other.Messages[0].WParam, 0x412);
    EXPECT_EQ(other.Messages[0].Time, 1030);
    ASSERT_EQ(window.Messages.size(), 1u);
    EXPECT_EQ(window.Messages[0].WParam, 41);
    EXPECT_EQ(window.Messages[0].Time, 1130);
    EXPECT_EQ(window.Messages[0].LParam, 1130);
}

TEST(SequencerCues, StopDiscardsQueuedAndAlreadyPostedCues)
{
    test::EnsureApp();
    TSequencer seq(TSequencer::Virtual);
    TRecordingOutput out;
    TRecordingWindow window;
    seq.SeqSetOutput(&out);
    seq.SeqSetTempo(90);
    seq.SeqAddEvent(2, WindowHandle(&window), 1, SeqKindCue);
    seq.SeqAddEvent(2, 100, 0, SeqKindWait);
    seq.SeqAddEvent(2, WindowHandle(&window), 2, SeqKindCue);
    seq.SeqAddEvent(1, 0x01, 0, SeqKindMidi);
    seq.SeqAddEvent(1, 200, 0, SeqKindWait);
    seq.SeqAddEvent(1, 0x02, 0, SeqKindMidi);
    seq.SeqStart();
    seq.AdvanceTo(0); // cue 1 is posted but not yet handled
    const uint64_t before = seq.Generation();
    // The stop changes the generation, so the cue already posted is ignored when pumped and track
    // 1's wait never completes.
    seq.SeqStop();
    EXPECT_NE(seq.Generation(), before);
    test::Pump();
    EXPECT_TRUE(window.Messages.empty());
    seq.AdvanceTo(1000 * Ms);
    test::Pump();
    EXPECT_TRUE(window.Messages.empty());
    EXPECT_EQ(out.Take(), std::vector<uint32_t>{0x01});
    EXPECT_FALSE(seq.Playing());
    // After a stop nothing is due, shown as INT64_MAX.
    EXPECT_EQ(seq.NextDueNs(), INT64_MAX);
    // The next playback's cues arrive.
    seq.SeqAddEvent(2, WindowHandle(&window), 3, SeqKindCue);
    // Events added after the stop play on the next start.
    seq.SeqStart();
    seq.AdvanceTo(1000 * Ms);
    test::Pump();
    ASSERT_EQ(window.Messages.size(), 1u);
    EXPECT_EQ(window.Messages[0].WParam, 3);
}

TEST(SequencerCues, DestroyedWindowIsNotReached)
{
    test::EnsureApp();
    TSequencer seq(TSequencer::Virtual);
    auto* window = new TRecordingWindow;
    // A window keeps the same handle, and HandleWindow maps it back only while the window exists.
    const THandle handle = WindowHandle(window);
    EXPECT_EQ(WindowHandle(window), handle);
    EXPECT_EQ(HandleWindow(handle), window);
    seq.SeqAddEvent(1, handle, 5, SeqKindCue);
    seq.SeqStart();
    seq.AdvanceTo(0);
    delete window;
    EXPECT_EQ(HandleWindow(handle), nullptr);
    test::Pump(); // must not touch the deleted window
}

// The real-time thread plays a short sequence to its end; no timing precision is asserted here.
TEST(SequencerRealTime, PlaysToTheEndAndDeliversCues)
{
    test::EnsureApp();
    TSequencer seq(TSequencer::RealTime);
    TRecordingOutput out;
    TRecordingWindow window;
    seq.SeqSetOutput(&out);
    // At tempo 240, each 10-tick wait is 3.75 ms, so the five notes finish within about 20 ms.
    seq.SeqSetTempo(240);
    for (int i = 0; i < 5; ++i) {
        seq.SeqAddEvent(1, uint32_t(0x90 + i), 0, SeqKindMidi);
        seq.SeqAddEvent(1, 10, 0, SeqKindWait);
    }
    seq.SeqAddEvent(1, WindowHandle(&window), 9, SeqKindCue);
    seq.SeqStart();
    // The loop pumps posted events while the thread plays; the 20 s limit keeps a stalled thread
    // from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (window.Messages.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        test::Pump();
    }
    ASSERT_EQ(window.Messages.size(), 1u);
    EXPECT_EQ(window.Messages[0].WParam, 9);
    EXPECT_EQ(out.Take().size(), 5u);
    // Once the sequence has played to its end, nothing further is due.
    EXPECT_EQ(seq.NextDueNs(), INT64_MAX);
}

} // namespace
} // namespace kv

#include "platform/clock.h"

namespace kv {
namespace {

TEST(SequencerTiming, ItsClockIsTheProgramsClock)
{
    RealClock real;
    const int64_t a = real.NowUs();
    // The sequencer clock must read between two real-clock reads, with 5 µs of slack either way.
    const int64_t s = SeqClockNowNs() / 1000;
    const int64_t b = real.NowUs();
    EXPECT_GE(s, a - 5);
    EXPECT_LE(s, b + 5);
}

} // namespace
} // namespace kv
