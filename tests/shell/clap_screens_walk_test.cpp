// The clapping screens in the running program, as a student works them: the Ctrl key as a clap key
// and as a shortcut's, clapping a marked rhythm again, the rhythm played again when no clap came, the
// automatic new question, a grey New question however it is asked for, Stop before the answer and
// the answer time limit.
#include "pitch_screen_walk.h"
#include "rhythm_screens.h"

#include "core/answer_permissions.h"
#include "core/code_page.h"
#include "core/midi_in.h"
#include "core/text_table.h"
#include "core/users.h"
#include "engine/clap_pad.h"
#include "engine/navigation.h"
#include "engine/shell_hooks.h"
#include "engine/staff.h"
#include "exercises/rhythm_reading.h"
#include "platform/runtime.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_bar.h"
#include "shell/windows/exercise_menu.h"
#include "shell/widgets/owner_drawn_controls.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace kv {
namespace {

// The program's random numbers from a seeded source, counted while it is in place.
struct CountedDraws {
    explicit CountedDraws(unsigned seed)
        : numbers(seed)
        , builtIn(SetRandomSource([this](int n) {
            ++draws;
            return int(numbers() % unsigned(n));
        }))
    { }
    ~CountedDraws() { SetRandomSource(builtIn); }
    CountedDraws(const CountedDraws&) = delete;
    CountedDraws& operator=(const CountedDraws&) = delete;
    int draws = 0;
    std::mt19937 numbers;
    RandomSource builtIn;
};

class ClapScreensWalk : public RhythmScreens {
protected:
    void TearDown() override
    {
        ResetTutor();
        RhythmScreens::TearDown();
    }
    // The program shown and active on exercise (4 or 5): in the user's own exercises on one bar of
    // halves and quarters, or in the standard course's lesson of the exercise (the first unless told).
    tClapExercise& Walk(KvintarisProgram& program, int exercise, bool lesson, int lessonNumber = 1)
    {
        // With the answer options of a new setup.
        TRhythmExerciseSetup setup = test::MakeBlock({.TimeSignatures = {4}, .Plain = {2, 3}});
        setup.Permissions = DefaultAnswerPermissions();
        if (lesson) {
            InstallStandardCourse(root + "prog");
            EXPECT_TRUE(program.Start());
            w = program.mainWindow();
            Settings.ShownTips = 0;
            CurrentUser->Rec.Tutor.Counters[0][exercise] = lessonNumber; // the lesson the student has reached
            TMenuDialog* menu = w->MenuDialog();
            menu->RadioButton_StandardTutor->Click();
            menu->ExerciseButtons[size_t(exercise)]->click();
            menu->Button_Begin->click();
            EXPECT_TRUE(w->TutorRunning());
            if (auto* imitation = dynamic_cast<TRhythmImitation*>(w->CurrentScreen()))
                imitation->SetPlaybackTarget(nullptr, &sequencer);
        } else {
            w = Enter(program, exercise, exercise == 4 ? &ExerciseSetup.RhythmImitation : &ExerciseSetup.RhythmReading,
                      setup);
        }
        EXPECT_EQ(w->CurrentExercise(), exercise);
        w->show();
        QApplication::setActiveWindow(w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(w, 2000));
        auto* screen = dynamic_cast<tClapExercise*>(w->CurrentScreen());
        EXPECT_TRUE(screen);
        // The test's sequencer plays at the lesson's tempo, as the program's would.
        if (lesson)
            sequencer.SeqSetTempo(screen->Rhythm->TempoSet);
        screen->ClapControl->setFocus();
        return *screen;
    }
    void SetCheck(const char* action, bool on)
    {
        QAction* a = CommandAction(*w, action);
        if (a->isChecked() != on)
            a->trigger();
        ASSERT_EQ(a->isChecked(), on) << action;
    }
    QString LessonQuestion() const { return w->findChild<QLabel*>("Label_LessonInfo2")->text(); }
    // Time passes until done() holds, at most ms; false when it never did.
    bool WaitUntil(const std::function<bool()>& done, int ms)
    {
        for (int t = 0; t < ms && !done(); t += 5)
            Wait(5);
        return done();
    }
    // The notes of the question that sound (not rests, not tied on) clapped on the space key from
    // now, as they are played: each pressed when its note begins, released shortly before it ends.
    void ClapNotes(tClapExercise& screen)
    {
        const tClapRhythm& r = *screen.Rhythm;
        const int64_t start = NowMs();
        auto until = [&](int64_t ms) {
            while (NowMs() - start < ms)
                Wait(5);
        };
        const int last = r.LastIndex(0);
        for (int i = 1; i <= last; ++i) {
            const TRhythmNote& note = r.Notes[size_t(i)];
            if (note.Rest || note.Tied)
                continue;
            int next = i + 1;
            while (next <= last && r.Notes[size_t(next)].Tied)
                ++next;
            until(note.StartMs);
            QTest::keyPress(screen.ClapControl, Qt::Key_Space);
            until(std::max<int64_t>(NowMs() - start + 10, r.Notes[size_t(next)].StartMs - 30));
            QTest::keyRelease(screen.ClapControl, Qt::Key_Space);
        }
    }

