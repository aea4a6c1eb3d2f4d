// Every figure of one lesson by its own rule, in the running program as a student and a teacher meet
// them. The work in hand rounds its share of right answers to the nearest percent (the results bar
// and the end of the lesson: 4 of 6 reads 67 %); the stored work cuts it down (the results view, the
// report, the CSV file and the course's high scores: 66 %), so that there only all right reads 100 %.
#include "common/course_files.h"
#include "common/running_program.h"

#include "core/data_files.h"
#include "core/results.h"
#include "engine/navigation.h"
#include "exercises/akkord.h"
#include "platform/dialogs.h"
#include "shell/main_window/menu_bar.h"
#include "shell/results/csv_export_dialog.h"
#include "shell/results/report_dialog.h"
#include "shell/results/results_grid.h"
#include "shell/tutor/high_score_dialog.h"
#include "shell/tutor/tutor_dialogs.h"
#include "shell/windows/exercise_setup_window.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>

namespace kv {
namespace {

// A lesson of interval identification: its questions, the right answers among them, and what the
// share of right answers reads rounded and cut down.
struct LessonFigures {
    int questions, right;
    int rounded, cut;
};

std::ostream& operator<<(std::ostream& out, const LessonFigures& f) { return out << f.right << " of " << f.questions; }

class LessonFiguresWalk : public test::RunningProgram, public ::testing::WithParamInterface<LessonFigures> { };

TEST_P(LessonFiguresWalk, EachFigureByItsRule)
{
    const LessonFigures f = GetParam();
    const std::string source = "title: Intervals\n[lesson]\nexercise: interval identification\nname: Fifths\n"
                               "questions: "
        + std::to_string(f.questions) + "\nitems: 7; 12\nweight: 100\n";
    const std::string tutor = root + "intervals.tut";
    ASSERT_TRUE(test::WriteCourseText(source, tutor));
    options.arguments = {tutor};
    const std::string out = root + "export/";
    ASSERT_TRUE(ForceDirectories(out));

    QString lessonEnd, bar, grid, reportRow, reportTotal, highScore;
    TKvintarisMain* main = nullptr;
    dialogs.act = [&](const std::string& name) {
        if (name == "TTutorLessonIntro")
            return 1;
        if (name == "TEndTutorLesson") {
            lessonEnd = EndTutorLessonDialog()->Label4->text();
            bar = main->findChild<QLabel*>("Label_Score")->text();
            return 2; // Close: out of the course
        }
        if (name == "ExSetupParentForm") {
            const auto& map = UserResult->Columns.Map;
            const auto total = std::find(map.begin(), map.end(), 7);
            if (total != map.end() && !UserResult->Rows.empty())
                grid = UserResult->CellText(0, int(total - map.begin()));
            ExSetupParentForm->Action_Print->trigger();
            return 2;
        }
        if (name == "TReports") {
            TReports* r = ReportsInstance();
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
            form->Edit_ToFolder->setText(QString::fromStdString(out));
            form->Button_Export->click();
        }
        if (name == "THighscore") {
            const QTreeWidget* list = HighScoreDialog()->ListView1;
            if (list->topLevelItemCount() > 0)
                highScore = list->topLevelItem(0)->text(1).trimmed();
        }
        return 2;
    };
    KvintarisProgram program(options);
    ASSERT_TRUE(program.Start());
    main = program.mainWindow();
    Settings.ShownTips = 0;
    main->ExerciseActions()[2]->trigger();
    ASSERT_TRUE(main->TutorRunning());
    auto* screen = dynamic_cast<TAkkord*>(main->CurrentScreen());
    ASSERT_NE(screen, nullptr);
    CommandAction(*main, "Action_AnswerInput_Buttons")->setChecked(true);
    main->Action_AnswerInput_StaffExecute();

    // The student answers every question by the answer buttons, the last ones wrong.
    for (int q = 0; q < f.questions; ++q) {
        ASSERT_TRUE(main->TutorRunning()) << q;
        QuestionActions[0]->trigger();
        const auto& items = screen->Model.ItemList;
        const auto right = std::find(items.begin(), items.end(), screen->Model.CurrentItem);
        ASSERT_NE(right, items.end());
        const size_t button = size_t(right - items.begin() + 1);
        QTest::mouseClick(AnswerButtons[q < f.right ? button : 3 - button], Qt::LeftButton);
    }
    ASSERT_FALSE(main->TutorRunning()) << "the lesson ended and was closed";
    // The work in hand: rounded.
    const std::string rounded = std::to_string(f.rounded) + "%";
    const std::string end = lessonEnd.toStdString();
    EXPECT_TRUE(end.find("scored " + rounded) != std::string::npos
                || end.find("score: " + rounded) != std::string::npos)
        << end;
    EXPECT_EQ(bar.toStdString(), rounded + " correct");

    // The teacher's views of the stored result: cut down.
    const std::string cut = std::to_string(f.cut) + "%";
    CommandAction(*main, "Action_Results")->trigger();
    EXPECT_EQ(grid.toStdString(), std::to_string(f.right) + "/" + std::to_string(f.questions) + " " + cut);
    EXPECT_EQ(reportRow.toStdString(), cut);
    EXPECT_EQ(reportTotal.toStdString(), cut);
    CommandAction(*main, "Menub_ExportResults")->trigger();
    std::string csvFile;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        csvFile = entry.path().string();
    QFile csv(QString::fromStdString(csvFile));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << csvFile;
    const QStringList lines = QString::fromUtf8(csv.readAll().mid(3)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const QStringList row = lines[1].split(',');
    ASSERT_GT(row.size(), 9);
    EXPECT_EQ(row[8].toStdString(), cut);

    // The course's high scores: the lesson's weight (100) times its cut-down percentage.
    CommandAction(*main, "Action_Highscore")->trigger();
    dialogs.act = nullptr;
    EXPECT_EQ(highScore.toStdString(), std::to_string(f.cut));
}

// 7 of 9 is 77 % stored and 78 % at the lesson's end, 2 of 3 reads 67 % in the bar; 199 of 200 reads
// 100 % only while it is the work in hand.
INSTANTIATE_TEST_SUITE_P(Lessons, LessonFiguresWalk,
                         ::testing::Values(LessonFigures{6, 4, 67, 66}, LessonFigures{9, 7, 78, 77},
                                           LessonFigures{3, 2, 67, 66}, LessonFigures{200, 199, 100, 99}));

} // namespace
} // namespace kv
