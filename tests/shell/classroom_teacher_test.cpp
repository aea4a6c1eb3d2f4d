// The program as a music teacher uses it: names typed with letters of other languages, the user's
// record and its backup, the help of the export and import dialog, a course and a setup named on the
// command line, a package imported into a user with newer results, and the setup list's heading.
#include "common/running_program.h"

#include "core/code_page.h"
#include "core/exercise_setup.h"
#include "core/results.h"
#include "core/text_table.h"
#include "core/tutor.h"
#include "core/user_data_package.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "exercises/chord_options.h"
#include "platform/clock.h"
#include "shell/main_window/menu_bar.h"
#include "shell/results/results_grid.h"
#include "shell/results/user_data_dialog.h"
#include "shell/tutor/high_score_dialog.h"
#include "shell/windows/exercise_setup_window.h"
#include "shell/windows/help_viewer.h"
#include "../core/tutor_test_support.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace kv {
namespace {

namespace fs = std::filesystem;

class Teacher : public test::RunningProgram {
protected:
    void TearDown() override
    {
        CloseHelp();
        SetHelpFile({});
        RunningProgram::TearDown();
    }
    // The texts of the message boxes shown since the last clear.
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> texts;
        for (const ShownDialog& d : dialogs.shown())
            if (d.kind == ShownDialog::Message)
                texts.push_back(d.text);
        return texts;
    }
    static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static QString HelpPage() { return HelpWindow() ? HelpWindow()->CurrentPage() : QString(); }
};

// File > User information: each name is stored in the language's code page (CP1252 for English); a
// letter it cannot hold is kept as "?" and the teacher is told how the name now reads. The record
// goes to the users file and its backup, so a repair from the backup keeps the new name.
TEST_F(Teacher, NamesTypedInUserInformationAreStoredAsTheyCanBeAndALossIsTold)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    Settings.ShownTips = 0;
    const uint16_t id = main->CurrentUserId();
    struct Case {
        const char* typed; // UTF-8
        std::string stored;
        bool told;
    };
    const Case cases[] = {
        {"Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m", "Zo\xEB \xC5ngstr\xF6m", false},
        {"\xC5\x81ukasz W\xC3\xB3jcik", "?ukasz W\xF3jcik", true},
        {"\xD0\x9E\xD0\xBB\xD1\x8C\xD0\xB3\xD0\xB0", "?????", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        dialogs.clear();
        dialogs.act = [&](const std::string& name) {
            if (name != "TUserProperties")
                return 2;
            UserPropertiesDialog()->Edit_Fullname->setText(QString::fromUtf8(c.typed));
            return 1; // OK
        };
        CommandAction(*main, "Action_LoginUserInfo")->trigger();
        dialogs.act = nullptr;
        EXPECT_EQ(udata::Get(CurrentUser->Rec.FullName), c.stored);
        const std::vector<std::string> boxes = Boxes();
        ASSERT_EQ(boxes.size(), c.told ? 1u : 0u) << ::testing::PrintToString(boxes);
        if (c.told) {
            EXPECT_EQ(boxes[0], LostCharactersMessage(c.stored));
        }

        // Both copies hold the new name: the users file, and the backup it is repaired from.
        TUserRec backup{};
        ASSERT_TRUE(FindUserBackup(id, "", backup));
        EXPECT_EQ(udata::Get(backup.FullName), c.stored);
        {
            // The record in the users file is damaged: the next look-up repairs it from the backup.
            const std::string users = SharedPath + "Data/Users.da5";
            std::fstream f(users, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(70);
            f.put('#');
        }
        ASSERT_TRUE(LoadUser(id, "", false));
        TUserRec repaired{};
        repaired.UserId = id;
        ASSERT_TRUE(ReadUserRecord(repaired));
        EXPECT_EQ(udata::Get(repaired.FullName), c.stored) << "a repair keeps the new name";
    }
}

// F1 in the export and import dialog opens its page, on either page, as its Help button does.
TEST_F(Teacher, F1InImportAndExportOpensTheirPage)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    Settings.ShownTips = 0;
    SetHelpFile(KV_HELP_DIR "/English/English.qhc");
    for (const char* command : {"Menub_ImportUser", "Menub_ExportAdvanced"}) {
        SCOPED_TRACE(command);
        CloseHelp();
        bool asked = false;
        dialogs.act = [&](const std::string& name) {
            if (name != "TExportImport")
                return 2;
            TExportImport& w = ExportImport();
            w.setWindowModality(Qt::ApplicationModal);
            w.show();
            QTest::keyClick(&w, Qt::Key_F1);
            asked = true;
            EXPECT_EQ(HelpPage().toStdString(), "export_import.html");
            EXPECT_EQ(HelpWindow() ? HelpWindow()->parentWidget() : nullptr, &w) << "in front of the dialog";
            w.hide();
            w.setWindowModality(Qt::NonModal);
            return 2;
        };
        CommandAction(*main, command)->trigger();
        dialogs.act = nullptr;
        EXPECT_TRUE(asked);
    }
}

