#include "switching_test_support.h"
#include "common/main_window_probe.h"
#include "common/running_program.h"

#include "core/text_table.h"
#include "engine/shell_hooks.h"
#include "shell/main_window/question_timers.h"
#include "shell/windows/setup_save_dialog.h"
#include "shell/windows/tips_window.h"
#include "shell/main_window/menu_bar.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace kv::test {
namespace {

// The seconds at which the limit texts are refreshed while a limit of `start` seconds runs out.
std::vector<int> RefreshedAt(int start)
{
    std::vector<int> out;
    for (int left = start;;) {
        const TTimeLimitTick t = TimeLimitTick(left);
        left = t.SecondsLeft;
        if (t.RefreshLimitInfo)
            out.push_back(left);
        if (t.Expired)
            return out;
    }
}

TEST(QuestionTimers, TheTimeLimitTextIsRefreshedEveryFifthSecondAndEverySecondBelowTen)
{
    EXPECT_EQ(RefreshedAt(12), (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(RefreshedAt(25), (std::vector<int>{20, 15, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_TRUE(TimeLimitTick(1).Expired);
    EXPECT_FALSE(TimeLimitTick(2).Expired);
}

TEST(QuestionTimers, IntervalsMenuItemsAndLimits)
{
    EXPECT_EQ(AutoNewQuestionInterval(0), 1);
    EXPECT_EQ(AutoNewQuestionInterval(4), 4001);
    EXPECT_EQ(AutoRepeatInterval(10), 10000);
    // A stored limit between two choices shows the next larger one; above all the last.
    const std::pair<int, int> items[] = {{0, 0}, {2, 1}, {3, 2}, {10, 4}, {11, 5}, {60, 9}, {90, 9}};
    for (auto [seconds, item] : items)
        EXPECT_EQ(AnswerTimeLimitItem(seconds), item) << seconds;
    EXPECT_EQ(ReplayLimitFromTag(3), 3);
    EXPECT_EQ(ReplayLimitFromTag(4), 0);
    EXPECT_EQ(ReplayLimitFromTag(-1), 0);
}

TEST(QuestionTimers, TheAutomaticRepeatNeverExceedsAForcedLimitNorRunsInClappingExercises)
{
    struct Case {
        int exercise;
        bool answered;
        int forcedLimit, played;
        bool stop;
    };
    const Case cases[] = {
        {1, false, 0, 9, false}, {1, false, 2, 1, false}, {1, false, 2, 2, true},  {1, true, 0, 0, true},
        {4, false, 0, 0, true},  {5, false, 0, 0, true},  {6, false, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutoRepeatMustStop(c.exercise, c.answered, c.forcedLimit, c.played), c.stop)
            << c.exercise << " " << c.played;
}

TEST(QuestionTimers, LimitTextsAndExerciseTime)
{
    const std::string replay = "Plays: %s", within = "Within %d s";
    TLimitTexts t = ComposeLimitTexts(1, 2, replay, "twice", true, 8, within);
    EXPECT_EQ(t.Line1, "Plays: twice");
    EXPECT_EQ(t.Line2, "Within 8 s");
    t = ComposeLimitTexts(1, 0, replay, "none", true, 8, within);
    EXPECT_EQ(t.Line1, "Within 8 s");
    EXPECT_EQ(t.Line2, "");
    // Rhythm imitation and reading show no replay limit; a faulty text stands as it is.
    EXPECT_EQ(ComposeLimitTexts(4, 2, replay, "twice", false, 0, within).Line1, "");
    EXPECT_EQ(ComposeLimitTexts(2, 1, "Plays: %d", "once", false, 0, within).Line1, "Plays: %d");
    for (int e = 1; e <= 12; ++e)
        EXPECT_EQ(ComposeLimitTexts(e, 1, replay, "once", false, 0, within).Line1.empty(), !ShowsReplayLimit(e)) << e;

    EXPECT_DOUBLE_EQ(ExerciseTimeDays(0.25, 0, 100), 0.25);
    EXPECT_DOUBLE_EQ(ExerciseTimeDays(0.25, 99.5, 100), 0.75);
}

TEST(QuestionTimers, TheProgressBarIsDrawnFromItsFivePictures)
{
    EXPECT_TRUE(ProgressBarPieces(3, 50).empty());
    const auto half = ProgressBarPieces(104, 50);
    ASSERT_EQ(half.size(), 4u);
    EXPECT_EQ(half[2].Picture, 28);
    EXPECT_EQ(half[3].Picture, 29);
    EXPECT_EQ(half[3].From, 52);
    EXPECT_EQ(half[3].To, 102);
    const auto low = ProgressBarPieces(104, 49);
    EXPECT_EQ(low[2].Picture, 30);
    EXPECT_EQ(ProgressBarPieces(104, 100)[3].From, 102); // nothing left empty
}

// ---------------------------------------------------------------- the timers in the main window

TEST_F(ShellWindow, TheAutomaticRepeatStopsAtTheForcedReplayLimit)
{
    screens[1]->setupPermissions.ReplayLimit = 2;
    Reapply(1);
    Settings.AutoRepeat = 1;
    window->ChangeExercise(1);
    EXPECT_TRUE(Running(ShellTimer::AutoRepeatQuestion));
    QuestionActions[1]->setEnabled(true); // the question has been heard: Repeat is on offer
    for (int i = 0; i < 5; ++i)
        window->AutoRepeatQuestionTimerTimer();
    EXPECT_EQ(screens[1]->PlayCount, 2);
    EXPECT_FALSE(Running(ShellTimer::AutoRepeatQuestion));

    // Never in rhythm reading.
    window->ChangeExercise(5);
    window->Timer(ShellTimer::AutoRepeatQuestion)->start();
    window->AutoRepeatQuestionTimerTimer();
    EXPECT_EQ(screens[5]->PlayCount, 0);
    EXPECT_FALSE(Running(ShellTimer::AutoRepeatQuestion));
}

// The automatic repeat plays the question again only once it has been played whole and while Repeat
// is on offer: a tick while it still plays (Stop on offer) or while Repeat is grey passes, and the
// timer runs on for the next one.
TEST_F(ShellWindow, TheAutomaticRepeatNeverCutsAQuestionShort)
{
    Settings.AutoRepeat = 1;
    window->ChangeExercise(3);
    ASSERT_TRUE(Running(ShellTimer::AutoRepeatQuestion));
    struct Case {
        bool repeatOnOffer, stopOnOffer, plays;
    } cases[] = {{true, true, false}, {false, false, false}, {false, true, false}, {true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Repeat " << c.repeatOnOffer << ", Stop " << c.stopOnOffer);
        QuestionActions[1]->setEnabled(c.repeatOnOffer);
        QuestionActions[4]->setEnabled(c.stopOnOffer);
        const int plays = screens[3]->PlayCount;
        window->AutoRepeatQuestionTimerTimer();
        EXPECT_EQ(screens[3]->PlayCount, plays + (c.plays ? 1 : 0));
        EXPECT_TRUE(Running(ShellTimer::AutoRepeatQuestion));
    }
}

TEST_F(ShellWindow, TheTimeLimitMarksAnUnansweredQuestionOnce)
{
    window->ChangeExercise(8);
    window->Menub_AnswerTimeNoLimitClick(CommandMenu(*window, "Menub_AnswerTimeLimit")->actions()[1]); // 2 seconds
    EXPECT_EQ(Settings.AnswerTimeLimit, 2);
    EXPECT_EQ(screens[8]->TimeLimitOn, 1);
    Shell().SetTimerEnabled(ShellTimer::QuestionTimeLimit, true); // the screen played its question
    log.clear();
    window->QuestionTimeLimitTimerTimer();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Shell().TimerTag(ShellTimer::QuestionTimeLimit), 1);
    window->QuestionTimeLimitTimerTimer();
    EXPECT_EQ(Calls(8), (std::vector<std::string>{"Button3Function"}));
    EXPECT_FALSE(Running(ShellTimer::QuestionTimeLimit));
    // A limit that runs out after the answer does nothing.
    window->TimeLimitExpired(8);
    EXPECT_EQ(Calls(8).size(), 1u);
}

TEST_F(ShellWindow, NoTimeLimitLeavesOnlyTheReplayLimitInTheResultsBar)
{
    LangText840 = "Plays before the answer: %s";
    LangText420 = "Answer within %d seconds";
    window->ChangeExercise(2);
    window->Menub_PlayQuestionNoLimitClick(CommandAction(*window, "TBXItem82"));
    CommandAction(*window, "TBXItem82")->setText("3 times");
    window->Menub_AnswerTimeNoLimitClick(CommandMenu(*window, "Menub_AnswerTimeLimit")->actions()[4]); // 10 seconds
    EXPECT_EQ(screens[2]->ReplayLimit, 3);
    EXPECT_EQ(window->findChild<QLabel*>("Label_TimeInfo2")->text(), "Answer within 10 seconds");
    window->Menub_AnswerTimeNoLimitClick(CommandMenu(*window, "Menub_AnswerTimeLimit")->actions()[0]);
    EXPECT_EQ(screens[2]->TimeLimitOn, 0);
    EXPECT_TRUE(window->findChild<QLabel*>("Label_TimeInfo1")->text().startsWith("Plays before the answer:"));
    EXPECT_EQ(window->findChild<QLabel*>("Label_TimeInfo2")->text(), "");
    // Opening the menu checks the item of the stored limit.
    MainWindowProbe::AnswerTimeLimitTag(*window) = 12;
    window->Menub_AnswerTimeLimitClick();
    EXPECT_TRUE(CommandMenu(*window, "Menub_AnswerTimeLimit")->actions()[5]->isChecked()); // 15 seconds
}

TEST_F(ShellWindow, TheAutomaticNewQuestionMenuSetsTheScreenAndTheSettings)
{
    window->ChangeExercise(1);
    window->findChild<QSpinBox*>("MenubSpin_AutoNewDelay")->setValue(0);
    CommandAction(*window, "Menub_AutoNew_IfCorrect")->setChecked(true);
    window->Menub_AutoNew_DisabledClick(CommandAction(*window, "Menub_AutoNew_IfCorrect"));
    EXPECT_EQ(Settings.AutoNewQuestion, 1);
    EXPECT_EQ(Settings.AutoNewMode, 1);
    EXPECT_EQ(Settings.AutoNewDelay, 0);
    EXPECT_EQ(screens[1]->AutoNewQuestion, 1);
    EXPECT_EQ(screens[1]->AutoNewMode, 1);
    EXPECT_EQ(window->Timer(ShellTimer::AutoNewQuestion)->interval(), 1);
    log.clear();
    window->AutoNewQuestTimerTimer();
    EXPECT_EQ(Calls(1), (std::vector<std::string>{"AutoNewQuestTimerTimer"}));
}

TEST_F(ShellWindow, BlinkAndLightTicksReachOnlyTheScreensThatHaveThem)
{
    int blinks = 0, lights = 0;
    MainWindowProbe::ScreenCalls(*window, 3).BlinkTick = [&] { ++blinks; };
    MainWindowProbe::ScreenCalls(*window, 3).LightTick = [&] { ++lights; };
    MainWindowProbe::ScreenCalls(*window, 4).BlinkTick = [&] { ++blinks; };
    window->ChangeExercise(3);
    window->AnswerbuttonBlinkTimer();
    window->LightDisplaytimeTimer();
    window->ChangeExercise(4);
    window->AnswerbuttonBlinkTimer(); // rhythm imitation has no blinking answer buttons
    EXPECT_EQ(blinks, 1);
    EXPECT_EQ(lights, 1);
}

TEST_F(ShellWindow, TheStopwatchShowsTheWorkingTimeAndTheProgressItsValue)
{
    window->ChangeExercise(2);
    clock.Advance(65000);
    window->Timer_StopwatchTimer();
    auto* clockLabel = window->findChild<QLabel*>("Label_ExerciseTime");
    EXPECT_EQ(clockLabel->text(), "0:01:05");
    // A new second shows the new time in a clock of the same size: the tool bar around it is not laid
    // out again.
    window->show();
    QApplication::processEvents();
    const QSize size = clockLabel->size();
    const QRect place = clockLabel->geometry();
    for (int tick = 0; tick < 3; ++tick) {
        clock.Advance(1000);
        window->Timer_StopwatchTimer();
        QApplication::processEvents();
        EXPECT_EQ(clockLabel->size(), size);
    }
    EXPECT_EQ(clockLabel->text(), "0:01:08");
    EXPECT_EQ(clockLabel->geometry(), place);
    // Every time of as many characters fits, whatever its digits.
    clock.Advance((9 * 3600 + 58 * 60 + 51) * 1000); // 9:59:59
    window->Timer_StopwatchTimer();
    QApplication::processEvents();
    EXPECT_EQ(clockLabel->text(), "9:59:59");
    EXPECT_EQ(clockLabel->size(), size);
    EXPECT_GE(clockLabel->contentsRect().width(), clockLabel->fontMetrics().horizontalAdvance("9:59:59"));
    clock.Advance(1000); // at ten hours the clock grows to hold them
    window->Timer_StopwatchTimer();
    EXPECT_EQ(clockLabel->text(), "10:00:00");
    EXPECT_GE(clockLabel->contentsRect().width(), clockLabel->fontMetrics().horizontalAdvance("10:00:00"));
    window->SetProgress(67);
    EXPECT_EQ(window->findChild<QWidget*>("PaintBox_Progress")->property("Tag").toInt(), 67);
    // The hooks the engine calls reach the same window.
    EXPECT_EQ(Shell().CurrentExercise(), 2);
    EXPECT_EQ(Shell().UndoAction(), CommandAction(*window, "Action_ExCtrl_Undo"));
    Shell().SetScoreLabels("3 of 4", "75%");
    EXPECT_EQ(window->findChild<QLabel*>("Label_Score")->text(), "75%");
}

TEST_F(ShellWindow, TheFirstRunTipComesOnceAfterTheFirstExercise)
{
    Settings.ShownTips = 1u << 10;
    TipTexts[10] = "A tip";
    window->ChangeExercise(1);
    EXPECT_TRUE(window->FirstRunTimer()->isActive());
    window->Timer_FirstRunOnComputerTimer();
    EXPECT_EQ(TipShownAside(), -1); // not over the feedback of an answer: with the next question
    QuestionActions[0]->setEnabled(true);
    QuestionActions[0]->trigger();
    TipTexts[10].clear();
    EXPECT_EQ(TipShownAside(), 10); // beside the screen, never in the way
    EXPECT_TRUE(dialogs.shown().empty());
    TipformInstance()->Button_Cancel->click();
    EXPECT_FALSE(window->FirstRunTimer()->isActive());
    window->ChangeExercise(0);
    window->ChangeExercise(2);
    EXPECT_FALSE(window->FirstRunTimer()->isActive());
}

// The working-time clock shows the time the student has worked on the exercise in front since its
// work was last stored: the time of earlier visits counts, the time on the start page and in the save
// dialog does not, and saving the setup neither restarts nor stops it.
class WorkingTimeClock : public RunningProgram {
protected:
    QString Shown(TKvintarisMain& main)
    {
        main.Timer_StopwatchTimer(); // a second of the clock
        return main.findChild<QLabel*>("Label_ExerciseTime")->text();
    }
    VirtualClock clock;
};

TEST_F(WorkingTimeClock, ItCountsTheWorkOnTheExerciseAcrossASave)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    clock.Advance(111000);
    EXPECT_EQ(Shown(*main), "0:01:51");
    // On the start page for a while, then back: the clock goes on from the earlier visit's time.
    main->ExerciseActions()[0]->trigger();
    clock.Advance(300000);
    main->ExerciseActions()[2]->trigger();
    EXPECT_EQ(Shown(*main), "0:01:51");
    clock.Advance(20000);
    EXPECT_EQ(Shown(*main), "0:02:11");
    // Save as: the half minute in the save dialog is not working time.
    dialogs.act = [this](const std::string& name) {
        if (name != "TCustomSaveDialog")
            return 2;
        clock.Advance(30000);
        CustomSaveDialog().ChosenFile = QString::fromStdString(PrivatePath) + "Intervals.kvr";
        CustomSaveDialog().FilterIndex = 1;
        return 1;
    };
    CommandAction(*main, "Action_SaveAsExSetup")->trigger();
    dialogs.act = nullptr;
    ASSERT_EQ(main->SetupFileName(), PrivatePath + "Intervals.kvr");
    EXPECT_EQ(Shown(*main), "0:02:11");
    clock.Advance(5000);
    EXPECT_EQ(Shown(*main), "0:02:16");
    // Saving again (Ctrl+S, no dialog) goes on counting.
    CommandAction(*main, "Action_SaveExSetup")->trigger();
    clock.Advance(4000);
    EXPECT_EQ(Shown(*main), "0:02:20");
}

} // namespace
} // namespace kv::test
