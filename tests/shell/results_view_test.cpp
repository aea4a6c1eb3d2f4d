// The results view of the running program: Ctrl+R shows the user's results of the exercise in a grid,
// the work not yet stored in red below them; the delete dialog removes results recorded before a day;
// the CSV export opens from its menu entry.
#include "shell/results/results_grid.h"

#include "common/running_program.h"
#include "core/data_files.h"
#include "core/exercise_order.h"
#include "core/results.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "engine/exercise_base.h"
#include "platform/clock.h"
#include "platform/file_lock.h"
#include "platform/midi_devices.h"
#include "platform/registry_store.h"
#include "platform/runtime.h"
#include "platform/sequencer.h"
#include "shell/results/csv_export_dialog.h"
#include "shell/windows/exercise_setup_window.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_bar.h"
#include "shell/main_window/startup.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

namespace kv {
namespace {

class ResultsView : public test::RunningProgram {
protected:
    // Starts on an exercise with every attempt listed.
    TKvintarisMain* StartOn(KvintarisProgram& program, int exercise)
    {
        TKvintarisMain* main = RunningProgram::StartOn(program, exercise);
        Settings.ResultViewBestOnly = 0;
        return main;
    }
    // Work on a screen that is not stored yet.
    static void Work(TKvintarisMain& main, int n, int answered, int score)
    {
        TExerciseBaseClass* s = main.ExerciseForms()[size_t(n)];
        s->FirstStart = NowDateTime() - 1.0 / 24;
        s->WorkTime = 0.25 / 24;
        s->AnsweredCount = answered;
        s->ScoreSum = score;
    }
    // A stored result of the logged-in user.
    static TResultRec Stored(TKvintarisMain& main, int exercise, double start, uint16_t score, uint16_t answered,
                             const char* name = "My setup")
    {
        TResultRec r{};
        r.UserId = main.CurrentUserId();
        r.Exercise = uint16_t(exercise);
        r.FirstStart = start;
        r.WorkTime = 0.01;
        r.Score = score;
        r.Answered = answered;
        udata::Set(r.LessonName, name);
        return r;
    }
    // Opens the results view with Ctrl+R; `look` runs while it is shown.
    void OpenResults(TKvintarisMain& main, const std::function<void()>& look)
    {
        QAction* results = CommandAction(main, "Action_Results");
        ASSERT_NE(results, nullptr);
        ASSERT_EQ(results->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        bool shown = false;
        dialogs.act = [&](const std::string& name) {
            if (name == "ExSetupParentForm") {
                shown = true;
                EXPECT_EQ(ExSetupParentForm->Mode, 1);
                EXPECT_EQ(ExSetupParentForm->LMDFormDisplay1->currentWidget(), UserResult);
                look();
            }
            return 2;
        };
        results->trigger();
        dialogs.act = nullptr;
        EXPECT_TRUE(shown);
    }
    static int ColumnOf(int id)
    {
        const auto& map = UserResult->Columns.Map;
        auto it = std::find(map.begin(), map.end(), id);
        return it == map.end() ? -1 : int(it - map.begin());
    }
    static double Today() { return std::floor(NowDateTime()); }
};

TEST_F(ResultsView, CtrlRShowsTheWorkInRedBeforeItIsStoredAndInBlackAfter)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    ASSERT_NE(UserResult, nullptr);
    Work(*main, 2, 5, 4);
    Work(*main, 7, 3, 1);

    OpenResults(*main, [&] {
        ASSERT_EQ(UserResult->Rows.size(), 1u);
        EXPECT_TRUE(UserResult->RowIsUnchecked(0));
        EXPECT_EQ(UserResult->CellText(0, ColumnOf(7)), "4/5 80%");
        // the other exercise's work, through the window's exercise toolbar
        ExSetupParentForm->ExerciseActions[7]->trigger();
        EXPECT_EQ(UserResult->ResultGridExercise, 7);
        ASSERT_EQ(UserResult->Rows.size(), 1u);
        EXPECT_EQ(UserResult->CellText(0, ColumnOf(7)), "1/3 33%");
    });
    // Looking stored nothing: closing would still ask.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(ResultFileNameFor(main->CurrentUserId())))
                 && QFile(QString::fromStdString(ResultFileNameFor(main->CurrentUserId()))).size() > 0);
    EXPECT_EQ(main->ExerciseForms()[2]->AnsweredCount, 5);

