#include "shell/startup.h"

#include "core/data_files.h"
#include "core/settings.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "shell/main_window.h"
#include "shell/placeholder_forms.h"

#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace kv {
namespace {

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
        ASSERT_TRUE(ForceDirectories(root + "prog/Language"));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root + "xdg"));
        SettingsDefaults = BuiltInSettings();
        Settings = BuiltInSettings();
        options.programFolder = root + "prog";
        options.userDataFolder = root + "xdg/Kvintaris/";
        options.isRemoteFolder = [](const std::string&) { return false; };
    }
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }
    QTemporaryDir dir;
    std::string root;
    StartupOptions options;
    ScopedScriptedDialogs dialogs;
};

TEST_F(Startup, FormsAreCreatedInTheirOrderAndTheScreensGetTheirNumbers)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    const QStringList want = {
        "TKvintarisMain", "TUserResult", "TExportImport", "TTutorLessonIntro", "TKVfileChooser",
        "TRytmeOps", "TMelodyOps", "TChordOps", "TExSetupParentForm", "tExChordID", "tExIntervalID",
        "TIntervalSam", "TRhythmReading", "tExChordInvID", "tExScaleID", "tExMelodicDict", "tExChordProgID",
        "TRhythmImitation", "TRhythmCorrection", "TRhythmNotate", "tExIntervalSing", "TMenuDialog",
    };
    EXPECT_EQ(program.creationOrder(), want);
    TKvintarisMain* main = program.mainWindow();
    ASSERT_EQ(KvintarisMain, main);
    const char* byNumber[13] = {nullptr, "tExChordID", "tExIntervalID", "TIntervalSam", "TRhythmImitation",
                                "TRhythmReading", "TRhythmCorrection", "tExChordInvID", "tExScaleID",
                                "tExMelodicDict", "tExChordProgID", "TRhythmNotate", "tExIntervalSing"};
    for (int i = 1; i <= 12; ++i) {
        auto* screen = qobject_cast<PlaceholderForm*>(main->ExerciseForms[static_cast<size_t>(i)]);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->objectName(), byNumber[i]);
        EXPECT_EQ(screen->exerciseNumber(), i);
        EXPECT_EQ(main->Pages()->indexOf(screen), i);
    }
    EXPECT_EQ(main->CurrentExercise, 0);
    EXPECT_EQ(main->Pages()->currentWidget(), program.form("TMenuDialog"));
    EXPECT_EQ(main->windowTitle(), "Kvintaris Pro");
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(Startup, FirstShowBringsInTheLoginUserTheFoldersAndTheSettings)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    EXPECT_FALSE(main->FirstShowPending);
    EXPECT_TRUE(main->AccessApplied);
    if (passwd* pw = getpwuid(geteuid())) {
        EXPECT_EQ(main->LoginName, pw->pw_name);
    }
    EXPECT_FALSE(main->CurrentUserFullName.empty());
    // The data folders exist, the per-user folder was made, the user's settings record was stored.
    EXPECT_TRUE(DirectoryExists(SharedPath + "Data/Results"));
    EXPECT_EQ(PrivatePath, root + "xdg/Kvintaris/");
    std::ifstream in(SettingsFileName(), std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<long long>(in.tellg()), 1782);
    // The settings were applied: the window stands where FormRects[0] says.
    const TFormRect r = Settings.FormRects[0];
    EXPECT_EQ(main->geometry(), QRect(r.Left, r.Top, r.Width, r.Height));
    EXPECT_EQ(main->palette().color(QPalette::Window), QColor(0xE8, 0xD0, 0xA0));
    EXPECT_EQ(Settings.SetupFolder.str(), CommonPath);  // missing folders fall back (applied before
                                                        // the per-user folder is chosen)
    EXPECT_EQ(Settings.TutorFolder.str(), CommonPath);
    EXPECT_EQ(Settings.Language.str(), "English");
}

