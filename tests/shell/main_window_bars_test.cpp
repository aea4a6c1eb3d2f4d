// The main window's bars as a user works them: the clicks and the hint of the results window, the
// piano's key lights driven by the window's timer, the toolbar views of the docks' pop-up menu and of
// Options > Toolbars, the toolbars' close buttons and the window-size label.
#include "common/event_counter.h"
#include "common/running_program.h"
#include "core/code_page.h"
#include "engine/exercise_base.h"
#include "engine/navigation.h"
#include "engine/piano.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_bar.h"
#include "shell/results/results_grid.h"
#include "core/users.h"
#include "platform/clock.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace kv {
namespace {

class MainWindowBars : public test::RunningProgram {
protected:
    // The modal windows opened since the last look.
    std::vector<std::string> Opened()
    {
        std::vector<std::string> names = dialogs.names;
        dialogs.names.clear();
        return names;
    }
    static void Press(QWidget* w, QEvent::Type type, QPoint at = {2, 2})
    {
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // The toolbar views, as Options > Toolbars shows them when it opens.
    static std::vector<QAction*> OpenToolbarsMenu(TKvintarisMain& main)
    {
        QMenu* menu = CommandMenu(main, "Menub_ViewSpeedbars");
        emit menu->aboutToShow();
        std::vector<QAction*> items;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                items.push_back(a);
        return items;
    }
    static QAction* ItemFor(const std::vector<QAction*>& items, int tag)
    {
        for (QAction* a : items)
            if (a->objectName().startsWith("Action_ViewToolb_") && a->data().toInt() == tag)
                return a;
        return nullptr;
    }
};

TEST_F(MainWindowBars, TheScoreTheProgressBarAndTheExerciseTimeAnswerTheMouse)
{
    VirtualClock clock;
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    Opened();
    // A click on the score, and the mere press of the mouse on the progress bar, open the results.
    Press(main->findChild<QLabel*>("Label_Score"), QEvent::MouseButtonRelease);
    EXPECT_EQ(Opened(), std::vector<std::string>{"ExSetupParentForm"});
    Press(main->findChild<QWidget*>("PaintBox_Progress"), QEvent::MouseButtonPress);
    EXPECT_EQ(Opened(), std::vector<std::string>{"ExSetupParentForm"});
    // Not while the results command is off.
    CommandAction(*main, "Action_Results")->setEnabled(false);
    Press(main->findChild<QWidget*>("PaintBox_Progress"), QEvent::MouseButtonPress);
    EXPECT_TRUE(Opened().empty());
    CommandAction(*main, "Action_Results")->setEnabled(true);

    // The exercise time's hint: the time worked on the exercise, in hours and minutes, under the
    // name of the results' time column.
    auto hint = [main] {
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3),
                         main->findChild<QLabel*>("Label_ExerciseTime")->mapToGlobal(QPointF(3, 3)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(main->findChild<QLabel*>("Label_ExerciseTime"), &move);
        return main->findChild<QLabel*>("Label_ExerciseTime")->toolTip();
    };
    ASSERT_NE(main->CurrentScreen()->FirstStart, 0.0);
    EXPECT_EQ(hint(), LanguageToDisplay(ResultColumns[1].Caption) + ": 0 sec");
    clock.Advance(2 * 3600 * 1000 + 5 * 60 * 1000);
    EXPECT_EQ(hint(), "Time: 2:05");
    // A reset starts the time afresh.
    main->CurrentScreen()->ResetExercise(true);
    EXPECT_EQ(hint(), "Time: 0 sec");
}

// The results bar lays itself out once: showing and hiding its parts must not ask the main window
// for a new layout again and again (the program would never rest).
TEST_F(MainWindowBars, TheResultsBarSettlesAfterLayingItselfOut)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    main->show();
    // Laid out however long a loaded machine takes: until a spell of the event loop brings no layout
    // request (a bar that never settles runs through the spells and is counted below).
    for (int spell = 0; spell < 100; ++spell) {
        test::EventCounter settling(QEvent::LayoutRequest);
        main->installEventFilter(&settling);
        QTest::qWait(100);
        main->removeEventFilter(&settling);
        if (settling.count == 0)
            break;
    }
    test::EventCounter counter(QEvent::LayoutRequest);
    main->installEventFilter(&counter);
    QTest::qWait(300);
    main->removeEventFilter(&counter);
    EXPECT_LE(counter.count, 2);
}

TEST_F(MainWindowBars, TheWindowsTimerLightsThePianoOfTheScreenInFront)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 1);
    for (int exercise : {1, 3}) {
        SCOPED_TRACE(exercise);
        main->ExerciseActions()[size_t(exercise)]->trigger();
        auto* screen = qobject_cast<tInstrumentExercise*>(main->CurrentScreen());
        ASSERT_NE(screen, nullptr);
        if (!CommandAction(*main, "Action_AnswerInput_Piano")->isChecked())
            CommandAction(*main, "Action_AnswerInput_Piano")->trigger();
        ASSERT_NE(screen->Piano, nullptr);
        QWidget* keys = screen->Piano->KeysBox;
        ASSERT_NE(keys, nullptr);
        // The pointer over the instrument panel shows it, and the window's light timer takes over.
        QTimer* lights = main->Timer(ShellTimer::LightDisplay);
        lights->stop();
        QMouseEvent move(QEvent::MouseMove, QPointF(screen->Piano->PanelX + 60, 5),
                         keys->mapToGlobal(QPointF(screen->Piano->PanelX + 60, 5)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(keys, &move);
        ASSERT_TRUE(tPiano::PanelVisible);
        EXPECT_TRUE(lights->isActive());
        // Its ticks take the panel away again once the pointer has been gone long enough.
        QTRY_VERIFY_WITH_TIMEOUT(!tPiano::PanelVisible, 20000);
        EXPECT_FALSE(lights->isActive());
    }
}

TEST_F(MainWindowBars, TheDocksPopUpAndOptionsToolbarsShowTheSameViews)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 1);
    QWidget* results = main->ToolWindows()[4];
    ASSERT_FALSE(results->isHidden());

    std::unique_ptr<QMenu> popup(main->createPopupMenu()); // what a right click on a dock opens
    std::vector<QAction*> entries;
    for (QAction* a : popup->actions())
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->text().isEmpty()) << "every entry has its title";
            entries.push_back(a);
        }
    EXPECT_EQ(entries, OpenToolbarsMenu(*main));
    QAction* resultsEntry = ItemFor(entries, 4);
    ASSERT_NE(resultsEntry, nullptr);
    EXPECT_EQ(resultsEntry->text().remove('&'), "Results toolbar");
    EXPECT_TRUE(resultsEntry->isChecked());

    // Hidden from the pop-up: Options > Toolbars has it unticked, and one click there shows it again.
    resultsEntry->trigger();
    EXPECT_TRUE(results->isHidden());
    QAction* item = ItemFor(OpenToolbarsMenu(*main), 4);
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_FALSE(results->isHidden());

    // Hidden from Options: the next pop-up shows it unticked, and one click there shows it.
    ItemFor(OpenToolbarsMenu(*main), 4)->trigger();
    ASSERT_TRUE(results->isHidden());
    popup.reset(main->createPopupMenu());
    resultsEntry = nullptr;
    for (QAction* a : popup->actions())
        if (a->data().toInt() == 4 && a->objectName() == "Action_ViewToolb_Result")
            resultsEntry = a;
    ASSERT_NE(resultsEntry, nullptr);
    EXPECT_FALSE(resultsEntry->isChecked());
    resultsEntry->trigger();
    EXPECT_FALSE(results->isHidden());
}

