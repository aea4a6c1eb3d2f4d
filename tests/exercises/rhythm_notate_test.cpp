// The rhythm dictation screen: note entry by clicks (insert, triplets, eraser, ties), undo, a
// question from setup to the played list, the cues and the answer.
#include "exercises/rhythm_notate.h"

#include "../engine/rhythm_test_support.h"
#include "core/exercise_setup.h"
#include "engine/grading.h"
#include "engine/rhythm_drawing.h"
#include "engine/rhythm_glyphs.h"
#include "engine/shell_hooks.h"
#include "engine/staff.h"
#include "exercises/rhythm_mark_screens.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>
#include <string>

using namespace kv;
using namespace kv::test;

namespace {

constexpr int kWidth = 600;
constexpr int kFirst = RhythmListCapacity + 1;

// The entry as "q r8 8t f8t": r rest, f filler rest, t triplet, . dotted, ~ tied.
std::string EntryText(const tNotationRhythm& r)
{
    static const char* names[] = {"", "w", "h", "q", "8", "16", "32"};
    std::string s;
    for (int i = kFirst; i <= r.LastIndex(1); ++i) {
        const TRhythmNote& n = r.Notes[size_t(i)];
        if (!s.empty())
            s += ' ';
        s += n.Filler ? "f" : n.Rest ? "r" : "";
        s += n.Tied ? "~" : "";
        s += names[n.Value];
        s += n.Kind == 1 ? "." : n.Kind == 2 ? "t" : "";
    }
    return s;
}

struct Entry : ::testing::Test {
    TScopedRhythmSettings settings;
    tNotationRhythm r;
    TNotationEntryState choice;

    void SetUp() override
    {
        r.ApplySetup(MakeBlock({.TimeSignatures = {4}, .Plain = {3}, .Bars = 2}));
        r.SelectTimeSignature(4);
        PrepareDictationRhythm(r);
    }
    // A click on entry note i (its head), after laying the entry out as the screen draws it.
    bool Click(int i, int dx = 0)
    {
        LayoutRhythm(r, 1, kWidth);
        const TRhythmNote& n = r.Notes[size_t(kFirst + i)];
        const int x = n.X + dx, y = n.Row * RhythmRowHeight + RhythmLineY;
        if (choice.NoteValue != 0 && !choice.TiedEntry)
            return InsertEntryNoteAt(r, x, y, choice);
        return choice.TiedEntry ? ToggleEntryTieAt(r, x, y) : EraseEntryNoteAt(r, x, y);
    }
    void Choose(int value, int mode = 0)
    {
        choice.NoteValue = uint8_t(value);
        choice.NotationMode = uint8_t(mode);
    }
};

TEST_F(Entry, PreparedEntryIsOneFillerRestPerBar)
{
    EXPECT_EQ(EntryText(r), "fw fw");
    EXPECT_EQ(r.UndoCount, 0);
    EXPECT_EQ(r.Notes[kFirst + 1].BarEnd, 2);
}

TEST_F(Entry, PreparedEntryIn34HasBarsOfThreeQuarters)
{
    r.ApplySetup(MakeBlock({.TimeSignatures = {3}, .Plain = {3}, .Bars = 2}));
    PrepareDictationRhythm(r);
    ASSERT_EQ(r.BarTicks, 2016);
    EXPECT_EQ(EntryText(r), "fw fw"); // an empty bar is a whole rest, three quarters long
    EXPECT_EQ(r.Notes[kFirst].Ticks, 2016);
    EXPECT_EQ(r.Notes[kFirst + 1].BarEnd, 2);
    EXPECT_EQ(r.UndoCount, 0);
}

TEST_F(Entry, InsertCompletesTheBarAndRefusesWhatDoesNotFit)
{
    Choose(3);
    ASSERT_TRUE(Click(0));
    EXPECT_EQ(EntryText(r), "q fq fh fw");
    Choose(3, 1); // a dotted quarter follows the written quarter
    ASSERT_TRUE(Click(1));
    EXPECT_EQ(EntryText(r), "q q. f8 fq fw");
    Choose(2); // a half does not fit in the 3 eighths left
    EXPECT_FALSE(Click(2));
    EXPECT_EQ(EntryText(r), "q q. f8 fq fw");
    choice.RestEntry = true;
    Choose(4);
    ASSERT_TRUE(Click(2));
    EXPECT_EQ(EntryText(r), "q q. r8 fq fw");
}

TEST_F(Entry, TripletInsertFillAndUndo)
{
    Choose(4, 2);
    ASSERT_TRUE(Click(0));
    EXPECT_EQ(EntryText(r), "8t f8t f8t fq fh fw");
    const int afterInsert = r.UndoCount;
    ASSERT_TRUE(Click(1)); // the next filler of the triplet is written
    EXPECT_EQ(EntryText(r), "8t 8t f8t fq fh fw");
    // One undo takes back the fill, the next the whole triplet.
    ASSERT_TRUE(r.Undo());
    r.RebuildBars();
    r.UpdateEntry();
    EXPECT_EQ(EntryText(r), "8t f8t f8t fq fh fw");
    EXPECT_EQ(r.UndoCount, afterInsert);
    ASSERT_TRUE(r.Undo());
    r.RebuildBars();
    r.UpdateEntry();
    EXPECT_EQ(EntryText(r), "fw fw");
    EXPECT_EQ(r.UndoCount, 0);
}

TEST_F(Entry, EraserAndTieActOnlyOnANoteHitWithinSixPixels)
{
    Choose(3);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Click(i));
    EXPECT_EQ(EntryText(r), "q q q q fw");
    choice.TiedEntry = true;
    EXPECT_FALSE(Click(1, 7));
    ASSERT_TRUE(Click(1, -6));
    EXPECT_EQ(EntryText(r), "q q ~q q fw");
    choice.TiedEntry = false;
    Choose(0);
    EXPECT_FALSE(Click(3, 7));
    EXPECT_EQ(EntryText(r), "q q ~q q fw");
    // Erasing the note that ends the bar leaves a filler rest: the bar keeps its length.
    ASSERT_TRUE(Click(3, 6));
    EXPECT_EQ(EntryText(r), "q q ~q fq fw");
    // Erasing a note inside the bar removes it (and the tie of the note after it).
    ASSERT_TRUE(Click(1));
    EXPECT_EQ(EntryText(r), "q q fh fw");
}

