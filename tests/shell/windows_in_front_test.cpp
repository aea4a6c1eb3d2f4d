// A question with a window of the program in front of it, in the running program: in a course the
// answer time limit and the automatic repeat run on under the window (the limit may run out there),
// outside a course a window that pauses the exercise stops them for the open question; the
// working-time clock stands still under every window, the end-of-lesson window too. The windows are
// shown for real (modal, as the program shows them) and closed by the student.
#include "pitch_screen_walk.h"

#include "platform/clock.h"
#include "shell/tutor/tutor_dialogs.h"
#include "platform/dialogs.h"
#include "shell/main_window/main_window.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kv {
namespace {

// Shows the program's modal windows for real. Once a window stands in front, whileOpen runs (the
// student reads it while time passes); then the window is closed as with Esc, and the main window is
// active again (as the window manager leaves it). Message boxes are answered from the script.
class RealWindows : public ScriptedDialogs {
public:
    explicit RealWindows(QWidget* main)
        : main_(main)
        , previous_(InstallDialogs(this))
    { }
    ~RealWindows() override { InstallDialogs(previous_); }
    RealWindows(const RealWindows&) = delete;
    RealWindows& operator=(const RealWindows&) = delete;

    std::function<void(const std::string&)> whileOpen;
    std::function<void(QDialog&, const std::string&)> closeWith; // none: Esc
    std::vector<std::string> opened;                             // the windows, in order
    std::vector<std::string> inFront; // those that stood in front of the main window as modal windows

    int Modal(const std::string& name, const std::function<int()>& show) override
    {
        opened.push_back(name);
        QTimer::singleShot(0, [this, name] {
            auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!window)
                return;
            inFront.push_back(name);
            if (whileOpen)
                whileOpen(name);
            if (closeWith)
                closeWith(*window, name);
            else
                window->reject();
        });
        const int result = show();
        QApplication::setActiveWindow(main_);
        return result;
    }

private:
    QWidget* main_;
    DialogsImpl* previous_;
};

class WindowsInFront : public PitchScreenWalk {
protected:
    // A second of the working-time clock: what it shows.
    QString ClockShows()
    {
        w->Timer_StopwatchTimer();
        return w->findChild<QLabel*>("Label_ExerciseTime")->text();
    }
    // Time passes for the sequencer: what it plays and the cues it sends reach the program.
    void PlayOn(int ms)
    {
        for (int t = 0; t < ms; t += 5) {
            sequencer.AdvanceTo(sequencer.NowNs() + 5'000'000);
            QCoreApplication::sendPostedEvents();
        }
    }
    VirtualClock clock;
};

// Standard course, interval identification, Answer time limit 6 seconds, the automatic repeat on:
// a question is heard to its end, its seconds run. Lesson information (from the File menu and from
// the lesson in the results bar) and the high scores (Ctrl+H) each stand in front of a question for
// ten seconds: a lesson's limit is not paused by a window, so its time runs out under the window and
// the question is marked there as timed out; the automatic repeat runs on under it as well. With a
// new question after every answer, the next question waits until the lesson information, which
// pauses the exercise, is closed.
TEST_F(WindowsInFront, InACourseTheAnswerTimeLimitRunsOnUnderTheWindowsOfTheProgram)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 2, true);
    w->resize(1200, 900); // the lesson has its place in the results bar
    QApplication::processEvents();
    QAction* sixSeconds = CommandMenu(*w, "Menub_AnswerTimeLimit")->actions()[3];
    ASSERT_TRUE(sixSeconds->isEnabled()) << "the lesson leaves the limit to the student";
    sixSeconds->trigger();
    QAction* repeat = CommandAction(*w, "Menub_AutoReplayQuestion");
    ASSERT_TRUE(repeat->isEnabled()) << "the lesson leaves the automatic repeat to the student";
    if (!repeat->isChecked())
        repeat->trigger();
    // A new question after every answer: the one marked under the window comes once it is closed.
    QAction* always = CommandAction(*w, "Menub_AutoNew_Always");
    ASSERT_TRUE(always && always->isEnabled());
    always->trigger();
    QTimer* limit = w->Timer(ShellTimer::QuestionTimeLimit);
    QTimer* repeating = w->Timer(ShellTimer::AutoRepeatQuestion);
    QTimer* autoNew = w->Timer(ShellTimer::AutoNewQuestion);
    int& secondsLeft = w->TimerTag(ShellTimer::QuestionTimeLimit);
    auto secondPasses = [&] {
        if (limit->isActive())
            w->QuestionTimeLimitTimerTimer(); // what the timer does each second
    };
    QLabel* lesson = w->findChild<QLabel*>("Label_LessonInfo2");
    ASSERT_TRUE(lesson && lesson->isVisibleTo(w));
    struct Way {
        const char* name;
        const char* window;
        std::function<void()> open;
    } ways[] = {
        {"File, Lesson information", "TTutorLessonIntro",
         [&] { CommandAction(*w, "Action_Tutor_LessonInfo")->trigger(); }},
        {"a click on the lesson", "TTutorLessonIntro", [&] { QTest::mouseClick(lesson, Qt::LeftButton); }},
        {"Ctrl+H", "THighscore", [&] { QTest::keyClick(w, Qt::Key_H, Qt::ControlModifier); }},
    };
    RealWindows windows(w);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        QTest::keyClick(w, Qt::Key_F5);
        PlayOn(5000); // the question is heard to its end: its time runs, and the repeat waits
        ASSERT_FALSE(s.QuestionAnswered);
        ASSERT_TRUE(limit->isActive());
        ASSERT_TRUE(repeating->isActive());
        ASSERT_EQ(secondsLeft, 6);
        secondPasses();
        secondPasses();
        const int answered = s.AnsweredCount;
        bool repeatUnder = false, markedUnder = false, newQuestionUnder = false;
        windows.whileOpen = [&](const std::string&) {
            repeatUnder = repeating->isActive();
            for (int i = 0; i < 10; ++i)
                secondPasses();
            markedUnder = s.QuestionAnswered;
            newQuestionUnder = autoNew->isActive();
        };
        const size_t shown = windows.inFront.size();
        way.open();
        ASSERT_EQ(windows.inFront.size(), shown + 1);
        EXPECT_EQ(windows.inFront.back(), way.window);
        EXPECT_TRUE(repeatUnder) << "the automatic repeat runs on under the window";
        EXPECT_TRUE(markedUnder) << "the time ran out under the window";
        EXPECT_EQ(s.AnsweredCount, answered + 1);
        EXPECT_FALSE(s.AnswerCorrect) << "nothing was answered in time";
        EXPECT_FALSE(limit->isActive());
        if (std::string(way.window) == "TTutorLessonIntro") { // a window that pauses the exercise
            EXPECT_FALSE(newQuestionUnder) << "the next question was on its way under the window";
            EXPECT_TRUE(autoNew->isActive()) << "the next question comes once the window is closed";
        }
        autoNew->stop();
    }
}