    // The session's end stores the work and starts the screens afresh.
    EXPECT_TRUE(main->StoreWorkWithoutAsking());
    OpenResults(*main, [&] {
        ASSERT_EQ(UserResult->Rows.size(), 1u);
        EXPECT_FALSE(UserResult->RowIsUnchecked(0));
        EXPECT_EQ(UserResult->CellText(0, ColumnOf(7)), "4/5 80%");
        EXPECT_FALSE(UserResult->CellText(0, ColumnOf(0)).isEmpty()); // stored: it has its date
        // Exercise 7 had 3 answers: not stored, and its earlier preview is not shown any more.
        ExSetupParentForm->ExerciseActions[7]->trigger();
        EXPECT_TRUE(UserResult->Rows.empty());
        EXPECT_EQ(UserResult->DrawGrid1->model()->rowCount(), 1); // one empty row
    });
}

// A user without a full name is named by the login, as the system spells it.
TEST_F(ResultsView, TheDeleteDialogNamesAUserWithoutAFullNameByTheLogin)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    ASSERT_TRUE(SaveResult(Stored(*main, 2, Today() - 40, 1, 2), std::vector<TResultDetailRec>{}));
    LoadUserResults(main->CurrentUserId());
    udata::Set(CurrentUser->Rec.LoginName, std::string("bj\xc3\xb6rn"));
    CurrentUser->FullName.clear();
    QString asked;
    dialogs.act = [&](const std::string&) {
        if (DeleteDialog)
            asked = DeleteDialog->Label1->text();
        return 2; // Close
    };
    CommandAction(*main, "Menub_Deleteresults")->trigger();
    dialogs.act = nullptr;
    EXPECT_NE(asked.indexOf(QString::fromUtf8("bj\xc3\xb6rn")), -1) << asked.toStdString();
}

TEST_F(ResultsView, DeletingBeforeADayRemovesExactlyTheResultsBeforeIt)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    const double today = Today();
    for (double start : {today - 40 + 0.5, today - 31 + 0.99, today - 30 + 0.01, today - 29 + 0.5})
        ASSERT_TRUE(SaveResult(Stored(*main, 2, start, 1, 2), std::vector<TResultDetailRec>{}));
    LoadUserResults(main->CurrentUserId());

    QAction* item = CommandAction(*main, "Menub_Deleteresults");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    const QDate now = QDate::currentDate();
    std::vector<QDate> proposed;
    auto deleteBefore = [&](int daysBack) {
        dialogs.act = [&, daysBack](const std::string& name) {
            EXPECT_EQ(name, "TDeleteDialog");
            if (!DeleteDialog)
                return 2;
            proposed.push_back(DeleteDialog->DateTimePicker1->date());
            EXPECT_NE(DeleteDialog->Label1->text().indexOf("Delete the results of"), -1);
            DeleteDialog->DateTimePicker1->setDate(now.addDays(-daysBack));
            DeleteDialog->Button_Delete->click();
            return 1;
        };
        dialogs.clear();
        dialogs.AnswerWith(MsgResult::Yes); // the question before deleting
        item->trigger();
        dialogs.act = nullptr;
    };
    auto deletedMessage = [&] {
        std::string last;
        for (const ShownDialog& d : dialogs.shown())
            if (d.kind == ShownDialog::Message)
                last = d.text;
        return last;
    };
    deleteBefore(35);
    EXPECT_EQ(deletedMessage(), "Results deleted: 1");
    deleteBefore(30); // the one of 31 days ago goes; the one early on the 30th day stays
    EXPECT_EQ(deletedMessage(), "Results deleted: 1");
    ASSERT_EQ(proposed.size(), 2u);
    EXPECT_EQ(proposed[0], now.addDays(-30));
    EXPECT_EQ(proposed[1], now.addDays(-30)); // the dialog is made afresh each time
    LoadUserResults(main->CurrentUserId());
    ASSERT_EQ(UserResults->size(), 2u);
    EXPECT_DOUBLE_EQ((*UserResults)[0].Info->Rec.FirstStart, today - 30 + 0.01);
    EXPECT_DOUBLE_EQ((*UserResults)[1].Info->Rec.FirstStart, today - 29 + 0.5);

    // From the results window: the grid lists what is left.
    OpenResults(*main, [&] {
        EXPECT_EQ(UserResult->Rows.size(), 2u);
        dialogs.act = [&](const std::string& name) {
            if (name == "TDeleteDialog" && DeleteDialog) {
                DeleteDialog->DateTimePicker1->setDate(now.addDays(1));
                dialogs.AnswerWith(MsgResult::Yes); // the question before deleting
                DeleteDialog->Button_Delete->click();
                EXPECT_TRUE(UserResult->Rows.empty()); // the grid behind the dialog follows at once
            }
            return 1;
        };
        ExSetupParentForm->Action_DeleteListuserResults->trigger();
        EXPECT_TRUE(UserResult->Rows.empty());
    });
}

