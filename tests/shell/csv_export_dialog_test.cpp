/*
 * Tests the results export dialog in two ways: first on its own, against a temporary shared folder
 * holding one saved result, then inside a running program where a compiled course lesson is worked
 * through and exported. The first fixture changes the shared path, the current user and some
 * globals in SetUp, and TearDown restores them, so each test starts from the same single result.
 * Dialogs go through a scripted wrapper, and the tests check its shown() list instead of waiting
 * on a user. The course test relies on the dialogs callback to fill in the export form and press
 * its button when the form opens.
 */
#include "shell/results/csv_export_dialog.h"
#include "common/course_files.h"
#include "common/running_program.h"

#include "core/course_source.h"
#include "core/csv_export.h"
#include "core/data_files.h"
#include "core/exercise_order.h"
#include "core/results.h"
#include "core/text_table.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "common/test_pictures.h"
#include "engine/navigation.h"
#include "exercises/akkord.h"
#include "shell/main_window/menu_bar.h"

#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace kv {
namespace {

// Builds a throwaway shared tree with a Results folder and an empty Out folder, logs in user 1 as
// Anna, and saves one result for exercise 3 first started on 2024-01-02, which the export tests
// later find or filter out.
class CsvExportDialogTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the template must be a writable local
        // array; root then copies the resulting path.
        char tmpl[] = "/tmp/kv_csvdialog_XXXXXX";
        root = ::mkdtemp(tmpl);
        // The previous shared path is kept so TearDown can put it back for the tests that follow.
        savedShared = SharedPath;
        SetSharedPath(root + "/Shared/");
        std::filesystem::create_directories(root + "/Shared/Data/Results");
        out = root + "/Out";
        std::filesystem::create_directories(out);
        CurrentUser = std::make_unique<TUserInfo>();
        CurrentUser->Rec.UserId = 1;
        udata::Set(CurrentUser->Rec.LoginName, "Anna");
        // Clearing the cached results and setting the owner to -1 keeps results loaded by another
        // test from being reused for this user.
        UserResults.reset();
        UserResultsOwner = -1;
        // The folder error and the success prefix are fixed here so the tests can compare the
        // exact dialog text.
        LangText4113 = "Choose a folder that exists.";
        LangText6068 = "Exported:";
        // Fixed date and time formats keep the written CSV independent of locale.
        SetCsvDateTimeFormats("yyyy-MM-dd", "HH:mm:ss");
        TResultRec r{};
        r.UserId = 1;
        r.Exercise = 3;
        r.FirstStart = EncodeDate(2024, 1, 2);
        r.Score = 1;
        r.Answered = 2;
        // An ASSERT here stops the test if the result cannot be stored, since every export check
        // depends on it.
        ASSERT_TRUE(SaveResult(r, {}));
    }
    void TearDown() override
    {
        // Undoes each global change made in SetUp, then deletes the whole temporary tree,
        // including exported files.
        CurrentUser.reset();
        UserResults.reset();
        UserResultsOwner = -1;
        LangText4113.clear();
        LangText6068.clear();
        SetCsvDateTimeFormats("", "");
        SetSharedPath(savedShared);
        std::filesystem::remove_all(root);
    }
    // Counts the ticked boxes at indices 1 to 12; index 0 is never read, so the boxes are used as
    // a one-based array.
    static int Ticked(const TExportResultsForm& f)
    {
        int n = 0;
        for (int i = 1; i <= 12; ++i)
            n += f.ExerciseBoxes[size_t(i)]->isChecked();
        return n;
    }

    std::string root, out, savedShared;
    ScopedScriptedDialogs dialogs;
};

