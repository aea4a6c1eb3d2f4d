/*
 * Builds and runs the dialog that exports results as CSV files. ShowExportResults makes the form
 * once and keeps it; each later call refreshes its texts, exercise boxes and user lists through
 * Prepare and then runs it modally. Button_ExportClick reads the choices, checks the folder, turns
 * the date choice into SinceDate and calls the single-user or many-user export; the list of
 * written files follows the success text. The Updating flag lets the "all exercises" box and the
 * twelve exercise boxes update one another through the shared helpers without re-entering their
 * own handlers.
 */
#include "shell/results/csv_export_dialog.h"

#include "core/code_page.h"
#include "core/csv_export.h"
#include "core/data_files.h"
#include "core/exercise_order.h"
#include "core/text_table.h"
#include "core/users.h"
#include "engine/form_helpers.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "shell/results/exercise_boxes.h"
#include "shell/windows/help_viewer.h"
#include "shell/main_window/main_window.h"
#include "shell/windows/program_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <exception>

namespace kv {

namespace {

// Language text to the QString shown in a widget.
QString T(const LangString& text) { return LanguageToDisplay(text); }

// The login name of a user id (UTF-8): the logged-in user's, else the one in the user list.
std::string UserNameOf(int userId)
{
    // The logged-in user is tried first; an id not in the user list gives an empty name.
    if (CurrentUser && CurrentUser->Rec.UserId == userId)
        return LoginNameText(CurrentUser->Rec);
    for (const auto& [name, info] : UserList)
        if (info && info->Rec.UserId == userId)
            return LoginNameText(info->Rec);
    return {};
}

} // namespace

TExportResultsForm::TExportResultsForm(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(T(LangText6060));
    // The same help context as the Help button below.
    setProperty("HelpContext", 10028);
    auto* main = new QVBoxLayout(this);

    GroupBox_Users = new QGroupBox(T(LangText6001), this);
    auto* users = new QGridLayout(GroupBox_Users);
    RadioButton_SingleUser = new QRadioButton(T(LangText6002), GroupBox_Users);
    ComboBox3 = new QComboBox(GroupBox_Users);
    RadioButton_Class = new QRadioButton(T(LangText6003), GroupBox_Users);
    ComboBox2 = new QComboBox(GroupBox_Users);
    RadioButton_AllUsers = new QRadioButton(T(LangText6010), GroupBox_Users);
    RadioButton_AllStudents = new QRadioButton(T(LangText6004), GroupBox_Users);
    users->addWidget(RadioButton_SingleUser, 0, 0);
    users->addWidget(ComboBox3, 0, 1);
    users->addWidget(RadioButton_Class, 1, 0);
    users->addWidget(ComboBox2, 1, 1);
    users->addWidget(RadioButton_AllUsers, 2, 0);
    users->addWidget(RadioButton_AllStudents, 3, 0);
    RadioButton_AllUsers->setChecked(true);
    main->addWidget(GroupBox_Users);

    GroupBox_Exercises = new QGroupBox(T(LangText6012), this);
    auto* exercises = new QGridLayout(GroupBox_Exercises);
    // Boxes 1..6 go down column 0 in rows 1..6 and boxes 7..12 down column 1, keeping row 0 for
    // the all box; e.g. n = 8 gives row 1 + 7 % 6 = 2, column 7 / 6 = 1.
    for (int n = 1; n <= 12; ++n) {
        ExerciseBoxes[size_t(n)] = new QCheckBox(T(ExerciseNames[ExerciseListOrder[n]]), GroupBox_Exercises);
        exercises->addWidget(ExerciseBoxes[size_t(n)], 1 + (n - 1) % 6, (n - 1) / 6);
        // stateChanged also fires on setChecked from code; the Updating guard in CheckBox1Click
        // keeps those calls from feeding back.
        connect(ExerciseBoxes[size_t(n)], &QCheckBox::stateChanged, this, [this] { CheckBox1Click(); });
    }
    // The all box heads the group and ticks every exercise.
    CheckBox_AllExercises = new QCheckBox(T(LangText6090), GroupBox_Exercises);
    exercises->addWidget(CheckBox_AllExercises, 0, 0, 1, 2);
    connect(CheckBox_AllExercises, &QCheckBox::stateChanged, this, [this] { CheckBox_AllExercisesClick(); });
    main->addWidget(GroupBox_Exercises);

    GroupBox_Results = new QGroupBox(T(LangText6015), this);
    auto* results = new QHBoxLayout(GroupBox_Results);
    RadioButton_AllResults = new QRadioButton(T(LangText6017), GroupBox_Results);
    RadioButton_ResultsSince = new QRadioButton(T(LangText6091), GroupBox_Results);
    // The default "since" date is 30 days before today.
    DateTimePicker1 = new QDateEdit(QDate::currentDate().addDays(-30), GroupBox_Results);
    DateTimePicker1->setCalendarPopup(true);
    results->addWidget(RadioButton_AllResults);
    results->addWidget(RadioButton_ResultsSince);
    results->addWidget(DateTimePicker1);
    results->addStretch();
    RadioButton_AllResults->setChecked(true);
    // Picking a date chooses the "results since" option, so the date is not ignored.
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this] { RadioButton_ResultsSince->setChecked(true); });
    main->addWidget(GroupBox_Results);

    GroupBox_Destination = new QGroupBox(this);
    auto* dest = new QHBoxLayout(GroupBox_Destination);
    Label1 = new QLabel(T(LangText6062), GroupBox_Destination);
    // Starts in PrivatePath; the user may type or browse to another folder.
    Edit_ToFolder = new QLineEdit(QString::fromStdString(PrivatePath), GroupBox_Destination);
    Button_Browse = new QPushButton("...", GroupBox_Destination);
    dest->addWidget(Label1);
    dest->addWidget(Edit_ToFolder, 1);
    dest->addWidget(Button_Browse);
    main->addWidget(GroupBox_Destination);

    auto* buttons = new QHBoxLayout;
    Edit_ToFolder->setMinimumWidth(320);
    Button_Export = new QPushButton(T(LangText6064), this);
    Button_Export->setDefault(true);
    Button_Close = new QPushButton(T(LangText95), this);
    Button_Help = new QPushButton(T(LangText80), this);
    Button_Help->setProperty("HelpContext", 10028);
    buttons->addStretch();
    buttons->addWidget(Button_Export);
    buttons->addWidget(Button_Close);
    buttons->addWidget(Button_Help);
    main->addLayout(buttons);

    connect(ComboBox2, &QComboBox::activated, this, [this] { RadioButton_Class->setChecked(true); });
    connect(ComboBox3, &QComboBox::activated, this, [this] { RadioButton_SingleUser->setChecked(true); });
    connect(Button_Export, &QPushButton::clicked, this, [this] { Button_ExportClick(); });
    // Close only rejects; nothing is exported or stored.
    connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject); // also Escape
    connect(Button_Browse, &QPushButton::clicked, this, [this] {
        // Browsing starts from the folder now typed; cancelling returns an empty string and the
        // field keeps its text.
        QString dir = QFileDialog::getExistingDirectory(this, T(LangText6066), Edit_ToFolder->text());
        if (!dir.isEmpty())
            Edit_ToFolder->setText(dir);
    });

    UseMainWindowFont(*this);
    if (SmallFonts)
        NormalizeButtonHeights(this);
    ConnectHelpButtons(*this);
}