TEST_F(ResultsView, ItemAndDetailColumnsFollowTheColumnChoices)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 1);
    const double day = Today() - 1;
    TResultRec a = Stored(*main, 1, day + 0.4, 3, 4);
    a.ItemResults[0][0] = 2; // item 1: 2 of 2
    a.ItemResults[0][1] = 2;
    a.ItemResults[4][0] = 1; // item 5: 1 of 2
    a.ItemResults[4][1] = 2;
    std::vector<TResultDetailRec> details(2);
    details[0] = {1, 1, {}};
    udata::Set(details[0].Name, "My chord");
    details[1] = {0, 3, {}};
    udata::Set(details[1].Name, "Other chord");
    a.DetailCount = 2;
    ASSERT_TRUE(SaveResult(a, details));
    TResultRec b = Stored(*main, 1, day + 0.5, 1, 1);
    std::vector<TResultDetailRec> more(1);
    more[0] = {1, 1, {}};
    udata::Set(more[0].Name, "Other chord");
    b.DetailCount = 1;
    ASSERT_TRUE(SaveResult(b, more));
    ASSERT_TRUE(SaveResult(Stored(*main, 3, day + 0.6, 7, 9), std::vector<TResultDetailRec>{}));
    LoadUserResults(main->CurrentUserId());

    OpenResults(*main, [&] {
        TUserResult& grid = *UserResult;
        // items 1 and 5, then the two detail names in order of first appearance
        ASSERT_NE(ColumnOf(10), -1);
        ASSERT_NE(ColumnOf(14), -1);
        EXPECT_EQ(ColumnOf(11), -1);
        EXPECT_EQ(grid.Columns.DetailNames, (std::vector<std::string>{"My chord", "Other chord"}));
        EXPECT_EQ(grid.HeaderText(ColumnOf(47)), "My chord");
        EXPECT_EQ(grid.CellText(0, ColumnOf(14)), "1/2 50%");
        EXPECT_EQ(grid.CellText(0, ColumnOf(48)), "0/3 0%");
        EXPECT_EQ(grid.CellText(1, ColumnOf(47)), ""); // the second result has no "My chord"
        EXPECT_EQ(grid.CellText(1, ColumnOf(48)), "1/1 100%");
        EXPECT_EQ(grid.CellText(0, ColumnOf(3)), "My setup");

        // The count text widens every item and detail column by 60 pixels and back.
        const int width = ResultColumns[9].Width;
        ASSERT_TRUE(grid.Action_ViewColumn_Detailstext->isEnabled());
        grid.Action_ViewColumn_Detailstext->trigger();
        EXPECT_EQ(ResultColumns[9].Width, width + 60);
        EXPECT_EQ(grid.DrawGrid1->columnWidth(ColumnOf(47)), width + 60);
        grid.Action_ViewColumn_Detailstext->trigger();
        EXPECT_EQ(grid.DrawGrid1->columnWidth(ColumnOf(10)), width);
        // Resizing one item column resizes them all.
        grid.DrawGrid1->horizontalHeader()->resizeSection(ColumnOf(14), 133);
        EXPECT_EQ(grid.DrawGrid1->columnWidth(ColumnOf(10)), 133);
        EXPECT_EQ(grid.DrawGrid1->columnWidth(ColumnOf(48)), 133);
        EXPECT_EQ(ResultColumns[9].Width, 133);
        // Without details there are no item columns, and the details-as-text choice is off.
        grid.Action_ViewColumn_Details->trigger();
        EXPECT_FALSE(grid.Action_ViewColumn_Detailstext->isEnabled());
        EXPECT_EQ(ColumnOf(10), -1);
        grid.Action_ViewColumn_Details->trigger();
        // Interval comparison never has item columns.
        ExSetupParentForm->ExerciseActions[3]->trigger();
        EXPECT_EQ(ColumnOf(10), -1);
        EXPECT_EQ(grid.CellText(0, ColumnOf(7)), "7/9 77%"); // 7 x 100 div 9
        EXPECT_FALSE(grid.Action_ViewColumn_Details->isVisible());
    });
}

