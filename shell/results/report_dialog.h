#pragma once
// The results report: the selection dialog (which exercises, which results), the preview window
// with zoom and page navigation, and printing to a printer of the system or to a PDF file. The
// report itself is laid out by shell/results/report_layout.h.
#include "shell/results/report_layout.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPrinter;
class QPrintPreviewWidget;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QToolBar;

namespace kv {

class TPreviewer;

class TReports : public QDialog {
    Q_OBJECT
public:
    explicit TReports(QWidget* parent = nullptr);

    // Steps 3 and 4 of showing the dialog: the caller's exercise and user choice.
    void Prepare(int exercise, bool allUsers);
    // Fills the report from the dialog; false when it cannot be made (reported).
    bool PrepareReport();
    void Button_PreviewClick();
    void Button_PrintClick();
    // Prints the prepared report through the print dialog; fromPage..toPage preset its range (0: all).
    void PrintReport(int fromPage, int toPage);
    void CheckBox_AllExercisesClick();
    void CheckBox1Click();

    const TReportDocument& Document() const { return Report; }

    QGroupBox* GroupBox_Users;
    QRadioButton* RadioButton_SingleUser;
    QComboBox* ComboBox_SingleUser;
    QRadioButton* RadioButton_Class;
    QComboBox* ComboBox_Class;
    QRadioButton* RadioButton_AllUsers;
    QRadioButton* RadioButton_AllStudents;
    QGroupBox* GroupBox_Exercises;
    std::array<QCheckBox*, 13> ExerciseBoxes{}; // [1..12]: box n for exercise ExerciseListOrder[n]
    QCheckBox* CheckBox_AllExercises;
    QGroupBox* GroupBox_Results;
    QRadioButton* RadioButton_AllResults;
    QRadioButton* RadioButton_ResultsSince;
    QDateEdit* DateTimePicker1;
    QCheckBox* CheckBox_ShowAllAttempts;
    QCheckBox* CheckBox_OnlyTutorResults;
    QLabel* Label_NoPrinter;
    QPushButton* Button_Preview;
    QPushButton* Button_Print;
    QPushButton* Button_Close;

    bool Shown = false;
    bool AllUsers = false;
    int Exercise = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ApplyTexts();
    TReportDocument Report;
    bool Updating = true;
};

// The preview window of the report.
class TPreviewer : public QDialog {
    Q_OBJECT
public:
    explicit TPreviewer(QWidget* parent = nullptr);

    // Shows the report (modally, through the dialogs wrapper).
    void ShowReport(TReports& reports);
    // Takes a zoom typed or chosen in the combo: "150" or "150%" zooms to 150 %; the fitting
    // entries fit width or page. False (the text is put back) for anything else.
    bool ApplyZoomText(const QString& text);
    void UpdatePageState();

    QPrintPreviewWidget* QRPreview1 = nullptr;
    QToolBar* ToolBar = nullptr;
    QComboBox* TBXComboBoxItem1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QAction *Action_Print, *Action_Close, *Action_Zoom100, *Action_FitWidth, *Action_FitPage, *Action_First,
        *Action_Previous, *Action_Next, *Action_Last;
    int PageCount = 0;

private:
    void ShowZoom();
    TReports* Reports = nullptr;
    QPrinter* Printer = nullptr;
};

// Opens the report dialog modally. Kind, userId and classId are accepted and not used: the report is
// of the logged-in user.
bool ShowResultsReport(int exercise, bool allUsers, uint8_t kind, int userId, int classId);
// The dialogs, once made.
TReports* ReportsInstance();
TPreviewer* PreviewerInstance();
// The printer of the system is asked for by this hook (tests replace it): true when at least one
// printer is installed.
using TPrinterProbe = std::function<bool()>;
TPrinterProbe InstallPrinterProbe(TPrinterProbe probe);

} // namespace kv
