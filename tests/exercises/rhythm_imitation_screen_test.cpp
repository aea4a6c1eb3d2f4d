// The rhythm imitation screen: the question as sequencer events, the cue-driven flow of playing,
// counting in and answering, claps timed on a virtual clock and scored, replays and the free start.
#include "exercises/rhythm_imitation.h"

#include "rhythm_imitation_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

using namespace kv;
using namespace kv::claptest;
using ::testing::ElementsAre;

namespace {

struct Imitation : ::testing::Test, TClapScreenFixture<TRhythmImitation> {
    Imitation()
        : TClapScreenFixture<TRhythmImitation>(4)
    { }
    // The rhythm played once to its end (cues 11, 12, 13, 12 for two bars); returns the time of
    // the last bar end.
    int64_t PlayThrough()
    {
        Cue(11);
        for (int bar = 1; bar <= S->Rhythm->Bars; ++bar) {
            if (bar == S->Rhythm->Bars)
                Cue(13);
            clock.Advance(4 * Quarter);
            Cue(12);
        }
        return NowMs();
    }
};

} // namespace

TEST_F(Imitation, FactoryMakesBothScreensCreated)
{
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_NE(dynamic_cast<TRhythmImitation*>(screens.at(4)), nullptr);
    EXPECT_EQ(screens.at(4)->ExerciseNumber, 4);
    EXPECT_EQ(screens.at(5)->ExerciseNumber, 5);
    EXPECT_EQ(S->InfoLabel, S->tmpLabel_Info);
    EXPECT_EQ(S->InfoLabel2, S->tmpLabel_info2);
    EXPECT_EQ(S->ButtonStates[1].ImageIndex, 8);
    EXPECT_EQ(S->ButtonStates[2].ImageIndex, 4);
    EXPECT_EQ(S->ButtonStates[3].ImageIndex, 2);
    EXPECT_EQ(S->BarCounter, -1);
    EXPECT_TRUE(Enabled(0));
    EXPECT_FALSE(Enabled(1) || Enabled(2) || Enabled(3) || Enabled(4));
}