TEST_F(CsvExportDialogTest, TheCallersExerciseDecidesTheTickedBoxes)
{
    TExportResultsForm f;
    f.Prepare(8, false, 0, 1, -1); // only the scales box
    EXPECT_EQ(Ticked(f), 1);
    // ExerciseListPosition turns an exercise number into a box index, so the box for exercise 8 is
    // looked up by its position.
    EXPECT_TRUE(f.ExerciseBoxes[size_t(ExerciseListPosition[8])]->isChecked());
    EXPECT_EQ(f.CheckBox_AllExercises->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(f.RadioButton_SingleUser->isChecked());
    EXPECT_TRUE(f.GroupBox_Users->isHidden());

    // The all box follows the exercise boxes, and sets them all.
    f.ExerciseBoxes[size_t(ExerciseListPosition[8])]->setChecked(false);
    EXPECT_EQ(f.CheckBox_AllExercises->checkState(), Qt::Unchecked);
    for (int n = 1; n <= 12; ++n)
        f.ExerciseBoxes[size_t(n)]->setChecked(true);
    EXPECT_EQ(f.CheckBox_AllExercises->checkState(), Qt::Checked);
    f.CheckBox_AllExercises->setCheckState(Qt::Unchecked);
    EXPECT_EQ(Ticked(f), 0);
    f.CheckBox_AllExercises->setCheckState(Qt::PartiallyChecked); // none ticked: the caller's exercise
    EXPECT_EQ(Ticked(f), 1);

    // Passing exercise 0 means no single exercise belongs to the caller, so all twelve boxes start
    // ticked.
    TExportResultsForm all;
    all.Prepare(0, false, 0, 1, -1);
    EXPECT_EQ(Ticked(all), 12);
    EXPECT_FALSE(all.CheckBox_AllExercises->isTristate());
}

TEST_F(CsvExportDialogTest, ExportChecksTheFolderAndWritesTheUsersFile)
{
    TExportResultsForm f;
    f.Prepare(3, false, 0, 1, -1);
    f.Edit_ToFolder->setText(QString::fromStdString(root + "/nowhere"));
    // The folder does not exist, so the click shows only the folder message set in SetUp.
    f.Button_ExportClick();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "Choose a folder that exists.");

    f.Edit_ToFolder->setText(QString::fromStdString(out));
    f.CheckBox_AllExercises->setCheckState(Qt::Unchecked); // no exercise: nothing, no message
    f.Button_ExportClick();
    // The count stays at one: with no box ticked, the click shows no dialog and writes no file.
    EXPECT_EQ(dialogs.shown().size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(out));

    f.ExerciseBoxes[size_t(ExerciseListPosition[3])]->setChecked(true);
    f.Button_ExportClick();
    ASSERT_EQ(dialogs.shown().size(), 2u);
    // The file is named after the lower-cased login, so Anna gives anna.csv.
    EXPECT_EQ(dialogs.shown()[1].text, "Exported: anna.csv");
    EXPECT_TRUE(std::filesystem::exists(out + "/anna.csv"));

    // Results since a later date leave the section out.
    f.DateTimePicker1->setDate(QDate(2024, 1, 3));
    EXPECT_TRUE(f.RadioButton_ResultsSince->isChecked());
    f.Button_ExportClick();
    // The file is still written but is empty, because the one result, dated 2024-01-02, falls
    // before 2024-01-03.
    EXPECT_EQ(std::filesystem::file_size(out + "/anna.csv"), 0u);
}

TEST_F(CsvExportDialogTest, ShowingGoesThroughTheDialogsWrapper)
{
    // The answer is queued before showing, so the modal show does not wait on a user and the form
    // is recorded under its class name.
    dialogs.AnswerModal(2);
    ShowExportResults(0, false, 0, 1, -1);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "TExportResultsForm");
    ASSERT_NE(ExportResultsFormInstance(), nullptr);
    EXPECT_EQ(Ticked(*ExportResultsFormInstance()), 12);
    test::KeepPicture(ExportResultsFormInstance()->grab().toImage(), "csv_export_dialog.png");
}

} // namespace
} // namespace kv

// ---- A teacher's course, worked through and exported, in the running program ------------------

