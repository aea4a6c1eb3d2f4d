// The results report (selection dialog, layout, preview, PDF) and the user-data export and import
// dialog, driven as the user does: from the main window's menu commands.
#include "shell/results/report_dialog.h"
#include "shell/results/report_layout.h"
#include "shell/results/exercise_boxes.h"
#include "shell/results/user_data_dialog.h"

#include "core/code_page.h"
#include "core/data_files.h"
#include "core/exercise_order.h"
#include "core/results.h"
#include "core/text_table.h"
#include "core/user_data_package.h"
#include "core/userdata_file.h"
#include "core/users.h"
#include "platform/runtime.h"
#include "shell/main_window/menu_bar.h"
#include "common/running_program.h"
#include "common/test_pictures.h"
#include "shell/windows/exercise_setup_window.h"
#include "shell/main_window/startup.h"
#include "tests/shell/switching_test_support.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QStackedWidget>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QRadioButton>
#include <QTest>
#include <QScreen>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace kv::test {
namespace {

// A data root of its own with a user who has results in all twelve exercises.
class ReportData {
public:
    ReportData()
    {
        savedShared = SharedPath;
        root = dir.path().toStdString() + "/";
        std::filesystem::create_directories(root + "Shared/Data/Results");
        std::filesystem::create_directories(root + "Shared/Common");
        SetSharedPath(root + "Shared/");
        for (int e = 1; e <= 12; ++e)
            ExerciseNames[e] = "Exercise " + std::to_string(e);
        LangText6020 = "Page %d of %d";
        LangText6014 = "%s, lesson %d: %s";
        LangText6030 = "Results report";
        LangText6018 = "Results from %s to %s";
        LangText6052 = "No printer is installed.";
        LangText6034 = "Number of users";
        LangText230 = "Correct";
        LangText4032 = "Package of: %s";
        LangText4033 = "This is not a valid package.";
        CurrentUser = std::make_unique<TUserInfo>();
        CurrentUser->Rec = DefaultUserRec();
        CurrentUser->Rec.UserId = 3;
        udata::Set(CurrentUser->Rec.FullName, "Maria_Jensen");
        SaveUserRecord(CurrentUser->Rec, true);
        SelectedUser = CurrentUser.get();
        UserResults.reset();
        UserResultsOwner = -1;
    }
    ~ReportData()
    {
        for (int e = 1; e <= 12; ++e)
            ExerciseNames[e].clear();
        for (LangString* t : {&LangText6020, &LangText6014, &LangText6030, &LangText6018, &LangText6052, &LangText4032,
                              &LangText4033, &LangText6034, &LangText230})
            t->clear();
        CurrentUser.reset();
        SelectedUser = nullptr;
        UserResults.reset();
        UserResultsOwner = -1;
        FilteredResults.clear();
        SetSharedPath(savedShared);
    }
    // Results in every exercise on three days; the tutor lessons of exercise 2 are tried three times.
    void StoreWork()
    {
        const double day = EncodeDate(2026, 11, 2);
        for (int e = 1; e <= 12; ++e) {
            for (int k = 0; k < 3; ++k) {
                TResultRec r{};
                r.UserId = 3;
                r.Exercise = uint16_t(e);
                r.FirstStart = day + 7 * k + e / 24.0;
                r.WorkTime = (4 + e + k) / 1440.0;
                r.Answered = uint16_t(10 + k);
                r.Score = uint16_t(ScoreCountsAnswers(e) ? 5 + k + e % 4 : 55 + 10 * k + e);
                if (e == 2) {
                    r.LessonNumber = 4;
                    r.LessonQuestionCount = 0;
                    udata::Set(r.TutorTitle, "Standard tutor");
                    udata::Set(r.LessonName, "Major and minor thirds above a given note in the bass clef");
                } else {
                    udata::Set(r.LessonName, "My own setup");
                }
                ASSERT_TRUE(SaveResult(r, std::vector<TResultDetailRec>{}));
            }
        }
    }
    QTemporaryDir dir;
    std::string root, savedShared;
};

class Report : public ::testing::Test {
protected:
    ReportData data;
    ScopedScriptedDialogs dialogs;
};

int Ticked(const TReports& r)
{
    int n = 0;
    for (int i = 1; i <= 12; ++i)
        n += r.ExerciseBoxes[size_t(i)]->isChecked();
    return n;
}

TEST_F(Report, AllTwelveExercisesMakeOneReportThatPrintsToPdf)
{
    data.StoreWork();
    TReports r;
    r.Prepare(0, false);
    EXPECT_EQ(Ticked(r), 12);
    ASSERT_TRUE(r.PrepareReport());
    const TReportDocument& doc = r.Document();
    ASSERT_EQ(doc.Users.size(), 1u);
    EXPECT_EQ(doc.Users[0].FullName, "Maria Jensen");
    ASSERT_EQ(doc.Users[0].Exercises.size(), 12u);
    for (const TReportExercise& e : doc.Users[0].Exercises) {
        EXPECT_TRUE(e.PrintTitle);
        EXPECT_TRUE(e.PrintTotals);
        EXPECT_FALSE(e.Rows.empty()) << e.Exercise;
    }
    // Exercise 2 is listed in the list's order (3 first) and its three attempts merge into the best.
    EXPECT_EQ(doc.Users[0].Exercises[0].Exercise, ExerciseListOrder[1]);
    const TReportExercise& intervals = doc.Users[0].Exercises[size_t(ExerciseListPosition[2] - 1)];
    ASSERT_EQ(intervals.Rows.size(), 1u);
    EXPECT_EQ(intervals.Rows[0].Attempts, "3");
    EXPECT_EQ(intervals.Rows[0].Correct, "9 /");
    EXPECT_EQ(intervals.Rows[0].Percent, "75%");

    const QString pdf = data.dir.filePath("report.pdf");
    int pages = 0;
    {
        QPdfWriter writer(pdf);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                         QPageLayout::Millimeter));
        pages = PaintReport(doc, writer);
    }
    EXPECT_GE(pages, 2);
    EXPECT_EQ(pages, CountReportPages(doc));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
    if (const QString copy = test::PicturePath("report.pdf"); !copy.isEmpty()) {
        QFile::remove(copy);
        QFile::copy(pdf, copy);
    }

    const QImage page1 = RenderReportPage(doc, 1, 100);
    ASSERT_FALSE(page1.isNull());
    EXPECT_EQ(page1.width(), 826);
    int ink = 0;
    for (int y = 0; y < page1.height(); y += 4)
        for (int x = 0; x < page1.width(); x += 4)
            ink += page1.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(ink, 2000);
    if (!test::PicturePath("report_page1.png").isEmpty())
        test::KeepPicture(RenderReportPage(doc, 1, 110), "report_page1.png");
}