// Every showing resets the caller's exercise and user data; the rest of the form (folder, dates,
// boxes) keeps what the last use left.
void TExportResultsForm::Prepare(int exercise, bool allUsers, uint8_t kind, int userId, int classId)
{
    // The texts of the language loaded now (the dialog is kept from its first use).
    GroupBox_Exercises->setTitle(T(LangText6012));
    CheckBox_AllExercises->setText(T(LangText6090));
    RadioButton_ResultsSince->setText(T(LangText6091));
    AllUsers = allUsers;
    Exercise = exercise;
    UserId = userId;
    // With Updating false the all box's stateChanged does nothing; the single explicit call below
    // then sets the boxes: exercise 0 ticks every box, an exercise number ticks only that one when
    // none is ticked.
    Updating = false;
    CheckBox_AllExercises->setTristate(Exercise != 0);
    CheckBox_AllExercises->setCheckState(Exercise != 0 ? Qt::PartiallyChecked : Qt::Checked);
    Updating = true;
    CheckBox_AllExercisesClick();

    if (AllUsers) {
        GroupBox_Users->setEnabled(true);
        GroupBox_Users->setVisible(true);
        // Both lists are rebuilt each time; each item carries the user or class id as its data,
        // which findData and Export read.
        ComboBox3->clear();
        for (const auto& [name, info] : UserList)
            if (info)
                ComboBox3->addItem(T(name), int(info->Rec.UserId));
        // Classes are loaded from disk only on the first need.
        if (!ClassListLoaded)
            LoadClasses();
        ComboBox2->clear();
        for (const auto& [name, info] : ClassList)
            if (info)
                ComboBox2->addItem(T(name), int(info->Rec.ClassId));
        // An id of 0 or less, or one not in the list, leaves no item chosen (findData gives -1).
        ComboBox3->setCurrentIndex(userId > 0 ? ComboBox3->findData(userId) : -1);
        ComboBox2->setCurrentIndex(classId > 0 ? ComboBox2->findData(classId) : -1);
        // kind 1 all students, 2 a class, 3 a single user, any other value all users.
        switch (kind) {
        case 1:
            RadioButton_AllStudents->setChecked(true);
            break;
        case 2:
            RadioButton_Class->setChecked(true);
            break;
        case 3:
            RadioButton_SingleUser->setChecked(true);
            break;
        default:
            RadioButton_AllUsers->setChecked(true);
            break;
        }
    } else {
        // Without the users group only the caller's UserId is exported.
        RadioButton_SingleUser->setChecked(true);
        GroupBox_Users->setEnabled(false);
        GroupBox_Users->setVisible(false);
    }
}

