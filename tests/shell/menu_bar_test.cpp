// The menu bar built from the command table: its menus, access keys, shortcuts, the hooks other
// windows connect, and a walk that triggers every enabled command.
#include "shell/main_window/menu_bar.h"
#include "common/main_window_probe.h"

#include "core/language_loader.h"
#include "core/settings.h"
#include "shell/main_window/application_commands.h"
#include "shell/windows/file_chooser.h"
#include "shell/settings/program_settings_dialog.h"
#include "shell/settings/settings_applied.h"
#include "shell/windows/splash_window.h"
#include "menu_walk.h"
#include "switching_test_support.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QWidgetAction>

#include <cstring>
#include <set>

namespace kv::test {
namespace {

class MenuBar : public ShellWindow {
protected:
    void SetUp() override
    {
        ShellWindow::SetUp();
        previousLauncher = InstallDesktopLauncher(
            {[this](const QUrl& url) {
                 opened.push_back(url.toString().toStdString());
                 return true;
             },
             [this](const std::string& name, const std::string& address, const std::string& subject) {
                 mails.push_back(name + "|" + address + "|" + subject);
                 return mailResult;
             }});
        ASSERT_NO_FATAL_FAILURE(LoadEnglishTexts());
        window->RefreshCommandTexts();
    }
    void TearDown() override
    {
        InstallDesktopLauncher(previousLauncher);
        delete SplashForm; // the About box, when a test opened it
        SplashForm = nullptr;
        FreeKVfileChooser(); // the setup chooser, when the walk opened it
        FreeProgramSettings();
        ShellWindow::TearDown();
    }
    QStringList Titles() const
    {
        QStringList out;
        for (QAction* a : window->menuBar()->actions())
            if (a->isVisible())
                out << a->text();
        return out;
    }

    DesktopLauncher previousLauncher;
    std::vector<std::string> opened;
    std::vector<std::string> mails;
    int mailResult = 0;
};

// The access key of a caption ('\0' when it has none).
QChar AccessKey(const QString& text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (text[i + 1] == QLatin1Char('&')) {
                ++i;
                continue;
            }
            return text[i + 1].toLower();
        }
    }
    return QChar();
}

void ExpectUniqueKeys(const QList<QAction*>& actions, const QString& where)
{
    std::set<QChar> keys;
    for (QAction* a : actions) {
        if (a->isSeparator() || !a->isVisible() || qobject_cast<QWidgetAction*>(a))
            continue;
        EXPECT_FALSE(a->text().isEmpty()) << where.toStdString() << ": " << a->objectName().toStdString();
        const QChar k = AccessKey(a->text());
        if (k.isNull())
            continue;
        EXPECT_TRUE(keys.insert(k).second) << where.toStdString() << ": key " << QString(k).toStdString() << " twice ("
                                           << a->text().toStdString() << ")";
        if (QMenu* m = a->menu())
            ExpectUniqueKeys(m->actions(), a->text());
    }
}

TEST_F(MenuBar, HasEveryMenuInOrderWithItsOwnAccessKey)
{
    QStringList plain;
    for (QString t : Titles())
        plain << t.remove(QLatin1Char('&'));
    EXPECT_EQ(plain,
              QStringList({"File", "Exercises", "Exercise settings", "Answer input", "Control", "Notation", "Results",
                           "Options", "Help"}));
    ExpectUniqueKeys(window->menuBar()->actions(), "menu bar");
    // The two menus that once shared Alt+E.
    EXPECT_NE(AccessKey(CommandAction(*window, "Menu_Exercises")->text()),
              AccessKey(CommandAction(*window, "Menub_ExerciseSettings")->text()));
    // Alt+A and Alt+B belong to interval comparison's answer buttons A and B; Alt+N, Alt+P and Alt+S
    // to New question, Repeat and Stop, so that no menu shadows them (nor they the menu).
    for (QAction* a : window->menuBar()->actions())
        EXPECT_FALSE(QStringLiteral("abnps").contains(AccessKey(a->text()))) << a->text().toStdString();
}

