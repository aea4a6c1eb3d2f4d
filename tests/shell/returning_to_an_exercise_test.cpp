// A student who leaves an exercise and comes back finds the question as it was left: the open
// question with the notes written so far and the clef it was asked in, the marked answer with its
// verdict. The automatic new question comes on the way back only where it would have come after
// the answer: never over an open question, and after a wrong answer only when it comes always.
#include "pitch_screen_walk.h"
#include "rhythm_screens.h"

#include "core/exercise_numbers.h"
#include "core/settings.h"
#include "engine/rhythm.h"
#include "engine/staff.h"
#include "exercises/akkord.h"
#include "exercises/rhythm_notate.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_bar.h"
#include "shell/main_window/question_timers.h"

#include <QAction>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

constexpr int kRhythmDictation = NumberOf(TExercise::RhythmDictation);
constexpr int kMelodicDictation = NumberOf(TExercise::MelodicDictation);

// The delay of the automatic new question passes: what its timer would do when it runs out.
void AutoNewDelayPasses(TKvintarisMain& main)
{
    if (main.Timer(ShellTimer::AutoNewQuestion)->isActive())
        main.AutoNewQuestTimerTimer();
}

// The question rhythm of the dictation, note by note.
std::string QuestionRhythm(const tNotationRhythm& r)
{
    std::string out = std::to_string(r.CurrentTimeSignature) + ":";
    for (int i = 1; i <= r.LastIndex(0); ++i)
        out += " " + std::to_string(r.Notes[size_t(i)].Value) + (r.Notes[size_t(i)].Rest ? "r" : "");
    return out;
}

// Rhythm dictation answered wrong (nothing written), then melodic dictation and back by the toolbar:
// with the automatic new question only after a right answer the marked dictation stays, and nothing
// more can be marked or counted; with it always, the next rhythm comes after the delay and is played.
TEST_F(RhythmScreens, AMarkedDictationIsWhatTheStudentFindsOnComingBack)
{
    for (const char* mode : {"Menub_AutoNew_IfCorrect", "Menub_AutoNew_Always"}) {
        SCOPED_TRACE(mode);
        const bool always = std::string(mode) == "Menub_AutoNew_Always";
        TRhythmExerciseSetup setup = Block({.TimeSignatures = {2, 3, 4}, .Plain = {2, 3}, .Bars = 2});
        setup.Permissions = DefaultAnswerPermissions(); // the automatic new question is the student's
        KvintarisProgram program(options);
        TKvintarisMain* main = Enter(program, kRhythmDictation, &ExerciseSetup.RhythmDictation, setup);
        auto* screen = dynamic_cast<TRhythmNotate*>(main->CurrentScreen());
        ASSERT_TRUE(screen);
        CommandAction(*main, mode)->trigger();
        ASSERT_EQ(screen->AutoNewQuestion, 1);

        QTest::keyClick(main, Qt::Key_F5);
        Wait(12000); // the rhythm is heard to its end
        ASSERT_FALSE(QuestionActions[4]->isEnabled());
        QTest::keyClick(main, Qt::Key_F8);
        ASSERT_TRUE(screen->QuestionAnswered);
        ASSERT_FALSE(screen->AnswerCorrect);
        ASSERT_EQ(screen->AnsweredCount, 1);
        const std::string marked = QuestionRhythm(*screen->Rhythm);
        const QString verdict = Info(screen);

        main->ExerciseActions()[size_t(kMelodicDictation)]->trigger();
        QTest::keyClick(main, Qt::Key_F5);
        Wait(500);
        main->ExerciseActions()[size_t(kRhythmDictation)]->trigger();
        ASSERT_EQ(main->CurrentScreen(), screen);
        ASSERT_EQ(screen->AutoNewQuestion, 1);
        AutoNewDelayPasses(*main);

        if (!always) {
            EXPECT_EQ(QuestionRhythm(*screen->Rhythm), marked) << "no rhythm the student has not heard";
            EXPECT_TRUE(screen->QuestionAnswered);
            EXPECT_EQ(Info(screen).toStdString(), verdict.toStdString());
            EXPECT_FALSE(QuestionActions[3]->isEnabled()) << "nothing to mark";
            QTest::keyClick(main, Qt::Key_F8);
            EXPECT_EQ(screen->AnsweredCount, 1);
            continue;
        }
        // The next question is asked as after the answer: it is played.
        EXPECT_FALSE(screen->QuestionAnswered);
        EXPECT_EQ(screen->PlayCount, 1);
        EXPECT_TRUE(QuestionActions[4]->isEnabled()) << "the new rhythm is playing";
        EXPECT_FALSE(QuestionActions[3]->isEnabled());
    }
}

// A dictation left while it is open is open on the way back, with the rhythm the student heard.
TEST_F(RhythmScreens, AnOpenDictationIsKeptOverTheAutomaticNewQuestion)
{
    TRhythmExerciseSetup setup = Block({.TimeSignatures = {2, 3, 4}, .Plain = {2, 3}, .Bars = 2});
    setup.Permissions = DefaultAnswerPermissions();
    KvintarisProgram program(options);
    TKvintarisMain* main = Enter(program, kRhythmDictation, &ExerciseSetup.RhythmDictation, setup);
    auto* screen = dynamic_cast<TRhythmNotate*>(main->CurrentScreen());
    ASSERT_TRUE(screen);
    CommandAction(*main, "Menub_AutoNew_Always")->trigger();
    QTest::keyClick(main, Qt::Key_F5);
    Wait(12000);
    const std::string heard = QuestionRhythm(*screen->Rhythm);

    main->ExerciseActions()[size_t(NumberOf(TExercise::RhythmImitation))]->trigger();
    main->ExerciseActions()[size_t(kRhythmDictation)]->trigger();
    ASSERT_EQ(screen->AutoNewQuestion, 1);
    AutoNewDelayPasses(*main);
    EXPECT_EQ(QuestionRhythm(*screen->Rhythm), heard);
    EXPECT_FALSE(screen->QuestionAnswered);
    EXPECT_EQ(screen->PlayCount, 1);
    EXPECT_TRUE(QuestionActions[3]->isEnabled()) << "the rhythm heard can be answered";
}