TEST_F(Report, OneExerciseStandsInTheHeaderAndOnlyResultsOfThePeriodCount)
{
    data.StoreWork();
    TReports r;
    r.Prepare(2, false);
    EXPECT_EQ(Ticked(r), 1);
    EXPECT_EQ(r.CheckBox_AllExercises->checkState(), Qt::PartiallyChecked);
    r.CheckBox_ShowAllAttempts->setChecked(true);
    ASSERT_TRUE(r.PrepareReport());
    EXPECT_EQ(r.Document().ExerciseTitleHeader, "Exercise 2");
    const TReportExercise& e = r.Document().Users[0].Exercises.at(0);
    EXPECT_FALSE(e.PrintTitle);
    ASSERT_EQ(e.Rows.size(), 3u);
    EXPECT_TRUE(e.Rows[0].Attempts.isEmpty()) << "every attempt is listed: no attempts column";
    EXPECT_TRUE(r.Document().AllAttempts);

    // Results since a day after all of them: the exercise prints neither rows nor a total.
    r.DateTimePicker1->setDate(QDate(2026, 12, 1));
    EXPECT_TRUE(r.RadioButton_ResultsSince->isChecked());
    ASSERT_TRUE(r.PrepareReport());
    EXPECT_TRUE(r.Document().Users[0].Exercises.at(0).Rows.empty());
    EXPECT_FALSE(r.Document().Users[0].Exercises.at(0).PrintTotals);
    EXPECT_TRUE(r.Document().Selection.startsWith("Results from "));
    EXPECT_EQ(CountReportPages(r.Document()), 1);
}