TEST_F(MenuBar, AccessKeysPreferWordStartsAndSkipTakenLetters)
{
    struct Case {
        std::vector<QString> in;
        std::vector<QString> out;
    };
    const Case cases[] = {
        {{"Exercises", "Exercise settings", "Export"}, {"&Exercises", "Exercise &settings", "E&xport"}},
        {{"&File", "F&older"}, {"&File", "F&older"}},                   // marks that differ are kept
        {{"&File", "&Folder", "E&xit"}, {"&File", "F&older", "E&xit"}}, // a clash chooses again
        {{"Save", "Save as"}, {"&Save", "Save &as"}},
        {{"A && B", "A"}, {"A && &B", "&A"}}, // "&&" stays; "A" takes the first item's letter
        {{"Open", "Open again", "Oo"}, {"O&pen", "Open &again", "&Oo"}}, // "Open" moves over for "Oo"
        {{"Ab", "Ab", "A"}, {"&Ab", "A&b", "A"}},                        // nothing is left for the last
        {{"1", "12"}, {"&1", "1&2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithAccessKeys(c.in), c.out) << c.in.front().toStdString();
    // A reserved key is taken by no text, not even one that marks it.
    EXPECT_EQ(WithAccessKeys({"&Answer input", "Notation"}, QStringLiteral("ab")),
              std::vector<QString>({"Answer &input", "&Notation"}));
}

TEST_F(MenuBar, ShortcutsOfTheCommands)
{
    const std::pair<const char*, const char*> keys[] = {
        {"Action_LoadExSetup", "Ctrl+O"},
        {"Action_SaveExSetup", "Ctrl+S"},
        {"Action_Print", "Ctrl+P"},
        {"Action_Tutor", "Ctrl+T"},
        {"Action_Tutor_Open", "Ctrl+Alt+O"},
        {"Action_ExSetup", "F3"},
        {"Action_Results", "Ctrl+R"},
        {"Action_Highscore", "Ctrl+H"},
        {"Action_ResetResults", "Ctrl+Del"},
        {"Menub_MIDIallnotesoff", "Shift+F11"},
        {"Menub_ResetMIDIctrl", "Ctrl+Shift+F11"},
        {"Action_HelpContext", "F1"},
        {"Menu_PlayTonic", "Ctrl+F7"},
        {"Menub_ExitKvintaris", "Alt+F4"},
    };
    for (auto [name, key] : keys) {
        QAction* a = CommandAction(*window, name);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText).toStdString(), key) << name;
    }
}

TEST_F(MenuBar, CommandsOfOtherWindowsWaitForTheirHook)
{
    for (const TCommandEntry& e : CommandTable()) {
        if (e.Flags & (CmdSubmenu | CmdExisting) || e.Hook == TCommandHook::MainWindow)
            continue;
        QAction* a = CommandAction(*window, e.Name);
        if (!CommandConnected(a)) {
            EXPECT_FALSE(a->isEnabled()) << e.Name;
        }
    }
    int runs = 0;
    QAction* a = ConnectCommand(*window, "Action_Highscore", [&runs] { ++runs; });
    EXPECT_TRUE(a->isEnabled());
    a->trigger();
    ConnectCommand(*window, "Action_Highscore", [&runs] { runs += 10; }); // replaces the first
    a->trigger();
    EXPECT_EQ(runs, 11);
}

TEST_F(MenuBar, TheTitleIsTheProgramsNameAndTheSizeLabelIsHidden)
{
    EXPECT_EQ(window->windowTitle(), "Kvintaris");
    EXPECT_TRUE(window->SizeLabel()->isHidden());
}

TEST_F(MenuBar, ToolbarViewsFollowAndToggleTheSettings)
{
    Settings.Toolbars[4].Visible = 0;
    QMenu* views = CommandMenu(*window, "Menub_ViewSpeedbars");
    emit views->aboutToShow();
    QAction* results = CommandAction(*window, "Action_ViewToolb_Result");
    EXPECT_FALSE(results->isEnabled()); // only with an exercise in front
    EXPECT_FALSE(CommandAction(*window, "Action_ViewToolb_Notes")->isEnabled());
    window->ChangeExercise(3);
    emit views->aboutToShow();
    EXPECT_TRUE(results->isEnabled());
    EXPECT_FALSE(CommandAction(*window, "Action_ViewToolb_Notes")->isEnabled());
    results->trigger();
    EXPECT_EQ(Settings.Toolbars[4].Visible, 1);
    EXPECT_FALSE(window->ToolWindows()[4]->isHidden());
    results->trigger();
    EXPECT_EQ(Settings.Toolbars[4].Visible, 0);
    EXPECT_TRUE(window->ToolWindows()[4]->isHidden());
}

TEST_F(MenuBar, ToolWindowPlacesSurviveAStoreAndAnApply)
{
    // Shown without its first show (no user, no data folder): only the tool windows' places count.
    MainWindowProbe::FirstShowPending(*window) = false;
    MainWindowProbe::AccessApplied(*window) = true;
    window->show();
    window->ChangeExercise(3); // the results and speed windows are shown with an exercise
    QApplication::processEvents();
    auto* results = qobject_cast<QToolBar*>(window->ToolWindows()[4]);
    auto* speed = qobject_cast<QToolBar*>(window->ToolWindows()[5]);
    auto* inputs = qobject_cast<QToolBar*>(window->ToolWindows()[6]);
    ASSERT_TRUE(results && speed && inputs);
    // The speed window floats at a place of its own; the answer inputs go to the left side, in a row
    // of their own; the results stay at the bottom.
    Settings.Toolbars[5] = TToolbarPlace{140, 90, 200, 40, 0, 0, 1};
    Settings.Toolbars[6].DockSide = 4;
    Settings.Toolbars[4].DockSide = 3;
    ApplyToolWindowPlaces(*window);
    QApplication::processEvents();
    EXPECT_TRUE(speed->isFloating());
    EXPECT_EQ(speed->geometry().topLeft(), QPoint(140, 90));
    EXPECT_EQ(window->toolBarArea(inputs), Qt::LeftToolBarArea);
    EXPECT_EQ(window->toolBarArea(results), Qt::BottomToolBarArea);

    Settings.Toolbars[5] = TToolbarPlace{};
    StoreToolWindowPlaces(*window);
    EXPECT_EQ(int(Settings.Toolbars[5].DockSide), 0);
    EXPECT_EQ(int(Settings.Toolbars[5].Left), 140);
    EXPECT_EQ(int(Settings.Toolbars[5].Top), 90);
    EXPECT_GT(int(Settings.Toolbars[5].Width), 0);
    EXPECT_EQ(int(Settings.Toolbars[6].DockSide), 4);
    EXPECT_EQ(int(Settings.Toolbars[4].DockSide), 3);

    // Back into a dock: the speed window joins the results' row at the bottom, after them.
    Settings.Toolbars[5].DockSide = 3;
    Settings.Toolbars[5].DockRow = Settings.Toolbars[4].DockRow;
    Settings.Toolbars[5].Left = Settings.Toolbars[4].Left + 1000;
    ApplyToolWindowPlaces(*window);
    QApplication::processEvents();
    EXPECT_FALSE(speed->isFloating());
    EXPECT_EQ(window->toolBarArea(speed), Qt::BottomToolBarArea);
    StoreToolWindowPlaces(*window);
    EXPECT_EQ(int(Settings.Toolbars[5].DockSide), 3);
    EXPECT_EQ(int(Settings.Toolbars[5].DockRow), int(Settings.Toolbars[4].DockRow));
    EXPECT_GT(int(Settings.Toolbars[5].Left), int(Settings.Toolbars[4].Left));

    // On the exercise menu they are hidden and keep the places they had.
    const TToolbarPlace before = Settings.Toolbars[5];
    window->ChangeExercise(0);
    StoreToolWindowPlaces(*window);
    EXPECT_EQ(std::memcmp(&before, &Settings.Toolbars[5], sizeof before), 0);
}

TEST_F(MenuBar, AboutShowsTheBuildAndGoesAwayWithAClickOrEscape)
{
    CommandAction(*window, "Menub_About")->trigger();
    ASSERT_NE(SplashForm, nullptr);
    EXPECT_TRUE(SplashForm->isVisible());
    EXPECT_TRUE(SplashForm->Label_Build->text().startsWith("(build "));
    EXPECT_TRUE(SplashForm->Label_Build->text().endsWith("P)"));
    QTest::keyClick(SplashForm, Qt::Key_Escape);
    EXPECT_FALSE(SplashForm->isVisible());
    CommandAction(*window, "Menub_About")->trigger();
    EXPECT_TRUE(SplashForm->isVisible());
    SplashForm->Panel1Click();
    EXPECT_FALSE(SplashForm->isVisible());
    // The developer's gesture: Ctrl held, under 15 pixels from the edition picture's left edge.
    const uint8_t saved = CustomMode;
    CustomMode = 0;
    SplashForm->Image_ProMouseDown(false, 3);
    SplashForm->Image_ProMouseDown(true, 15);
    EXPECT_EQ(CustomMode, 0);
    ShowAbout(*SplashForm);
    SplashForm->Image_ProMouseDown(true, 14);
    EXPECT_EQ(CustomMode, 1);
    EXPECT_FALSE(SplashForm->isVisible()); // not left on top of the message that follows
    CustomMode = saved;
}

TEST(ToolWindowPlace, IsKeptOnTheScreen)
{
    const QRect screen(0, 0, 1024, 768);
    const struct {
        QRect place, expected;
    } cases[] = {
        {{100, 100, 200, 40}, {100, 100, 200, 40}},  // inside: unchanged
        {{-50, -20, 200, 40}, {0, 0, 200, 40}},      // off the top left
        {{1000, 760, 200, 40}, {824, 728, 200, 40}}, // off the bottom right
        {{10, 10, 2000, 40}, {0, 10, 1024, 40}},     // wider than the screen
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeepOnScreen(c.place, screen), c.expected) << c.place.x() << "," << c.place.y();
}

// A window placed before the window system has framed it (whole on the screen without its frame)
// is fitted again, frame and all, once it is shown, at each showing; it keeps its size where it
// fits. A maximized window is left as it is.
TEST(WindowPlace, AShownWindowIsFittedAgainWithItsFrame)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QDialog window;
    KeepOnScreenWhenShown(window);
    KeepOnScreenWhenShown(window); // once is enough
    const QSize size(300, 200);
    const QPoint places[] = {
        {screen.right() + 1 - size.width(), screen.bottom() + 1 - size.height()}, // the bottom right corner
        {screen.right() - 50, screen.top() + 10},                                 // left beyond the right edge
        {screen.left() - 120, screen.bottom() - 20},                              // and beyond the bottom left
    };
    for (const QPoint& place : places) {
        SCOPED_TRACE(QString("%1,%2").arg(place.x()).arg(place.y()).toStdString());
        window.resize(size);
        window.move(place);
        window.show();
        QApplication::processEvents();
        EXPECT_NE(window.frameGeometry().size(), window.size()) << "the window has a frame here";
        EXPECT_TRUE(screen.contains(window.frameGeometry()));
        EXPECT_EQ(window.size(), size);
        window.hide();
    }
    window.showMaximized();
    QApplication::processEvents();
    EXPECT_TRUE(window.isMaximized());
    window.hide();
}

