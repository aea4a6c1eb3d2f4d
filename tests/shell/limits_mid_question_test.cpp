// The replay limit and the answer time limit changed while a question is open, and what the results
// bar says of them, in the running program: the limit chosen counts for the open question at once,
// and no count of seconds left stays on the bar after the verdict.
#include "pitch_screen_walk.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

class LimitsMidQuestion : public PitchScreenWalk {
protected:
    QAction* ReplayLimitItem(int plays) { return CommandMenu(*w, "Menub_ReplayQuestionLimit")->actions()[plays]; }
    QAction* TimeLimitItem(int index) { return CommandMenu(*w, "Menub_AnswerTimeLimit")->actions()[index]; }
    QString Bar(const char* label) { return w->findChild<QLabel*>(label)->text(); }
};

// Interval identification, "Play question" once, F5: the question is heard once and Repeat is grey.
// The limit chosen anew while the question is open decides at once whether Repeat (F6) is on offer.
TEST_F(LimitsMidQuestion, RepeatFollowsAReplayLimitChosenWhileTheQuestionIsOpen)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 2);
    QAction* repeat = QuestionActions[1];
    ReplayLimitItem(1)->trigger(); // once
    QTest::keyClick(w, Qt::Key_F5);
    QTest::keyClick(w, Qt::Key_F9);
    ASSERT_EQ(s.PlayCount, 1);
    ASSERT_FALSE(repeat->isEnabled());

    const struct {
        int Limit;   // plays: 0 no limit
        bool Repeat; // Repeat on offer afterwards
        bool Play;   // F6 is pressed (and stopped with F9)
    } steps[] = {
        {0, true, true},   // no limit: the question may be heard again at once
        {2, false, false}, // twice: it has been heard twice
        {3, true, true},   // three times: once more
        {3, false, false}, // heard three times
        {0, true, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.Limit) + " after " + std::to_string(s.PlayCount));
        ReplayLimitItem(step.Limit)->trigger();
        EXPECT_EQ(repeat->isEnabled(), step.Repeat);
        if (step.Play) {
            const int played = s.PlayCount;
            QTest::keyClick(w, Qt::Key_F6);
            QTest::keyClick(w, Qt::Key_F9);
            EXPECT_EQ(s.PlayCount, played + 1) << "F6 played the question";
        }
    }
    EXPECT_FALSE(s.QuestionAnswered);
}

// Answer time limit 45 seconds: after five seconds the bar says 40 are left; once the question is
// answered the bar names the limit of the next question again, not the seconds that were left.
TEST_F(LimitsMidQuestion, TheSecondsLeftLeaveTheBarWithTheVerdict)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 2);
    TimeLimitItem(8)->trigger(); // 45 seconds
    ASSERT_EQ(w->AnswerTimeLimitTag(), 45);
    for (bool timedOut : {false, true}) {
        SCOPED_TRACE(timedOut ? "the time ran out" : "answered");
        QTest::keyClick(w, Qt::Key_F5);
        QTest::keyClick(w, Qt::Key_F9);
        ASSERT_TRUE(w->Timer(ShellTimer::QuestionTimeLimit)->isActive());
        const int seconds = timedOut ? 45 : 5;
        for (int i = 0; i < seconds; ++i)
            w->QuestionTimeLimitTimerTimer(); // what the timer does each second
        if (!timedOut) {
            EXPECT_EQ(Bar("Label_TimeInfo1"), "Answer within 40 s");
            QTest::mouseClick(AnswerButtons[size_t(RightButton(s))], Qt::LeftButton);
        }
        ASSERT_TRUE(s.QuestionAnswered);
        EXPECT_EQ(Bar("Label_TimeInfo1"), "Answer within 45 s");
    }
}

// Answer time limit 10 seconds, F5, and after three seconds the student chooses no limit: the
// question stays open however long the timer would have gone on, and the bar names no seconds.
TEST_F(LimitsMidQuestion, NoTimeLimitChosenMidQuestionLeavesTheQuestionOpen)
{
    KvintarisProgram program(options);
    TAkkord& s = Enter(program, 2);
    TimeLimitItem(4)->trigger(); // 10 seconds
    QTest::keyClick(w, Qt::Key_F5);
    QTest::keyClick(w, Qt::Key_F9);
    for (int i = 0; i < 3; ++i)
        w->QuestionTimeLimitTimerTimer();
    TimeLimitItem(0)->trigger(); // no limit
    if (w->Timer(ShellTimer::QuestionTimeLimit)->isActive())
        for (int i = 0; i < 20; ++i)
            w->QuestionTimeLimitTimerTimer(); // what the timer would do each second
    EXPECT_FALSE(s.QuestionAnswered);
    EXPECT_FALSE(Bar("Label_TimeInfo1").contains("Answer within"));
    EXPECT_FALSE(Bar("Label_TimeInfo2").contains("Answer within"));
}

// Both limits chosen mid-question, in the customised mode and in a course: the window keeps the width
// it has (921 pixels is its width on a 1024 x 768 screen), whatever the width, and the bar shows the
// limits and the lesson only where their texts fit whole.
TEST_F(LimitsMidQuestion, BothLimitsNeverWidenTheWindow)
{
    for (bool course : {false, true}) {
        SCOPED_TRACE(course ? "course" : "customised");
        KvintarisProgram program(options);
        Enter(program, 2, course);
        w->resize(921, 690);
        QApplication::processEvents();
        QTest::keyClick(w, Qt::Key_F5);
        ReplayLimitItem(1)->trigger(); // once
        TimeLimitItem(3)->trigger();   // 6 seconds
        QApplication::processEvents();
        EXPECT_EQ(w->width(), 921);
        EXPECT_TRUE(w->findChild<QLabel*>("Label_TimeInfo2")->isVisibleTo(w));
        for (int width = 1300; width >= 700; width -= 3) {
            w->resize(width, 690);
            QApplication::processEvents();
            ASSERT_EQ(w->width(), std::max(width, w->minimumSizeHint().width())) << "set to " << width;
            for (const char* name : {"Label_TimeInfo1", "Label_TimeInfo2", "Label_LessonInfo1", "Label_LessonInfo2"}) {
                const QLabel* l = w->findChild<QLabel*>(name);
                if (l->isVisibleTo(w)) {
                    ASSERT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text()))
                        << name << " \"" << l->text().toStdString() << "\" at " << width;
                }
            }
        }
    }
}

} // namespace
} // namespace kv
