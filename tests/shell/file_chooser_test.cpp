// The file chooser: what it lists in tutor and setup mode, and what a choice returns.
#include "shell/windows/file_chooser.h"

#include "core/data_files.h"
#include "core/settings.h"
#include "core/tutor.h"
#include "platform/dialogs.h"
#include "../core/tutor_test_support.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QToolBar>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace kv {
namespace {

// Writes the bytes to the file as given. If the file cannot be opened, the fatal failure is
// recorded but only this helper returns, so the calling test keeps running.
void WriteBytes(const QString& path, const std::vector<uint8_t>& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// Answers the chooser's modal show by letting the test act on the open dialog.
class DrivenDialogs : public ScopedScriptedDialogs {
public:
    std::function<int(TKVfileChooser&)> onChooser;
    // Only the chooser's modal is intercepted. The test's callback gets the live dialog, and its
    // return value becomes the dialog result. Any other dialog name, or a missing callback, falls
    // through to the scripted base behaviour.
    int Modal(const std::string& name, const std::function<int()>& show) override
    {
        if (name == "TKVfileChooser" && onChooser)
            return onChooser(KVfileChooser());
        return ScopedScriptedDialogs::Modal(name, show);
    }
};

class FileChooserTest : public ::testing::Test {
protected:
    // The shared path, private path and Settings are saved before they are changed, so TearDown
    // can restore them. CommonPath is created only after SetSharedPath, because it is derived from
    // the shared path. Both remembered folders are cleared so that each chooser opens in its
    // default folder.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedShared = SharedPath;
        savedPrivate = PrivatePath;
        savedSettings = Settings;
        root = dir.path().toStdString() + "/";
        SetSharedPath(root + "Shared/");
        QDir().mkpath(QString::fromStdString(CommonPath));
        PrivatePath = root + "Mine/";
        QDir().mkpath(QString::fromStdString(PrivatePath));
        Settings.TutorFolder = "";
        Settings.SetupFolder = "";
    }
    void TearDown() override
    {
        // Frees the chooser that KVfileChooser() built during the test before the paths are
        // restored, so the next test starts with a new one.
        FreeKVfileChooser();
        SetSharedPath(savedShared);
        PrivatePath = savedPrivate;
        Settings = savedSettings;
    }

    QTemporaryDir dir;
    std::string root, savedShared, savedPrivate;
    TSettingsRec savedSettings;
};

TEST_F(FileChooserTest, TutorModeListsReadableTutorsByTitleWithFileNameAndAuthor)
{
    const QString common = QString::fromStdString(CommonPath);
    WriteBytes(common + "b.tut",
               testing::BuildTutor("Zither course", {{}, {testing::LessonSpec{"one", 10, 50, "", 0}}}));
    WriteBytes(common + "a.TUT",
               testing::BuildTutor("", {{}, {testing::LessonSpec{"one", 10, 50, "", 0}}})); // no title: its file name
    WriteBytes(common + "broken.tut", {1, 2, 3});                                           // no readable header
    WriteBytes(common + "setup.kvr", std::vector<uint8_t>(1579, 0));

    // Tutor mode matches the extension regardless of case, so a.TUT is listed. The file without a
    // readable header and the .kvr file are both left out.
    const std::vector<TChooserEntry> tutors = ListChooserFiles(CommonPath, true);
    ASSERT_EQ(tutors.size(), 2u);
    EXPECT_EQ(tutors[0].Caption, TutorFallbackTitle("a.TUT")); // the file's name stands in for the title
    EXPECT_EQ(tutors[1].Caption, "Zither course");
    EXPECT_EQ(tutors[1].FileName, "b.tut");
    // Author and description are not passed here, so they come from what testing::BuildTutor
    // writes into the file.
    EXPECT_EQ(tutors[1].Author, "v1");
    EXPECT_EQ(tutors[1].Description, "about this course");

    // Setup mode lists only the .kvr file and uses its bare file name as the caption. The
    // zero-filled size is simply what the tests use for a setup file.
    const std::vector<TChooserEntry> setups = ListChooserFiles(CommonPath, false);
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].Caption, "setup.kvr");
}