TEST(UpdateCheck, BuildCodes)
{
    const std::pair<int, const char*> cases[] = {{517, "14"}, {500, "0"}, {501, "04"},
                                                 {1524, "0"}, {499, "0"}, {1523, "_Y"}};
    for (auto [build, text] : cases)
        EXPECT_EQ(UpdateCheckUrl(uint16_t(build)).query().toStdString(), std::string("build=") + text) << build;
    EXPECT_EQ(EncodeBuildNumber(600, 7), 403u); // a Variant beyond 3 counts as 3
    EXPECT_EQ(IntToDigits64(-5), "");
    EXPECT_EQ(IntToDigits64(64), "10");
}

TEST_F(MenuBar, MakerPagesAndMailGoToTheDesktop)
{
    CommandAction(*window, "Menub_CheckForUpdate")->trigger();
    CommandAction(*window, "Menub_KvintarisWeb")->trigger();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[0].find("/download/update.php?build="), std::string::npos);
    EXPECT_NE(opened[1].find("/support"), std::string::npos);
    CommandAction(*window, "Menub_BugsAndSuggestions")->trigger();
    mailResult = 1; // cancelled: silent
    CommandAction(*window, "Menub_BugsAndSuggestions")->trigger();
    EXPECT_TRUE(dialogs.shown().empty());
    mailResult = 2; // failed: the address is named
    CommandAction(*window, "Menub_BugsAndSuggestions")->trigger();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_NE(dialogs.shown()[0].text.find(FeedbackAddress), std::string::npos);
    EXPECT_EQ(mails.front(), std::string(FeedbackName) + "|" + FeedbackAddress + "|Kvintaris suggestions");
}

// Every enabled command of every menu, on the exercise menu and in an exercise, runs without a
// crash and leaves no modal window open.
TEST_F(MenuBar, WalkTriggersEveryEnabledCommand)
{
    for (int exercise : {0, 3, 1, 0}) {
        window->ChangeExercise(exercise);
        const std::vector<QAction*> actions = EnabledMenuCommands(*window);
        ASSERT_FALSE(actions.empty());
        for (QAction* a : actions) {
            if (!a->isEnabled())
                continue; // an earlier command changed it
            a->trigger();
            QApplication::processEvents();
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << a->objectName().toStdString();
        }
    }
}

} // namespace
} // namespace kv::test