TEST_F(Startup, ClosingStoresTheWindowPlaceAndAMaximisedWindowKeepsItsNormalPlace)
{
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        TKvintarisMain* main = program.mainWindow();
        main->setGeometry(40, 50, 700, 500);
        ASSERT_TRUE(main->close());
    }
    Settings = BuiltInSettings();
    ASSERT_TRUE(LoadSettings(1));
    TFormRect r = Settings.FormRects[0];
    EXPECT_EQ(QRect(r.Left, r.Top, r.Width, r.Height), QRect(40, 50, 700, 500));
    EXPECT_EQ(r.State, 0);
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        TKvintarisMain* main = program.mainWindow();
        EXPECT_EQ(main->geometry(), QRect(40, 50, 700, 500));  // the stored place comes back
        main->showMaximized();
        ASSERT_TRUE(main->close());
    }
    ASSERT_TRUE(LoadSettings(1));
    r = Settings.FormRects[0];
    EXPECT_EQ(r.State, 2);
    EXPECT_EQ(QRect(r.Left, r.Top, r.Width, r.Height), QRect(40, 50, 700, 500));
}

TEST_F(Startup, ADataFolderOnANetworkDriveStopsTheProgram)
{
    std::string asked;
    options.isRemoteFolder = [&](const std::string& folder) {
        asked = folder;
        return true;
    };
    KvintarisProgram program(options);
    EXPECT_FALSE(program.Start());
    EXPECT_TRUE(program.mainWindow()->TerminateRequested());
    EXPECT_EQ(asked, SharedPath);  // the whole folder path is judged
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(program.Run(), 0);
    EXPECT_TRUE(program.mainWindow()->close());
}

TEST_F(Startup, TheCommandLineSelectsASetupOrATutor)
{
    std::string kvr = root + "My Setup.KVR";
    std::string tut = root + "jazz.tut";
    std::ofstream(kvr) << "x";
    std::ofstream(tut) << "x";
    EXPECT_EQ(ClassifyCommandLineFile(kvr), CommandLineFile::ExerciseSetup);
    EXPECT_EQ(ClassifyCommandLineFile(tut), CommandLineFile::Tutor);
    EXPECT_EQ(ClassifyCommandLineFile(root + "missing.tut"), CommandLineFile::None);
    EXPECT_EQ(ClassifyCommandLineFile(root + "prog"), CommandLineFile::None);
    std::ofstream(root + "notes.txt") << "x";
    EXPECT_EQ(ClassifyCommandLineFile(root + "notes.txt"), CommandLineFile::None);

    options.arguments = {kvr};
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        EXPECT_EQ(Settings.TutorMode, 0);
        EXPECT_EQ(program.mainWindow()->CustomExerciseFileName, kvr);
    }
    options.arguments = {tut};
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        EXPECT_EQ(Settings.TutorMode, 1);
        EXPECT_EQ(program.mainWindow()->OtherTutorFileName, tut);
        EXPECT_EQ(program.mainWindow()->TutorKind, 2);
    }
    options.arguments = {root + "notes.txt"};
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        EXPECT_EQ(program.mainWindow()->CustomExerciseFileName, "");
        EXPECT_EQ(program.mainWindow()->OtherTutorFileName, "");
    }
    EXPECT_TRUE(SameFileName(root + "JAZZ.TUT", root + "jazz.tut"));
}

TEST_F(Startup, ResizeShowsTheWindowSize)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    main->resize(812, 603);
    QApplication::processEvents();
    EXPECT_EQ(main->SizeLabel()->text(), QString("%1x%2").arg(main->width()).arg(main->height()));
}

TEST_F(Startup, ToolWindowVisibilityFollowsTheSettings)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    QWidget tool(main);
    tool.setWindowFlags(Qt::Tool);
    main->ToolWindows[2] = &tool;
    Settings.Toolbars[2].Visible = 1;
    main->SetToolWindowVisible(2, true);
    EXPECT_TRUE(tool.isVisible());
    main->SetToolWindowVisible(2, false);
    EXPECT_FALSE(tool.isVisible());
    main->SetToolWindowVisible(16, true);  // nothing past the table
    main->SetToolWindowVisible(5, true);   // no window there yet: nothing
    main->ToolWindows[2] = nullptr;
}

} // namespace
} // namespace kv