// The last question of a lesson runs out under the lesson information: the lesson ends there. The
// end-of-lesson window comes in front of the lesson information and is closed with Continue; the
// lesson information the student still has in front then shows the next lesson, without a second
// window asked for over it, and the working-time clock stands still until it is closed.
TEST_F(WindowsInFront, ALessonWhoseLastQuestionRunsOutUnderAWindowEndsThere)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 2, true);
    CommandMenu(*w, "Menub_AnswerTimeLimit")->actions()[3]->trigger(); // 6 seconds
    QTimer* limit = w->Timer(ShellTimer::QuestionTimeLimit);
    ASSERT_EQ(s.TutorLessonNumber, 1);
    s.AnsweredCount = s.TutorQuestionCount - 1; // the lesson's last question comes
    s.ScoreSum = s.AnsweredCount;
    QTest::keyClick(w, Qt::Key_F5);
    PlayOn(5000);
    ASSERT_TRUE(limit->isActive());

    RealWindows windows(w);
    QString lessonShown;
    bool clockRanUnder = false;
    windows.whileOpen = [&](const std::string& name) {
        if (name == "TTutorLessonIntro" && windows.inFront.size() == 1)
            for (int i = 0; i < 6 && limit->isActive(); ++i)
                w->QuestionTimeLimitTimerTimer();
    };
    windows.closeWith = [&](QDialog& window, const std::string& name) {
        if (name == "TTutorLessonIntro") {
            lessonShown = TutorLessonIntro()->Label_LessonTitle->text();
            const QString before = ClockShows();
            clock.Advance(60000); // a minute more with the window in front
            clockRanUnder = ClockShows() != before;
        }
        if (name == "TEndTutorLesson")
            QTest::keyClick(&window, Qt::Key_Return); // Continue, with the lesson the window proposes
        else
            window.reject();
    };
    CommandAction(*w, "Action_Tutor_LessonInfo")->trigger();
    EXPECT_EQ(windows.inFront, (std::vector<std::string>{"TTutorLessonIntro", "TEndTutorLesson"}));
    EXPECT_EQ(windows.opened, windows.inFront) << "no window was asked for that could not come in front";
    EXPECT_EQ(s.TutorLessonNumber, 2) << "the lesson ended and the next one began";
    EXPECT_EQ(s.AnsweredCount, 0);
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_FALSE(limit->isActive());
    TutorLessonIntro()->SetExercise(2); // what the next lesson's introduction shows
    TutorLessonIntro()->ShowLesson();
    EXPECT_EQ(lessonShown, TutorLessonIntro()->Label_LessonTitle->text());
    EXPECT_FALSE(clockRanUnder) << "the working-time clock ran under the window";
    EXPECT_TRUE(w->Timer(ShellTimer::AutoNewQuestion)->isActive())
        << "the next lesson's first question comes as after its introduction";
}