TEST_F(Report, TheLessonNameIsCutBackAtASpaceToFit)
{
    TReportDocument doc;
    doc.LessonFormat = "%s, lesson %d: %s";
    TReportRow row;
    row.TutorTitle = "Tutor";
    row.LessonNumber = 2;
    row.LessonName = "alpha beta gamma";
    auto within = [](int n) { return [n](const QString& t) { return t.size() <= n; }; };
    EXPECT_EQ(ReportLevelText(doc, row, within(100)), "Tutor, lesson 2: alpha beta gamma");
    EXPECT_EQ(ReportLevelText(doc, row, within(30)), "Tutor, lesson 2: alpha beta...");
    EXPECT_EQ(ReportLevelText(doc, row, within(25)), "Tutor, lesson 2: alpha...");
    // A name without a space to cut at (or a setup's name) ends where it fits, with "…", after the
    // tutor has given way.
    EXPECT_EQ(ReportLevelText(doc, row, within(19)), QString::fromUtf8("T…, lesson 2: alph…"));
    row.LessonNumber = 0;
    EXPECT_EQ(ReportLevelText(doc, row, within(100)), "alpha beta gamma");
    EXPECT_EQ(ReportLevelText(doc, row, within(3)), QString::fromUtf8("al…"));
    // The exercise's heading names the tutor: the row keeps the lesson.
    row.LessonNumber = 2;
    EXPECT_EQ(ReportLevelText(doc, row, within(100), "Tutor"), "Lesson 2: alpha beta gamma");
    EXPECT_EQ(ReportLevelText(doc, row, within(100), "Other tutor"), "Tutor, lesson 2: alpha beta gamma");
}