    TKvintarisMain* w = nullptr;
};

// Ctrl claps while it is down. Held for a shortcut, or while another window takes the focus, its
// key-up goes elsewhere: the clap ends there, and the next press of Ctrl claps again.
TEST_F(ClapScreensWalk, ACtrlShortcutOrAnotherWindowLeavesNoClapHeld)
{
    enum class Away { Shortcut, OtherWindow };
    for (int exercise : {4, 5})
        for (Away away : {Away::Shortcut, Away::OtherWindow}) {
            SCOPED_TRACE(testing::Message()
                         << "exercise " << exercise << (away == Away::Shortcut ? " Ctrl+O" : " focus"));
            KvintarisProgram program(options);
            tClapExercise& screen = Walk(program, exercise, false);
            tClapControl& pad = *screen.ClapControl;
            QTest::keyPress(&pad, Qt::Key_Control);
            ASSERT_TRUE(pad.Pressed()) << "Ctrl claps";
            const uint8_t pose = pad.Phase();
            if (away == Away::Shortcut) {
                // Ctrl+O opens the setup file chooser, which takes the key-up: none comes back.
                bool padReleased = false;
                dialogs.act = [&](const std::string&) {
                    padReleased = !pad.Pressed() && !screen.ClapHeld;
                    return 2; // Cancel
                };
                QTest::keyPress(&pad, Qt::Key_O, Qt::ControlModifier);
                dialogs.act = nullptr;
                ASSERT_FALSE(dialogs.names.empty());
                EXPECT_EQ(dialogs.names.back(), "TKVfileChooser");
                EXPECT_TRUE(padReleased) << "the window opens on a released pad";
            } else {
                QWidget other;
                other.show();
                QApplication::setActiveWindow(&other);
                ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 2000));
                QApplication::setActiveWindow(w);
                ASSERT_TRUE(QTest::qWaitForWindowActive(w, 2000));
            }
            EXPECT_FALSE(pad.Pressed());
            EXPECT_FALSE(screen.ClapHeld);
            QTest::keyPress(&pad, Qt::Key_Control);
            EXPECT_TRUE(pad.Pressed()) << "the next press claps";
            EXPECT_NE(pad.Phase(), pose) << "with the other pose";
            QTest::keyRelease(&pad, Qt::Key_Control);
            EXPECT_FALSE(pad.Pressed());
        }
}