// The Import button works only on a folder that holds a package; a package that breaks a rule says
// which one on the page.
TEST_F(Teacher, ImportIsOfferedOnlyForAFolderWithAPackage)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    Settings.ShownTips = 0;
    const std::string empty = root + "empty/", package = root + "package/";
    ASSERT_TRUE(ForceDirectories(empty));
    ASSERT_TRUE(ForceDirectories(package));
    SelectedUser = CurrentUser.get();
    ASSERT_TRUE(ExportUserData(ExportResults | ExportTutorData, package, true, false));
    WriteExportPath(empty); // the dialog opens on the folder without a package
    dialogs.clear();
    bool looked = false;
    dialogs.act = [&](const std::string& name) {
        if (name != "TExportImport")
            return 2;
        TExportImport& w = ExportImport();
        EXPECT_EQ(w.Edit_FromFolder->text().toStdString(), empty);
        EXPECT_FALSE(w.Button_Import->isEnabled()) << "no package in the folder it opens on";
        w.Edit_FromFolder->setText(QString::fromStdString(package));
        EXPECT_TRUE(w.Button_Import->isEnabled());
        w.Edit_FromFolder->setText(QString::fromStdString(empty));
        EXPECT_FALSE(w.Button_Import->isEnabled()) << "no package in the folder";
        w.Edit_FromFolder->setText(QString::fromStdString(package));
        EXPECT_TRUE(w.Button_Import->isEnabled());
        w.Edit_FromFolder->setText(QString::fromStdString(empty));
        EXPECT_FALSE(w.Button_Import->isEnabled());
        // A file of the package's name that is no zip archive: no package either.
        WriteFile(empty + PackageArchiveName, {'P', 'K', 3, 4});
        w.CheckImportFolder(QString::fromStdString(empty));
        EXPECT_FALSE(w.Button_Import->isEnabled());
        looked = true;
        return 2;
    };
    CommandAction(*main, "Menub_ImportUser")->trigger();
    dialogs.act = nullptr;
    EXPECT_TRUE(looked);
}

// A course named on the command line by a name relative to the folder the program is started in is
// kept by its whole path: started from any other folder, the course is still there.
TEST_F(Teacher, ACourseNamedRelativeToTheStartFolderIsKeptByItsWholePath)
{
    const std::string folder = root + "courses/";
    ASSERT_TRUE(ForceDirectories(folder));
    WriteFile(folder + "my.tut",
              testing::BuildTutor("My course", {{}, {}, {testing::LessonSpec{"First", 10, 50, "Listen."}}}));
    const std::string before = QDir::currentPath().toStdString();
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    options.arguments = {"my.tut"};
    {
        KvintarisProgram program(options);
        const bool started = program.Start();
        ASSERT_EQ(::chdir(before.c_str()), 0);
        ASSERT_TRUE(started);
        EXPECT_EQ(program.mainWindow()->OtherTutorFileName(), folder + "my.tut");
        EXPECT_EQ(Settings.TutorMode, 1);
        ASSERT_TRUE(program.mainWindow()->close());
    }
    // Started again from elsewhere, without a file named: the user's course is found.
    options.arguments.clear();
    {
        KvintarisProgram program(options);
        ASSERT_TRUE(program.Start());
        EXPECT_EQ(program.mainWindow()->OtherTutorFileName(), folder + "my.tut");
        std::string file;
        GetTutorFileName(CurrentUser->Rec.Tutor, file);
        EXPECT_TRUE(fs::exists(file)) << file;
    }
}

// A setup named on the command line that cannot be read is refused with a message that names it.
TEST_F(Teacher, ADamagedSetupOnTheCommandLineIsNamedInTheRefusal)
{
    const std::string kvr = root + "Damaged setup.kvr";
    WriteFile(kvr, std::vector<uint8_t>(100, 'x'));
    options.arguments = {kvr};
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    bool named = false;
    for (const std::string& text : Boxes())
        named |= text.find(LangText5015) != std::string::npos && text.find(kvr) != std::string::npos;
    EXPECT_TRUE(named) << ::testing::PrintToString(Boxes());
    EXPECT_NE(program.mainWindow()->CustomExerciseFileName(), kvr);
}

