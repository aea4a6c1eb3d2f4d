// The exercise base: stopwatch and answer timing on a virtual clock, permission masking, question
// button states across deactivation, the abstract operations, the instrument and clap helpers.
#include "engine/exercise_base.h"

#include "core/exercise_numbers.h"
#include "core/settings.h"
#include "engine/clap_pad.h"
#include "engine/grading.h"
#include "engine/piano.h"
#include "engine/rhythm.h"
#include "engine/staff.h"
#include "engine/shell_hooks.h"
#include "platform/clock.h"
#include "platform/runtime.h"
#include "platform/window_message.h"

#include <QAction>
#include <QCoreApplication>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QKeyEvent>
#include <QResizeEvent>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kv {
namespace {

// Times are fractions of a day, so one second is 1/86400. VirtualClock::Advance takes
// milliseconds: 90'000 below turns into 90 * Second of WorkTime.
constexpr double Second = 1.0 / 86400.0;

// Five question actions and the undo action, installed in the global table for one test.
struct ActionsFixture {
    // Each action is owned here and lent to the global QuestionActions table; the undo action is
    // handed to the shell hooks.
    ActionsFixture()
    {
        for (size_t i = 0; i < 5; ++i) {
            actions[i] = std::make_unique<QAction>();
            QuestionActions[i] = actions[i].get();
        }
        hooks.undoAction = &undo;
    }
    // Clears the navigation tables and nulls the global slots before the owned actions are
    // destroyed, so a later test finds no pointer to a deleted action.
    ~ActionsFixture()
    {
        ClearNavigationTables();
        QuestionActions.fill(nullptr);
    }
    RecordingShellHooks hooks;
    std::array<std::unique_ptr<QAction>, 5> actions;
    QAction undo;
};

TEST(ExerciseBaseTiming, StopwatchAddsOnlyPeriodsBetweenZeroAndOneDay)
{
    VirtualClock clock;
    RecordingShellHooks hooks;
    TExerciseBaseClass s;
    s.SetExerciseNumber(1);

    s.StopStopwatch(); // never started: nothing
    EXPECT_EQ(s.WorkTime, 0);

    const double t0 = NowDateTime();
    s.StartStopwatch();
    // The first start is stamped with the clock's time, and the shell is asked to show the
    // exercise time.
    EXPECT_DOUBLE_EQ(s.FirstStart, t0);
    EXPECT_TRUE(hooks.Called("ShowExerciseTime"));
    clock.Advance(90'000);
    // Stopping adds the 90 seconds since the start and sets StopwatchStart back to 0; with
    // StopwatchStart at 0, the first StopStopwatch above added nothing.
    s.StopStopwatch();
    EXPECT_NEAR(s.WorkTime, 90 * Second, 1e-9);
    EXPECT_EQ(s.StopwatchStart, 0);

    s.StartStopwatch(); // FirstStart stays the first start
    EXPECT_DOUBLE_EQ(s.FirstStart, t0);
    clock.SetDateTime(NowDateTime() + 1.5); // the clock jumps more than a day
    // A period of 1.5 days lies outside the accepted range, so WorkTime keeps its 90 seconds.
    s.StopStopwatch();
    EXPECT_NEAR(s.WorkTime, 90 * Second, 1e-9);
}

TEST(ExerciseBaseTiming, AnswerTimeRunsFromNewQuestionToFeedback)
{
    VirtualClock clock;
    RecordingShellHooks hooks;
    TExerciseBaseClass s;
    s.SetExerciseNumber(1);

    s.NewQuestion();
    EXPECT_GT(s.QuestionStart, 0);
    clock.Advance(5'000);
    // NewQuestion left a nonzero QuestionStart. Feedback adds the 5 seconds since then and closes
    // the question by setting QuestionStart to 0.
    s.AnswerFeedback(true);
    EXPECT_NEAR(s.AnswerTime, 5 * Second, 1e-9);
    EXPECT_EQ(s.QuestionStart, 0);

    s.NewQuestion(); // answered at the same time stamp: nothing added
    s.AnswerFeedback(true);
    EXPECT_NEAR(s.AnswerTime, 5 * Second, 1e-9);

    s.NewQuestion();
    clock.SetDateTime(NowDateTime() + 2.0); // more than a day later
    s.AnswerFeedback(false);
    EXPECT_NEAR(s.AnswerTime, 5 * Second, 1e-9);

    s.AnswerFeedback(false); // no open question (QuestionStart 0)
    EXPECT_NEAR(s.AnswerTime, 5 * Second, 1e-9);
}

TEST(ExerciseBaseTiming, ResetOfCurrentScreenRestartsTheRunningPeriod)
{
    VirtualClock clock;
    ActionsFixture f;
    // ResetExercise acts on the running period only for the screen the hooks report as current,
    // here exercise 1.
    f.hooks.currentExercise = 1;
    TExerciseBaseClass s;
    s.SetExerciseNumber(1);

    s.StartStopwatch();
    clock.Advance(60'000);
    s.ResetExercise(false); // keeps the work so far, a new period starts now
    EXPECT_NEAR(s.WorkTime, 60 * Second, 1e-9);
    EXPECT_DOUBLE_EQ(s.StopwatchStart, NowDateTime());

    s.AnsweredCount = 4;
    s.ScoreSum = 3;
    clock.Advance(60'000);
    s.ResetExercise(true); // statistics gone; the first start is set again by the restart
    EXPECT_EQ(s.WorkTime, 0);
    EXPECT_EQ(s.AnsweredCount, 0);
    EXPECT_EQ(s.ScoreSum, 0);
    EXPECT_DOUBLE_EQ(s.FirstStart, NowDateTime());
    EXPECT_DOUBLE_EQ(s.StopwatchStart, NowDateTime());
    // A full reset also hides the feedback icon.
    EXPECT_FALSE(s.FeedbackIcon->isVisibleTo(&s));
}

TEST(ExerciseBaseTiming, ResetOfCurrentScreenStopsAnEnabledQuestion)
{
    ActionsFixture f;
    f.hooks.currentExercise = 2;
    TExerciseBaseClass s;
    s.SetExerciseNumber(2);
    int stops = 0;
    // Counts triggers of the fifth question action, which a reset of the current screen fires.
    QObject::connect(QuestionActions[4], &QAction::triggered, [&] { ++stops; });
    QuestionActions[4]->setEnabled(false);
    s.ResetExercise(false);
    // A disabled action is not triggered; once it is enabled, one reset triggers it once.
    EXPECT_EQ(stops, 0);
    QuestionActions[4]->setEnabled(true);
    s.ResetExercise(false);
    EXPECT_EQ(stops, 1);
    f.hooks.currentExercise = 3; // not current: the main window's action is left alone
    s.ResetExercise(false);
    EXPECT_EQ(stops, 1);
}

TEST(ExerciseBasePermissions, MaskedWithTheForcedOffAndForcedOnTables)
{
    struct Case {
        int exercise;
        uint32_t userIn, forcedIn, userOut, forcedOut;
    };
    // Each case starts from the given user and forced sets; the outputs show which bits the
    // exercise's tables remove or force on.
    const uint32_t all = 0xFFFFFFFF;
    const Case cases[] = {
        {1, all, 0, all, 0},
        {3, all, all, ~0x01E00DF1u, ~0x01E00DF1u}, // removed from both sets
        {4, all, 0, ~0x0080100Fu, 0x00001000},     // auto repeat: forced on, not the user's
        {5, all, all, ~0x0280100Fu, ~0x0280100Fu}, // staff is in both tables: off wins
        {9, all, 0, ~0x00000009u, 0x00000008},
        {12, 0x22, 0x11, 0x22, 0x10},
    };
    // Exercise 4 traced: the user set loses 0x0080100F, while the forced set, empty before, gains
    // 0x1000. Exercise 12 keeps the user's 0x22 and drops 0x01 from the forced 0x11.
    for (const Case& c : cases) {
        TAnswerPermissions p;
        p.UserChoice = c.userIn;
        p.Forced = c.forcedIn;
        MaskPermissions(c.exercise, p);
        EXPECT_EQ(p.UserChoice, c.userOut) << "exercise " << c.exercise;
        EXPECT_EQ(p.Forced, c.forcedOut) << "exercise " << c.exercise;
    }
    TAnswerPermissions p;
    // Exercise numbers run from 1 to 12; 0 and 13 raise RangeError.
    EXPECT_THROW(MaskPermissions(0, p), RangeError);
    EXPECT_THROW(MaskPermissions(13, p), RangeError);
    for (int n = 1; n <= 12; ++n) { // the same tables as the setup layer's own corrections
        // Mixed bit patterns let any difference between the two functions show up in both sets.
        TAnswerPermissions a, b;
        a.UserChoice = b.UserChoice = 0xA5A5F0F0;
        a.Forced = b.Forced = 0x0F0F5A5A;
        MaskPermissions(n, a);
        ApplyExerciseMasks(n, b);
        EXPECT_EQ(a.UserChoice, b.UserChoice) << n;
        EXPECT_EQ(a.Forced, b.Forced) << n;
    }
}

TEST(ExerciseBasePermissions, ScreenMasksItsCopyAndStartsWithTheDefaultBytes)
{
    TExerciseBaseClass s;
    // A fresh screen has auto-repeat delay 10, no user choices, no tutor lesson (-1) and image 1
    // on the fifth button.
    EXPECT_EQ(s.Permissions.AutoRepeatDelay, 10);
    EXPECT_EQ(s.Permissions.UserChoice, 0u);
    EXPECT_EQ(s.TutorLessonNumber, -1);
    EXPECT_EQ(s.ButtonStates[4].ImageIndex, 1);
    EXPECT_THROW(s.SetExerciseSetup(), RangeError); // no exercise number yet
    s.SetExerciseNumber(4);
    s.Permissions.UserChoice = 0xFFFFFFFF;
    // With exercise 4 the screen masks its own copy as in the table above: bit 0x1000 leaves the
    // user set and is the only forced bit afterwards.
    s.SetExerciseSetup();
    EXPECT_EQ(s.Permissions.UserChoice & 0x1000, 0u);
    EXPECT_EQ(s.Permissions.Forced, 0x1000u);
    EXPECT_EQ(s.FeedbackIcon->x(), 66);
}

TEST(ExerciseBasePermissions, MelodyBlockForbidsWhatItsMelodyCannotShow)
{
    struct Case {
        uint8_t toneCount, scale;
        uint32_t expected; // melodic dictation's forced-off mask
    };
    const Case cases[] = {
        {4, 1, 0x00000001},  // major: key name and key signature available
        {4, 9, 0x01000101},  // whole-tone: no key signature, no key name
        {1, 10, 0x01000181}, // chromatic with one tone: first tone off as well
        {8, 6, 0x00000001},  {8, 5, 0x01000001},
    };
    for (const Case& c : cases) {
        // Byte 0 of the melody block is the tone count and byte 3 the scale; the other bytes stay
        // 0.
        uint8_t block[8] = {c.toneCount, 0, 0, c.scale};
        TAnswerPermissions p;
        p.UserChoice = 0xFFFFFFFF;
        p.Forced = 0xFFFFFFFF;
        // Both sets start full, so the bits that end up cleared are exactly the ones removed.
        MaskPermissions(NumberOf(TExercise::MelodicDictation), p, MelodyOptionsOff(block));
        EXPECT_EQ(~p.Forced, c.expected) << int(c.scale) << " " << int(c.toneCount);
        // The user set also loses the exercise's own table bits; masking those out with
        // ExerciseMaskB[9] leaves only the melody's share to compare.
        EXPECT_EQ(~p.UserChoice & ~ExerciseMaskB[9], c.expected) << int(c.scale) << " " << int(c.toneCount);
    }
}

TEST(ExerciseBaseButtons, StatesCaptionsPicturesAndUndoSurviveSwitchingAway)
{
    ActionsFixture f;
    // The button pictures are filled and the five buttons created on a main window widget before
    // any screen takes them.
    FillNavigationButtonImages();
    QWidget mainWindow;
    CreateNavigationButtons(&mainWindow);
    TExerciseBaseClass one, two;
    one.SetExerciseNumber(1);
    two.SetExerciseNumber(2);
    for (int i = 0; i < 5; ++i) {
        one.SetButtonCaption(i, QStringLiteral("one %1").arg(i));
        two.SetButtonCaption(i, QStringLiteral("two %1").arg(i));
    }
    one.SetButtonImage(1, Image_PlayQuestion);
    one.SetButtonImage(3, Image_Evaluate);
    two.SetButtonImage(1, Image_PlayA);
    two.SetButtonImage(2, Image_PlayB);
    // Image index 11 and button index 5 are out of range and raise RangeError.
    EXPECT_THROW(one.SetButtonImage(1, 11), RangeError);
    EXPECT_THROW(one.SetButtonEnabled(5, true), RangeError);
    two.SetButtonEnabled(2, true); // not current: saved

    f.hooks.currentExercise = 1;
    // Exercise 1 is current, so activation moves the navigation buttons onto it, and its enable
    // calls go straight to the actions.
    one.ActivateExercise();
    const std::array<bool, 5> oneStates = {true, false, true, false, true};
    for (int i = 0; i < 5; ++i)
        one.SetButtonEnabled(i, oneStates[size_t(i)]);
    f.undo.setEnabled(true);
    EXPECT_EQ(NavigationButtons[0]->parentWidget(), &one);

    // Leaving one saves its states, captions, pictures and undo state. Activating two puts back
    // what two saved earlier: button 2 enabled, button 0 not, its captions and pictures, and undo
    // off.
    one.DeactivateExercise();
    f.hooks.currentExercise = 2;
    two.ActivateExercise();
    EXPECT_EQ(NavigationButtons[3]->parentWidget(), &two);
    EXPECT_TRUE(QuestionActions[2]->isEnabled());
    EXPECT_FALSE(QuestionActions[0]->isEnabled());
    EXPECT_EQ(QuestionActions[1]->text(), QStringLiteral("two 1"));
    EXPECT_FALSE(f.undo.isEnabled());
    EXPECT_EQ(NavigationButtons[1]->Picture().cacheKey(), NavigationButtonImages[Image_PlayA].cacheKey());
    // A change made while two is active is captured when two is left, as the check on
    // two.ButtonStates[0] below shows.
    QuestionActions[0]->setEnabled(true);

    two.DeactivateExercise();
    f.hooks.currentExercise = 1;
    // Returning to one restores its five states and captions, undo on, and its pictures; button 2
    // shows NewQuestion, which one never set.
    one.ActivateExercise();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(QuestionActions[size_t(i)]->isEnabled(), oneStates[size_t(i)]) << i;
        EXPECT_EQ(QuestionActions[size_t(i)]->text(), QStringLiteral("one %1").arg(i));
    }
    EXPECT_TRUE(f.undo.isEnabled());
    EXPECT_EQ(NavigationButtons[1]->Picture().cacheKey(), NavigationButtonImages[Image_PlayQuestion].cacheKey());
    EXPECT_EQ(NavigationButtons[2]->Picture().cacheKey(), NavigationButtonImages[Image_NewQuestion].cacheKey());
    EXPECT_EQ(NavigationButtons[3]->Picture().cacheKey(), NavigationButtonImages[Image_Evaluate].cacheKey());
    EXPECT_TRUE(two.ButtonStates[0].Enabled); // what two had when it was left
    // No navigation button holds the focus after the switches.
    EXPECT_EQ(FocusedNavigationButton, -1);
    // The buttons stand in a row, 14 pixels apart on a wide window.
    for (size_t i = 1; i < 5; ++i)
        EXPECT_EQ(NavigationButtons[i]->x(), NavigationButtons[i - 1]->x() + NavigationButtons[i - 1]->width() + 14);
}

// A screen that supplies nothing: every "abstract" operation raises a catchable error.
TEST(ExerciseBaseAbstract, UnsuppliedOperationsRaiseACatchableError)
{
    TExerciseBaseClass s;
    tClapExercise clap;
    // Each entry pairs an operation's name with a call; the raised error's text must contain that
    // name.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"AutoNewQuestTimerTimer", [&] { s.AutoNewQuestTimerTimer(nullptr); }},
        {"MidiInput", [&] { s.MidiInput(0x90'3C'40); }},
        {"HandleCommand", [&] { s.HandleCommand(57); }},
        {"PlayQuestion", [&] { s.PlayQuestion(); }},
        {"PlaySelected", [&] { s.PlaySelected(); }},
        {"Button3Function", [&] { s.Button3Function(); }},
        {"StopPlaying", [&] { s.StopPlaying(true, true); }},
        {"Undo", [&] { s.Undo(); }},
        {"ArrangeLayout", [&] { s.ArrangeLayout(); }},
        {"ClapDown", [&] { clap.ClapDown(0, 0, 0); }},
    };
    for (const auto& [name, call] : calls) {
        try {
            call();
            // Reached only when the call returned without raising.
            ADD_FAILURE() << name << " did not raise";
        } catch (const AbstractMethodError& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos);
        }
    }
    // A sequencer cue for a screen without a handler is swallowed, not thrown into the event loop.
    PostWindowMessage(&s, CM_SequencerEvent, 55, 0);
    // sendPostedEvents delivers the cue right away, so the handler runs before the test ends.
    QCoreApplication::sendPostedEvents(&s);
}

TEST(ExerciseBaseMessages, CuesReachHandleCommandAndCloseIsRefused)
{
    // Overriding HandleCommand alone is enough to receive sequencer cues; the message's first
    // parameter arrives as the command code.
    struct Screen : TExerciseBaseClass {
        std::vector<int> codes;
        void HandleCommand(int code) override { codes.push_back(code); }
    } s;
    PostWindowMessage(&s, CM_SequencerEvent, 52, 0);
    PostWindowMessage(&s, CM_SequencerEvent, 57, 0);
    QCoreApplication::sendPostedEvents(&s);
    // Cues arrive in the order they were posted.
    EXPECT_EQ(s.codes, (std::vector<int>{52, 57}));
    s.show();
    // close() is refused: it returns false and the screen stays visible.
    EXPECT_FALSE(s.close());
    EXPECT_TRUE(s.isVisible());
}

TEST(ExerciseBaseFeedback, IconLevelMovesTheInfoLabels)
{
    RecordingShellHooks hooks;
    TExerciseBaseClass s;
    QLabel info(&s), info2(&s);
    s.InfoLabel = &info;
    s.InfoLabel2 = &info2;
    // Level 3 shows the icon with Tag 15 and moves both info labels from x 8 to 8 + 46 to clear
    // it; level 0 hides it, sets Tag -1 and moves them back.
    s.ShowFeedbackIcon(3);
    EXPECT_TRUE(s.FeedbackIcon->isVisibleTo(&s));
    EXPECT_EQ(s.FeedbackIcon->property("Tag").toInt(), 15);
    EXPECT_EQ(info.x(), 8 + 46);
    EXPECT_EQ(info2.x(), 8 + 46);
    s.ShowFeedbackIcon(0);
    EXPECT_FALSE(s.FeedbackIcon->isVisibleTo(&s));
    EXPECT_EQ(s.FeedbackIcon->property("Tag").toInt(), -1);
    EXPECT_EQ(info.x(), 8);
    hooks.tutorMode = true;
    s.NewQuestion(); // level 6, lesson and limit displays refreshed
    // Level 6 gives Tag 18, 12 above the level, as 3 gave 15.
    EXPECT_EQ(s.FeedbackIcon->property("Tag").toInt(), 18);
    EXPECT_TRUE(hooks.Called("ShowLessonInfo"));
    EXPECT_TRUE(hooks.Called("ShowLimitInfo"));
}

TEST(ExerciseBaseNotation, NextNoteValueStepsThroughTheAllowedValues)
{
    struct Case {
        uint8_t value, set, next;
    };
    // Bit n of the set allows value n, and the result is the lowest allowed value above the
    // current one. Past the highest allowed value the result is 0, as 6 → 0 and 4 → 0 show, and an
    // empty set gives 0.
    const Case cases[] = {
        {6, 0xFF, 0},        {0, 0xFF, 1},        {3, 0xFF, 4},
        {1, 0b0001'0100, 2}, {2, 0b0001'0100, 4}, {4, 0b0001'0100, 0}, // 5 and 6 not allowed: the eraser
        {5, 0b0100'0000, 6}, {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextNoteValueAfter(c.value, c.set), c.next) << int(c.value) << " " << int(c.set);
    RecordingShellHooks hooks;
    TExerciseBaseClass s;
    // Values 1, 2 and 3 are allowed; from 3, the highest, the step wraps to 0 and the notation
    // actions are refreshed.
    s.NoteValueSet = 0b0000'1110;
    uint8_t noteValue = 3;
    NextNoteValue(s, noteValue);
    EXPECT_EQ(noteValue, 0);
    EXPECT_TRUE(hooks.Called("UpdateNotationActions"));
}

TEST(InstrumentExercise, ClefChoiceFromTheRange)
{
    struct Case {
        int c, high, low, current, kind;
    };
    // Setting 1 picks by range: 48..72 gives 0, 55..70 gives 1 and 40..64 gives 2. Setting 0 keeps
    // the current kind 2, and setting 6 gives 9, the current kind.
    const Case cases[] = {
        {1, 72, 48, 9, 0}, {1, 70, 55, 9, 1}, {1, 64, 40, 9, 2}, {2, 64, 40, 9, 4}, {2, 70, 55, 9, 3},
        {3, 64, 40, 9, 3}, {5, 64, 40, 9, 5}, {6, 64, 40, 9, 9}, {0, 64, 40, 2, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseClefKind(c.c, c.high, c.low, c.current), c.kind) << c.c << " " << c.high << " " << c.low;

    // The clef setting is global, so it is saved here and put back at the end.
    const uint8_t savedClef = Settings.Clef[0];
    Settings.Clef[0] = 1;
    tInstrumentExercise s;
    // Without an exercise number ChooseClef raises RangeError.
    EXPECT_THROW(s.ChooseClef(), RangeError);
    s.SetExerciseNumber(4); // a rhythm exercise has no clef
    EXPECT_THROW(s.ChooseClef(), RangeError);
    s.SetExerciseNumber(1);
    s.RangeHigh = 64;
    s.RangeLow = 40;
    // Exercise 1 with range 40..64 under setting 1 gives kind 2, as in the table row.
    s.ChooseClef();
    EXPECT_EQ(s.StaffClefKind, 2);
    Settings.Clef[0] = savedClef;
}

TEST(InstrumentExercise, PanesFollowTheQuestionRange)
{
    // Shifts go in octaves of 12. Question 36..60 starts 12 below keys 48..84, so -12; 85 is 1
    // above 84 and needs +12. 20 is 28 below 48 and needs three octaves, -36; a range already
    // inside needs none.
    EXPECT_EQ(OctaveShiftToShow(48, 84, 36, 60), -12);
    EXPECT_EQ(OctaveShiftToShow(48, 84, 50, 85), 12);
    EXPECT_EQ(OctaveShiftToShow(48, 84, 20, 60), -36);
    EXPECT_EQ(OctaveShiftToShow(48, 84, 48, 84), 0);

    tInstrumentExercise s;
    s.PianoPane = {true, 48, 84};
    s.GuitarPane = {false, 40, 88};
    s.StaffPane.Visible = false;
    s.RangeLow = 36;
    s.RangeHigh = 60;
    // The piano shifted by -12 shows 36..72, which becomes the answer range while the staff is
    // hidden.
    s.FitInstrumentRange();
    EXPECT_EQ(s.PianoPane.OctaveShift, -12);
    EXPECT_EQ(s.AnswerLow, 36);
    EXPECT_EQ(s.AnswerHigh, 72);
    s.StaffPane.Visible = true;
    // With the staff visible the answer range reaches up to 95.
    s.FitInstrumentRange();
    EXPECT_EQ(s.AnswerLow, 36);
    EXPECT_EQ(s.AnswerHigh, 95);
    s.PianoPane = {true, 12, 120};
    // Keys 12..120 with the staff shown give an answer range of only 21..108.
    s.FitInstrumentRange();
    EXPECT_EQ(s.AnswerLow, 21);
    EXPECT_EQ(s.AnswerHigh, 108);
    // A piano not laid out yet shows no keys: it is not moved and answers no note until it is.
    s.PianoPane = {true, 0, 0};
    s.StaffPane.Visible = false;
    s.FitInstrumentRange();
    EXPECT_EQ(s.PianoPane.OctaveShift, 0);
    EXPECT_GT(s.AnswerLow, s.AnswerHigh);
}

TEST(InstrumentExercise, PaneHeights)
{
    struct Case {
        int height;
        bool piano, guitar, staff;
        int p, g, s;
    };
    // Six strings, a guitar bottom frame of 10 pixels.
    const Case cases[] = {
        {400, true, false, true, 186, 0, 214}, // piano rounded down to a multiple of 6
        {500, true, false, false, 214, 0, 0},
        {100, true, false, true, 149, 0, 90}, // too little room: the minimum heights
        {300, false, true, false, 0, 173, 0},
        {100, false, true, false, 0, 113, 0},
        {600, true, true, true, 195, 172, 233},
        {300, true, true, false, 150, 150, 0},
        {200, false, false, true, 0, 0, 200},
    };
    // The parts share the height when it allows: 186 + 214 = 400, 195 + 172 + 233 = 600, 150 + 150
    // = 300, with 186 = 31 × 6. At a height of 100, the minimums 149 and 90 exceed it.
    for (const Case& c : cases) {
        const TInstrumentHeights h = ComputeInstrumentHeights(c.height, c.piano, c.guitar, c.staff, 6, 10);
        EXPECT_EQ(h.Piano, c.p) << c.height;
        EXPECT_EQ(h.Guitar, c.g) << c.height;
        EXPECT_EQ(h.Staff, c.s) << c.height;
    }
    tInstrumentExercise s;
    s.resize(800, 600);
    s.PianoPane.Visible = true;
    s.PianoPane.FrameLeftMargin = 5;
    s.ArrangeInstruments(500);
    EXPECT_EQ(s.PianoPane.Height, 210);
    // The pane is the screen's 800 less twice the 5-pixel margin: 790.
    EXPECT_EQ(s.PianoPane.Width, 790);
    EXPECT_EQ(s.GuitarPane.Height, 0);
}

TEST(InstrumentExercise, WorksOnTheScreensStaffAndPiano)
{
    const uint8_t savedClef = Settings.Clef[0];
    Settings.Clef[0] = 1;
    tInstrumentExercise s;
    s.resize(800, 600);
    TSheet sheet;
    tPiano piano;
    // The left frame's x of 6 serves as the margin, so the pane width later is 800 - 12.
    QWidget keys(&s), leftFrame(&s);
    leftFrame.move(6, 0);
    piano.KeysBox = &keys;
    piano.LeftFrame = &leftFrame;
    piano.LowNote = 48;
    piano.HighNote = 84;
    s.Sheet = &sheet;
    s.Piano = &piano;
    s.SetExerciseNumber(2);
    s.RangeLow = 36;
    s.RangeHigh = 60;
    s.ChooseClef();
    EXPECT_EQ(sheet.ClefKind, 2); // the range lies below middle C: the lower staff
    // A stale sheet shift of 7 is reset to 0 by the fit, while the piano takes the -12 shift.
    sheet.OctaveShift = 7;
    s.FitInstrumentRange();
    EXPECT_EQ(piano.OctaveShift, -12);
    EXPECT_EQ(sheet.OctaveShift, 0);
    // With the sheet visible, the answer range is the staff's own range.
    EXPECT_EQ(s.AnswerLow, StaffLowNote);
    EXPECT_EQ(s.AnswerHigh, StaffHighNote);
    sheet.SetVisible(false);
    s.FitInstrumentRange();
    EXPECT_EQ(s.AnswerLow, 36);
    EXPECT_EQ(s.AnswerHigh, 72);
    s.ArrangeInstruments(500); // piano alone
    EXPECT_EQ(piano.PaneHeight, 210);
    EXPECT_EQ(piano.PaneWidth, 800 - 12);
    // The screen was declared before the sheet and piano, so it is destroyed after them; clearing
    // its pointers leaves it none to objects already gone.
    s.Sheet = nullptr;
    s.Piano = nullptr;
    Settings.Clef[0] = savedClef;
}

TEST(ClapExercise, ThePadsClapsReachTheScreen)
{
    struct Screen : tClapExercise {
        std::vector<int> downs;
        void ClapDown(int source, int64_t, int velocity) override { downs.push_back(source * 1000 + velocity); }
    } s;
    // The screen creates its own pad and rhythm, with the pad as its child.
    ASSERT_NE(s.ClapControl, nullptr);
    ASSERT_NE(s.Rhythm, nullptr);
    EXPECT_EQ(s.ClapControl->parentWidget(), &s);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(s.ClapControl, &press);
    // The pad's press arrives with source 0 and velocity 0, recorded as 0 * 1000 + 0.
    EXPECT_EQ(s.downs, (std::vector<int>{0}));
    s.ClapControl->SetPressed(true);
    // A silent release at time 0 also clears the pad's pressed state.
    s.ClapUp(true, 0);
    EXPECT_FALSE(s.ClapControl->Pressed());

    tClapExercise bare; // a screen without ClapDown: the pad's clap is dropped, nothing escapes
    QApplication::sendEvent(bare.ClapControl, &press);
}

TEST(ClapExercise, MouseOnTheScreenOrAWatchedPartClapsKeysGoToTheMainWindowResizesLayOut)
{
    RecordingShellHooks hooks;
    struct Screen : tClapExercise {
        int downs = 0, ups = 0, layouts = 0;
        void ClapDown(int, int64_t, int) override { ++downs; }
        void DrawClapReleased() override { ++ups; }
        void ArrangeLayout() override { ++layouts; }
        using tClapExercise::WatchForClaps;
    } s;
    auto* watched = new QPushButton(&s); // takes its own presses: nothing goes on to the screen
    auto* other = new QPushButton(&s);
    // Only buttons passed to WatchForClaps turn their presses and releases into claps.
    s.WatchForClaps({watched});
    auto mouse = [](QWidget* w, QEvent::Type type) {
        QMouseEvent e(type, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    mouse(watched, QEvent::MouseButtonPress);
    mouse(watched, QEvent::MouseButtonRelease);
    EXPECT_EQ(s.downs, 1);
    EXPECT_EQ(s.ups, 1);
    mouse(other, QEvent::MouseButtonPress);
    EXPECT_EQ(s.downs, 1) << "a part not watched is no clap";
    // Presses on the screen's own area also clap, giving the second down and up.
    mouse(&s, QEvent::MouseButtonPress);
    mouse(&s, QEvent::MouseButtonRelease);
    EXPECT_EQ(s.downs, 2);
    EXPECT_EQ(s.ups, 2);

    QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::ShiftModifier);
    QApplication::sendEvent(&s, &down);
    QApplication::sendEvent(&s, &up);
    const std::string shift = std::to_string(int(Qt::ShiftModifier));
    // Key presses and releases on a clap screen are passed to the main window's FormKeyDown and
    // FormKeyUp with the key code and the modifier bits.
    EXPECT_EQ(hooks.calls,
              (std::vector<std::string>{"FormKeyDown " + std::to_string(int(Qt::Key_Escape)) + " " + shift,
                                        "FormKeyUp " + std::to_string(int(Qt::Key_Escape)) + " " + shift}));
    hooks.calls.clear();
    TExerciseBaseClass plain; // a screen that keeps its keys
    QApplication::sendEvent(&plain, &down);
    EXPECT_TRUE(hooks.calls.empty());

    // Laid out on a resize only once the info label exists.
    QResizeEvent resize(QSize(500, 400), QSize(400, 300));
    QApplication::sendEvent(&s, &resize);
    // Before InfoLabel is set, a resize lays nothing out.
    EXPECT_EQ(s.layouts, 0);
    QLabel info(&s);
    s.InfoLabel = &info;
    QApplication::sendEvent(&s, &resize);
    EXPECT_EQ(s.layouts, 1);
    // The label is destroyed before the screen, so the pointer is cleared.
    s.InfoLabel = nullptr;
}

TEST(ClapExercise, ClapUpEndsTheClapAndItsSound)
{
    struct Screen : tClapExercise {
        std::vector<int64_t> ends;
        int released = 0;
        void RecordClapEnd(int64_t time) override { ends.push_back(time); }
        void DrawClapReleased() override { ++released; }
    } s;
    int stops = 0;
    // The sound player counts stops; the previous player and the global delay are restored at the
    // end.
    const TSoundPlayer previous = SetSoundPlayer({[](const std::string&) { return true; }, [&] { ++stops; }});
    const uint16_t savedDelay = Settings.SoundCardDelay;
    Settings.SoundCardDelay = 40; // wave clap sounds: playback stops

    // A negative time raises RangeError without redrawing, as released counts only the two later
    // calls.
    EXPECT_THROW(s.ClapUp(false, -1), RangeError);
    s.ClapHeld = 1;
    s.ClapUp(false, 1200); // not marking: the rhythm records nothing
    EXPECT_TRUE(s.ends.empty());
    // A release that is not silent stops the clap sound once and clears ClapHeld.
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(s.ClapHeld, 0);
    s.MarkClaps = 1;
    s.ClapUp(true, 1500); // silent: the sound goes on
    EXPECT_EQ(s.ends, (std::vector<int64_t>{1500}));
    EXPECT_EQ(stops, 1);
    // Each completed release redraws the pad as released.
    EXPECT_EQ(s.released, 2);

    Settings.SoundCardDelay = savedDelay;
    SetSoundPlayer(previous);
}

} // namespace
} // namespace kv
