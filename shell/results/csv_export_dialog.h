#pragma once
// The dialog that exports results as CSV files: which users, which exercises, which results and
// into which folder. The files themselves are written by core/csv_export.h.
#include <QDialog>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kv {

class TUserInfo;

class TExportResultsForm : public QDialog {
    Q_OBJECT
public:
    explicit TExportResultsForm(QWidget* parent = nullptr);

    // Takes the caller's exercise (0: all), user choice and ids (steps 2 to 4 of showing the dialog).
    void Prepare(int exercise, bool allUsers, uint8_t kind, int userId, int classId);
    void CheckBox_AllExercisesClick();
    void CheckBox1Click();
    void Button_ExportClick();
    // Bit n-1 set when the box of list position n is ticked.
    uint16_t ExerciseMask() const;

    QGroupBox* GroupBox_Users;
    QRadioButton* RadioButton_SingleUser;
    QComboBox* ComboBox3;
    QRadioButton* RadioButton_Class;
    QComboBox* ComboBox2;
    QRadioButton* RadioButton_AllUsers;
    QRadioButton* RadioButton_AllStudents;
    QGroupBox* GroupBox_Exercises;
    std::array<QCheckBox*, 13> ExerciseBoxes{}; // [1..12], box n for exercise ExerciseListOrder[n]
    QCheckBox* CheckBox_AllExercises;
    QGroupBox* GroupBox_Results;
    QRadioButton* RadioButton_AllResults;
    QRadioButton* RadioButton_ResultsSince;
    QDateEdit* DateTimePicker1;
    QGroupBox* GroupBox_Destination;
    QLabel* Label1;
    QLineEdit* Edit_ToFolder;
    QPushButton* Button_Browse;
    QPushButton* Button_Export;
    QPushButton* Button_Close;
    QPushButton* Button_Help;

private:
    bool Updating = true;
    bool AllUsers = false;
    int Exercise = 0;
    int UserId = 0;
    double SinceDate = 1.0;
};

// Creates the dialog on first use, prepares it and shows it modally (through the dialogs wrapper).
// The main window passes its current exercise, false, 0, the logged-in user's id and -1.
void ShowExportResults(int exercise, bool allUsers, uint8_t kind, int userId, int classId);
// The dialog, once made.
TExportResultsForm* ExportResultsFormInstance();

} // namespace kv