TEST_F(Imitation, TheLampStripShowsTheScreenBehindItsGaps)
{
    // Painted over the screen's own background, so nothing another screen left at that place (its
    // buttons, its clap pad) shows between the lamps.
    EXPECT_FALSE(S->PaintBox_Bars->testAttribute(Qt::WA_OpaquePaintEvent));
    S->resize(800, 600);
    QImage image(S->size(), QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    S->render(&image);
    const QRect strip = S->PaintBox_Bars->geometry();
    int stale = 0;
    for (int x = strip.left(); x <= strip.right(); ++x)
        stale += image.pixelColor(x, strip.top()) == QColor(Qt::magenta) ? 1 : 0;
    EXPECT_EQ(stale, 0);
}

TEST_F(Imitation, QuestionPlaysTheRhythmWithItsCues)
{
    struct Case {
        bool leadIn, clapMetronome;
        int replayLimit;
        std::vector<int> cues;
        int lamp;
    } cases[] = {
        {false, true, 0, {11, 12, 13, 12, 19, 17}, 0},
        {true, true, 0, {11, 12, 13, 12, 19, 17}, 1},   // the lead-in bar ends with cue 11
        {false, false, 0, {11, 12, 13, 12}, 0},         // no count-in: the answer starts free
        {false, false, 2, {11, 12, 13, 12, 19, 17}, 0}, // a replay limit of 2 counts in
    };
    for (const Case& c : cases) {
        Settings.PlayLeadIn = c.leadIn;
        Settings.ClapRhythmWithMetronome = c.clapMetronome;
        S->ReplayLimit = uint8_t(c.replayLimit);
        S->SetBarsLamp(0);
        Seq.Calls.clear();
        S->NewQuestion();
        EXPECT_EQ(Cues(Seq), c.cues) << c.leadIn << c.clapMetronome << c.replayLimit;
        EXPECT_EQ(S->LampCell, c.lamp);
        EXPECT_EQ(S->PlayCount, 1);
        EXPECT_EQ(S->Rhythm->NoteCountOf(0), 8);
        const std::vector<std::string> track1 = Seq.Track(1);
        EXPECT_EQ(Count(track1, "on 9 39 "), 8); // the tap sound plays every quarter of the question
        EXPECT_EQ(track1.back(), c.cues.size() == 6 ? "wait 2688" : "off 9 39 0");
        EXPECT_FALSE(Enabled(0) || Enabled(1) || Enabled(2) || Enabled(3));
        EXPECT_TRUE(Enabled(4));
        EXPECT_EQ(S->tmpLabel_info2->isVisibleTo(S), c.replayLimit > 0);
    }
}

TEST_F(Imitation, ClapsAfterTheCountInAreMarkedAndScored)
{
    S->NewQuestion();
    PlayThrough();
    EXPECT_EQ(S->LampCell, 4); // the answer lamp
    EXPECT_TRUE(S->MarkClaps);
    EXPECT_EQ(S->BarCounter, -1);
    Cue(19); // no clap yet: the answer window opens
    EXPECT_TRUE(S->Rhythm->TimingPending);
    clock.Advance(2 * Quarter - 10);
    const int64_t downbeat = NowMs() + 10;
    ClapAt(downbeat - 10); // on the beat before the downbeat: it counts
    clock.Advance(downbeat - NowMs());
    Cue(17);
    EXPECT_EQ(S->Rhythm->Claps[0].PressMs, downbeat);
    EXPECT_FALSE(S->Rhythm->TimingPending);
    for (int k = 1; k < 8; ++k)
        ClapAt(downbeat + k * Quarter);
    Seq.Calls.clear();
    Cue(19); // clapping started: the rest of the answer is counted in
    EXPECT_EQ(S->BarCounter, 1);
    EXPECT_THAT(Cues(Seq), ElementsAre(16, 18));
    Cue(17);
    Cue(16);
    EXPECT_EQ(S->BarCounter, 2);
    Cue(18);
    EXPECT_TRUE(S->QuestionAnswered);
    EXPECT_EQ(S->Rhythm->ClapCount, 8);
    EXPECT_EQ(S->LastScore, 100);
    EXPECT_TRUE(S->AnswerCorrect);
    EXPECT_EQ(S->AnsweredCount, 1);
    EXPECT_EQ(S->ScoreSum, 100);
    EXPECT_EQ(S->Rhythm->Notes[1].TimingMark, MarkOnTime);
    EXPECT_FALSE(S->MarkClaps);
    EXPECT_TRUE(Enabled(0));  // new question
    EXPECT_TRUE(Enabled(2));  // play selected
    EXPECT_TRUE(Enabled(3));  // show rhythm
    EXPECT_FALSE(Enabled(1)); // no repeat of an answered rhythm without the permission
    EXPECT_FALSE(Enabled(4));
}

TEST_F(Imitation, MissingClapsGiveALowScoreAgainstThePassMark)
{
    S->NewQuestion();
    PlayThrough();
    Cue(19);
    clock.Advance(2 * Quarter);
    const int64_t downbeat = NowMs();
    Cue(17);
    ClapAt(downbeat);
    ClapAt(downbeat + Quarter);
    Cue(19);
    Cue(17);
    Cue(16);
    Cue(18);
    EXPECT_TRUE(S->QuestionAnswered);
    EXPECT_LT(S->LastScore, 60);
    EXPECT_FALSE(S->AnswerCorrect);
    EXPECT_EQ(S->Rhythm->Notes[8].TimingMark, MarkMissed);
}

TEST_F(Imitation, OneBarRhythmEndsAtTheFirstCountInBarAfterClappingBegan)
{
    Notes({"q", "q", "q", "q"});
    S->PlayQuestion();
    PlayThrough();
    Cue(19);
    clock.Advance(2 * Quarter);
    const int64_t downbeat = NowMs();
    Cue(17);
    for (int k = 0; k < 4; ++k)
        ClapAt(downbeat + k * Quarter);
    Seq.Calls.clear();
    Cue(19); // one bar: nothing more is queued
    EXPECT_TRUE(Cues(Seq).empty());
    EXPECT_FALSE(S->QuestionAnswered);
    Cue(17);
    EXPECT_TRUE(S->QuestionAnswered);
    EXPECT_EQ(S->LastScore, 100);
}

TEST_F(Imitation, FourCountInBarsWithoutAClapReplayTheQuestion)
{
    S->NewQuestion();
    PlayThrough();
    for (int bar = 1; bar <= 4; ++bar) { // four whole count-in bars without a clap
        Cue(19);
        Cue(17);
    }
    EXPECT_EQ(S->PlayCount, 1);
    Seq.Calls.clear();
    Cue(19); // the fifth bar queues the rhythm again
    EXPECT_EQ(S->PlayCount, 2);
    EXPECT_EQ(S->BarCounter, 0);
    EXPECT_EQ(Count(Seq.Track(1), "on 9 39 "), 8); // note list 0 once more
    EXPECT_THAT(Cues(Seq), ElementsAre(11, 12, 13, 12, 19, 17));
    // Played again, the rhythm takes no claps until it has ended (the student claps along with it,
    // its last beat too); then the answer is counted in as after its first playing.
    EXPECT_FALSE(S->MarkClaps);
    EXPECT_FALSE(S->Rhythm->TimingPending);
    Cue(17);
    Cue(11);
    ClapAt(NowMs() + 10);
    Cue(12);
    Cue(13);
    EXPECT_FALSE(S->MarkClaps);
    ClapAt(NowMs() + Quarter);
    Cue(12);
    EXPECT_TRUE(S->MarkClaps);
    EXPECT_EQ(S->Rhythm->ClapCount, 0);
    EXPECT_FALSE(S->Rhythm->ClapsShown);
    EXPECT_EQ(S->tmpLabel_Info->text().toStdString(), S->Text830);
    Seq.Calls.clear();
    Cue(19);
    EXPECT_TRUE(S->Rhythm->TimingPending) << "the answer window of the count-in opens";
    EXPECT_THAT(Cues(Seq), ElementsAre(19, 17)) << "another count-in bar, not the answer's bars";
}

TEST_F(Imitation, ReplayLimitPlaysTheRhythmAgainBeforeTheAnswer)
{
    S->ReplayLimit = 2;
    S->NewQuestion();
    Cue(11);
    Cue(12);
    EXPECT_EQ(S->LampCell, 1); // more plays follow: the lamps wait
    Cue(13);
    EXPECT_FALSE(S->MarkClaps);
    Cue(12);
    Seq.Calls.clear();
    Cue(19);
    EXPECT_EQ(S->PlayCount, 2);
    EXPECT_EQ(Count(Seq.Track(1), "on 9 39 "), 8);
    Cue(17);
    Cue(11);
    Cue(12);
    EXPECT_EQ(S->LampCell, 3);
    Cue(13);
    EXPECT_TRUE(S->MarkClaps);
}

TEST_F(Imitation, FreeFirstClapStartsTheTimingLessTheLeadingRest)
{
    Settings.ClapRhythmWithMetronome = 0;
    Notes({"rq", "q", "q", "q", "q", "q", "q", "q"});
    S->PlayQuestion();
    PlayThrough();
    EXPECT_TRUE(S->Timer_AutoRepeatQuestion->isActive());
    clock.Advance(1500);
    Seq.Calls.clear();
    const int64_t first = NowMs();
    ClapAt(first);
    EXPECT_EQ(S->Rhythm->Claps[0].PressMs, first - Quarter);
    EXPECT_EQ(S->Rhythm->Claps[1].PressMs, Quarter);
    EXPECT_EQ(S->BarCounter, 1);
    EXPECT_FALSE(S->Timer_AutoRepeatQuestion->isActive());
    EXPECT_EQ(Seq.Calls.front(), "stop");
    const std::vector<std::string> track2 = Seq.Track(2);
    ASSERT_GE(track2.size(), 2u);
    EXPECT_EQ(track2[0], "wait 2016"); // the bar less the leading quarter rest
    EXPECT_EQ(track2[1], "cue 16");
    EXPECT_THAT(Cues(Seq), ElementsAre(16, 16, 18));
    EXPECT_EQ(Count(Seq.Track(1), "on "), 0); // the answer is timed silently
}

TEST_F(Imitation, OnlyTheStudentsOwnClapsSoundTheTapNote)
{
    S->NewQuestion();
    PlayThrough();
    Devices.Sent.clear();
    ClapAt(NowMs() + 100, 1); // the microphone
    EXPECT_EQ(Devices.NoteOns(), 0);
    ClapAt(NowMs() + 100, 0); // the pad
    EXPECT_EQ(Devices.NoteOns(), 1);
    S->ClapDown(0, NowMs(), 0);
    S->ClapDown(0, NowMs(), 0); // key repeat while held
    EXPECT_EQ(Devices.NoteOns(), 2);
    EXPECT_EQ(S->Rhythm->ClapCount, 3);
}

TEST_F(Imitation, MidiKeyboardAndPedal)
{
    S->NewQuestion();
    PlayThrough();
    S->MidiInput(0x90 | 60 << 8 | 100 << 16);
    EXPECT_TRUE(S->ClapHeld);
    EXPECT_EQ(S->Rhythm->ClapCount, 1);
    S->MidiInput(0x90 | 60 << 8);
    EXPECT_FALSE(S->ClapHeld);
    S->MidiInput(0xB3 | 64 << 8 | 127 << 16); // pedal while New question is disabled: stop
    EXPECT_FALSE(S->MarkClaps);
    EXPECT_FALSE(Enabled(4));
}

TEST_F(Imitation, StopAndReset)
{
    S->NewQuestion();
    PlayThrough();
    S->StopPlaying(true, false);
    EXPECT_EQ(S->LampCell, 0);
    EXPECT_EQ(S->BarCounter, -1);
    EXPECT_TRUE(Enabled(0));
    EXPECT_TRUE(Enabled(1)); // unanswered: the same rhythm may be tried again
    EXPECT_FALSE(Enabled(2));
    EXPECT_TRUE(S->tmpLabel_Info->text().isEmpty());
    S->ResetExercise(false);
    EXPECT_TRUE(S->AnswerCorrect);
    EXPECT_EQ(S->LastScore, 100);
    EXPECT_TRUE(Enabled(0));
    EXPECT_FALSE(Enabled(1));
}

TEST(ClapScreens, MidiMessagesAsClaps)
{
    struct Case {
        uint32_t message;
        TClapMidiKind kind;
        int velocity;
    } cases[] = {
        {0x90 | 60 << 8 | 100 << 16, TClapMidiKind::Down, 100},
        {0x95 | 36 << 8 | 1 << 16, TClapMidiKind::Down, 1},
        {0x90 | 60 << 8, TClapMidiKind::Up, 0},
        {0x80 | 60 << 8 | 64 << 16, TClapMidiKind::Up, 0},
        {0xB0 | 64 << 8 | 127 << 16, TClapMidiKind::Pedal, 0},
        {0xBF | 64 << 8 | 127 << 16, TClapMidiKind::Pedal, 0},
        {0xB0 | 64 << 8 | 0 << 16, TClapMidiKind::Ignore, 0},
        {0xB0 | 7 << 8 | 127 << 16, TClapMidiKind::Ignore, 0},
        {0xC0 | 5 << 8, TClapMidiKind::Ignore, 0},
    };
    for (const Case& c : cases) {
        const TClapMidiEvent e = DecodeClapMidi(c.message);
        EXPECT_EQ(e.Kind, c.kind) << std::hex << c.message;
        EXPECT_EQ(e.Velocity, c.velocity) << std::hex << c.message;
    }
}

TEST(ClapScreens, LampsFillTheWidth)
{
    const std::vector<QRect> lamps = LampRects(3, 700, 40);
    ASSERT_EQ(lamps.size(), 5u);
    EXPECT_EQ(lamps[0], QRect(0, 0, 96, 40));
    EXPECT_EQ(lamps[3].left(), 288);
    EXPECT_EQ(lamps[4].left(), 384);
    EXPECT_EQ(lamps[4].right(), 699); // the answer lamp takes the rest
}