TEST_F(ResultsView, TheColumnCountIsBoundedAndADamagedResultStaysRedAfterAReload)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    const double day = Today() - 2;
    // 150 distinct detail names over three results: more columns than the grid holds.
    for (int r = 0; r < 3; ++r) {
        std::vector<TResultDetailRec> details(50);
        for (int i = 0; i < 50; ++i) {
            details[size_t(i)] = {1, 2, {}};
            udata::Set(details[size_t(i)].Name, "item " + std::to_string(r * 50 + i));
        }
        TResultRec rec = Stored(*main, 2, day + 0.1 * (r + 1), 1, 2);
        rec.DetailCount = 50;
        ASSERT_TRUE(SaveResult(rec, details));
    }
    // A fourth result whose check value is damaged in the file, in step with its neighbours.
    ASSERT_TRUE(SaveResult(Stored(*main, 2, day + 0.5, 2, 2), std::vector<TResultDetailRec>{}));
    {
        const std::string file = ResultFileNameFor(main->CurrentUserId());
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        ASSERT_TRUE(f.seek(size - 4));
        const char bad[4] = {1, 2, 3, 4};
        ASSERT_EQ(f.write(bad, 4), 4);
    }
    for (int reload = 0; reload < 2; ++reload) {
        LoadUserResults(main->CurrentUserId());
        OpenResults(*main, [&] {
            ASSERT_EQ(UserResult->Rows.size(), 4u);
            EXPECT_EQ(int(UserResult->Columns.Map.size()), MaxGridColumns);
            EXPECT_EQ(UserResult->DrawGrid1->model()->columnCount(), MaxGridColumns);
            for (int row = 0; row < 3; ++row)
                EXPECT_FALSE(UserResult->RowIsUnchecked(row)) << row;
            EXPECT_TRUE(UserResult->RowIsUnchecked(3));
        });
    }
}

TEST_F(ResultsView, AReloadOfTheResultListWhileTheGridIsShownListsTheResultsAfresh)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    const double day = Today() - 1;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(
            SaveResult(Stored(*main, 2, day + 0.1 * (i + 1), uint16_t(6 + i), 10), std::vector<TResultDetailRec>{}));
    LoadUserResults(main->CurrentUserId());
    OpenResults(*main, [&] {
        ASSERT_EQ(UserResult->Rows.size(), 3u);
        EXPECT_EQ(UserResult->CellText(2, ColumnOf(7)), "8/10 80%");
        // Elsewhere the first result is deleted and the list reloaded: the grid's last row is gone.
        int count = 0;
        ASSERT_TRUE(DeleteResultsBefore(main->CurrentUserId(), count, day + 0.15));
        LoadUserResults(main->CurrentUserId());
        EXPECT_EQ(UserResult->CellText(2, ColumnOf(7)), "");
        QCoreApplication::processEvents();
        ASSERT_EQ(UserResult->Rows.size(), 2u);
        EXPECT_EQ(UserResult->CellText(0, ColumnOf(7)), "7/10 70%");
        EXPECT_EQ(UserResult->CellText(1, ColumnOf(7)), "8/10 80%");
    });
}