// Results imported from a package come into the results view in date order with those already there.
TEST_F(Teacher, ImportedResultsAreListedInDateOrder)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    Settings.ResultViewBestOnly = 0; // every attempt
    const uint16_t id = main->CurrentUserId();
    auto store = [&](double start) {
        TResultRec r{};
        r.UserId = id;
        r.Exercise = 2;
        r.FirstStart = start;
        r.WorkTime = 0.01;
        r.Score = 5;
        r.Answered = 10;
        udata::Set(r.LessonName, "Intervals " + std::to_string(int(start)));
        ASSERT_TRUE(SaveResult(r, std::vector<TResultDetailRec>{}));
    };
    const double today = std::floor(NowDateTime());
    // The results of the other computer, packed; then this computer's own, newer ones.
    store(today - 20);
    store(today - 10);
    const std::string package = root + "package/";
    ASSERT_TRUE(ForceDirectories(package));
    SelectedUser = CurrentUser.get();
    ASSERT_TRUE(ExportUserData(ExportResults, package, true, false));
    fs::remove(ResultFileNameFor(id));
    store(today - 15);
    store(today - 1);
    UserResults.reset();

    dialogs.clear();
    dialogs.act = [&](const std::string& name) {
        if (name != "TExportImport")
            return 2;
        TExportImport& w = ExportImport();
        w.Edit_FromFolder->setText(QString::fromStdString(package));
        EXPECT_TRUE(w.Button_Import->isEnabled());
        w.Button_Import->click();
        return 2;
    };
    CommandAction(*main, "Menub_ImportUser")->trigger();
    dialogs.act = nullptr;
    EXPECT_EQ(Boxes(), std::vector<std::string>{LangText4029});

    bool shown = false;
    dialogs.act = [&](const std::string& name) {
        if (name != "ExSetupParentForm")
            return 2;
        shown = true;
        std::vector<double> starts;
        for (const TResultInfo* r : UserResult->Rows)
            starts.push_back(double(r->Rec.FirstStart));
        EXPECT_EQ(starts, (std::vector<double>{today - 20, today - 15, today - 10, today - 1}));
        return 2;
    };
    CommandAction(*main, "Action_Results")->trigger();
    dialogs.act = nullptr;
    EXPECT_TRUE(shown);
}

// The list of items to practise is headed by what the exercise asks: intervals in the three interval
// exercises, chords (and the other items) elsewhere.
TEST_F(Teacher, TheIntervalExercisesListIntervalsToPractise)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    const std::pair<int, const char*> headings[] = {{2, "Intervals to practice"},
                                                    {3, "Intervals to practice"},
                                                    {12, "Intervals to practice"},
                                                    {1, "Chords to practice"},
                                                    {2, "Intervals to practice"}};
    bool looked = false;
    dialogs.act = [&](const std::string& name) {
        if (name != "ExSetupParentForm")
            return 2;
        for (auto [exercise, heading] : headings) {
            ExSetupParentForm->ExerciseActions[size_t(exercise)]->trigger();
            EXPECT_EQ(ChordOps->findChild<QGroupBox*>("GroupBox_Items")->title().toStdString(), heading) << exercise;
        }
        looked = true;
        return 2;
    };
    CommandAction(*main, "Action_ExSetup")->trigger();
    dialogs.act = nullptr;
    EXPECT_TRUE(looked);
}

// The help has a page on the data folder: where it lives, how two accounts share a group folder, and
// the shared Common folder. The contents and the index lead there.
TEST_F(Teacher, TheHelpTellsWhereTheClassroomsDataLives)
{
    SetHelpFile(KV_HELP_DIR "/English/English.qhc");
    ASSERT_TRUE(HelpKeyword(QStringLiteral("classroom")));
    EXPECT_EQ(HelpPage(), "classroom.html");
    const QString text = HelpWindow()->Browser()->toPlainText();
    for (const char* fact : {"~/.local/share/Kvintaris/", "/var/lib/Kvintaris/5.0/", "chmod 2775", "Common/",
                             "Datapath_DefaultIsCommonApp=TRUE", "/etc/xdg/Kvintaris/Registry.ini"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(fact))) << fact;
    ASSERT_TRUE(HelpContents());
    EXPECT_TRUE(HelpWindow()->Browser()->toHtml().contains("classroom.html"));
}

} // namespace
} // namespace kv
