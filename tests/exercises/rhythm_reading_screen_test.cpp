// The rhythm reading screen: clapping from the page with a free start or a count-in, the cues of the
// answer, scoring, listening afterwards, and the page scroller's arithmetic.
#include "exercises/rhythm_reading.h"

#include "engine/rhythm_drawing.h"
#include "rhythm_imitation_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>

using namespace kv;
using namespace kv::claptest;
using ::testing::ElementsAre;

namespace {

// Drives the rhythm reading screen through a fixture that owns the screen S, a sequencer recorder
// Seq, a virtual clock and Settings. Tests fire sequencer cues by number with Cue, so each one
// steps the exercise by hand. A question runs from NewQuestion or PlayQuestion, through claps
// placed with ClapAt at exact virtual times, to the end cue that scores it. Tests then read back
// the button states, the claps recorded in Rhythm, and the scheduled tracks and cues. The last
// test checks PageScrollStep's arithmetic and then the page scroller timer on a laid-out page.
// ClapTheRhythm places count claps a Quarter apart from start.
struct Reading : ::testing::Test, TClapScreenFixture<TRhythmReading> {
    Reading()
        : TClapScreenFixture<TRhythmReading>(5)
    { }
    // Eight claps on the quarters of two bars from start.
    void ClapTheRhythm(int64_t start, int count = 8)
    {
        for (int k = 0; k < count; ++k)
            ClapAt(start + k * Quarter);
    }
};

} // namespace

TEST_F(Reading, SetupPreparesARhythmAndRepeatStartsClapping)
{
    // These are checked before SetExerciseSetup runs, so the button images are already in place
    // once the fixture has built the screen.
    EXPECT_EQ(S->ButtonStates[1].ImageIndex, 7);
    EXPECT_EQ(S->ButtonStates[3].ImageIndex, 3);
    S->SetExerciseSetup();
    // Setup builds the rhythm at once, with eight notes in part 0.
    EXPECT_EQ(S->Rhythm->NoteCountOf(0), 8);
    // The rhythm on show is begun with Repeat; New question waits until it has been clapped.
    EXPECT_FALSE(Enabled(0));
    EXPECT_TRUE(Enabled(1));
    // Starting the rhythm on show turns on clap marking, enables button 4 and greys Repeat until
    // the question ends.
    S->PlayQuestion();
    EXPECT_TRUE(S->MarkClaps);
    EXPECT_TRUE(Enabled(4));
    EXPECT_FALSE(Enabled(1));
}

TEST_F(Reading, FreeStartIsSilentUntilTheFirstClapAndEndsOneRhythmLater)
{
    // With the metronome off no count-in is scheduled, and the first clap itself fixes the
    // downbeat.
    Settings.ClapRhythmWithMetronome = 0;
    S->NewQuestion();
    EXPECT_TRUE(Seq.Track(1).empty());
    EXPECT_TRUE(Seq.Track(2).empty()); // nothing sounds before the first clap
    // Three seconds of waiting show that the start is free: timing begins at the clap, not at
    // NewQuestion.
    clock.Advance(3000);
    const int64_t start = NowMs();
    ClapAt(start);
    // The first clap becomes clap 0 at exactly its press time, and bar counting starts at 0.
    EXPECT_EQ(S->Rhythm->Claps[0].PressMs, start);
    EXPECT_EQ(S->BarCounter, 0);
    const std::vector<std::string> track2 = Seq.Track(2);
    ASSERT_FALSE(track2.empty());
    EXPECT_EQ(track2[0], "wait 2688");
    EXPECT_THAT(Cues(Seq), ElementsAre(26, 26, 28)); // bar 1, bar 2 (count-in), the end
    // The other seven claps, a Quarter apart, are all in before any bar cue fires, so the end cue
    // judges a complete take.
    for (int k = 1; k < 8; ++k)
        ClapAt(start + k * Quarter);
    // The first 26 moves the bar counter to 1 and the cursor to bar 2, one ahead of the counter.
    Cue(26);
    EXPECT_EQ(S->BarCounter, 1);
    EXPECT_EQ(S->CursorBar, 2);
    Cue(26);
    // Cue 28 evaluates the take. Eight on-time claps give 100, the counter goes back to -1, and
    // New question and buttons 2 and 3 come on while Repeat and button 4 go grey.
    Cue(28);
    EXPECT_TRUE(S->QuestionAnswered);
    EXPECT_EQ(S->LastScore, 100);
    EXPECT_TRUE(S->AnswerCorrect);
    EXPECT_EQ(S->BarCounter, -1);
    EXPECT_TRUE(Enabled(0) && Enabled(2) && Enabled(3));
    EXPECT_FALSE(Enabled(1) || Enabled(4));
}