// F6 after a marked answer (without the automatic new question) claps the same rhythm again: the
// notation stays as the student left it, and the question stays counted once, in a lesson and in
// the user's own exercises.
TEST_F(ClapScreensWalk, ClappingAMarkedRhythmAgainCountsOnce)
{
    for (bool lesson : {true, false}) {
        SCOPED_TRACE(lesson ? "lesson" : "own exercises");
        KvintarisProgram program(options);
        auto& screen = dynamic_cast<TRhythmImitation&>(Walk(program, 4, lesson));
        SetCheck("Menub_ClapRhythmWithMetronome", false); // clap freely after listening
        if (screen.AutoNewQuestion)
            CommandMenu(*w, "Menub_AutoNewQuestion")->actions()[0]->trigger(); // the student asks for each rhythm
        ASSERT_FALSE(screen.AutoNewQuestion);
        auto notationShown = [&] { return screen.Rhythm->StaffFrame->FrameVisible != 0; };

        QTest::keyClick(w, Qt::Key_F5);
        Wait(8000); // the lead-in and the bar
        ASSERT_EQ(screen.InfoLabel->text().toStdString(), screen.Text830);
        ClapTheRhythm(*this, screen, false); // the first note only
        Wait(6000);
        ASSERT_TRUE(screen.QuestionAnswered);
        ASSERT_FALSE(screen.AnswerCorrect);
        ASSERT_EQ(screen.AnsweredCount, 1);
        const QString verdict = screen.InfoLabel->text();
        const int scoreSum = screen.ScoreSum;
        const double answerTime = screen.AnswerTime;
        if (lesson) {
            EXPECT_EQ(LessonQuestion().toStdString(), "Question 1 of 10");
        }
        Wait(5000);
        EXPECT_EQ(screen.InfoLabel->text(), verdict) << "the verdict stays";
        if (!notationShown())
            QTest::keyClick(w, Qt::Key_F8); // Show rhythm
        ASSERT_TRUE(notationShown());

        ASSERT_TRUE(QuestionActions[1]->isEnabled());
        QTest::keyClick(w, Qt::Key_F6); // Repeat rhythm
        EXPECT_TRUE(notationShown()) << "the rhythm shown stays shown";
        Wait(8000);
        ASSERT_EQ(screen.InfoLabel->text().toStdString(), screen.Text830);
        ClapTheRhythm(*this, screen, true);
        Wait(6000);
        ASSERT_TRUE(screen.QuestionAnswered);
        EXPECT_TRUE(screen.AnswerCorrect) << screen.InfoLabel->text().toStdString();
        EXPECT_EQ(screen.AnsweredCount, 1) << "the question was counted already";
        EXPECT_EQ(screen.ScoreSum, scoreSum);
        EXPECT_EQ(screen.AnswerTime, answerTime);
        if (lesson) {
            EXPECT_EQ(LessonQuestion().toStdString(), "Question 1 of 10");
        }

        // The next rhythm is the next question.
        QTest::keyClick(w, Qt::Key_F5);
        EXPECT_FALSE(notationShown());
        if (lesson) {
            EXPECT_EQ(LessonQuestion().toStdString(), "Question 2 of 10");
        }
        Wait(8000);
        ClapTheRhythm(*this, screen, true);
        Wait(6000);
        ASSERT_TRUE(screen.QuestionAnswered);
        EXPECT_EQ(screen.AnsweredCount, 2);
    }
}