// The first opening lists what the result file holds at that moment. The start-up reads the user's
// file once on a worker thread and keeps the list for it: unchanged, the file is not read again (a
// copy of the program writing to it meanwhile holds the view up no longer); changed since (a result
// stored by the program or by another copy, a rewrite put in its place by an import there), it is.
TEST_F(ResultsView, TheFirstOpeningListsTheFileAsItIsThenReadAtStartUpOrAgain)
{
    uint16_t id = 0;
    {
        KvintarisProgram first(options); // the user's first start
        TKvintarisMain* main = StartOn(first, 2);
        id = main->CurrentUserId();
        ASSERT_TRUE(main->close());
    }
    ASSERT_NE(id, 0);
    const double day = Today() - 1;
    auto stored = [id](double start, const char* name) {
        TResultRec r{};
        r.UserId = id;
        r.Exercise = 2;
        r.FirstStart = start;
        r.WorkTime = 0.01;
        r.Score = 3;
        r.Answered = 4;
        udata::Set(r.LessonName, name);
        return r;
    };
    const struct Case {
        const char* what;
        std::function<void(TKvintarisMain&)> meanwhile;
        const char* last; // the newest row's setup name (none: the program's own)
        std::size_t rows;
    } cases[] = {
        {"unchanged, while another copy writes", [](TKvintarisMain&) {}, "result 2", 3},
        {"a result stored by the program",
         [](TKvintarisMain& main) {
             Work(main, 2, 5, 4);
             ASSERT_TRUE(main.StoreWorkWithoutAsking());
         },
         nullptr, 4},
        {"a result stored by another copy",
         [&](TKvintarisMain&) { ASSERT_TRUE(SaveResult(stored(NowDateTime(), "elsewhere"), {})); }, "elsewhere", 4},
        {"a rewrite by an import in another copy",
         [&](TKvintarisMain&) {
             int added = 0;
             TNewResult entry{stored(NowDateTime(), "imported"), {}};
             entry.Rec.Crc = ResultRecCrc(entry.Rec, entry.Details);
             ASSERT_TRUE(MergeIntoResultFile(id, {entry}, added));
             ASSERT_EQ(added, 1);
         },
         "imported", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(ResultFileNameFor(id));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(SaveResult(stored(day + 0.1 * i, ("result " + std::to_string(i)).c_str()), {}));
        dialogs.clear();
        // As in a fresh process: no list loaded, and none that the hidden results grid would take as
        // newer than the rows it has (it reloads then).
        UserResults.reset();
        UserResultsOwner = -1;
        ResultSelectionGeneration = 0;
        KvintarisProgram program(options);
        TKvintarisMain* main = StartOn(program, 2);
        // The start-up's reading is over (at most a minute: a guard against a hang).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ResultListOffered(id) && std::chrono::steady_clock::now() < deadline)
            QTest::qWait(5);
        ASSERT_TRUE(ResultListOffered(id));
        ASSERT_NO_FATAL_FAILURE(c.meanwhile(*main));
        {
            // Another copy of the program writes to the file at the moment of the opening.
            std::unique_ptr<FileLock> writer;
            if (c.rows == 3)
                writer = std::make_unique<FileLock>(ResultFileNameFor(id), LockMode::Exclusive);
            OpenResults(*main, [&] {
                ASSERT_EQ(UserResult->Rows.size(), c.rows);
                const TResultRec& newest = UserResult->Rows.back()->Rec;
                if (c.last)
                    EXPECT_EQ(udata::Get(newest.LessonName), c.last);
                else
                    EXPECT_EQ(newest.Score * 10 + newest.Answered, 45) << "4 of 5";
                EXPECT_EQ(UserResult->CellText(0, ColumnOf(7)), "3/4 75%");
            });
        }
        EXPECT_TRUE(dialogs.shown().empty()) << "a box came: " << dialogs.shown()[0].text;
        ASSERT_TRUE(main->close());
    }
}

TEST_F(ResultsView, BestAttemptsOnlyAndTheColumnChoicesAreKeptInTheSettings)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    const double day = Today() - 1;
    ASSERT_TRUE(SaveResult(Stored(*main, 2, day + 0.1, 6, 10), std::vector<TResultDetailRec>{}));
    ASSERT_TRUE(SaveResult(Stored(*main, 2, day + 0.2, 8, 10), std::vector<TResultDetailRec>{}));
    ASSERT_TRUE(SaveResult(Stored(*main, 2, day + 0.3, 7, 10), std::vector<TResultDetailRec>{}));
    LoadUserResults(main->CurrentUserId());
    OpenResults(*main, [&] {
        EXPECT_EQ(UserResult->Rows.size(), 3u);
        EXPECT_EQ(ColumnOf(4), -1);
        // F11: only the best attempt of the setup, with the number of attempts
        UserResult->Action_ViewAllAttempts->trigger();
        ASSERT_EQ(UserResult->Rows.size(), 1u);
        EXPECT_EQ(UserResult->CellText(0, ColumnOf(4)), "3");
        EXPECT_EQ(UserResult->CellText(0, ColumnOf(7)), "8/10 80%");
        // only the results of tutor lessons: there are none
        UserResult->Action_ViewOnlyTutorResults->trigger();
        EXPECT_TRUE(UserResult->Rows.empty());
        UserResult->Action_ViewOnlyTutorResults->trigger();
        EXPECT_EQ(UserResult->Rows.size(), 1u);
        UserResult->Action_ViewColumn_Duration->trigger();
        ExSetupParentForm->ResultSumActions[4]->trigger();
        EXPECT_EQ(UserResult->Label4->text(), "Results - Last month :");
    });
    main->StoreSettings();
    EXPECT_EQ(Settings.ResultColumns[5].Visible, 1);
    EXPECT_EQ(Settings.ResultColumns[4].Visible, 1);
    EXPECT_EQ(Settings.ResultViewBestOnly, 1);
    EXPECT_EQ(Settings.ResultSumItem, 4);
    EXPECT_EQ(ResultSumDays, 30);
}