void TExportResultsForm::CheckBox_AllExercisesClick()
{
    if (!Updating)
        return;
    // Cleared while the helper sets the boxes, so their stateChanged signals do not call
    // CheckBox1Click back.
    Updating = false;
    AllExercisesBoxChanged(*CheckBox_AllExercises, ExerciseBoxes, Exercise);
    Updating = true;
}

void TExportResultsForm::CheckBox1Click()
{
    if (!Updating)
        return;
    Updating = false; // the boxes are as the user set them; the all box only follows
    ExerciseBoxChanged(*CheckBox_AllExercises, ExerciseBoxes, Exercise);
    Updating = true;
}

uint16_t TExportResultsForm::ExerciseMask() const
{
    // E.g. boxes 1 and 3 ticked give 0b101 = 5; bits follow list positions, not exercise numbers.
    uint16_t mask = 0;
    for (int n = 1; n <= 12; ++n)
        if (ExerciseBoxes[size_t(n)]->isChecked())
            mask |= uint16_t(1u << (n - 1));
    return mask;
}

void TExportResultsForm::Button_ExportClick()
{
    // Emptied before exporting; its text is appended to the success message below.
    ExportedFiles.clear();
    const uint16_t mask = ExerciseMask();
    std::string folder = Edit_ToFolder->text().trimmed().toStdString();
    // An empty or missing folder stops the export with a message and puts the cursor in the field.
    if (folder.empty() || !DirectoryExists(folder)) {
        ShowMessage(LangText4113);
        Edit_ToFolder->setFocus();
        return;
    }
    // A trailing slash lets file names be appended directly.
    if (folder.back() != '/')
        folder += '/';
    if (RadioButton_ResultsSince->isChecked()) {
        const QDate d = DateTimePicker1->date();
        SinceDate = EncodeDate(d.year(), d.month(), d.day());
    } else {
        // 1.0 stands for all results: in this day count it lies before any real result date.
        SinceDate = 1.0;
    }

    bool ok = false;
    if (RadioButton_SingleUser->isChecked()) {
        // The caller's user, unless the users group is in use; then a user must be chosen in the
        // list.
        int id = UserId;
        if (AllUsers) {
            if (ComboBox3->currentIndex() < 0) {
                ComboBox3->setFocus();
                MessageBox(LangText4108, LangText5007, MsgButtons::Ok);
                return;
            }
            id = ComboBox3->currentData().toInt();
        }
        ok = ExportUserResults(mask, uint16_t(id), UserNameOf(id), SinceDate, folder);
    } else if (RadioButton_Class->isChecked() || RadioButton_AllStudents->isChecked()) {
        const bool byClass = RadioButton_Class->isChecked();
        // A class choice with no class selected does nothing, without a message.
        if (byClass && ComboBox2->currentIndex() < 0)
            return;
        std::vector<std::pair<std::string, TUserInfo*>> list;
        // Fills `list` with the users of the chosen class or with the students; the arguments
        // differ between the two cases.
        ReadUserNames(list, byClass ? -1 : 1, byClass ? ComboBox2->currentData().toInt() : -1);
        // Statistics are recalculated for every user before the many-user export.
        CalcAllUserStatistics(false);
        ok = ExportUsers(list, mask, folder, SinceDate);
    } else {
        CalcAllUserStatistics(false);
        // The all-users option exports the whole user list.
        ok = ExportUsers(UserList, mask, folder, SinceDate);
    }
    // The file names are the file system's (UTF-8): the message is UTF-8 as a whole.
    if (ok)
        ShowMessage(T(LangText6068).toStdString() + ExportedFiles);
}

// ---------------------------------------------------------------- showing it

TExportResultsForm* ExportResultsFormInstance() { return FindDialog<TExportResultsForm>(); }

void ShowExportResults(int exercise, bool allUsers, uint8_t kind, int userId, int classId)
{
    // The wait cursor covers creation and preparation and is restored on both paths, before any
    // message or the modal run.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TExportResultsForm* form = ExportResultsFormInstance();
    if (!form) {
        try {
            // KeepDialog holds the form for the program's life, so ExportResultsFormInstance finds
            // it next time and a constructor exception leaves nothing kept.
            form = &KeepDialog(new TExportResultsForm(nullptr));
        } catch (const std::exception& e) {
            QApplication::restoreOverrideCursor();
            ShowMessage(std::string("error initializing export result form\n") + e.what());
            return;
        }
    }
    form->Prepare(exercise, allUsers, kind, userId, classId);
    QApplication::restoreOverrideCursor();
    // Runs modally under the name given; the 1 or 2 result is not used here.
    ExecModal("TExportResultsForm", [form] { return form->exec() == QDialog::Accepted ? 1 : 2; });
}

} // namespace kv