// A row that names a long tutor keeps its lesson: the tutor gives way in its middle (where two
// courses of one teacher tend to agree) before the lesson name is cut, and further only when that
// is enough.
TEST_F(Report, ALongTutorGivesWayToTheLesson)
{
    TReportDocument doc;
    doc.LessonFormat = "%s, lesson %d: %s";
    TReportRow row;
    row.TutorTitle = "Long course for class 7B"; // 24 characters
    row.LessonNumber = 3;
    row.LessonName = "alpha beta";
    auto within = [](int n) { return [n](const QString& t) { return t.size() <= n; }; };
    const struct {
        int width;
        const char* text;
    } cases[] = {
        {46, "Long course for class 7B, lesson 3: alpha beta"},
        {44, "Long course…r class 7B, lesson 3: alpha beta"},
        {35, "Long c…ass 7B, lesson 3: alpha beta"}, // the tutor at its 12 characters
        {33, "Long c…ass 7B, lesson 3: alpha..."},   // then the lesson name is cut back
        {28, "Long…7B, lesson 3: alpha..."},         // then the tutor gives way further
        {20, "L…, lesson 3: alpha…"},                // still too long: cut at the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReportLevelText(doc, row, within(c.width)), QString::fromUtf8(c.text)) << c.width;
}

// One exercise with lessons of two courses whose long titles differ only at their end: every row of
// every page keeps its course apart, and its lesson's number and name readable (as the report of a
// teacher's two classes showed only "Sehr langer Kurstitel für die Prüfung Klasse 7B,…").
TEST_F(Report, LessonsOfTwoLongCoursesKeepTheirNumberAndName)
{
    const std::string titles[2] = {Utf8ToRecord("Sehr langer Kurstitel für die Prüfung Klasse 7B"),
                                   Utf8ToRecord("Sehr langer Kurstitel für die Prüfung Klasse 7C")};
    const double day = EncodeDate(2026, 9, 1);
    for (int k = 0; k < 70; ++k) {
        TResultRec r{};
        r.UserId = 3;
        r.Exercise = 2;
        r.FirstStart = day + k + 0.5;
        r.WorkTime = 5 / 1440.0;
        r.Answered = 10;
        r.Score = 7;
        r.LessonNumber = uint16_t(k / 2 + 1); // lessons 1 to 35 of each course
        udata::Set(r.TutorTitle, titles[k % 2]);
        udata::Set(r.LessonName, Utf8ToRecord("Intervalle hören und singen"));
        ASSERT_TRUE(SaveResult(r, std::vector<TResultDetailRec>{}));
    }
    TReports r;
    r.Prepare(2, false);
    ASSERT_TRUE(r.PrepareReport());
    const TReportDocument& doc = r.Document();
    ASSERT_EQ(doc.Users[0].Exercises.at(0).Rows.size(), 70u);
    EXPECT_TRUE(doc.Users[0].Exercises.at(0).Tutor.empty()) << "two courses: each row names its own";
    // The rows by date alternate between the courses.
    int rows = 0;
    for (int page = 1; page <= CountReportPages(doc); ++page)
        for (const TReportPageText& t : ReportPageTexts(doc, page)) {
            EXPECT_FALSE(t.Overflows) << "cut off: " << t.Text.toStdString();
            const qsizetype at = t.Text.indexOf(QStringLiteral(", lesson "));
            if (at < 0)
                continue;
            const QString course = t.Text.left(at);
            EXPECT_TRUE(course.startsWith(QStringLiteral("Sehr")) && course.contains(QChar(0x2026))
                        && course.endsWith(rows % 2 == 0 ? QStringLiteral(" 7B") : QStringLiteral(" 7C")))
                << t.Text.toStdString();
            EXPECT_TRUE(t.Text.mid(at + 2).startsWith(QStringLiteral("lesson %1: Intervalle").arg(rows / 2 + 1)))
                << t.Text.toStdString();
            ++rows;
        }
    EXPECT_EQ(rows, 70);
}

// A report as a teacher hands it out, looked at page by page: every page that goes on with an
// exercise says which, the tutor's title stands once in the exercise's heading, rows come by date,
// nothing is cut off without "…", and a rhythm exercise's mean score stands under "Correct/Score".
TEST_F(Report, EveryPageSaysWhichExerciseGoesOnAndRowsComeByDate)
{
    udata::Set(CurrentUser->Rec.FullName,
               Utf8ToRecord("Zoë Ångström-Vandenberghe-Oosterhuis-Kristoffersen-Lindqvist_Jr."), 31);
    SaveUserRecord(CurrentUser->Rec, true);
    const double day = EncodeDate(2026, 9, 1);
    std::vector<double> starts;
    for (int k = 0; k < 120; ++k) {
        TResultRec r{};
        r.UserId = 3;
        r.Exercise = 2;
        const double start = day + double((k * 37) % 120) + 0.5; // stored out of date order
        r.FirstStart = start;
        starts.push_back(start);
        r.WorkTime = 5 / 1440.0;
        r.Answered = 10;
        r.Score = uint16_t(k % 11);
        r.LessonNumber = uint16_t(k + 1);
        udata::Set(r.TutorTitle, "Standard tutor");
        udata::Set(r.LessonName, k == 3 ? std::string(51, 'M') : "Major and minor thirds above a given note");
        ASSERT_TRUE(SaveResult(r, std::vector<TResultDetailRec>{}));
    }
    for (int k = 0; k < 4; ++k) {
        TResultRec r{};
        r.UserId = 3;
        r.Exercise = 4;
        r.FirstStart = day + 10 - k;
        r.WorkTime = 3 / 1440.0;
        r.Answered = 8;
        r.Score = uint16_t(60 + k);
        udata::Set(r.LessonName, "Rhythm setup " + std::to_string(k));
        ASSERT_TRUE(SaveResult(r, std::vector<TResultDetailRec>{}));
    }
    TReports r;
    r.Prepare(0, false);
    ASSERT_TRUE(r.PrepareReport());
    const TReportDocument& doc = r.Document();
    const TReportExercise& intervals = doc.Users[0].Exercises[size_t(ExerciseListPosition[2] - 1)];
    const TReportExercise& rhythm = doc.Users[0].Exercises[size_t(ExerciseListPosition[4] - 1)];
    ASSERT_EQ(intervals.Rows.size(), 120u);

    // By date.
    std::sort(starts.begin(), starts.end());
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(intervals.Rows[i].Date, ResultDateText(starts[i])) << i;
    // The rhythm rows: the mean score where the heading says so, no count of questions.
    for (const TReportRow& row : rhythm.Rows) {
        EXPECT_TRUE(row.Correct.endsWith('%')) << row.Correct.toStdString();
        EXPECT_TRUE(row.Questions.isEmpty()) << row.Questions.toStdString();
    }
    EXPECT_EQ(rhythm.TotalCorrect, "61%");

    const int pages = CountReportPages(doc);
    ASSERT_GE(pages, 3);
    const QString heading = ReportExerciseHeading(intervals);
    EXPECT_EQ(heading, QString::fromUtf8("Exercise 2  \u2013  Standard tutor"));
    int rowsSeen = 0;
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        const std::vector<TReportPageText> texts = ReportPageTexts(doc, page);
        bool headed = false;
        for (const TReportPageText& t : texts) {
            EXPECT_FALSE(t.Overflows) << "cut off: " << t.Text.toStdString();
            EXPECT_FALSE(t.Text.contains(QStringLiteral("Standard tutor, lesson"))) << t.Text.toStdString();
            headed = headed || t.Text == heading;
            if (t.Text.startsWith(QStringLiteral("Lesson "))) {
                ++rowsSeen;
                EXPECT_TRUE(headed) << "a row before its exercise's heading on this page";
            }
        }
        if (page == 1) {
            EXPECT_TRUE(texts.front().Text.contains(QStringLiteral("Results report")));
        }
    }
    EXPECT_EQ(rowsSeen, 120);
    // The user's name reads as written; a lesson name without a space to cut at ends in "…".
    const std::vector<TReportPageText> first = ReportPageTexts(doc, 1);
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](const TReportPageText& t) {
        return t.Text.startsWith(QString::fromUtf8("Zoë Ångström-Vandenberghe"));
    }));
    bool cut = false;
    for (int page = 1; page <= pages; ++page)
        for (const TReportPageText& t : ReportPageTexts(doc, page))
            cut = cut || (t.Text.startsWith(QStringLiteral("Lesson 4: MMM")) && t.Text.endsWith(QChar(0x2026)));
    EXPECT_TRUE(cut);
    if (const QString pdf = test::PicturePath("report_pages.pdf"); !pdf.isEmpty()) {
        QPdfWriter writer(pdf);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                         QPageLayout::Millimeter));
        PaintReport(doc, writer);
    }
}

