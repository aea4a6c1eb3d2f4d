#pragma once
// TKVfileChooser: picks a tutor file (".tut") or an exercise-setup file (".kvr") from a folder. In
// tutor mode the list shows each tutor's title, file name and author and can show its description;
// in setup mode it lists the setup files by name. Two shortcuts lead to the common and the personal
// folder, and Browse opens any file.
#include <QDialog>
#include <QString>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QAction;

namespace kv {

// One file the chooser lists.
struct TChooserEntry {
    std::string Caption;     // the tutor's title (its file name when it has none), or the file name, in
                             // the code page of the records
    std::string FileName;    // without the folder, as the file system has it
    std::string Author;      // tutors only
    std::string Description; // tutors only: the header's description text
};
// The files of folder (with a trailing "/") the chooser lists, sorted by caption: in tutor mode every
// "*.tut" whose header can be read, otherwise every "*.kvr" (extensions compared without case).
std::vector<TChooserEntry> ListChooserFiles(const std::string& folder, bool tutorMode);

class TKVfileChooser : public QDialog {
    Q_OBJECT
public:
    explicit TKVfileChooser(QWidget* parent = nullptr);
    ~TKVfileChooser() override;

    // Lets the user choose a file; FileName := the chosen path in stored form ("$$COMMON$$\" for the
    // common folder). False when cancelled or nothing was chosen. Shown through the dialogs wrapper
    // under the name "TKVfileChooser".
    bool Execute(bool tutorMode, std::string& fileName);

    // What the user does (the dialog's own handlers; tests drive the open dialog through them).
    void SetFolder(const std::string& folder);
    void FillList();
    void SelectItem(int row);
    void ItemDoubleClick();
    void Toolb_InfoClick();
    void Button_BrowseClick();
    void ComboBox_DefaultFoldersChange(int index);
    void SetViewStyle(int style); // 2 list, 3 details

    bool FirstShow = true;
    bool TutorMode = false;
    std::string SelectedFile;           // folder + file name
    std::string Folder;                 // the listed folder, with a trailing "/"
    std::vector<TChooserEntry> Entries; // in list order

    QTreeWidget* ListView1;
    QLabel* Label1;
    QComboBox* ComboBox_DefaultFolders;
    QToolBar* ToolBar;
    QAction* Toolb_Views_List;
    QAction* Toolb_Views_Details;
    QAction* Toolb_Info;
    QLabel* Label_Path;
    QPushButton* Button_Ok;
    QPushButton* Button_Cancel;
    QPushButton* Button_Help;
    QPushButton* Button_Browse;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void ShowPath();
    void RegisterTexts();
    QString tutorCaption_ = QStringLiteral("Open course");
    QString setupCaption_ = QStringLiteral("Open exercise setup");
    QString personalFolderText_ = QStringLiteral("My own folder");
};

// The chooser (KVfileChooser): made at start-up as a window of the main window (CreateKVfileChooser),
// or on first use without a parent; it lives as long as the program.
TKVfileChooser& CreateKVfileChooser(QWidget* parent);
TKVfileChooser& KVfileChooser();
// Frees the chooser before the program ends (tests).
void FreeKVfileChooser();

} // namespace kv