TEST_F(FileChooserTest, ChoosingAnItemReturnsItsStoredPathAndRemembersTheFolder)
{
    WriteBytes(QString::fromStdString(CommonPath) + "course.tut",
               testing::BuildTutor("Course", {{}, {testing::LessonSpec{"one", 10, 50, "", 0}}}));
    // Makes the chooser open in the common folder, where the tutor was written.
    Settings.TutorFolder = CommonPath;
    DrivenDialogs dialogs;
    // Returning 1 acts as OK. The checks show that OK and Info stay disabled until an item is
    // selected.
    dialogs.onChooser = [](TKVfileChooser& chooser) {
        EXPECT_FALSE(chooser.Button_Ok->isEnabled()); // nothing chosen yet
        EXPECT_EQ(chooser.ListView1->topLevelItemCount(), 1);
        chooser.SelectItem(0);
        EXPECT_TRUE(chooser.Button_Ok->isEnabled());
        EXPECT_TRUE(chooser.Toolb_Info->isEnabled()); // the tutor has a description
        return 1;
    };
    std::string chosen;
    ASSERT_TRUE(KVfileChooser().Execute(true, chosen));
    // The returned path is the compacted form of the full path. The folder of the choice is
    // written back to Settings.TutorFolder.
    EXPECT_EQ(chosen, CompactCommonPath(CommonPath + "course.tut"));
    EXPECT_EQ(Settings.TutorFolder.str(), CommonPath);
}

TEST_F(FileChooserTest, SetupModeStartsInThePersonalFolderAndSwitchesFolders)
{
    WriteBytes(QString::fromStdString(PrivatePath) + "mine.kvr", std::vector<uint8_t>(1579, 0));
    WriteBytes(QString::fromStdString(CommonPath) + "class.kvr", std::vector<uint8_t>(1579, 0));
    DrivenDialogs dialogs;
    dialogs.onChooser = [](TKVfileChooser& chooser) {
        // In setup mode the toolbar is hidden. With SetupFolder empty, the chooser starts in the
        // personal folder.
        EXPECT_FALSE(chooser.ToolBar->isVisibleTo(&chooser));
        EXPECT_EQ(chooser.Folder, PrivatePath);
        EXPECT_EQ(chooser.ListView1->topLevelItem(0)->text(0), "mine.kvr");
        // Entry 0 of the default folders combo switches the list to the common folder. That folder
        // then holds only class.kvr.
        chooser.ComboBox_DefaultFoldersChange(0);
        EXPECT_EQ(chooser.ListView1->topLevelItem(0)->text(0), "class.kvr");
        chooser.SelectItem(0);
        return 1;
    };
    std::string chosen;
    ASSERT_TRUE(KVfileChooser().Execute(false, chosen));
    EXPECT_EQ(chosen, CompactCommonPath(CommonPath + "class.kvr"));
    // The folder switched to, not the starting one, is the one remembered as SetupFolder.
    EXPECT_EQ(Settings.SetupFolder.str(), CommonPath);
}

TEST_F(FileChooserTest, CancelOrNoChoiceGivesFalse)
{
    WriteBytes(QString::fromStdString(PrivatePath) + "mine.kvr", std::vector<uint8_t>(1579, 0));
    // Result 1 means OK with nothing selected; result 2 means cancel after a selection. Both must
    // give false and leave the output string untouched.
    for (int result : {1, 2}) {
        // A new DrivenDialogs is built on each pass, so each run gets its own callback.
        DrivenDialogs dialogs;
        dialogs.onChooser = [result](TKVfileChooser& chooser) {
            if (result == 2)
                chooser.SelectItem(0); // chosen, then cancelled
            return result;             // OK without a choice, or cancel
        };
        std::string chosen = "unchanged";
        EXPECT_FALSE(KVfileChooser().Execute(false, chosen));
        EXPECT_EQ(chosen, "unchanged");
    }
}

} // namespace
} // namespace kv
