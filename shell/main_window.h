#pragma once
// TKvintarisMain: the main window. Its creation, first show, close query and destruction; the login
// user; the settings applied at the first show and stored at close.
//
// Steps that need parts of the program not built yet are kept in their place and marked "LATER(...)"
// with the part that completes them.
#include "core/language_loader.h"
#include "platform/account.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QFont;
class QLabel;
class QStackedWidget;

namespace kv {

class ISequencer;
class IMidiOutDevices;
class IMidiInDevices;
class TResultInfo;
class TWindowMessage;

// The system renders text so small that dialogs need adjusted buttons (decided by CheckSmallFonts).
extern bool SmallFonts;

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
    // MIDI and sound (null: the program's sequencer and the system's devices).
    ISequencer* sequencer = nullptr;
    IMidiOutDevices* midiOutDevices = nullptr;
    IMidiInDevices* midiInDevices = nullptr;
    // Why the audio output throws its sound away (a null sink), or empty when it plays (default:
    // the program's audio output).
    std::function<std::string()> audioNullSinkReason;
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

    // ---- the login user (CurrentUser of core/users.h holds the record)
    std::string LoginName;            // empty when unknown
    bool AccountInfoOk = false;
    TUserAccountInfo AccountInfo;
    bool CurrentUserExisted = false;
    uint16_t CurrentUserId() const;   // 1 while there is no current user
    // The user's own exercise-setup file, the other tutor's file and the tutor kind (from CurrentUser).
    std::string CustomExerciseFileName() const;
    std::string OtherTutorFileName() const;
    int32_t TutorKind() const;

    // ---- objects made with the window
    std::array<QAction*, 13> ExerciseActions{};   // [0] the exercise menu, [1..12] the exercises
    std::array<std::unique_ptr<TResultInfo>, 13> CurrentResults;  // [1..12]: not yet stored
    bool NullSinkNoticeShown = false;
    // The values the pitch meter and the level meter last showed.
    int PitchMeterCents = 0;
    int PitchMeterNote = 0;
    int LevelMeterValue = 0;
    uint32_t MetronomeTag = 0;        // the metronome view's Tag: beat, beats per bar, pendulum phase

    std::string HelpFileName;         // chosen when the settings are applied

    // ---- operations
    void ApplyAccessRights(bool createFolder);
    void ApplySettings();
    void StoreSettings();
    void CheckSmallFonts();
    void SetAllFormFonts(const QFont& font);
    void SetAllFormColors(uint32_t bgr);
    // Asks to save a changed setup that came from a file; writes the autosave file otherwise.
    // False when the user cancelled or the setup could not be written.
    bool AutosaveExerciseSetup();
    void SetToolWindowVisible(int index, bool fromSettings);
    // The exercise screens are pages of one stacked widget: brings page to the front.
    void ShowMaximizedQuietly(QWidget* page);
    QStackedWidget* Pages() const { return pages_; }
    QLabel* SizeLabel() const { return label9_; }
    // The first show asked the program to end (remote data folder, no user could be created).
    bool TerminateRequested() const { return terminateRequested_; }

    // The window's own events (also called by the Qt event handlers below).
    void FormCreate();
    void FormShow();
    void FormCloseQuery(bool& canClose);
    void FormDestroy();
    void FormResize();

    // The window messages (MIDI input, the analyzer, the sequencer's beats).
    void MMMimData(uint32_t shortMessage);
    void CMPitchReady(intptr_t bufferIndex);
    void CMClapDetected(intptr_t kind, intptr_t timeMs);
    void CMLevelMeter(intptr_t level);
    void CMSequencerEvent(intptr_t wParam);
    // Microphone input was switched off because the audio input failed.
    void MicrophoneCaptureFailed();

    // What the language loader needs of this window.
    TLanguageHost& LanguageHost() { return *languageHost_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RunFirstShow();
    void ApplyCommandLine();
    void ApplyProgramFont();
    void CreateExerciseActions();
    void RegisterLanguageTargets();
    void SelectMidiDevices();
    void OfferVersion4Import();
    void DispatchWindowMessage(const TWindowMessage& message);

    MainWindowEnvironment env_;
    QStackedWidget* pages_ = nullptr;
    QLabel* label9_ = nullptr;
    bool terminateRequested_ = false;
    bool destroyed_ = false;
    bool placeholderInputDevice_ = false;
    std::unique_ptr<TLanguageHost> languageHost_;
    friend class MainLanguageHost;
    std::array<LangString, 13> actionCaptions_;
    std::array<LangString, 13> actionHints_;
};

// What a command-line parameter asks for: an existing ".kvr" file loads an exercise setup, an
// existing ".tut" file opens a tutor (the extension compared without regard to case).
enum class CommandLineFile { None, ExerciseSetup, Tutor };
CommandLineFile ClassifyCommandLineFile(const std::string& parameter);
// File names compared as on the original platform: without regard to case.
bool SameFileName(const std::string& a, const std::string& b);

} // namespace kv
