// The program as a music teacher uses it: names typed with letters of other languages, the user's
// record and its backup, the help of the export and import dialog, a course and a setup named on the
// command line, a package imported into a user with newer results, and the setup list's heading.
#include "common/running_program.h"
#include "setup_files_walk.h"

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
#include "shell/results/csv_export_dialog.h"
#include "shell/results/results_grid.h"
#include "shell/results/user_data_dialog.h"
#include "shell/tutor/high_score_dialog.h"
#include "shell/windows/exercise_setup_window.h"
#include "shell/windows/help_viewer.h"
#include "common/course_files.h"
#include "engine/navigation.h"
#include "shell/widgets/owner_drawn_controls.h"
#include "shell/windows/setup_save_dialog.h"
#include "shell/windows/file_chooser.h"
#include "shell/windows/exercise_menu.h"
#include "../core/tutor_test_support.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace kv {
namespace {

namespace fs = std::filesystem;

class Teacher : public test::SetupFilesProgram {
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
    // File > Import > Import user data...: the folder typed, then Import clicked (none: the dialog is
    // closed at once).
    void Import(TKvintarisMain& main, const std::string& folder)
    {
        dialogs.act = [&](const std::string& name) {
            if (name != "TExportImport" || folder.empty())
                return 2;
            TExportImport& w = ExportImport();
            w.Edit_FromFolder->setText(QString::fromStdString(folder));
            EXPECT_TRUE(w.Button_Import->isEnabled());
            QTest::mouseClick(w.Button_Import, Qt::LeftButton);
            return 2;
        };
        CommandAction(main, "Menub_ImportUser")->trigger();
        dialogs.act = nullptr;
    }
    // Begins exercise n from the start page in a training mode, with a click on Begin.
    static void Begin(TKvintarisMain& main, TQBRadioButton* mode, int n)
    {
        TMenuDialog* menu = main.MenuDialog();
        mode->Click();
        menu->ExerciseButtons[size_t(n)]->click();
        ASSERT_TRUE(menu->Button_Begin->isEnabled());
        QTest::mouseClick(menu->Button_Begin, Qt::LeftButton);
    }
    static int StoredResults(uint16_t id)
    {
        LoadUserResults(id);
        return UserResults ? int(UserResults->size()) : 0;
    }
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
// The import's message says how many results came in, and a second import of the package that none did.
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
    EXPECT_EQ(Boxes(), std::vector<std::string>{LangText4029 + "\n\n2 results of the package were added."});
    dialogs.clear();
    CommandAction(*main, "Menub_ImportUser")->trigger();
    dialogs.act = nullptr;
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{LangText4029
                                       + "\n\nNo result was added: every result of the package was there "
                                         "already."});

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

// A package imported for oneself takes over its course progress and leaves the setup just opened
// with Ctrl+O on the start page: "My exercise setup" stays chosen, in the title, in the users file,
// and after a restart.
TEST_F(Teacher, AnImportKeepsTheSetupJustOpened)
{
    std::string package = root + "package/";
    {
        KvintarisProgram program(options);
        TKvintarisMain* main = StartOn(program, 2);
        ExerciseSetup.IntervalIdentification.Items[4] ^= 1;
        main->SetSetupModified(true);
        SaveAs(*main, QStringLiteral("mine"));
        // The package: the lesson counters of the standard course, and the results.
        CurrentUser->Rec.Tutor.Counters[0][2] = 3;
        ASSERT_TRUE(ForceDirectories(package));
        SelectedUser = CurrentUser.get();
        ASSERT_TRUE(ExportUserData(ExportTutorData | ExportResults, package, true, false));
        // The customised exercise chosen on the start page and stored; then "mine" opened there with
        // Ctrl+O (not stored yet).
        main->ExerciseActions()[0]->trigger();
        TMenuDialog* menu = main->MenuDialog();
        menu->RadioButton_CustomExSetup->Click();
        CurrentUser->Rec.Tutor.Counters[0][2] = 1;
        ASSERT_TRUE(SaveUserRecord(CurrentUser->Rec, true));
        ASSERT_TRUE(OpenWithCtrlO(*main, QStringLiteral("mine.kvr")));
        ASSERT_TRUE(menu->RadioButton_LoadExSetup->Checked());
        dialogs.clear();
        Import(*main, package);
        EXPECT_EQ(Boxes(), std::vector<std::string>{LangText4029});
        EXPECT_EQ(CurrentUser->Rec.Tutor.Counters[0][2], 3) << "the course progress is taken over";
        EXPECT_TRUE(menu->RadioButton_LoadExSetup->Checked());
        EXPECT_TRUE(menu->RadioButton_LoadExSetup->Caption().contains(QStringLiteral("mine.kvr")));
        EXPECT_EQ(main->windowTitle(), "Kvintaris - mine.kvr");
        TUserRec stored = CurrentUser->Rec;
        ASSERT_TRUE(ReadUserRecord(stored));
        EXPECT_EQ(stored.OwnSetup, 1);
        EXPECT_EQ(udata::Get(stored.CustomSetupFile), PrivatePath + "mine.kvr");
        ASSERT_TRUE(main->close());
    }
    ExerciseSetup = DefaultExerciseSetup();
    KvintarisProgram again(options);
    ASSERT_TRUE(again.Start());
    EXPECT_TRUE(again.mainWindow()->MenuDialog()->RadioButton_LoadExSetup->Checked());
    EXPECT_EQ(again.mainWindow()->windowTitle(), "Kvintaris - mine.kvr");
}

// File > Import > Import user data... in a lesson: closing the dialog, or a package that is refused,
// leaves the lesson as it was (its answers, tutor mode, nothing stored); an import ends it first,
// with its storing, as leaving it does.
TEST_F(Teacher, OpeningTheImportInALessonLeavesTheLessonUntilSomethingIsImported)
{
    ASSERT_TRUE(test::WriteCourse("standard_course.txt", root + "prog/Language/Stdtut_English.tut"));
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    Settings.ShownTips = 0;
    const uint16_t id = main->CurrentUserId();
    // A package of this user's (one result from elsewhere), and a damaged one.
    const std::string package = root + "package/", damaged = root + "damaged/";
    ASSERT_TRUE(ForceDirectories(package));
    ASSERT_TRUE(ForceDirectories(damaged));
    TResultRec r{};
    r.UserId = id;
    r.Exercise = 3;
    r.FirstStart = std::floor(NowDateTime()) - 3;
    r.Answered = 10;
    r.Score = 5;
    ASSERT_TRUE(SaveResult(r, std::vector<TResultDetailRec>{}));
    SelectedUser = CurrentUser.get();
    ASSERT_TRUE(ExportUserData(ExportResults, package, true, false));
    uint8_t flags = ExportResults;
    ASSERT_TRUE(ExportUserFiles(CurrentUser->Rec, flags, damaged));
    ASSERT_EQ(flags, ExportResults);
    fs::remove(ResultFileNameFor(id));
    std::vector<uint8_t> header(20);
    {
        std::ifstream in(damaged + PackageHeaderMember, std::ios::binary);
        in.read(reinterpret_cast<char*>(header.data()), 20);
    }
    header[12] ^= 0xFF; // the results' CRC no longer fits
    WriteFile(damaged + PackageHeaderMember, header);

    // A lesson of interval identification, two answers given.
    dialogs.act = [](const std::string& name) { return name == "TTutorLessonIntro" ? 1 : 2; };
    Begin(*main, main->MenuDialog()->RadioButton_StandardTutor, 2);
    dialogs.act = nullptr;
    ASSERT_TRUE(main->TutorRunning());
    TExerciseBaseClass* screen = main->ExerciseForms()[2];
    for (int i = 0; i < 2; ++i) {
        QuestionActions[0]->trigger();
        ASSERT_NE(AnswerButtons[1], nullptr);
        QTest::mouseClick(AnswerButtons[1], Qt::LeftButton);
    }
    ASSERT_EQ(screen->AnsweredCount, 2);
    const std::string title = main->windowTitle().toStdString();

    for (const std::string& folder : {std::string(), damaged}) {
        SCOPED_TRACE(folder.empty() ? "closed" : "refused");
        dialogs.clear();
        Import(*main, folder);
        EXPECT_TRUE(main->TutorRunning());
        EXPECT_EQ(main->CurrentExercise(), 2);
        EXPECT_EQ(screen->AnsweredCount, 2);
        EXPECT_EQ(main->windowTitle().toStdString(), title);
        EXPECT_EQ(StoredResults(id), 0) << "nothing stored";
        const std::vector<std::string> boxes = Boxes();
        if (folder.empty())
            EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
        else
            EXPECT_EQ(boxes.size(), 1u) << "only the refusal: " << ::testing::PrintToString(boxes);
    }
    // The lesson goes on where it was.
    QuestionActions[0]->trigger();
    QTest::mouseClick(AnswerButtons[1], Qt::LeftButton);
    EXPECT_EQ(screen->AnsweredCount, 3);

    // An import: the lesson ends first, its answers stored as a lesson row, then the package comes in.
    dialogs.clear();
    Import(*main, package);
    EXPECT_FALSE(main->TutorRunning());
    const std::vector<std::string> boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), LangText4029 + "\n\n1 result of the package was added.");
    ASSERT_EQ(StoredResults(id), 2);
    int lessonRows = 0;
    for (const auto& e : *UserResults)
        lessonRows += e.Info->Rec.LessonNumber > 0 && e.Info->Rec.Answered == 3 ? 1 : 0;
    EXPECT_EQ(lessonRows, 1);
}