TEST_F(Reading, LeadInPromptsAndFreeStartsAfterIt)
{
    Settings.ClapRhythmWithMetronome = 0;
    // A lead-in schedules cue 24 alone. LangText820 shows until that cue fires, and then Text830
    // asks for the free start.
    Settings.PlayLeadIn = 1;
    S->NewQuestion();
    EXPECT_THAT(Cues(Seq), ElementsAre(24));
    EXPECT_EQ(S->tmpLabel_Info->text().toStdString(), std::string(LangText820));
    Cue(24);
    EXPECT_EQ(S->tmpLabel_Info->text().toStdString(), S->Text830);
}

TEST_F(Reading, CountInRepeatsUntilTheFirstClap)
{
    S->NewQuestion();
    // The metronome is on by default, so each count-in bar is the pair 29 then 27.
    EXPECT_THAT(Cues(Seq), ElementsAre(29, 27));
    for (int bar = 1; bar <= 3; ++bar) {
        Seq.Calls.clear();
        // Cue 29 opens a bar of waiting (TimingPending) and, while no clap has come, schedules the
        // next 29/27 pair again.
        Cue(29);
        EXPECT_TRUE(S->Rhythm->TimingPending);
        EXPECT_THAT(Cues(Seq), ElementsAre(29, 27)) << bar;
        // A full bar of four Quarters passes before 27 closes the count-in bar.
        clock.Advance(4 * Quarter);
        Cue(27);
        EXPECT_FALSE(S->Rhythm->TimingPending);
    }
    const int64_t downbeat = NowMs();
    // Even before any clap, clap 0's press time is already the moment of the last 27, which is the
    // downbeat the claps are timed from.
    EXPECT_EQ(S->Rhythm->Claps[0].PressMs, downbeat);
    ClapTheRhythm(downbeat, 3);
    Seq.Calls.clear();
    // Once claps are in, the next 29 counts bar 1 and schedules 26 and 28 in place of another
    // count-in pair.
    Cue(29);
    EXPECT_EQ(S->BarCounter, 1);
    EXPECT_THAT(Cues(Seq), ElementsAre(26, 28));
    Cue(27);
    for (int k = 3; k < 8; ++k)
        ClapAt(downbeat + k * Quarter);
    Cue(26);
    Cue(28);
    EXPECT_TRUE(S->QuestionAnswered);
    EXPECT_EQ(S->LastScore, 100);
}

TEST_F(Reading, OneBarRhythmEvaluatedAtTheFirstCountInBarEndAfterClapping)
{
    // Notes replaces the rhythm with one bar of four quarters.
    Notes({"q", "q", "q", "q"});
    S->PlayQuestion();
    Cue(29);
    // Only half a bar of waiting passes here, and the downbeat is still the moment 27 fires.
    clock.Advance(2 * Quarter);
    const int64_t downbeat = NowMs();
    Cue(27);
    ClapTheRhythm(downbeat, 4);
    Seq.Calls.clear();
    // All four claps are in, so this 29 schedules nothing more and the 27 after it ends the
    // question.
    Cue(29);
    EXPECT_TRUE(Cues(Seq).empty());
    Cue(27);
    EXPECT_TRUE(S->QuestionAnswered);
    EXPECT_EQ(S->LastScore, 100);
}

TEST_F(Reading, ListeningNeverChangesTheScore)
{
    S->NewQuestion();
    Cue(29);
    clock.Advance(2 * Quarter);
    const int64_t downbeat = NowMs();
    Cue(27);
    // Only one of eight claps is given, so the score stays low.
    ClapAt(downbeat);
    Cue(29);
    Cue(27);
    Cue(26);
    Cue(28);
    ASSERT_TRUE(S->QuestionAnswered);
    // Score, sum and answered count are kept so they can be compared after both kinds of
    // listening.
    const int score = S->LastScore, sum = S->ScoreSum, answered = S->AnsweredCount;
    EXPECT_LT(score, 60);

    Seq.Calls.clear();
    S->Button3Function(); // listen to the rhythm
    EXPECT_TRUE(S->PlaybackMode);
    // Each of the eight notes plays as an "on 9 39 " event on track 1. Cues 22, 23, 22 mark its
    // course, and the cursor is set back to bar 1.
    EXPECT_EQ(Count(Seq.Track(1), "on 9 39 "), 8);
    EXPECT_THAT(Cues(Seq), ElementsAre(22, 23, 22));
    EXPECT_EQ(S->CursorBar, 1);
    Cue(22);
    Cue(23);
    Cue(22);
    // The last cue leaves playback mode and enables buttons 2 and 3 again.
    EXPECT_FALSE(S->PlaybackMode);
    EXPECT_TRUE(Enabled(2) && Enabled(3));

    Seq.Calls.clear();
    S->PlaySelected(); // listen to the claps
    EXPECT_THAT(Cues(Seq), ::testing::Contains(21));
    Cue(21);
    Cue(22);
    Cue(22);
    // Neither playback touches the score, the score sum or the answered count, and the question
    // stays answered.
    EXPECT_EQ(S->LastScore, score);
    EXPECT_EQ(S->ScoreSum, sum);
    EXPECT_EQ(S->AnsweredCount, answered);
    EXPECT_TRUE(S->QuestionAnswered);
}