TEST_F(Report, ThePreviewZoomsAsTypedAndPages)
{
    data.StoreWork();
    TReports r;
    r.Prepare(0, false);
    ASSERT_TRUE(r.PrepareReport());
    TPreviewer p;
    dialogs.AnswerModal(1);
    p.ShowReport(r); // the scripted window returns at once
    EXPECT_TRUE(p.ApplyZoomText("150"));
    EXPECT_EQ(p.TBXComboBoxItem1->currentText(), "150%");
    EXPECT_DOUBLE_EQ(p.QRPreview1->zoomFactor(), 1.5);
    EXPECT_FALSE(p.ApplyZoomText("big"));
    EXPECT_EQ(p.TBXComboBoxItem1->currentText(), "150%");
    EXPECT_TRUE(p.ApplyZoomText(p.TBXComboBoxItem1->itemText(8)));
    EXPECT_EQ(p.QRPreview1->zoomMode(), QPrintPreviewWidget::FitInView);
}

TEST_F(Report, WithoutAPrinterTheDialogSaysSoAndStillOffersPdf)
{
    InstallPrinterProbe([] { return false; });
    TReports r;
    r.Prepare(0, false);
    EXPECT_FALSE(r.Label_NoPrinter->isHidden());
    EXPECT_EQ(r.Label_NoPrinter->text(), "No printer is installed.");
    EXPECT_TRUE(r.Button_Print->isEnabled());
    InstallPrinterProbe([] { return true; });
    r.Prepare(0, false);
    EXPECT_TRUE(r.Label_NoPrinter->isHidden());
    InstallPrinterProbe({});
}