// With the automatic new question, rhythm imitation asks the next question as soon as the claps are
// marked: a new rhythm after a right answer, the same rhythm again after a wrong one (shown, as the
// rhythm is shown after answers), each a question of its own. There is no delay to wait or set.
TEST_F(ClapScreensWalk, ImitationsAutomaticNewQuestionComesAtOnce)
{
    KvintarisProgram program(options);
    auto& screen = dynamic_cast<TRhythmImitation&>(Walk(program, 4, false));
    SetCheck("Menub_ClapRhythmWithMetronome", false); // clap freely after listening
    SetCheck("Menub_AutoShowRhythm", true);
    ASSERT_TRUE(Settings.PlayLeadIn);
    ASSERT_TRUE(screen.AutoNewQuestion);
    auto notationShown = [&] { return screen.Rhythm->StaffFrame->FrameVisible != 0; };
    auto rhythmOf = [&] {
        std::vector<int> ticks;
        for (int i = 1; i <= screen.Rhythm->LastIndex(0); ++i)
            ticks.push_back(screen.Rhythm->Notes[size_t(i)].Ticks);
        return ticks;
    };
    // Every rhythm made draws random numbers: counting them tells a new rhythm from the same one.
    CountedDraws counted(55);
    int& draws = counted.draws;
    QTimer* next = w->Timer(ShellTimer::AutoNewQuestion);

    QTest::keyClick(w, Qt::Key_F5);
    for (bool right : {true, false, true}) {
        SCOPED_TRACE(right ? "right" : "wrong");
        Wait(8000); // the lead-in and the bar
        ASSERT_EQ(screen.InfoLabel->text().toStdString(), screen.Text830);
        const std::vector<int> rhythm = rhythmOf();
        const int answered = screen.AnsweredCount;
        draws = 0;
        ClapTheRhythm(*this, screen, right);
        for (int t = 0; t < 8000 && screen.AnsweredCount == answered; t += 5)
            Wait(5);
        ASSERT_EQ(screen.AnsweredCount, answered + 1) << "each marked rhythm is a question of its own";
        EXPECT_EQ(bool(screen.AnswerCorrect), right) << screen.Rhythm->ClapCount << " claps";

        // At once the next rhythm plays: no delay is waited.
        EXPECT_FALSE(next->isActive());
        EXPECT_TRUE(QuestionActions[4]->isEnabled()) << "it plays (Stop)";
        EXPECT_FALSE(QuestionActions[0]->isEnabled());
        EXPECT_EQ(screen.InfoLabel->text(), LanguageToDisplay(LangText820)) << "its lead-in";
        if (right) {
            EXPECT_GT(draws, 0) << "a new rhythm";
            EXPECT_FALSE(notationShown());
        } else {
            EXPECT_EQ(draws, 0) << "the same rhythm";
            EXPECT_EQ(rhythmOf(), rhythm);
            EXPECT_TRUE(notationShown()) << "shown while it is played again";
        }
        Wait(3000);
        EXPECT_EQ(screen.InfoLabel->text().toStdString(), screen.Text825);
        EXPECT_FALSE(screen.QuestionAnswered);
    }
}

// Standard course, rhythm imitation lesson 6 (no replay limit), with the clap metronome and without:
// the rhythm is heard, and no clap comes while the screen asks for one (through the count-in bars, or
// through the automatic repeat's delay), so the rhythm is played to the student again. Claps made
// along with it are no answer, and no question ends while it plays; clapped after it, in its answer
// (counted in, or begun freely), the rhythm is marked right.
TEST_F(ClapScreensWalk, AfterTheRhythmIsPlayedAgainTheAnswerClappedIsMarked)
{
    for (bool metronome : {true, false})
        for (bool clapAlong : {false, true}) {
            SCOPED_TRACE(testing::Message() << (metronome ? "clap metronome" : "no clap metronome")
                                            << (clapAlong ? ", claps along with the rhythm played again" : ""));
            KvintarisProgram program(options);
            auto& screen = dynamic_cast<TRhythmImitation&>(Walk(program, 4, true, 6));
            ASSERT_EQ(screen.TutorLessonNumber, 6);
            ASSERT_EQ(screen.ReplayLimit, 0);
            SetCheck("Menub_ClapRhythmWithMetronome", metronome);
            const tClapRhythm& r = *screen.Rhythm;

            QTest::keyClick(w, Qt::Key_F5);
            if (metronome) {
                ASSERT_TRUE(WaitUntil([&] { return screen.PlayCount == 2; }, 60000)) << "played again";
                EXPECT_EQ(screen.InfoLabel->text().toStdString(), screen.Text825);
            } else {
                ASSERT_TRUE(WaitUntil([&] { return screen.Timer_AutoRepeatQuestion->isActive(); }, 30000));
                Wait(screen.Timer_AutoRepeatQuestion->interval()); // the automatic repeat's delay
                screen.Timer_AutoRepeatQuestionTimer();
                ASSERT_EQ(screen.PlayCount, 2) << "played again";
            }
            EXPECT_FALSE(screen.QuestionAnswered);
            // The rhythm played again begins: its first bar's lamp lights.
            ASSERT_TRUE(WaitUntil([&] { return screen.LampCell == 2; }, 10000));
            if (clapAlong)
                ClapNotes(screen);
            ASSERT_TRUE(WaitUntil([&] { return screen.BarCounter == -1 || screen.QuestionAnswered; }, 20000));
            EXPECT_FALSE(screen.QuestionAnswered) << "ended while its rhythm was played again";
            EXPECT_EQ(screen.InfoLabel->text().toStdString(), screen.Text830) << "the screen asks for the claps";
            if (metronome) {
                // Counted in: the answer begins on the downbeat after the count-in bar (its timing
                // starts there).
                ASSERT_TRUE(WaitUntil([&] { return screen.BarCounter == 0; }, 10000)) << "a count-in bar";
                const int32_t started = r.Claps[0].PressMs;
                ASSERT_TRUE(WaitUntil([&] { return r.Claps[0].PressMs != started; }, 10000));
            } else {
                Wait(500); // a moment, then the student begins
            }
            ClapNotes(screen);
            ASSERT_TRUE(WaitUntil([&] { return bool(screen.QuestionAnswered); }, 20000));
            EXPECT_TRUE(screen.AnswerCorrect) << screen.InfoLabel->text().toStdString();
            EXPECT_EQ(screen.LastScore, 100);
            EXPECT_EQ(screen.AnsweredCount, 1);
            EXPECT_EQ(screen.PlayCount, 2);
        }
}