// The customised exercise, interval identification, Answer time limit 6 seconds and the automatic
// repeat on: a question is heard to its end, its seconds and the repeat run. Each window that pauses
// the exercise (the setup window F3, the results Ctrl+R, printing Ctrl+P, opening a setup Ctrl+O, the
// program settings and the user's properties) stops them while it stands in front, and after it the
// limit and the repeat of the open question do not come back: the question waits for its answer.
TEST_F(WindowsInFront, OutsideACourseTheLimitAndTheRepeatOfTheOpenQuestionDoNotResumeAfterAWindow)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 2);
    CommandMenu(*w, "Menub_AnswerTimeLimit")->actions()[3]->trigger(); // 6 seconds
    QAction* repeat = CommandAction(*w, "Menub_AutoReplayQuestion");
    if (!repeat->isChecked())
        repeat->trigger();
    QTimer* limit = w->Timer(ShellTimer::QuestionTimeLimit);
    QTimer* repeating = w->Timer(ShellTimer::AutoRepeatQuestion);
    struct Way {
        const char* window;
        std::function<void()> open;
    } ways[] = {
        {"ExSetupParentForm", [&] { QTest::keyClick(w, Qt::Key_F3); }},
        {"ExSetupParentForm", [&] { QTest::keyClick(w, Qt::Key_R, Qt::ControlModifier); }},
        {"TReports", [&] { QTest::keyClick(w, Qt::Key_P, Qt::ControlModifier); }},
        {"TKVfileChooser", [&] { QTest::keyClick(w, Qt::Key_O, Qt::ControlModifier); }},
        {"TProgramSettings", [&] { CommandAction(*w, "Menub_Programsettings")->trigger(); }},
        {"TUserProperties", [&] { CommandAction(*w, "Action_LoginUserInfo")->trigger(); }},
    };
    RealWindows windows(w);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.window);
        QTest::keyClick(w, Qt::Key_F5);
        PlayOn(5000);
        ASSERT_FALSE(s.QuestionAnswered);
        ASSERT_TRUE(limit->isActive());
        ASSERT_TRUE(repeating->isActive());
        bool limitUnder = true, repeatUnder = true;
        windows.whileOpen = [&](const std::string&) {
            limitUnder = limit->isActive();
            repeatUnder = repeating->isActive();
        };
        const size_t shown = windows.inFront.size();
        way.open();
        ASSERT_EQ(windows.inFront.size(), shown + 1);
        EXPECT_EQ(windows.inFront.back(), way.window);
        EXPECT_FALSE(limitUnder);
        EXPECT_FALSE(repeatUnder);
        // Closed: neither comes back, and the question stays open for its answer.
        PlayOn(1000);
        EXPECT_FALSE(limit->isActive());
        EXPECT_FALSE(repeating->isActive());
        EXPECT_FALSE(s.QuestionAnswered);
        QTest::mouseClick(AnswerButtons[size_t(RightButton(s))], Qt::LeftButton);
        EXPECT_TRUE(s.QuestionAnswered);
        EXPECT_TRUE(s.AnswerCorrect);
    }
}

// The working-time clock stands still while a window of the program is open: the lesson
// information, and the end-of-lesson window when the last question of the lesson has been answered
// (closed with Continue); with the next lesson it counts from the start.
TEST_F(WindowsInFront, TheWorkingTimeClockStandsStillUnderEveryWindowOfALesson)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 2, true);
    ASSERT_GT(s.TutorQuestionCount, 0);
    RealWindows windows(w);
    std::vector<std::string> movedUnder;
    windows.whileOpen = [&](const std::string& name) {
        const QString before = ClockShows();
        clock.Advance(60000); // a minute with the window in front
        if (ClockShows() != before)
            movedUnder.push_back(name);
    };
    windows.closeWith = [](QDialog& window, const std::string& name) {
        if (name == "TEndTutorLesson")
            QTest::keyClick(&window, Qt::Key_Return); // Continue, with the lesson the window proposes
        else
            window.reject();
    };
    clock.Advance(5000);
    CommandAction(*w, "Action_Tutor_LessonInfo")->trigger();
    // The lesson, answered to its last question.
    for (int question = 0; question < 40 && windows.opened.size() < 2; ++question) {
        QTest::keyClick(w, Qt::Key_F5);
        QTest::keyClick(w, Qt::Key_F9);
        clock.Advance(2000);
        QTest::mouseClick(AnswerButtons[size_t(RightButton(s))], Qt::LeftButton);
    }
    ASSERT_GE(windows.opened.size(), 2u);
    EXPECT_EQ(windows.opened[1], "TEndTutorLesson");
    EXPECT_EQ(windows.inFront, windows.opened);
    EXPECT_TRUE(movedUnder.empty()) << "the clock counted on under " << movedUnder.front();
    // The next lesson's work is counted from its start.
    ASSERT_TRUE(w->TutorRunning());
    EXPECT_GT(s.StopwatchStart, 0) << "the clock runs again";
    clock.Advance(7000);
    EXPECT_EQ(ClockShows(), "0:00:07");
}

} // namespace
} // namespace kv
