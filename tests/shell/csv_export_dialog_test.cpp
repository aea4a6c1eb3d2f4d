#include "shell/results/csv_export_dialog.h"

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

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace kv {
namespace {

class CsvExportDialogTest : public ::testing::Test {
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kv_csvdialog_XXXXXX";
        root = ::mkdtemp(tmpl);
        savedShared = SharedPath;
        SetSharedPath(root + "/Shared/");
        std::filesystem::create_directories(root + "/Shared/Data/Results");
        out = root + "/Out";
        std::filesystem::create_directories(out);
        CurrentUser = std::make_unique<TUserInfo>();
        CurrentUser->Rec.UserId = 1;
        udata::Set(CurrentUser->Rec.LoginName, "Anna");
        UserResults.reset();
        UserResultsOwner = -1;
        LangText4113 = "Choose a folder that exists.";
        LangText6068 = "Exported:";
        SetCsvDateTimeFormats("yyyy-MM-dd", "HH:mm:ss");
        TResultRec r{};
        r.UserId = 1;
        r.Exercise = 3;
        r.FirstStart = EncodeDate(2024, 1, 2);
        r.Score = 1;
        r.Answered = 2;
        ASSERT_TRUE(SaveResult(r, {}));
    }
    void TearDown() override
    {
        CurrentUser.reset();
        UserResults.reset();
        UserResultsOwner = -1;
        LangText4113.clear();
        LangText6068.clear();
        SetCsvDateTimeFormats("", "");
        SetSharedPath(savedShared);
        std::filesystem::remove_all(root);
    }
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
    f.Button_ExportClick();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "Choose a folder that exists.");

    f.Edit_ToFolder->setText(QString::fromStdString(out));
    f.CheckBox_AllExercises->setCheckState(Qt::Unchecked); // no exercise: nothing, no message
    f.Button_ExportClick();
    EXPECT_EQ(dialogs.shown().size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(out));

    f.ExerciseBoxes[size_t(ExerciseListPosition[3])]->setChecked(true);
    f.Button_ExportClick();
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[1].text, "Exported: anna.csv");
    EXPECT_TRUE(std::filesystem::exists(out + "/anna.csv"));

    // Results since a later date leave the section out.
    f.DateTimePicker1->setDate(QDate(2024, 1, 3));
    EXPECT_TRUE(f.RadioButton_ResultsSince->isChecked());
    f.Button_ExportClick();
    EXPECT_EQ(std::filesystem::file_size(out + "/anna.csv"), 0u);
}

TEST_F(CsvExportDialogTest, ShowingGoesThroughTheDialogsWrapper)
{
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