// Stop on a rhythm not yet answered empties the info line, and the "listen" icon beside it goes with
// it: while the rhythm plays and while the claps are awaited, with and without the automatic new
// question.
TEST_F(ClapScreensWalk, StopOnAnUnansweredRhythmTakesTheListenIconAway)
{
    KvintarisProgram program(options);
    auto& screen = dynamic_cast<TRhythmImitation&>(Walk(program, 4, false));
    SetCheck("Menub_ClapRhythmWithMetronome", false);
    const int iconLeft = screen.FeedbackIcon->x();
    for (bool autoNew : {true, false})
        for (int heard : {1000, 8000}) { // in the lead-in, after the rhythm (the claps awaited)
            SCOPED_TRACE(testing::Message()
                         << (autoNew ? "automatic new question" : "each asked for") << " " << heard << " ms");
            CommandMenu(*w, "Menub_AutoNewQuestion")->actions()[autoNew ? 2 : 0]->trigger();
            ASSERT_EQ(bool(screen.AutoNewQuestion), autoNew);
            QTest::keyClick(w, Qt::Key_F5);
            EXPECT_TRUE(screen.FeedbackIcon->isVisible()) << "listen";
            Wait(heard);
            ASSERT_FALSE(screen.QuestionAnswered);
            QTest::keyClick(w, Qt::Key_F9);
            EXPECT_TRUE(screen.InfoLabel->text().isEmpty());
            EXPECT_FALSE(screen.FeedbackIcon->isVisible());
            EXPECT_EQ(screen.InfoLabel->x(), iconLeft) << "the line starts where the icon stood";
            EXPECT_TRUE(QuestionActions[0]->isEnabled());
        }
}