// ---------------------------------------------------------------- from the main window

class ReportWindow : public ShellWindow {
protected:
    void SetUp() override
    {
        ShellWindow::SetUp();
        data = std::make_unique<ReportData>();
    }
    void TearDown() override
    {
        InstallFolderChooser({});
        InstallPackageMailer({});
        data.reset();
        ShellWindow::TearDown();
    }
    bool ModalShown(const std::string& name) const
    {
        for (const ShownDialog& d : dialogs.shown())
            if (d.kind == ShownDialog::Modal && d.text == name)
                return true;
        return false;
    }
    std::unique_ptr<ReportData> data;
};

TEST_F(ReportWindow, CtrlPOpensTheReportDialog)
{
    QAction* print = CommandAction(*window, "Action_Print");
    ASSERT_NE(print, nullptr);
    EXPECT_TRUE(print->isEnabled());
    print->trigger();
    EXPECT_TRUE(ModalShown("TReports"));
    ASSERT_NE(ReportsInstance(), nullptr);
    EXPECT_TRUE(ReportsInstance()->GroupBox_Users->isHidden());
}

TEST_F(ReportWindow, ExportToAFolderAndImportItBack)
{
    data->StoreWork();
    const std::string out = data->root + "Out";
    InstallFolderChooser([&](const std::string&, const std::string&) { return out; });
    dialogs.AnswerWith(MsgResult::Yes); // create the folder
    CommandAction(*window, "Menub_ExportDisk")->trigger();
    ASSERT_TRUE(std::filesystem::exists(out + "/ExpUserdata.zip"));
    EXPECT_EQ(ReadExportPath(), out);

    // The import page shows whose package it is and what it holds.
    std::filesystem::remove(ResultFileNameFor(3));
    CommandAction(*window, "Menub_ImportUser")->trigger();
    EXPECT_TRUE(ModalShown("TExportImport"));
    TExportImport& d = ExportImport();
    EXPECT_EQ(d.Edit_FromFolder->text().toStdString(), out);
    EXPECT_EQ(d.Label5->text(), "Package of: Maria Jensen");
    EXPECT_TRUE(d.CheckBox_ImportResults->isEnabled());
    EXPECT_TRUE(d.CheckBox_ImportResults->isChecked());
    // Results not ticked: nothing of them comes in.
    d.CheckBox_ImportResults->setChecked(false);
    d.Button_ImportClick();
    UserResults.reset();
    LoadUserResults(3);
    EXPECT_EQ(UserResults->size(), 0u);
    d.CheckBox_ImportResults->setChecked(true);
    d.Button_ImportClick();
    UserResults.reset();
    LoadUserResults(3);
    EXPECT_EQ(UserResults->size(), 36u);

    // Only a dropped package file counts, whatever the case of its name.
    EXPECT_FALSE(d.DropFile(QString::fromStdString(data->root + "other.zip")));
    EXPECT_TRUE(d.DropFile(QString::fromStdString(out + "/EXPUSERDATA.ZIP")));
}

TEST_F(ReportWindow, TheAdvancedItemOpensTheExportPageAndMailKeepsThePackage)
{
    data->StoreWork();
    CommandAction(*window, "Menub_ExportAdvanced")->trigger();
    EXPECT_TRUE(ModalShown("TExportImport"));
    TExportImport& d = ExportImport();
    EXPECT_FALSE(d.TabSheet_Export->isHidden() && d.PageControl1->currentWidget() != d.TabSheet_Export);
    EXPECT_EQ(d.PageControl1->currentWidget(), d.TabSheet_Export);
    EXPECT_TRUE(d.CheckBox_ExportAssignments->isChecked());
    EXPECT_TRUE(d.CheckBox_ExportResults->isChecked());
    EXPECT_TRUE(d.RadioButton_ToFolder->isChecked());

    std::string attached;
    MailPackageFolder = data->root + "Mail";
    InstallPackageMailer([&](const std::string& file, const std::string&, const std::string&) {
        attached = file;
        return true;
    });
    CommandAction(*window, "Menub_ExportEmail")->trigger();
    EXPECT_TRUE(std::filesystem::exists(attached));
    MailPackageFolder.clear();
}

} // namespace
} // namespace kv::test

