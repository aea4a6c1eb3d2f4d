#pragma once
// The dialog that exports a user's data as a package and imports a package: two pages, one shown
// per use. The packages themselves are made and read by core/user_data_package.h.
#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;

namespace kv {

class TKvintarisMain;

// Asks for a folder (caption, start folder); empty when cancelled. Tests replace it.
using TFolderChooser = std::function<std::string(const std::string& caption, const std::string& start)>;
TFolderChooser InstallFolderChooser(TFolderChooser chooser);
std::string ChooseFolder(const std::string& caption, const std::string& start);

class TExportImport : public QDialog {
    Q_OBJECT
public:
    explicit TExportImport(QWidget* parent = nullptr);

    // Shows the dialog modally on the export page (exportPage) or the import page.
    void Execute(bool exportPage, bool toEmail, uint8_t flags);
    // Prepares the page as Execute does, without showing it (Execute and tests).
    void Prepare(bool exportPage, bool toEmail, uint8_t flags);
    // After the dialog: its folder becomes the remembered export folder.
    void Finish();

    void CheckImportFolder(const QString& folder);
    void Button_ExportClick();
    void Button_ImportClick();
    // Takes a dropped file: the folder of a package "ExpUserdata.zip" (any case) is inspected.
    bool DropFile(const QString& path);
    // Runs when an import has checked its package and is about to take it in.
    std::function<void()> BeforeImport;

    QStackedWidget* PageControl1;
    QWidget* TabSheet_import;
    QWidget* TabSheet_Export;
    QLabel* Label4;
    QGroupBox* GroupBox_ImportFrom;
    QLineEdit* Edit_FromFolder;
    QToolButton* SpeedButton2;
    QLabel* Label5;
    QLabel* Label2;
    QCheckBox* CheckBox_ImportAssignments;
    QCheckBox* CheckBox_ImportResults;
    QGroupBox* GroupBox_ImportTo;
    QComboBox* ComboBox2;
    QPushButton* Button_Import;
    QLabel* Label6;
    QGroupBox* GroupBox_ExportFrom;
    QLabel* Label3;
    QComboBox* ComboBox_FromUser;
    QCheckBox* CheckBox_ExportAssignments;
    QCheckBox* CheckBox_ExportResults;
    QGroupBox* GroupBox_ExportTo;
    QRadioButton* RadioButton_ToFolder;
    QLineEdit* Edit_ToFolder;
    QToolButton* SpeedButton1;
    QRadioButton* RadioButton_ToEmail;
    QPushButton* Button_Export;
    QLabel* Label7;
    QPushButton* Button_Close;
    QPushButton* Button_Help;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void ApplyTexts();
    void FillUserCombo(QComboBox* combo);
    void UpdateControls();
    bool Idle = true;
    bool ExportPage = true;
    bool PackageFound = false; // the import folder holds a package that can be imported
};

// The dialog, made at start-up (or on first use); it lives as long as the program.
TExportImport& ExportImport();

// The main window's export, import and print commands.
void ConnectUserDataCommands(TKvintarisMain& window);
// The export command of an item's Tag: bit 0 e-mail, bit 1 tutor data, bit 2 results, bit 3 the
// dialog's export page.
void ExportCommand(TKvintarisMain& window, int tag);

} // namespace kv