// A setup opened (Ctrl+O) or saved inside an exercise is the one the start page offers and Begin
// loads: the teacher's last choice, not an older own setup or the customised exercise.
TEST_F(Teacher, TheStartPageAndBeginFollowTheSetupOpenedOrSavedLast)
{
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    Settings.ShownTips = 0;
    TMenuDialog* menu = main->MenuDialog();
    TExerciseSetupRec older = DefaultExerciseSetup(), grade7 = DefaultExerciseSetup();
    older.IntervalIdentification.Items[6] ^= 1;
    grade7.IntervalIdentification.Items[8] ^= 1;
    WriteExerciseSetupFile(QString::fromStdString(PrivatePath + "older.kvr"), older, false);
    WriteExerciseSetupFile(QString::fromStdString(PrivatePath + "Gr. 7 intervals.kvr"), grade7, false);

    const struct {
        const char* how;
        bool olderFirst; // an older own setup was chosen on the start page before
        bool save;       // saved with Save as, else opened with Ctrl+O
    } cases[] = {{"opened, none before", false, false},
                 {"opened, an older one before", true, false},
                 {"saved, an older one before", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        if (c.olderFirst) {
            ASSERT_TRUE(OpenWithCtrlO(*main, QStringLiteral("older.kvr")));
        }
        Begin(*main, c.olderFirst ? menu->RadioButton_LoadExSetup : menu->RadioButton_CustomExSetup, 2);
        dialogs.clear();
        ASSERT_EQ(main->CurrentExercise(), 2);
        QString expected = QStringLiteral("Gr. 7 intervals.kvr");
        if (c.save) {
            ExerciseSetup.IntervalIdentification.Items[10] ^= 1;
            main->SetSetupModified(true);
            SaveAs(*main, QStringLiteral("saved"));
            expected = QStringLiteral("saved.kvr");
        } else {
            ASSERT_TRUE(OpenWithCtrlO(*main, expected));
        }
        EXPECT_EQ(main->windowTitle(), "Kvintaris - " + expected);
        const TExerciseSetupRec chosen = ExerciseSetup;
        main->ExerciseActions()[0]->trigger();
        EXPECT_TRUE(menu->RadioButton_LoadExSetup->Checked());
        EXPECT_TRUE(menu->RadioButton_LoadExSetup->Caption().contains(expected.chopped(4))) // (the caption fits)
            << menu->RadioButton_LoadExSetup->Caption().toStdString();
        EXPECT_EQ(main->windowTitle(), "Kvintaris - " + expected);
        // Begin, as the start page stands.
        menu->ExerciseButtons[2]->click();
        QTest::mouseClick(menu->Button_Begin, Qt::LeftButton);
        ASSERT_EQ(main->CurrentExercise(), 2);
        EXPECT_EQ(QFileInfo(QString::fromStdString(main->SetupFileName())).fileName(), expected);
        EXPECT_FALSE(ExerciseSetupChanged(ExerciseSetup, chosen)) << "no other setup was loaded";
        EXPECT_TRUE(std::none_of(dialogs.shown().begin(), dialogs.shown().end(), [](const ShownDialog& d) {
            return d.kind == ShownDialog::Message;
        })) << "nothing asked";
        main->ExerciseActions()[0]->trigger();
        ExerciseSetup = DefaultExerciseSetup();
    }
}

// The file chooser's own-folder entry names the user without a blank after a name that has no last
// name.
TEST_F(Teacher, TheOwnFolderEntryNamesTheUserWithoutAStrayBlank)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    udata::Set(CurrentUser->Rec.FullName, "?ukasz W\xF3jcik"); // as "Łukasz Wójcik" is kept in CP1252
    QString entry;
    dialogs.act = [&](const std::string& name) {
        if (name == "TKVfileChooser")
            entry = KVfileChooser().ComboBox_DefaultFolders->itemText(1);
        return 2;
    };
    CommandAction(*main, "Action_LoadExSetup")->trigger();
    dialogs.act = nullptr;
    EXPECT_EQ(entry, QString::fromUtf8("My own folder (?ukasz W\xC3\xB3jcik)"));
}