TEST_F(Reading, PedalStartsANewQuestionOrStops)
{
    // The packed MIDI message is a control change (status 0xB0) for controller 64 with value 127:
    // status in the low byte, controller in the next byte, value in the third.
    S->MidiInput(0xB0 | 64 << 8 | 127 << 16);
    EXPECT_TRUE(S->MarkClaps); // Stop was disabled: a new question, clapping at once
    EXPECT_TRUE(Enabled(4));
    // A second press while clapping stops it, greys button 4 and shows LangText1006.
    S->MidiInput(0xB0 | 64 << 8 | 127 << 16);
    EXPECT_FALSE(S->MarkClaps);
    EXPECT_FALSE(Enabled(4));
    EXPECT_EQ(S->tmpLabel_Info->text().toStdString(), std::string(LangText1006));
    // With New question grey (a rhythm on show, not yet answered) the pedal asks for nothing.
    S->PrepareReading();
    ASSERT_FALSE(Enabled(0));
    // The ticks of notes 1 to LastIndex(0) of part 0 are collected to compare after the press.
    const std::vector<int> shown = [&] {
        std::vector<int> ticks;
        for (int i = 1; i <= S->Rhythm->LastIndex(0); ++i)
            ticks.push_back(S->Rhythm->Notes[size_t(i)].Ticks);
        return ticks;
    }();
    Seq.Calls.clear();
    // This press sends no sequencer calls and leaves every note's ticks as they were.
    S->MidiInput(0xB0 | 64 << 8 | 127 << 16);
    EXPECT_FALSE(S->MarkClaps);
    EXPECT_FALSE(Enabled(4));
    EXPECT_TRUE(Seq.Calls.empty());
    std::vector<int> now;
    for (int i = 1; i <= S->Rhythm->LastIndex(0); ++i)
        now.push_back(S->Rhythm->Notes[size_t(i)].Ticks);
    EXPECT_EQ(now, shown);
}

TEST_F(Reading, PageScrollerMovesTwoPixelsTowardsTheNextBarsRow)
{
    // BarRow[0] maps a bar to its row. With rows 74 pixels apart, bar 3 targets 74 and bar 4
    // targets 148.
    tClapRhythm& r = *S->Rhythm;
    r.BarRow[0].fill(0);
    r.BarRow[0][3] = 1; // bar 3 on the second row, 74 pixels down
    r.BarRow[0][4] = 2;
    struct Case {
        int nextBar, position, expected;
    } cases[] = {
        {1, 0, -1}, {3, 0, 2}, {3, 72, 74}, {3, 74, -1}, {4, 100, 102}, {4, 148, -1}, {0, 0, -1}, {13, 0, -1},
    };
    // Each case moves two pixels toward the target row, or gives -1 once there. Bar 3 from 72
    // gives 74 and from 74 gives -1. Bar 1 sits on row 0, so position 0 already matches. Bars 0
    // and 13 also give -1.
    for (const Case& c : cases)
        EXPECT_EQ(PageScrollStep(r, c.nextBar, c.position), c.expected) << c.nextBar << " " << c.position;

    // Scrolling a laid-out page to the first bar of its second row.
    Notes({"w", "w", "w", "w", "w", "w", "w", "w", "w", "w", "w", "w"});
    // Twelve whole-note bars at width 300 need more than two rows.
    const int rows = LayoutRhythm(r, 0, 300, 0);
    ASSERT_GT(rows, 2);
    S->Staff.ScrollBox->resize(300, 100);
    S->Staff.PaintBox->resize(300, RhythmHeightForRows(rows));
    // The scroll range is the page height less the 100-pixel view.
    S->Staff.ScrollBox->verticalScrollBar()->setRange(0, RhythmHeightForRows(rows) - 100);
    int bar = 1;
    while (r.BarRow[0][size_t(bar)] == 0)
        ++bar;
    // Setting the counter one bar before the first bar of row 1 makes that row the scroller's
    // target.
    S->BarCounter = bar - 1;
    S->Timer_PageScroller->start();
    int steps = 0;
    while (S->Timer_PageScroller->isActive() && steps < 1000) {
        S->Timer_PageScrollerTimer();
        ++steps;
    }
    EXPECT_EQ(S->Staff.ScrollPosition(), RhythmRowHeight);
    // The scroller takes two pixels a tick across one row height, plus one more tick that finds
    // the target and stops the timer.
    EXPECT_EQ(steps, RhythmRowHeight / 2 + 1);

    // A row below the end of the page: the scroller stops at the end instead of running on.
    S->Staff.ScrollBox->verticalScrollBar()->setRange(0, 50);
    S->Staff.ScrollToTop();
    S->Timer_PageScroller->start();
    for (steps = 0; S->Timer_PageScroller->isActive() && steps < 1000; ++steps)
        S->Timer_PageScrollerTimer();
    EXPECT_EQ(S->Staff.ScrollPosition(), 50);
    // With the range clamped to 50, 25 two-pixel ticks reach 50 and a 26th tick stops the timer.
    EXPECT_EQ(steps, 26);
}
