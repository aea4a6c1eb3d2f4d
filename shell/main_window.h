#pragma once
// TKvintarisMain: the main window. Its creation, first show, close query and destruction; the login
// user; the settings applied at the first show and stored at close.
//
// Steps that need parts of the program not built yet are kept in their place and marked "LATER(...)"
// with the part that completes them.
#include "platform/account.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QStackedWidget;

namespace kv {

// The nine access rights of the main window; this build grants fixed values.
struct TAccessRights {
    bool MaySaveExerciseSetups = true;
    bool MayOpenOtherTutors = true;
    bool MaySaveUserDefinedItems = true;
    bool MayChangeProgramSettings = true;
    bool MayViewResults = true;
    bool MayAdministerUsers = false;
    bool MayUseTutors = true;
    bool MayEditTutors = false;
    bool MayExportAndImport = true;
};

// What the first show needs from outside that tests replace.
struct MainWindowEnvironment {
    // True when the data folder lies on a network drive (default: the statfs check).
    std::function<bool(const std::string& folder)> isRemoteFolder;
    // The command-line parameters after the program name.
    std::vector<std::string> arguments;
    // "Datapath_DefaultIsCommonApp" was "TRUE" (read at start-up).
    bool dataPathDefaultIsCommonApp = false;
};

class TKvintarisMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TKvintarisMain(MainWindowEnvironment env = {}, QWidget* parent = nullptr);
    ~TKvintarisMain() override;

    // ---- state read by many parts of the program
    uint8_t CurrentExercise = 0;                  // 0 = the exercise menu
    std::array<QWidget*, 13> ExerciseForms{};     // [1..12]
    std::array<QWidget*, 16> ToolWindows{};       // LATER(menus and toolbars, setup window): filled at first show
    bool FirstShowPending = true;
    bool LayoutChanging = true;
    bool TutorRunning = false;
    bool SettingsDialogOpen = false;
    bool ConfigWizardCreated = false;
    std::string SetupFileName;
    bool SetupModified = false;
    bool LessonCheckPending = true;
    bool DefinitionsChanged = false;
    uint32_t ExerciseMenuUpdates = 0;
    bool AccessApplied = false;
    TAccessRights AccessRights;
    bool HighColor = true;
    bool FirstRun = false;
    std::string BaseCaption;

    // ---- the login user
    std::string LoginName;            // empty when unknown
    bool AccountInfoOk = false;
    TUserAccountInfo AccountInfo;
    uint16_t CurrentUserId = 1;       // LATER(users): the id of CurrentUser
    std::string CurrentUserName;      // LATER(users): CurrentUser's name fields
    std::string CurrentUserFullName;
    bool CurrentUserExisted = false;
    // LATER(users): these live in the user record.
    std::string CustomExerciseFileName;
    std::string OtherTutorFileName;
    uint8_t TutorKind = 0;

    std::string HelpFileName;         // chosen when the settings are applied

    // ---- operations
    void ApplyAccessRights(bool createFolder);
    void ApplySettings();
    void StoreSettings();
    void SetToolWindowVisible(int index, bool fromSettings);
    // The exercise screens are pages of one stacked widget: brings page to the front.
    void ShowMaximizedQuietly(QWidget* page);
    QStackedWidget* Pages() const { return pages_; }
    QLabel* SizeLabel() const { return label9_; }
    // The first show asked the program to end (remote data folder).
    bool TerminateRequested() const { return terminateRequested_; }

    // The window's own events (also called by the Qt event handlers below).
    void FormCreate();
    void FormShow();
    void FormCloseQuery(bool& canClose);
    void FormDestroy();
    void FormResize();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RunFirstShow();
    void ApplyCommandLine();
    void ApplyProgramFont();
    void SetAllFormColors(uint32_t bgr);
    bool LookUpLoginUser();
    void CreateNewUser();

    MainWindowEnvironment env_;
    QStackedWidget* pages_ = nullptr;
    QLabel* label9_ = nullptr;
    bool terminateRequested_ = false;
    bool destroyed_ = false;
};

// What a command-line parameter asks for: an existing ".kvr" file loads an exercise setup, an
// existing ".tut" file opens a tutor (the extension compared without regard to case).
enum class CommandLineFile { None, ExerciseSetup, Tutor };
CommandLineFile ClassifyCommandLineFile(const std::string& parameter);
// File names compared as on the original platform: without regard to case.
bool SameFileName(const std::string& a, const std::string& b);

} // namespace kv