// Repeat after a marked rhythm in rhythm reading claps the rhythm on show again: it is marked again,
// and the question stays counted once (and the lesson at its question), in a lesson and in the
// user's own exercises.
TEST_F(ClapScreensWalk, ReadingAMarkedRhythmAgainCountsOnce)
{
    for (bool lesson : {true, false}) {
        SCOPED_TRACE(lesson ? "lesson" : "own exercises");
        KvintarisProgram program(options);
        auto& screen = dynamic_cast<TRhythmReading&>(Walk(program, 5, lesson));
        SetCheck("Menub_ClapRhythmWithMetronome", false); // clap freely

        QTest::keyClick(w, Qt::Key_F6);      // begin the rhythm on show
        Wait(8000);                          // the lead-in
        ClapTheRhythm(*this, screen, false); // the first note only
        Wait(8000);
        ASSERT_TRUE(screen.QuestionAnswered);
        ASSERT_EQ(screen.AnsweredCount, 1);
        const int scoreSum = screen.ScoreSum;
        const double answerTime = screen.AnswerTime;
        if (lesson) {
            EXPECT_EQ(LessonQuestion().toStdString(), "Question 1 of 10");
        }

        ASSERT_TRUE(QuestionActions[1]->isEnabled()) << "Repeat is allowed after the answer";
        QTest::keyClick(w, Qt::Key_F6);
        ASSERT_FALSE(screen.QuestionAnswered) << "the rhythm is clapped again";
        if (lesson) {
            EXPECT_EQ(LessonQuestion().toStdString(), "Question 1 of 10");
        }
        Wait(8000);
        ClapTheRhythm(*this, screen, true);
        Wait(8000);
        ASSERT_TRUE(screen.QuestionAnswered) << "and marked again";
        EXPECT_EQ(screen.AnsweredCount, 1) << "the question was counted already";
        EXPECT_EQ(screen.ScoreSum, scoreSum);
        EXPECT_EQ(screen.AnswerTime, answerTime);
        if (lesson) {
            EXPECT_EQ(LessonQuestion().toStdString(), "Question 1 of 10");
        }
    }
}

// Rhythm reading in a course: a rhythm begun (F6) and stopped (F9) before its end waits for its
// answer, and New question is grey. However the student asks for a new rhythm then (F5, Alt+N, the
// Control menu, the New question button, the MIDI keyboard's remote control or its pedal), nothing
// happens: the rhythm on show stays and nothing starts. Repeat, on offer, begins it again.
TEST_F(ClapScreensWalk, AGreyNewQuestionGivesNoNewRhythmHoweverItIsAskedFor)
{
    KvintarisProgram program(options);
    auto& screen = dynamic_cast<TRhythmReading&>(Walk(program, 5, true));
    if (screen.AutoNewQuestion)
        CommandMenu(*w, "Menub_AutoNewQuestion")->actions()[0]->trigger();
    // The MIDI keyboard answers; with the remote control on, its note 60 is New question.
    uint32_t code = 0;
    EncodeRemoteCommand(code, 16, 0, true, 60);
    Settings.RemoteCodes[0] = code;
    CommandAction(*w, "Action_AnswerInput_MidiIn")->setChecked(true);
    w->Menub_AnswerMIDIinClick(nullptr);
    InputTarget = 5; // the keyboard is connected (no device on this machine)
    CountedDraws counted(7);
    int& draws = counted.draws;

    QTest::keyClick(w, Qt::Key_F6); // the rhythm on show is clapped
    ASSERT_TRUE(QuestionActions[4]->isEnabled());
    Wait(2000);
    QTest::keyClick(w, Qt::Key_F9);
    ASSERT_FALSE(screen.QuestionAnswered);
    ASSERT_FALSE(QuestionActions[0]->isEnabled()) << "in a course an unanswered rhythm is not skipped";
    ASSERT_TRUE(QuestionActions[1]->isEnabled());
    const QString shown = screen.InfoLabel->text();
    QAction* controlNew = nullptr;
    for (QAction* a : CommandMenu(*w, "Menu_Control")->actions())
        if (a->objectName() == "Action_ExCtrl_NewQuestion")
            controlNew = a;
    ASSERT_TRUE(controlNew);
    struct Way {
        const char* name;
        std::function<void()> ask;
    } ways[] = {
        {"F5", [&] { QTest::keyClick(w, Qt::Key_F5); }},
        {"Alt+N", [&] { QTest::keyClick(w, Qt::Key_N, Qt::AltModifier); }},
        {"Control, New question", [&] { controlNew->trigger(); }},
        {"the New question button", [&] { QTest::mouseClick(NavigationButtons[0], Qt::LeftButton); }},
        {"the remote control",
         [&] {
             Settings.RemoteControl = 1;
             w->MMMimData(0x7F3C90); // note-on, note 60
             Settings.RemoteControl = 0;
         }},
        {"the pedal", [&] { w->MMMimData(0x7F40B0); }}, // controller 64, 127
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        draws = 0;
        way.ask();
        Wait(500);
        EXPECT_EQ(draws, 0) << "a new rhythm was made";
        EXPECT_FALSE(QuestionActions[4]->isEnabled()) << "something started";
        EXPECT_FALSE(screen.MarkClaps);
        EXPECT_EQ(screen.InfoLabel->text(), shown);
    }
    QTest::keyClick(w, Qt::Key_F6);
    EXPECT_TRUE(QuestionActions[4]->isEnabled()) << "Repeat begins the rhythm on show again";
    EXPECT_EQ(draws, 0);
}

