// One piece of work, one percentage: a lesson of six questions with four right answers reads 67 %
// at the end of the lesson, in the results bar, in the results view, in the report, in the CSV file
// and in the course's high scores, in the running program as a student and a teacher meet them.
#include "common/course_files.h"
#include "common/running_program.h"

#include "core/course_source.h"
#include "core/csv_export.h"
#include "core/data_files.h"
#include "core/high_scores.h"
#include "core/results.h"
#include "core/users.h"
#include "engine/navigation.h"
#include "exercises/akkord.h"
#include "platform/dialogs.h"
#include "shell/main_window/menu_bar.h"
#include "shell/results/csv_export_dialog.h"
#include "shell/results/report_dialog.h"
#include "shell/results/results_grid.h"
#include "shell/tutor/tutor_dialogs.h"
#include "shell/windows/exercise_setup_window.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace kv {
namespace {

class OnePercentage : public test::RunningProgram { };

TEST_F(OnePercentage, FourOfSixReadsSixtySevenEverywhere)
{
    // The course has one lesson of 6 questions over items 7 and 12 with weight 100; 4 right out of
    // 6 is 66.67 %, which must round to 67, while cutting off the fraction would give 66.
    const std::string source = "title: Intervals\n[lesson]\nexercise: interval identification\nname: Fifths\n"
                               "questions: 6\nitems: 7; 12\nweight: 100\n";
    const std::string tutor = root + "intervals.tut";
    ASSERT_TRUE(test::WriteCourseText(source, tutor));
    options.arguments = {tutor};
    const std::string out = root + "export/";
    ASSERT_TRUE(ForceDirectories(out));

    // The dialog hook fills these strings while each dialog is up; the checks read them once the
    // flow has returned.
    QString lessonEnd, bar, grid, reportRow, reportTotal;
    TKvintarisMain* main = nullptr;
    // Answers each modal dialog by its name: 1 for the lesson intro and 2 for everything else,
    // which the comment below calls Close.
    dialogs.act = [&](const std::string& name) {
        if (name == "TTutorLessonIntro")
            return 1;
        if (name == "TEndTutorLesson") {
            // The end-of-lesson label and the score bar are read here, while the lesson's end
            // dialog is showing.
            lessonEnd = EndTutorLessonDialog()->Label4->text();
            // main is captured by reference and only set after Start, so this branch relies on the
            // lesson ending after that.
            bar = main->findChild<QLabel*>("Label_Score")->text();
            return 2; // Close: out of the course
        }
        if (name == "ExSetupParentForm") {
            const auto& map = UserResult->Columns.Map;
            // Looks for the grid column mapped to 7 and reads row 0 there; with no such column or
            // no rows, grid stays empty and the check "4/6 67%" fails.
            const auto total = std::find(map.begin(), map.end(), 7);
            if (total != map.end() && !UserResult->Rows.empty())
                grid = UserResult->CellText(0, int(total - map.begin()));
            // Print opens the report dialog, so the TReports branch runs nested inside this one
            // before it returns 2.
            ExSetupParentForm->Action_Print->trigger();
            return 2;
        }
        if (name == "TReports") {
            TReports* r = ReportsInstance();
            // The report document is built first; then the first user's first exercise gives both
            // the row percentage and the total.
            EXPECT_TRUE(r->PrepareReport());
            const auto& exercises = r->Document().Users.at(0).Exercises;
            if (!exercises.empty() && !exercises[0].Rows.empty()) {
                reportRow = exercises[0].Rows[0].Percent;
                reportTotal = exercises[0].TotalPercent;
            }
            return 2;
        }
        if (name == "TExportResultsForm") {
            TExportResultsForm* form = ExportResultsFormInstance();
            // The export goes into the folder made above; after the click, the branch falls
            // through to return 2.
            form->Edit_ToFolder->setText(QString::fromStdString(out));
            form->Button_Export->click();
        }
        return 2;
    };
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    main = program.mainWindow();
    Settings.ShownTips = 0;
    // The test requires the third exercise action to start the tutor on the course passed in the
    // arguments, with an interval screen as TAkkord.
    main->ExerciseActions()[2]->trigger();
    ASSERT_TRUE(main->TutorRunning());
    auto* screen = dynamic_cast<TAkkord*>(main->CurrentScreen());
    ASSERT_NE(screen, nullptr);
    // Switching input to answer buttons means the clicks below go through AnswerButtons.
    CommandAction(*main, "Action_AnswerInput_Buttons")->setChecked(true);
    main->Action_AnswerInput_StaffExecute();

    // Four right answers and two wrong ones, by the answer buttons.
    for (int q = 0; q < 6; ++q) {
        ASSERT_TRUE(main->TutorRunning()) << q;
        QuestionActions[0]->trigger();
        const auto& items = screen->Model.ItemList;
        const auto right = std::find(items.begin(), items.end(), screen->Model.CurrentItem);
        ASSERT_NE(right, items.end());
        // The button is the 1-based position of the asked item in ItemList: for item 12 in 7; 12
        // it is 2. For questions 5 and 6, 3 − button swaps 1 and 2, so the other item is chosen
        // and the answer is wrong.
        const size_t button = size_t(right - items.begin() + 1);
        QTest::mouseClick(AnswerButtons[q < 4 ? button : 3 - button], Qt::LeftButton);
    }
    // The sixth answer ends the lesson, and the hook's 2 on the end dialog closes the course.
    ASSERT_FALSE(main->TutorRunning()) << "the lesson ended and was closed";
    EXPECT_TRUE(lessonEnd.contains("67%")) << lessonEnd.toStdString();
    EXPECT_TRUE(bar.contains("67")) << bar.toStdString();
    // A bar showing 66 would mean the percentage was cut off instead of rounded.
    EXPECT_FALSE(bar.contains("66")) << bar.toStdString();

    // The teacher's views of the stored result.
    CommandAction(*main, "Action_Results")->trigger();
    EXPECT_EQ(grid, "4/6 67%");
    EXPECT_EQ(reportRow, "67%");
    EXPECT_EQ(reportTotal, "67%");
    CommandAction(*main, "Menub_ExportResults")->trigger();
    // The hook is cleared so no later dialog is answered by it.
    dialogs.act = nullptr;
    std::string csvFile;
    // The loop keeps the last entry, so the folder made for this test must hold only the export
    // file.
    for (const auto& entry : std::filesystem::directory_iterator(out))
        csvFile = entry.path().string();
    QFile csv(QString::fromStdString(csvFile));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << csvFile;
    // The first three bytes are dropped, the size of a UTF-8 byte order mark; what is left must be
    // a header and one data row, whose ninth field is the percentage.
    const QStringList lines = QString::fromUtf8(csv.readAll().mid(3)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const QStringList row = lines[1].split(',');
    ASSERT_GT(row.size(), 9);
    EXPECT_EQ(row[8], "67%");

    // The course's high score: the lesson's weight (100) times 67 %.
    std::string title;
    // LoadHighScores fills HighScoreList from the file found for this course; weight 100 × 67 %
    // gives 67.
    ASSERT_TRUE(LoadHighScores(FindHighScoreFile(tutor), title));
    ASSERT_EQ(HighScoreList->size(), 1u);
    EXPECT_EQ(int((*HighScoreList)[0]->Scores[0]), 67);
}

} // namespace
} // namespace kv