TEST_F(MainWindowBars, AToolbarClosedWithItsButtonStaysClosedAtTheNextStart)
{
    {
        KvintarisProgram program(options);
        TKvintarisMain* main = StartOn(program, 1);
        for (int index : {4, 0}) {
            auto* bar = qobject_cast<QToolBar*>(main->ToolWindows()[size_t(index)]);
            ASSERT_NE(bar, nullptr);
            auto* close = bar->findChild<QToolButton*>("CloseButton");
            ASSERT_NE(close, nullptr) << index;
            close->click();
            EXPECT_TRUE(bar->isHidden()) << index;
            EXPECT_FALSE(ItemFor(OpenToolbarsMenu(*main), index)->isChecked()) << index;
        }
        main->close();
    }
    KvintarisProgram again(options);
    TKvintarisMain* main = StartOn(again, 1);
    EXPECT_TRUE(main->ToolWindows()[4]->isHidden());
    EXPECT_TRUE(main->ToolWindows()[0]->isHidden());
}

TEST_F(MainWindowBars, EachClickOnTheSizeLabelGivesTheNextWindowSize)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 0);
    QLabel* label = main->SizeLabel();
    const QSize sizes[] = {{800, 574}, {1024, 742}, {1280, 998}, {640, 480}, {800, 574}};
    for (const QSize& want : sizes) {
        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_EQ(main->size(), want);
    }
}

// A clock on which every look takes 1.1 seconds: a long calculation.
class SlowClock : public Clock {
public:
    SlowClock()
        : previous_(InstallClock(this))
    { }
    ~SlowClock() override { InstallClock(previous_); }
    int64_t NowUs() override { return us_ += 1100000; }
    double NowDateTime() override { return 45000.5 + us_ / 86400e6; }
    void Sleep(int) override { }

private:
    int64_t us_ = 0;
    Clock* previous_;
};

TEST_F(MainWindowBars, TheStatisticsOfAllUsersShowTheirProgressWhenTheyTakeLong)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 0);
    ASSERT_NE(CurrentUser, nullptr);
    TUserInfo first = *CurrentUser, second = *CurrentUser;
    UserList = {{"first", &first}, {"second", &second}};
    struct Watch : QObject {
        int shown = 0, highest = -1;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Show && o->objectName() == "UserStatsProgress") {
                ++shown;
                highest = static_cast<QWidget*>(o)->findChild<QProgressBar*>()->maximum();
            }
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    {
        VirtualClock quick; // no time passes
        CalcAllUserStatistics(true);
    }
    EXPECT_EQ(watch.shown, 0) << "a quick calculation shows nothing";
    {
        SlowClock slow;
        CalcAllUserStatistics(true);
    }
    qApp->removeEventFilter(&watch);
    UserList.clear();
    EXPECT_EQ(watch.shown, 1);
    EXPECT_EQ(watch.highest, 1) << "one step for each user";
    auto* window = main->findChild<QWidget*>("UserStatsProgress");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isHidden()) << "gone at the end";
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_NE(window->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(window->findChild<QLabel*>()->text(), "Calculating user stats");
}

} // namespace
} // namespace kv