TEST_F(Entry, ErasingAWholeTripletRemovesTheGroup)
{
    Choose(4, 2);
    ASSERT_TRUE(Click(0));
    Choose(0);
    ASSERT_TRUE(Click(0));
    EXPECT_EQ(EntryText(r), "fw fw");
}

struct NotateScreen : ::testing::Test {
    TScopedRhythmSettings settings;
    RecordingShellHooks hooks;
    TRecordingPlayback playback;
    QWidget parent;
    std::map<int, TExerciseBaseClass*> screens = CreateRhythmMarkScreens(&parent);
    TExerciseSetupRec setup = DefaultExerciseSetup();
    TNotationEntryState choice;
    TSoundPlayer savedPlayer = SetSoundPlayer({[](const std::string&) { return true; }, [] {}});

    TRhythmNotate& Screen()
    {
        auto& s = *static_cast<TRhythmNotate*>(screens.at(11));
        s.Setup = &setup;
        s.Output = playback.Out.get();
        s.Seq = &playback.Seq;
        s.Entry = &choice;
        playback.Out->CueWindows.Exercises[ExRhythmDictation] = &playback.Screen;
        playback.Out->CueWindows.CurrentExercise = ExRhythmDictation;
        return s;
    }
    ~NotateScreen() override { SetSoundPlayer(savedPlayer); }
};

TEST_F(NotateScreen, QuestionEntryUndoAndAnswer)
{
    setup.RhythmDictation = MakeBlock({.TimeSignatures = {4}, .Plain = {3}, .Bars = 2});
    Settings.PassMark = 80;
    TRhythmNotate& s = Screen();
    EXPECT_EQ(s.ExerciseNumber, 11);
    s.resize(800, 500);
    s.SetExerciseSetup();
    s.ResetExercise(true);
    EXPECT_TRUE(s.QuestionAnswered);
    playback.Seq.Calls.clear();
    s.NewQuestion();
    tNotationRhythm& r = *s.Rhythm;
    EXPECT_FALSE(s.QuestionAnswered);
    EXPECT_EQ(s.PlayCount, 1);
    EXPECT_FALSE(s.PlayingEntry);
    const auto& calls = playback.Seq.Calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "start"), calls.end());
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.find("cue 63") != std::string::npos; }));
    EXPECT_TRUE(s.ButtonStates[4].Enabled);
    s.HandleCommand(61);
    for (int b = 0; b < r.Bars; ++b)
        s.HandleCommand(62);
    EXPECT_EQ(s.BarCounter, -1);
    EXPECT_TRUE(s.ButtonStates[3].Enabled);

    // Enter a quarter with the mouse, undo it, enter it again; hearing the entry is not a play.
    choice.NoteValue = 3;
    LayoutRhythm(r, 1, s.PaintBox_Staff->width());
    const TRhythmNote first = r.Notes[kFirst];
    s.PaintBox_StaffMouseDown(Qt::LeftButton, first.X, first.Row * RhythmRowHeight + RhythmLineY);
    EXPECT_EQ(EntryText(r).substr(0, 2), "q ");
    EXPECT_TRUE(s.UndoEnabled);
    s.Undo();
    EXPECT_EQ(EntryText(r), "fw fw");
    EXPECT_FALSE(s.UndoEnabled);
    s.PlaySelected();
    EXPECT_TRUE(s.PlayingEntry);
    EXPECT_EQ(s.PlayCount, 1);
    s.StopPlaying(true, false);

    // The question copied into the entry is right.
    r.NoteEnd[1] = RhythmListCapacity;
    for (int i = 1; i <= r.LastIndex(0); ++i) {
        TRhythmNote n = r.Notes[size_t(i)];
        n.Filler = 0;
        r.InsertNote(0, n, 1);
    }
    s.Button3Function();
    EXPECT_TRUE(s.QuestionAnswered);
    EXPECT_EQ(s.LastScore, 100);
    EXPECT_TRUE(s.AnswerCorrect);
    EXPECT_EQ(s.AnsweredCount, 1);
    EXPECT_EQ(s.ScoreSum, 100);
    EXPECT_EQ(r.UndoCount, 0);
    EXPECT_FALSE(s.Label_Staff2header->isHidden());
    // Once answered, clicks and undo change nothing.
    const std::string answered = EntryText(r);
    s.PaintBox_StaffMouseDown(Qt::LeftButton, first.X, first.Row * RhythmRowHeight + RhythmLineY);
    EXPECT_EQ(EntryText(r), answered);
}

TEST_F(NotateScreen, EmptyEntryScoresBelowThePassMark)
{
    setup.RhythmDictation = MakeBlock({.TimeSignatures = {4}, .Plain = {3}, .Bars = 1});
    Settings.PassMark = 80;
    TRhythmNotate& s = Screen();
    s.SetExerciseSetup();
    s.NewQuestion();
    s.StopPlaying(false, false);
    s.Button3Function();
    EXPECT_FALSE(s.AnswerCorrect);
    EXPECT_LT(s.LastScore, 80);
    EXPECT_EQ(s.ScoreSum, s.LastScore);
}

} // namespace