namespace kv {
namespace {

class CourseResultsExport : public test::RunningProgram { };

// A course compiled as kvcourse compiles it, with `items: maj; N6`: the N6 button says "N6" as in
// the customised exercise, the lesson's answers are stored, and the CSV export of File - Export -
// Export results... puts them in the "N6" column of a file named after the login ("ольга"), which
// reads back whole as UTF-8 (with Python's csv module where Python is there).
TEST_F(CourseResultsExport, ACoursesN6IsCalledN6AndItsResultsAreInItsColumn)
{
    // The course text gives one lesson of four questions over two items, maj and N6.
    const std::string source = "title: Chords\n[lesson]\nexercise: chord identification\nname: Major and N6\n"
                               "questions: 4\nitems: maj; N6\n";
    ASSERT_TRUE(test::WriteCourseText(source, root + "chords.tut"));
    options.arguments = {root + "chords.tut"};
    const std::string out = root + "export/";
    ASSERT_TRUE(ForceDirectories(out));
    // Intro dialogs are accepted with 1. When the export form opens, it is pointed at the export
    // folder and its button is clicked. Every other dialog, including the one at the end of the
    // lesson, gets 2.
    dialogs.act = [&](const std::string& name) {
        if (name == "TTutorLessonIntro")
            return 1;
        if (name == "TExportResultsForm") {
            TExportResultsForm* form = ExportResultsFormInstance();
            form->Edit_ToFolder->setText(QString::fromStdString(out));
            form->Button_Export->click();
        }
        return 2; // the end of the lesson: Close
    };
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    TKvintarisMain* main = program.mainWindow();
    Settings.ShownTips = 0;
    ASSERT_EQ(main->OtherTutorFileName(), root + "chords.tut");
    main->ExerciseActions()[1]->trigger();
    ASSERT_EQ(main->CurrentExercise(), 1);
    ASSERT_TRUE(main->TutorRunning());
    auto* screen = dynamic_cast<TAkkord*>(main->CurrentScreen());
    ASSERT_NE(screen, nullptr);
    CommandAction(*main, "Action_AnswerInput_Buttons")->setChecked(true);
    main->Action_AnswerInput_StaffExecute();
    ASSERT_EQ(screen->Model.ItemList, (std::vector<uint8_t>{1, 28}));
    // Collects the captions of the visible answer buttons, one-based, which must show only the
    // course's two items.
    QStringList shown;
    for (int k = 1; k <= AnswerButtonCount; ++k)
        if (AnswerButtons[size_t(k)]->isVisible())
            shown << AnswerButtons[size_t(k)]->text();
    EXPECT_EQ(shown, (QStringList{"maj", "N6"}));

    // Every question answered right, by its button, to the end of the lesson; the questions take
    // the scripted numbers, so that both chords are asked.
    ScopedRandomScript random({1, 0});
    int n6Asked = 0;
    // The loop stops early if the lesson ends. Each question is answered by the button whose
    // one-based index is the asked item's position in ItemList: with items {1, 28} and item 28
    // asked, button 2 is clicked.
    for (int q = 0; q < 4 && main->TutorRunning(); ++q) {
        QuestionActions[0]->trigger();
        const auto& items = screen->Model.ItemList;
        const auto pos = std::find(items.begin(), items.end(), screen->Model.CurrentItem);
        ASSERT_NE(pos, items.end());
        n6Asked += screen->Model.CurrentItem == 28;
        QTest::mouseClick(AnswerButtons[size_t(pos - items.begin() + 1)], Qt::LeftButton);
    }
    ASSERT_FALSE(main->TutorRunning()) << "the lesson ended and was closed";
    // Between one and three questions counted as N6 shows that both chords were asked.
    ASSERT_GT(n6Asked, 0);
    ASSERT_LT(n6Asked, 4);

    // The login name as the system gives it, and the export as the teacher opens it.
    const std::string olga = "\xD0\xBE\xD0\xBB\xD1\x8C\xD0\xB3\xD0\xB0";
    // The login is replaced after the lesson, so only the export file name and the message take
    // the new name.
    udata::Set(CurrentUser->Rec.LoginName, olga);
    dialogs.clear();
    CommandAction(*main, "Menub_ExportResults")->trigger();
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_EQ(dialogs.shown().back().text, LangText6068 + " " + olga + ".csv");
    const std::string file = out + olga + ".csv";
    ASSERT_TRUE(std::filesystem::exists(file));

    // Read back as a spreadsheet reads it: UTF-8 after its byte-order mark.
    QFile csv(QString::fromStdString(file));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The three BOM bytes are dropped before decoding, and splitting on CRLF yields a header and
    // one data row.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const QStringList header = lines[0].split(',');
    const QStringList row = lines[1].split(',');
    // Header and row must have the same field count, 129, so the columns line up by index.
    ASSERT_EQ(header.size(), 9 + 120);
    ASSERT_EQ(row.size(), header.size());
    // The header field carries quotes, while the row values are bare.
    EXPECT_EQ(header[9 + 27], "\"N6\"");
    EXPECT_EQ(row[9 + 27], "100%");
    EXPECT_EQ(row[9], "100%");
    EXPECT_EQ(row[4], "Chords");
    EXPECT_EQ(row[6], "Major and N6");

    // The Python check is optional: with no python3 on the path, the test ends here after the Qt
    // checks.
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        return;
    QProcess read;
    // The script reads with utf-8-sig, which strips the BOM, and checks that all rows have equal
    // length. It finds the N6 column by its header name, so it does not rely on the index used
    // above.
    read.start(python,
               {"-c",
                "import csv, sys\n"
                "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline='')))\n"
                "assert all(len(r) == len(rows[0]) for r in rows), 'rows of unequal length'\n"
                "print(rows[1][rows[0].index('N6')], rows[1][4], rows[1][6], sep='|')\n",
                QString::fromStdString(file)});
    // The wait is sixty seconds at most, and a timeout fails the test.
    ASSERT_TRUE(read.waitForFinished(60000));
    EXPECT_EQ(read.exitCode(), 0) << read.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(read.readAllStandardOutput()).trimmed(), "100%|Chords|Major and N6");
}

} // namespace
} // namespace kv