// F1 in Export results, and its Help button, open the page on the CSV export at its top.
TEST_F(Teacher, F1InExportResultsOpensThePageOnTheCsvExport)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    SetHelpFile(KV_HELP_DIR "/English/English.qhc");
    for (const bool button : {false, true}) {
        SCOPED_TRACE(button ? "Help button" : "F1");
        CloseHelp();
        bool asked = false;
        dialogs.act = [&](const std::string& name) {
            if (name != "TExportResultsForm")
                return 2;
            TExportResultsForm* w = ExportResultsFormInstance();
            EXPECT_NE(w, nullptr);
            if (!w)
                return 2;
            w->setWindowModality(Qt::ApplicationModal);
            w->show();
            if (button)
                QTest::mouseClick(w->Button_Help, Qt::LeftButton);
            else
                QTest::keyClick(w, Qt::Key_F1);
            asked = true;
            EXPECT_EQ(HelpPage().toStdString(), "csv_export.html");
            QTextBrowser* browser = HelpWindow() ? HelpWindow()->Browser() : nullptr;
            EXPECT_NE(browser, nullptr);
            if (browser) {
                EXPECT_EQ(browser->documentTitle().toStdString(), "Export results as CSV");
                EXPECT_EQ(browser->verticalScrollBar()->value(), 0);
                EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("named after your login name")));
            }
            w->hide();
            w->setWindowModality(Qt::NonModal);
            return 2;
        };
        CommandAction(*main, "Menub_ExportResults")->trigger();
        dialogs.act = nullptr;
        EXPECT_TRUE(asked);
    }
}