TEST_F(ResultsView, AStoredPeriodOutOfRangeOpensWithTheLastDay)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    Settings.ResultSumItem = 7;
    OpenResults(*main, [&] {
        EXPECT_TRUE(ExSetupParentForm->ResultSumActions[0]->isChecked());
        EXPECT_EQ(ResultSumDays, 1);
        EXPECT_EQ(UserResult->Label4->text(), "Results - Last day :");
    });
    EXPECT_EQ(Settings.ResultSumItem, 0);
}

TEST_F(ResultsView, AClickOnTheScoreOfTheResultsBarOpensTheView)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 2);
    ASSERT_NE(main->findChild<QLabel*>("Label_Score"), nullptr);
    int opened = 0;
    dialogs.act = [&](const std::string& name) {
        opened += name == "ExSetupParentForm";
        return 2;
    };
    QTest::mouseClick(main->findChild<QLabel*>("Label_Score"), Qt::LeftButton);
    QTest::mouseClick(main->findChild<QLabel*>("Label_CorrectTotal"), Qt::LeftButton);
    dialogs.act = nullptr;
    EXPECT_EQ(opened, 2);
}

TEST_F(ResultsView, CsvExportOpensFromItsMenuEntryOnTheCurrentExercise)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = StartOn(program, 8);
    QAction* item = CommandAction(*main, "Menub_ExportResults");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    bool shown = false;
    dialogs.act = [&](const std::string& name) {
        EXPECT_EQ(name, "TExportResultsForm");
        TExportResultsForm* form = ExportResultsFormInstance();
        if (!form)
            return 2;
        shown = true;
        EXPECT_EQ(form->CheckBox_AllExercises->text(), "All exercises");
        EXPECT_EQ(form->RadioButton_ResultsSince->text(), "Results since");
        EXPECT_FALSE(form->GroupBox_Users->isVisibleTo(form));
        // the current exercise is ticked (boxes ticked at an earlier use stay as they were)
        EXPECT_TRUE(form->ExerciseBoxes[size_t(ExerciseListPosition[8])]->isChecked());
        return 2;
    };
    item->trigger();
    dialogs.act = nullptr;
    EXPECT_TRUE(shown);
}

// The colours a bar leaves in a picture of it.
struct BarColours {
    bool green = false, orange = false, frame = false;
};
BarColours DrawBar(uint32_t value, uint32_t total, bool fraction, int width)
{
    QImage image(width, 21, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        DrawScoreBar(p, value, total, QRect(0, 0, width, 21), fraction, true, Qt::white);
    }
    BarColours c;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 62; x < image.width(); ++x) { // right of the numbers
            const QColor px = image.pixelColor(x, y);
            c.green = c.green || px == QColor(0x37, 0xD5, 0x4A);
            c.orange = c.orange || px == QColor(0xFD, 0x79, 0x0C);
            c.frame = c.frame || (px.red() == px.green() && px.green() == px.blue() && px.red() < 0xC0);
        }
    return c;
}

TEST(ScoreBar, ColourByPercentageAndNoBarWithoutRoomOrQuestions)
{
    struct Case {
        uint32_t value, total;
        bool fraction;
        int width;
        bool green, orange, frame;
    } cases[] = {
        {3, 4, true, 200, true, false, true},         // 75 %
        {1, 2, true, 200, false, true, true},         // 50 % is still below 51
        {101, 200, true, 200, false, true, true},     // 50.5 % is cut down to 50: below 51
        {51, 9, false, 200, true, false, true},       // percent form: 51 % of 9 questions
        {0, 0, true, 200, false, false, true},        // nothing asked: an empty frame
        {3, 4, true, 85, false, false, false},        // less than 30 pixels after the numbers: text only
        {70000, 70001, true, 200, true, false, true}, // sums beyond 16 bits
    };
    for (const Case& c : cases) {
        const BarColours got = DrawBar(c.value, c.total, c.fraction, c.width);
        EXPECT_EQ(got.green, c.green) << c.value << "/" << c.total;
        EXPECT_EQ(got.orange, c.orange) << c.value << "/" << c.total;
        EXPECT_EQ(got.frame, c.frame) << c.value << "/" << c.total;
    }
}

} // namespace
} // namespace kv
