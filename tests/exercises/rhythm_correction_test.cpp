// The rhythm error-detection screen: marks against changes, clicks on the shown staff, a question
// from setup to the played list, the cues and the answer.
#include "exercises/rhythm_correction.h"

#include "../engine/rhythm_test_support.h"
#include "core/code_page.h"
#include "core/exercise_setup.h"
#include "core/text_table.h"
#include "engine/grading.h"
#include "engine/rhythm_drawing.h"
#include "engine/shell_hooks.h"
#include "engine/staff.h"
#include "exercises/rhythm_mark_screens.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>

using namespace kv;
using namespace kv::test;

namespace {

// Builds a mark set from note indices; the tests below number the notes of a rhythm from 1.
TNoteMarks MarksOf(std::initializer_list<int> notes)
{
    TNoteMarks m;
    for (int n : notes)
        m.set(size_t(n));
    return m;
}

// The table's scores fit found times 100, less 50 for each wrong mark, over total, floored at 0:
// two of two found with one extra mark gives (200 - 50) / 2 = 75. With no changes, no marks gives
// 100 and any mark gives 0.
TEST(RhythmCorrectionMarks, ScoreTable)
{
    tCorrectionRhythm r;
    // Eight quarter notes, so every index a case marks or changes names a note.
    SetNotes(r, {"q", "q", "q", "q", "q", "q", "q", "q"});
    struct Case {
        std::vector<int> changes;
        TNoteMarks marks;
        int found, total, wrong, score;
        bool correct;
    };
    const Case cases[] = {
        {{2, 5}, MarksOf({2, 5}), 2, 2, 0, 100, true},
        {{2, 5}, MarksOf({2, 5, 7}), 2, 2, 1, 75, false}, // one extra mark costs 50 of 200
        {{2, 5}, MarksOf({5}), 1, 2, 0, 50, false},
        {{3}, MarksOf({3, 1, 7}), 1, 1, 2, 0, false}, // never below 0
        {{2, 5}, MarksOf({1, 3, 4}), 0, 2, 3, 0, false},
        {{}, MarksOf({}), 0, 0, 0, 100, true}, // no change could be made
        {{}, MarksOf({4}), 0, 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        // The same rhythm serves every case; only the first ChangeCount change entries are
        // rewritten, and entries left from earlier cases stay in the array.
        r.ChangeCount = uint8_t(c.changes.size());
        for (size_t i = 0; i < c.changes.size(); ++i)
            r.Changes[i].Note = uint16_t(c.changes[i]);
        const TCorrectionResult got = EvaluateCorrectionMarks(r, c.marks);
        EXPECT_EQ(got.Found, c.found);
        EXPECT_EQ(got.Total, c.total);
        EXPECT_EQ(got.Wrong, c.wrong);
        EXPECT_EQ(got.Score, c.score);
        EXPECT_EQ(got.Correct, c.correct);
    }
}

TEST(RhythmCorrectionMarks, ClickFindsTheNoteAtOrLeftOfIt)
{
    TScopedRhythmSettings settings;
    tCorrectionRhythm r;
    SetNotes(r, {"q", "q", "q", "q", "q", "q", "q", "q"});
    // Lays out the rhythm so that X and Row, which the clicks below use, are set.
    ASSERT_GE(LayoutRhythm(r, 0, 400), 1);
    const TRhythmNote& third = r.Notes[3];
    // A point 40 pixels down inside the third note's row.
    const int y = third.Row * RhythmRowHeight + 40;
    EXPECT_EQ(CorrectionNoteAt(r, third.X, y), 3);
    // A click up to 8 pixels left of a note still hits it; at 9 pixels it falls to the note
    // before.
    EXPECT_EQ(CorrectionNoteAt(r, third.X - 8, y), 3);
    EXPECT_EQ(CorrectionNoteAt(r, third.X - 9, y), 2);
    // 0 means no note: left of the first note, or below the last laid-out row.
    EXPECT_EQ(CorrectionNoteAt(r, r.Notes[1].X - 10, y), 0);                                // left of the first note
    EXPECT_EQ(CorrectionNoteAt(r, third.X, (r.Notes[8].Row + 1) * RhythmRowHeight + 5), 0); // no such row
}

TEST(RhythmCorrectionMarks, TooManyNotesAreGeneratedAgainWithFewerBars)
{
    TScopedRhythmSettings settings;
    ScopedRandomScript random({}); // any numbers: only thirty-seconds can be chosen
    tCorrectionRhythm r;
    // Twelve bars of thirty-seconds in 4/4 would be 12 × 32 = 384 notes; the generator lowers the
    // bar count until the notes fit, and 7 × 32 = 224.
    r.ApplySetup(MakeBlock({.TimeSignatures = {4}, .Plain = {6}, .Bars = 12}));
    PrepareCorrectionRhythm(r);
    EXPECT_LT(r.NoteCountOf(0), 256);
    EXPECT_EQ(r.Bars, 7); // 32 notes a bar: 8 bars would make 256
    EXPECT_GE(r.ChangeCount, 1);
}

// The rhythm mark screens on one parent, with sounds that play nowhere, playback recorded and the
// sound player restored afterwards.
struct CorrectionScreen : ::testing::Test {
    TScopedRhythmSettings settings;
    RecordingShellHooks hooks;
    TRecordingPlayback playback;
    QWidget parent;
    std::map<int, TExerciseBaseClass*> screens = CreateRhythmMarkScreens(&parent);
    TExerciseSetupRec setup = DefaultExerciseSetup();
    TSoundPlayer savedPlayer = SetSoundPlayer({[](const std::string&) { return true; }, [] {}});

    // The metronome is kept from playing with the rhythm, which the note-on count in the first
    // test relies on.
    CorrectionScreen() { Settings.PlayRhythmWithMetronome = 0; }
    TRhythmCorrection& Screen()
    {
        auto& s = *static_cast<TRhythmCorrection*>(screens.at(6));
        s.Setup = &setup;
        s.Output = playback.Out.get();
        s.Seq = &playback.Seq;
        playback.Out->CueWindows.Exercises[ExRhythmErrorDetection] = &playback.Screen;
        playback.Out->CueWindows.CurrentExercise = ExRhythmErrorDetection;
        return s;
    }
    ~CorrectionScreen() override { SetSoundPlayer(savedPlayer); }
};

TEST_F(CorrectionScreen, QuestionPlaysTheChangedRhythmAndMarksAreScored)
{
    setup.RhythmErrorDetection = MakeBlock({.TimeSignatures = {4}, .Plain = {2, 3}, .Bars = 2});
    setup.RhythmErrorDetection.Changes = 2;
    TRhythmCorrection& s = Screen();
    EXPECT_EQ(s.ExerciseNumber, 6);
    s.resize(800, 500);
    s.SetExerciseSetup();
    // Calls made while the setup is applied are dropped, so only the question's playback is
    // counted.
    playback.Seq.Calls.clear();
    s.NewQuestion();
    tCorrectionRhythm& r = *s.Rhythm;
    ASSERT_GE(r.ChangeCount, 1);
    EXPECT_EQ(s.PlayCount, 1);
    EXPECT_TRUE(s.PlayingChanged);
    const auto& calls = playback.Seq.Calls;
    const bool started = std::any_of(calls.begin(), calls.end(), [](const std::string& c) {
        return c.size() > 6 && c.compare(c.size() - 6, 6, "cue 33") == 0;
    });
    EXPECT_TRUE(started); // the end of the last bar
    EXPECT_NE(std::find(calls.begin(), calls.end(), "start"), calls.end());
    // The changed list is what is played: a split adds a note, a rest removes a sounding one.
    const int onsPlayed = int(std::count_if(
        calls.begin(), calls.end(), [](const std::string& c) { return c.find("on 9 39 ") != std::string::npos; }));
    // Rests and tied continuations play no note, so only notes that are neither are counted
    // against the recorded note-ons.
    int sounding1 = 0;
    for (int i = tBasicRhythm::FirstIndex(1); i <= r.LastIndex(1); ++i)
        sounding1 += !r.Notes[size_t(i)].Rest && !r.Notes[size_t(i)].Tied;
    EXPECT_EQ(onsPlayed, sounding1);

    // Hearing the shown rhythm is not a play.
    s.StopPlaying(true, false);
    s.PlaySelected();
    EXPECT_EQ(s.PlayCount, 1);
    EXPECT_FALSE(s.PlayingChanged);

    // Cues: start, then a bar end per bar; after the last the answer is possible.
    s.HandleCommand(31);
    EXPECT_EQ(s.BarCounter, 0);
    for (int b = 0; b < r.Bars; ++b)
        s.HandleCommand(32);
    EXPECT_EQ(s.BarCounter, -1);
    EXPECT_TRUE(s.ButtonStates[3].Enabled);
    EXPECT_FALSE(s.ButtonStates[4].Enabled);

    // Marks by clicking: a note clicked twice is unmarked again.
    LayoutRhythm(r, 0, s.PaintBox_Orig->width());
    auto click = [&](int n) {
        s.PaintBox_OrigMouseDown(r.Notes[size_t(n)].X, r.Notes[size_t(n)].Row * RhythmRowHeight + 40);
    };
    const int firstChange = r.Changes[0].Note;
    // Two clicks on the same note mark and then unmark it.
    click(firstChange);
    click(firstChange);
    EXPECT_FALSE(s.Marks.test(size_t(firstChange)));
    for (int i = 0; i < r.ChangeCount; ++i)
        click(r.Changes[size_t(i)].Note);
    // Every change is marked and nothing else, so the answer scores 100.
    s.Button3Function();
    EXPECT_TRUE(s.QuestionAnswered);
    EXPECT_TRUE(s.AnswerCorrect);
    EXPECT_EQ(s.LastScore, 100);
    EXPECT_EQ(s.ScoreSum, 100);
    EXPECT_EQ(s.AnsweredCount, 1);
    EXPECT_EQ(s.InfoLabel->text(), LanguageToDisplay(LangText230));
    EXPECT_FALSE(s.Label_Changed->isHidden());
    // After the answer clicks change nothing and a second answer counts nothing.
    click(firstChange);
    EXPECT_TRUE(s.Marks.test(size_t(firstChange)));
    s.Button3Function();
    EXPECT_EQ(s.AnsweredCount, 1);
}

TEST_F(CorrectionScreen, WrongAnswerShowsFoundOfAll)
{
    setup.RhythmErrorDetection = MakeBlock({.TimeSignatures = {4}, .Plain = {3}, .Bars = 2});
    setup.RhythmErrorDetection.Changes = 2;
    TRhythmCorrection& s = Screen();
    s.SetExerciseSetup();
    s.NewQuestion();
    // Playback is stopped before the marks are set directly.
    s.StopPlaying(false, false);
    const tCorrectionRhythm& r = *s.Rhythm;
    ASSERT_EQ(r.ChangeCount, 2);
    // One of two changes marked and no wrong marks: 100 / 2 = 50, as in the score table.
    s.Marks.set(r.Changes[0].Note);
    s.Button3Function();
    EXPECT_FALSE(s.AnswerCorrect);
    EXPECT_EQ(s.LastScore, 50);
    EXPECT_EQ(s.ResultText, QStringLiteral("1 of 2 changes found"));
}

} // namespace
