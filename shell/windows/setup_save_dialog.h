#pragma once
// TCustomSaveDialog: the save dialog for exercise-setup and tutor files, with shortcuts to the common
// and the personal folder and, for setups, the choice of the older "Kvintaris 4.0" file type.
#include <QObject>
#include <QString>

#include <string>

class QFileDialog;
class QGroupBox;
class QLabel;

namespace kv {

class TCustomSaveDialog : public QObject {
    Q_OBJECT
public:
    TCustomSaveDialog();
    ~TCustomSaveDialog() override;

    // The folder shortcut labels: Tag 1 the common folder, Tag 0 the personal folder.
    void Label1Click(int tag);

    QFileDialog* Dialog = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    // What the shown dialog gave: the chosen path and the index (1-based) of the chosen file type.
    QString ChosenFile;
    int FilterIndex = 1;
    std::string InitialFolder;
    QString SetupCaption = QStringLiteral("Save exercise setup as");
    QString TutorCaption = QStringLiteral("Save course as");
};

// Lets the user name a file to save: True when confirmed; FileName := the chosen path; AsVersion4 is
// True when the second file type ("Kvintaris 4.0") was chosen. An existing file is replaced only
// after the user agreed; otherwise the dialog comes back. Shown through the dialogs wrapper under the
// name "TCustomSaveDialog".
bool ExecuteSaveDialog(const std::string& folder, std::string& fileName, bool tutorFile, bool& asVersion4);
// The dialog, made on first use.
TCustomSaveDialog& CustomSaveDialog();
void FreeCustomSaveDialog();

} // namespace kv