// ---------------------------------------------------------------- the whole program

namespace kv {
namespace {

class ReportInProgram : public test::RunningProgram { };

TEST_F(ReportInProgram, PrintInTheResultsViewReportsItsExercise)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = RunningProgram::StartOn(program, 8);
    bool reportShown = false;
    dialogs.act = [&](const std::string& name) {
        if (name == "ExSetupParentForm") {
            EXPECT_TRUE(ExSetupParentForm->Action_Print->isVisible());
            ExSetupParentForm->Action_Print->trigger();
        } else if (name == "TReports") {
            reportShown = true;
            TReports* r = ReportsInstance();
            EXPECT_EQ(r->Exercise, 8);
            // The exercise's box is ticked (boxes ticked at an earlier use stay), and the all box
            // shows how many are.
            int ticked = 0;
            for (int n = 1; n <= 12; ++n)
                ticked += r->ExerciseBoxes[size_t(n)]->isChecked();
            EXPECT_TRUE(r->ExerciseBoxes[size_t(ExerciseListPosition[8])]->isChecked());
            EXPECT_EQ(r->CheckBox_AllExercises->checkState(), ticked == 12 ? Qt::Checked : Qt::PartiallyChecked);
            // The boxes carry the exercise names of the language file.
            EXPECT_FALSE(r->ExerciseBoxes[1]->text().isEmpty());
        }
        return 2;
    };
    CommandAction(*main, "Action_Results")->trigger();
    dialogs.act = nullptr;
    EXPECT_TRUE(reportShown);
}

// With no exercise ticked the preview's page says so, in the language file's words, whether the
// report was opened from File - Print or from the results view.
TEST_F(ReportInProgram, APreviewWithNoExerciseTickedSaysWhy)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = RunningProgram::StartOn(program, 2);
    const QString why = LanguageToDisplay(LangText6054);
    ASSERT_TRUE(why.startsWith("No exercise is ticked")) << why.toStdString();
    int previews = 0;
    dialogs.act = [&](const std::string& name) -> int {
        if (name == "ExSetupParentForm") {
            ExSetupParentForm->Action_Print->trigger();
        } else if (name == "TReports") {
            TReports* r = ReportsInstance();
            QCheckBox* box = r->ExerciseBoxes[size_t(ExerciseListPosition[2])];
            EXPECT_TRUE(box->isChecked());
            QTest::keyClick(box, Qt::Key_Space); // the student unticks it
            EXPECT_EQ(r->CheckBox_AllExercises->checkState(), Qt::Unchecked);
            QTest::mouseClick(r->Button_Preview, Qt::LeftButton);
            // Ticked again, the page lists the exercise and says nothing of it.
            QTest::keyClick(box, Qt::Key_Space);
            EXPECT_TRUE(r->PrepareReport());
            EXPECT_TRUE(r->Document().NoExercise.isEmpty());
        } else if (name == "TPreviewer") {
            ++previews;
            TPreviewer* preview = PreviewerInstance();
            EXPECT_EQ(preview->PageCount, 1);
            QStringList texts;
            for (const TReportPageText& t : ReportPageTexts(ReportsInstance()->Document(), 1)) {
                texts << t.Text;
                EXPECT_FALSE(t.Overflows) << t.Text.toStdString();
            }
            EXPECT_TRUE(texts.contains(why)) << texts.join(" | ").toStdString();
        }
        return 2;
    };
    CommandAction(*main, "Action_Print")->trigger();
    EXPECT_EQ(previews, 1);
    CommandAction(*main, "Action_Results")->trigger();
    dialogs.act = nullptr;
    EXPECT_EQ(previews, 2);
}