// The automatic new question's delay is the student's to set in rhythm reading, which waits it after
// a marked rhythm, and not in rhythm imitation, which asks its next question at once: going from one
// screen to the other and back, the menu follows.
TEST_F(ClapScreensWalk, TheAutomaticNewQuestionsDelayIsSetOnlyWhereItIsWaited)
{
    KvintarisProgram program(options);
    Walk(program, 4, false);
    auto* delay = w->findChild<QSpinBox*>("MenubSpin_AutoNewDelay");
    ASSERT_TRUE(delay);
    for (int exercise : {4, 5, 4}) {
        SCOPED_TRACE(exercise);
        w->ExerciseActions()[size_t(exercise)]->trigger();
        ASSERT_EQ(w->CurrentExercise(), exercise);
        EXPECT_TRUE(w->CurrentScreen()->AutoNewQuestion);
        EXPECT_TRUE(CommandMenu(*w, "Menub_AutoNewQuestion")->actions()[0]->isEnabled()) << "it can be switched";
        EXPECT_EQ(delay->isEnabled(), exercise == 5);
    }
    w->ExerciseActions()[5]->trigger();
    delay->setValue(9);
    EXPECT_EQ(Settings.AutoNewDelay, 9);
    EXPECT_EQ(w->Timer(ShellTimer::AutoNewQuestion)->interval(), 9001);
}

// The answer time limit starts when the rhythm has been heard, unless it runs already: hearing the
// rhythm again (F6 after the MIDI pedal stopped it in a lesson) leaves the seconds left as they are.
TEST_F(ClapScreensWalk, HearingTheRhythmAgainLeavesTheAnswerTimeLimitRunning)
{
    KvintarisProgram program(options);
    Walk(program, 4, true);
    SetCheck("Menub_ClapRhythmWithMetronome", false);
    CommandMenu(*w, "Menub_AnswerTimeLimit")->actions()[4]->trigger(); // 10 seconds
    CommandAction(*w, "Action_AnswerInput_MidiIn")->setChecked(true);
    w->Menub_AnswerMIDIinClick(nullptr);
    InputTarget = 4; // the keyboard is connected (no device on this machine)

    QTest::keyClick(w, Qt::Key_F5);
    Wait(8000);
    QTimer* limit = w->Timer(ShellTimer::QuestionTimeLimit);
    ASSERT_TRUE(limit->isActive()) << "the rhythm was heard";
    ASSERT_EQ(Shell().TimerTag(ShellTimer::QuestionTimeLimit), 10);
    w->QuestionTimeLimitTimerTimer(); // two seconds pass
    w->QuestionTimeLimitTimerTimer();
    ASSERT_EQ(Shell().TimerTag(ShellTimer::QuestionTimeLimit), 8);

    w->MMMimData(0xB0u | (64u << 8) | (127u << 16)); // the pedal stops
    ASSERT_TRUE(QuestionActions[1]->isEnabled());
    EXPECT_TRUE(limit->isActive()) << "a lesson's time runs on";
    QTest::keyClick(w, Qt::Key_F6);
    Wait(8000);
    EXPECT_TRUE(limit->isActive());
    EXPECT_EQ(Shell().TimerTag(ShellTimer::QuestionTimeLimit), 8);
}

} // namespace
} // namespace kv