// Melodic dictation with its first note given: two notes written, then rhythm dictation and back.
// The notes, the question and the clef it was written in are as they were: for each clef choice
// of the Clef menu, with a melody low enough for the bass clef.
TEST_F(PitchScreenWalk, AMelodyBeingWrittenIsKeptWithItsClefOverAnExerciseChange)
{
    for (const char* clef : {"Action_Clef_Double", "Action_Clef_Single"}) {
        SCOPED_TRACE(clef);
        KvintarisProgram program(options);
        TAkkord& s = Enter(program, kMelodicDictation);
        MelodySetup(ExerciseSetup.MelodicDictation, false, 4);
        TMelodyExerciseSetup& m = ExerciseSetup.MelodicDictation;
        m.RangeChoice = 16; // the key block's limits: well below middle C
        m.Keys.UpperLimit = 50;
        m.Keys.LowerLimit = 40;
        SetupChanged();
        Inputs(false, true);
        CommandAction(*w, "Menub_AutoNew_Always")->trigger();
        SetCheck(w->NoteCommands()->NoteIdentificationItems[0], true);
        SetCheck(w->NoteCommands()->Menub_ShowFirstTone, true);
        CommandAction(*w, clef)->trigger();
        QTest::keyClick(w, Qt::Key_F5);
        QTest::keyClick(w, Qt::Key_F9);
        ASSERT_EQ(s.Answer.Count, 1) << "the first note is given";
        ASSERT_TRUE(s.Sheet->ClefKind == 2 || s.Sheet->ClefKind == 4) << int(s.Sheet->ClefKind) << ": the bass clef";
        for (int i = 1; i <= 2; ++i)
            ClickPianoKey(s, s.Model.QuestionTones[size_t(i)].note);
        ASSERT_EQ(s.Answer.Count, 3);
        auto written = [&] {
            std::vector<int> notes;
            for (int i = 0; i < s.Answer.Count; ++i)
                notes.push_back(s.Answer.Tones[size_t(i)].note);
            return notes;
        };
        auto asked = [&] {
            std::vector<int> notes;
            for (int i = 0; i < s.Model.ToneCount; ++i)
                notes.push_back(s.Model.QuestionTones[size_t(i)].note);
            return notes;
        };
        const std::vector<int> notes = written(), question = asked();
        const int clefKind = s.Sheet->ClefKind, key = s.Sheet->Key;
        const QString info = s.InfoLabel->text();

        w->ExerciseActions()[size_t(kRhythmDictation)]->trigger();
        w->ExerciseActions()[size_t(kMelodicDictation)]->trigger();
        ASSERT_EQ(w->CurrentScreen(), &s);
        ASSERT_EQ(s.AutoNewQuestion, 1);
        EXPECT_EQ(int(s.Sheet->ClefKind), clefKind) << "the clef the notes were written in";
        EXPECT_EQ(written(), notes) << "the notes written";
        EXPECT_EQ(s.InfoLabel->text().toStdString(), info.toStdString());
        AutoNewDelayPasses(*w);
        EXPECT_FALSE(s.QuestionAnswered);
        EXPECT_EQ(asked(), question) << "the melody heard";
        EXPECT_EQ(int(s.Sheet->Key), key);
        EXPECT_EQ(written(), notes);
        // The answer marks the notes written.
        ClickPianoKey(s, s.Model.QuestionTones[3].note);
        QTest::keyClick(w, Qt::Key_F8);
        ASSERT_TRUE(s.QuestionAnswered);
        EXPECT_TRUE(s.AnswerCorrect) << s.InfoLabel->text().toStdString();
    }
}

// In a course the way back goes through the lesson (its introduction, the menus it sets): the open
// question of the lesson is still the one the student heard, also with the automatic new question on.
TEST_F(PitchScreenWalk, InACourseTheOpenQuestionOfTheLessonIsKeptOverAnExerciseChange)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, NumberOf(TExercise::IntervalId), true);
    QAction* always = CommandAction(*w, "Menub_AutoNew_Always");
    ASSERT_TRUE(always->isEnabled()) << "the lesson leaves the automatic new question to the student";
    always->trigger();
    ASSERT_EQ(s.AutoNewQuestion, 1);
    QTest::keyClick(w, Qt::Key_F5);
    QTest::keyClick(w, Qt::Key_F9);
    ASSERT_FALSE(s.QuestionAnswered);
    const int item = s.Model.CurrentItem, root = s.Model.Root, answered = s.AnsweredCount;

    QAction* chords = w->ExerciseActions()[size_t(NumberOf(TExercise::ChordId))];
    ASSERT_TRUE(chords->isEnabled());
    chords->trigger();
    w->ExerciseActions()[size_t(NumberOf(TExercise::IntervalId))]->trigger();
    ASSERT_EQ(w->CurrentScreen(), &s);
    ASSERT_TRUE(w->TutorRunning());
    AutoNewDelayPasses(*w);
    EXPECT_FALSE(s.QuestionAnswered);
    EXPECT_EQ(s.Model.CurrentItem, item);
    EXPECT_EQ(s.Model.Root, root);
    EXPECT_EQ(s.AnsweredCount, answered);
}

} // namespace
} // namespace kv