// The preview opens whole on the screen, its frame included: its bottom, with the status bar, is
// not cut off.
TEST_F(ReportInProgram, ThePreviewOpensWithinTheScreen)
{
    KvintarisProgram program(options);
    TKvintarisMain* main = RunningProgram::StartOn(program, 2);
    QRect shown;
    dialogs.act = [&](const std::string& name) {
        if (name == "TReports") {
            ReportsInstance()->Button_Preview->click();
        } else if (name == "TPreviewer") {
            TPreviewer* preview = PreviewerInstance();
            preview->show();
            QApplication::processEvents();
            shown = preview->frameGeometry();
            preview->hide();
        }
        return 2;
    };
    CommandAction(*main, "Action_Print")->trigger();
    dialogs.act = nullptr;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_FALSE(shown.isEmpty()) << "no preview";
    EXPECT_TRUE(screen.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                        << shown.height();
}

// Every window of the report stays whole on the screen, its frame included: the report dialog and
// its preview opened with Ctrl+P in the main window and with Print in the results view (opened with
// Ctrl+R; the results view too), at their first opening on a fresh account, in a 14-point program
// font, and after the student left each of them larger than the screen and beyond its edge (as a
// larger screen let them be) and started the program again.
TEST_F(ReportInProgram, EveryWindowOfTheReportStaysOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    auto describe = [](const QRect& r) {
        return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    std::string when;
    bool leaveBeyond = false;
    std::vector<std::string> seen, off;
    // A window as its modal loop shows it.
    auto look = [&](const std::string& name, QWidget& window) {
        window.show();
        QApplication::processEvents();
        const QRect frame = window.frameGeometry();
        seen.push_back(when + " " + name);
        if (!screen.contains(frame))
            off.push_back(when + " " + name + " at " + describe(frame));
    };
    // The window closed; when the student leaves it beyond the screen, left there larger than the
    // screen first (the report dialog keeps its size: only its place is kept).
    auto close = [&](QWidget& window, bool sized) {
        if (leaveBeyond) {
            const QPoint beyond(screen.right() - 120, screen.bottom() - 90);
            if (sized)
                window.setGeometry(QRect(beyond, screen.size() + QSize(200, 150)));
            else
                window.move(beyond);
        }
        window.hide();
    };
    auto act = [&](const std::string& name) {
        if (name == "ExSetupParentForm") {
            look("results view", *ExSetupParentForm);
            ExSetupParentForm->Action_Print->trigger();
            close(*ExSetupParentForm, true);
        } else if (name == "TReports") {
            TReports* reports = ReportsInstance();
            look("report dialog", *reports);
            reports->Button_Preview->click();
            close(*reports, false);
        } else if (name == "TPreviewer") {
            look("preview", *PreviewerInstance());
            close(*PreviewerInstance(), true);
        }
        return 2;
    };
    // File - Print and Results in the main window, by their keys.
    auto openBothWays = [&](TKvintarisMain& main) {
        dialogs.act = act;
        for (Qt::Key key : {Qt::Key_P, Qt::Key_R}) {
            main.activateWindow();
            QApplication::processEvents();
            QTest::keyClick(&main, key, Qt::ControlModifier);
        }
        dialogs.act = nullptr;
    };
    {
        KvintarisProgram program(options);
        TKvintarisMain* main = StartOn(program, 2);
        when = "first opening:";
        openBothWays(*main);
        ChooseProgramFont(*main, QFont(QStringLiteral("DejaVu Sans"), 14));
        ASSERT_EQ(int32_t(Settings.FontSize), 14);
        when = "14 pt:";
        leaveBeyond = true;
        openBothWays(*main);
        leaveBeyond = false;
        ASSERT_TRUE(main->close());
    }
    {
        KvintarisProgram program(options);
        TKvintarisMain* main = StartOn(program, 2);
        when = "restarted, 14 pt:";
        openBothWays(*main);
        ASSERT_TRUE(main->close());
    }
    // Ctrl+P: the dialog and the preview; Ctrl+R: the results view, the dialog and the preview.
    EXPECT_EQ(seen.size(), 3u * (2 + 3)) << "each window in each way, three times";
    std::string list;
    for (const std::string& o : off)
        list += "\n  " + o;
    EXPECT_TRUE(off.empty()) << "off the screen " << describe(screen) << ":" << list;
}

} // namespace
} // namespace kv