// "Package of: ..." of a name that takes two lines is shown whole, whether the dialog opens on the
// package's folder at once, after its export page was shown, or the folder is typed.
TEST_F(Teacher, TheImportPageShowsALongPackageNameWhole)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    udata::Set(CurrentUser->Rec.FullName, "WWWWWWWWWWWWWWW_MMMMMMMMMMMMMMM");
    const std::string package = root + "package/";
    ASSERT_TRUE(ForceDirectories(package));
    SelectedUser = CurrentUser.get();
    ASSERT_TRUE(ExportUserData(ExportResults | ExportTutorData, package, true, false));
    WriteExportPath(package);
    auto whole = [&](const char* how, bool typed) {
        TExportImport& w = ExportImport();
        w.show();
        QApplication::processEvents();
        if (typed) {
            // Another folder, then the package's folder typed again while the dialog is open.
            w.Edit_FromFolder->setText(QString::fromStdString(root));
            QApplication::processEvents();
            w.Edit_FromFolder->setText(QString::fromStdString(package));
            QApplication::processEvents();
        }
        QLabel* label = w.Label5;
        EXPECT_TRUE(label->text().contains(QStringLiteral("MMMM"))) << how;
        EXPECT_GE(label->height(), label->heightForWidth(label->width()))
            << how << ": " << label->height() << " high for " << label->heightForWidth(label->width());
        EXPECT_GT(label->heightForWidth(label->width()), label->fontMetrics().height() * 3 / 2) << how << ": two lines";
        w.hide();
    };
    const struct {
        const char* how;
        const char* command;
    } ways[] = {{"opened on the folder", "Menub_ImportUser"},
                {"the export page first", "Menub_ExportAdvanced"},
                {"then the import page", "Menub_ImportUser"},
                {"the folder typed", "Menub_ImportUser"}};
    for (const auto& way : ways) {
        dialogs.act = [&](const std::string& name) {
            if (name != "TExportImport")
                return 2;
            if (std::string(way.command) == "Menub_ImportUser") {
                whole(way.how, std::string(way.how) == "the folder typed");
            } else {
                ExportImport().show();
                QApplication::processEvents();
                ExportImport().hide();
            }
            return 2;
        };
        CommandAction(*main, way.command)->trigger();
        dialogs.act = nullptr;
        WriteExportPath(package);
    }
}

} // namespace
} // namespace kv
