// A question of a course with a window of the program in front of it, in the running program: the
// answer time limit does not run out behind the window and mark the question, and the working-time
// clock stands still under every window, the end-of-lesson window too. The windows are shown for
// real (modal, as the program shows them) and closed by the student.
#include "pitch_screen_walk.h"

#include "platform/clock.h"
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
    VirtualClock clock;
};

// Standard course, interval identification, Answer time limit 6 seconds, F5: while the question's
// time runs, Lesson information (from the File menu and from the lesson in the results bar) and the
// high scores (Ctrl+H) stand in front of it for ten seconds each. The question is not marked behind
// them; once they are closed its time goes on from where it stood and runs out.
TEST_F(WindowsInFront, InACourseTheAnswerTimeLimitWaitsForTheWindowsOfTheProgram)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 2, true);
    w->resize(1200, 900); // the lesson has its place in the results bar
    QApplication::processEvents();
    QAction* sixSeconds = CommandMenu(*w, "Menub_AnswerTimeLimit")->actions()[3];
    ASSERT_TRUE(sixSeconds->isEnabled()) << "the lesson leaves the limit to the student";
    sixSeconds->trigger();
    QTest::keyClick(w, Qt::Key_F5);
    QTest::keyClick(w, Qt::Key_F9); // the question has been heard: its time runs
    QTimer* limit = w->Timer(ShellTimer::QuestionTimeLimit);
    ASSERT_TRUE(limit->isActive());
    int& secondsLeft = w->TimerTag(ShellTimer::QuestionTimeLimit);
    ASSERT_EQ(secondsLeft, 6);
    auto secondPasses = [&] {
        if (limit->isActive())
            w->QuestionTimeLimitTimerTimer(); // what the timer does each second
    };
    secondPasses();
    secondPasses();

    RealWindows windows(w);
    windows.whileOpen = [&](const std::string&) {
        for (int i = 0; i < 10; ++i)
            secondPasses();
    };
    CommandAction(*w, "Action_Tutor_LessonInfo")->trigger();
    QLabel* lesson = w->findChild<QLabel*>("Label_LessonInfo2");
    ASSERT_TRUE(lesson && lesson->isVisibleTo(w));
    QTest::mouseClick(lesson, Qt::LeftButton);
    QTest::keyClick(w, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(windows.inFront, (std::vector<std::string>{"TTutorLessonIntro", "TTutorLessonIntro", "THighscore"}));
    EXPECT_FALSE(s.QuestionAnswered) << "marked behind a window: " << s.InfoLabel->text().toStdString();
    EXPECT_EQ(secondsLeft, 4);

    windows.whileOpen = nullptr;
    for (int i = 0; i < 3; ++i)
        secondPasses();
    EXPECT_FALSE(s.QuestionAnswered);
    secondPasses();
    EXPECT_TRUE(s.QuestionAnswered) << "the time has run out";
    EXPECT_FALSE(limit->isActive());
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
