#pragma once
// TKvintarisMain: the main window. Its creation, first show, close query and destruction; the login
// user; the settings applied at the first show and stored at close.
//
// Commands of other windows are rows of the command table (shell/main_window/menu_bar.h) that those windows
// connect with ConnectCommand.
//
// The window's creation and events (main_window.cpp) wire the command handlers (main_window_<topic>.cpp,
// note_entry_commands.cpp, exercise_option_commands.cpp). The handlers, and the commands and dialogs
// of results/, settings/, microphone/, tutor/ and windows/ that include this header, reach the window
// through its public operations (the state of main_window_state.cpp: the login user, the screen in
// front, tool windows; switching, suspending, storing results, setup files), the command table and
// ShellHooks; some dialogs take only the helpers at the end (UseMainWindowFont, SmallFonts). None of
// them runs the window's creation and events (FormCreate to FormResize, the window messages).
#include "core/language_loader.h"
#include "engine/shell_hooks.h"
#include "platform/account.h"
#include "shell/main_window/exercise_screens.h"
#include "shell/main_window/exercise_switching.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QFont;
class QFrame;
class QLabel;
class QMenu;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QToolBar;

namespace kv {

class ISequencer;
class IMidiOutDevices;
class IMidiInDevices;
class TClockLabel;
class TMenuDialog;
class TNoteCommands;
class TResultInfo;
class TWindowMessage;
namespace test {
struct MainWindowProbe;
}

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
    // The account information of a login name (default: the password database).
    std::function<bool(const std::string& login, TUserAccountInfo& info)> accountInfo;
    // How long the work held back until the first paint waits for a window that the system does not
    // put on the screen (0: until the window has been painted, however long that takes).
    int firstPaintTimeLimitMs = 3000;
};

class TKvintarisMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TKvintarisMain(MainWindowEnvironment env = {}, QWidget* parent = nullptr);
    ~TKvintarisMain() override;

    // ---- the login user (CurrentUser of core/users.h holds the record)
    uint16_t CurrentUserId() const; // 1 while there is no current user
    // The user's own exercise-setup file, the other tutor's file and the tutor kind (from CurrentUser).
    std::string CustomExerciseFileName() const;
    std::string OtherTutorFileName() const;
    int32_t TutorKind() const;

    // ---- the window's state, read by the screens and dialogs
    uint8_t CurrentExercise() const { return currentExercise_; }                                // 0 = the exercise menu
    const std::array<TExerciseBaseClass*, 13>& ExerciseForms() const { return exerciseForms_; } // [1..12]
    const std::array<TScreenCalls, 13>& ScreenCalls() const
    {
        return screenCalls_;
    }                                                       // [1..12]: what only some screens have
    TMenuDialog* MenuDialog() const { return menuDialog_; } // the exercise menu (page 0)
    const std::array<QWidget*, 16>& ToolWindows() const
    {
        return toolWindows_;
    } // [0..7] made with the menus; [8..15] the setup window's
    bool TutorRunning() const { return tutorRunning_; }
    bool SettingsDialogOpen() const { return settingsDialogOpen_; }
    bool ConfigWizardCreated() const { return configWizardCreated_; }
    const std::string& SetupFileName() const { return setupFileName_; }
    bool SetupModified() const { return setupModified_; }
    const TAccessRights& AccessRights() const { return accessRights_; }
    bool FirstRun() const { return firstRun_; }
    const std::array<QAction*, 13>& ExerciseActions() const
    {
        return exerciseActions_;
    }                                                  // [0] the exercise menu, [1..12] the exercises
    uint8_t AnswerMode() const { return answerMode_; } // note identification: 0 absolute, 1 any octave, 2 relative
    int AnswerTimeLimitTag() const { return answerTimeLimitTag_; } // Menub_AnswerTimeLimit.Tag: seconds, 0 none
    TNoteCommands* NoteCommands() const { return noteCommands_; }  // owned by the window
    // The work of screen n not yet stored (null: none).
    const TResultInfo* CurrentResult(int exercise) const;

    // What the program object, the dialogs and the handlers change.
    // Screen n and its calls (the program object puts the screens in place); the exercise menu.
    void SetExerciseScreen(int n, TExerciseBaseClass* form, const TScreenCalls& calls);
    void SetMenuDialog(TMenuDialog* menu);
    // Tool window index (0..15) is w.
    void SetToolWindow(int index, QWidget* w);
    void SetSettingsDialogOpen(bool open) { settingsDialogOpen_ = open; }
    void SetConfigWizardCreated(bool created) { configWizardCreated_ = created; }
    // The next exercise change checks the tutor's lessons again.
    void RequestLessonCheck() { LessonCheckPending = true; }
    void SetAnswerMode(uint8_t mode) { answerMode_ = mode; }
    void SetTempoShown(int tempo) { tempoShown_ = tempo; }

    // ---- exercise switching
    // Handler of the exercise actions: changes to the exercise of the action's Tag.
    void Speed1Click(QAction* sender);
    void ChangeExercise(int newExercise);
    void UpdateExerciseMenus();
    void SuspendExercise(bool suspend, TExerciseSuspendState& state);
    // The automatic new question asked for while a window pauses the exercise (a question marked
    // there as its time ran out) comes once the last such window is closed, not under it.
    void StartAutoNewQuestion(bool on);
    void SetTutorQuestionCount(uint16_t mask, int count);
    // Tells the student, in one box, which lessons left half-way start over (before tutor mode goes
    // off); nothing when the student was already asked about them (Esc).
    void NoticeUnfinishedLessons();
    // The lessons left half-way, each with its exercise and its answers, told after leaving or asked
    // before (asking); empty when there is none.
    LangString UnfinishedLessonsText(bool asking) const;
    // Esc in a lesson half-way asks first; true when the student may leave.
    bool MayLeaveLessons();
    // Closes a toolbar's open chevron pop-up; false when none is open.
    bool CollapseExpandedToolBar();
    // No screen holds a lesson any more (another tutor was loaded).
    void ForgetHeldLessons();
    void SetExerciseCaptions(const QString& text);
    void ShowExerciseTime();
    void UpdateAnswerInstruments(uint8_t mask);
    void SyncTempoDisplay();
    void Action_AnswerInput_StaffExecute();
    void Menub_AnswerMIDIinClick(QAction* sender);
    void Action_AnswerInput_MicrophoneExecute(QAction* sender);
    // The screen in front, null for the exercise menu.
    TExerciseBaseClass* CurrentScreen() const;
    // The permissions the menus follow: the current screen's, the overview's for exercise 0.
    TAnswerPermissions CurrentPermissions() const;

    // ---- the exercise setup window (F3)
    void CreateExerciseSetupCommand();
    void Action_ExSetupExecute();

    // ---- results view (Ctrl+R), deleting old results, CSV export (main_window_results.cpp)
    void CreateResultsCommands();
    void Action_ResultsExecute();
    void Menub_DeleteresultsClick();
    void Menub_ExportResultsClick();

    // ---- question commands, timers, results bar
    void Action_ExCtrl_NewQuestionExecute(int tag);
    void Menub_AutoNew_DisabledClick(QObject* sender);
    void Menub_AutoReplayQuestionClick(QObject* sender);
    void Menub_PlayQuestionNoLimitClick(QAction* sender);
    void Menub_AnswerTimeNoLimitClick(QAction* sender);
    void Menub_ReplayQuestionLimitClick();
    void Menub_AnswerTimeLimitClick();
    void AutoNewQuestTimerTimer();
    void AutoRepeatQuestionTimerTimer();
    void QuestionTimeLimitTimerTimer();
    void Timer_StopwatchTimer();
    void LightDisplaytimeTimer();
    void AnswerbuttonBlinkTimer();
    void Timer_FirstRunOnComputerTimer();
    void TimeLimitExpired(int exercise);
    // The answer time limit of the question ends (answered, run out, left): the timer stops, and the
    // results bar shows the limit itself again instead of the seconds that were left.
    void EndQuestionTimeLimit();
    void ShowLimitInfo();
    void SetProgress(int value);
    void ToolWin_ResultsResize();
    // The width the results window may lay out its groups in.
    int ResultsWindowRoom() const;
    void KeepResultsRowOwn();
    // The hint of Label_ExerciseTime, made when the mouse moves over it.
    void Label_ExerciseTimeMouseMove();
    // A click on the window-size label: the window takes the next of four sizes.
    void Label9Click();
    // The main window's timers the screens drive (enabled state, Tag, interval in ms).
    QTimer* Timer(ShellTimer t) const { return timers_[size_t(t)]; }
    int& TimerTag(ShellTimer t) { return timerTags_[size_t(t)]; }
    QTimer* StopwatchTimer() const { return stopwatchTimer_; }
    QTimer* FirstRunTimer() const { return firstRunTimer_; }

    // ---- tutor (shell/main_window/main_window_tutor.cpp)
    void UpdateTutorMode(bool lessonOnly);
    void ApplyTutorLesson(int exercise);
    bool EnableLessonExercises();
    bool CheckTutorQuestionCount();
    void ShowLessonInfo();
    void Action_TutorExecute();
    void Action_Tutor_OpenExecute();
    // Reads the tutor file whole and checks it before anything names it; says why when it cannot
    // be used.
    bool TutorFileUsable(const std::string& file);
    void Action_Tutor_LessonInfoExecute();
    void Action_HighscoreExecute();
    void Action_LoginUserInfoExecute();
    // The lesson introduction for an exercise, with the timers held while it is open.
    void ShowTutorLessonIntro(int exercise);
    // The logged-in user's lesson counter of an exercise in the loaded tutor (kept inside its lessons).
    int CurrentLessonNumber(int exercise) const;

    // ---- exercise-setup files (shell/main_window/main_window_setup_files.cpp)
    // Reads a setup file and hands it to every screen, which starts over; quiet: no messages, and a
    // file that cannot be read gives the built-in setup. False when the file could not be read.
    bool LoadExerciseSetup(const std::string& fileName, bool quiet);
    void Action_SaveExSetupExecute();
    void Action_SaveAsExSetupExecute();
    void Menub_LoadExSetupClick();
    // Coming from the exercise menu: the user's own setup file, or the autosave setup.
    void LoadCustomExercise();
    void ResetAllExercises(); // ResetExercise(true) on screens 1..12
    void SetSetupModified(bool modified);

    // ---- storing results (shell/main_window/storing_results.cpp)
    // found := the exercises of mask (bit n-1) whose screens have at least minCount answers.
    bool AnsweredExercises(uint16_t mask, int minCount, uint16_t& found) const;
    void StoreExerciseResults(uint16_t mask, bool tutor, bool previewOnly);
    void StoreExerciseResult(int exercise, bool tutor, bool previewOnly);
    // Screens of mask with 5 answers or more: asks (Yes/No, with Cancel when asked for) outside
    // tutor mode and stores on Yes; in tutor mode stores without asking.
    enum class TStoreAnswer { NothingToStore, Stored, No, Cancel };
    TStoreAnswer AskToStoreResults(uint16_t mask, bool withCancel);
    // Stores the work of every screen with 5 answers or more without asking and resets all screens
    // (the end of a session). True when something was stored.
    bool StoreWorkWithoutAsking();
    void Action_ResetResultsExecute();

    // ---- tips (shell/main_window/main_window_tips.cpp)
    // A tip a screen or timer offers: at most once per run; shown when the screen stands (tip 8) or
    // with the next question (the others); questions are asked at once. Returns defaultResult unless
    // a question was asked.
    bool OfferTip(int tipNo, bool asQuestion, bool defaultResult);
    void ShowPendingTips();
    // The welcome tip speaks of the exercise menu: it is offered once the menu stands, once a run, to a
    // student who has not begun on the menu meanwhile.
    void OfferStartPageTip();
    // The hint handler of the five question commands: their buttons show no hints.
    void Action_ExCtrl_NewQuestionHint(bool& canShow);
    void InstallQuestionHintHandler(); // on the navigation buttons, once they exist

    // ---- operations
    void ApplyAccessRights(bool createFolder);
    void ApplySettings();
    // The texts made from other texts once a language is in (time limits, tunings) and the
    // access keys of every menu.
    void RefreshCommandTexts();
    void StoreSettings();
    void CheckSmallFonts();
    void SetAllFormFonts(const QFont& font);
    void SetAllFormColors(uint32_t bgr);
    // Asks to save a changed setup that came from a file; writes the autosave file otherwise.
    // False when the user cancelled or the setup could not be written.
    bool AutosaveExerciseSetup();
    void SetToolWindowVisible(int index, bool fromSettings);
    // The close button of toolbar ToolWindows[index]: hides it and stores that it is hidden.
    void ToolWin_SpeedClose(int index);
    // The docks' pop-up menu (the toolbar views); the caller owns it.
    QMenu* createPopupMenu() override;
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
    // The desktop session ends or the process is told to stop (shell/main_window/session_end.cpp): the settings
    // and the work on the screens are stored as closing does, without asking, and the window closes.
    void EndSession();
    bool SessionEnding() const { return sessionEnding_; }

    // The window messages (MIDI input, the analyzer, the sequencer's beats).
    void MMMimData(uint32_t shortMessage);
    void CMPitchReady(intptr_t bufferIndex);
    void CMClapDetected(intptr_t kind, intptr_t timeMs);
    void CMLevelMeter(intptr_t level);
    void CMSequencerEvent(intptr_t wParam);
    // Microphone input was switched off because the audio input failed.
    void MicrophoneCaptureFailed();

    // ---- keys of the window and the screens (main_window_keys.cpp)
    void FormKeyDown(int key, int modifiers);
    void FormKeyUp(int key, int modifiers);

    // What the language loader needs of this window.
    TLanguageHost& LanguageHost() { return *languageHost_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void RunFirstShow();
    void ApplyCommandLine();
    void ApplyProgramFont();
    void CreateExerciseActions();
    void RegisterLanguageTargets();
    void SelectMidiDevices();
    void OfferVersion4Import();
    void DispatchWindowMessage(const TWindowMessage& message);
    void CreateQuestionActions();
    void CreateAnswerInputActions();
    void CreateTimers();
    void CreateMenusAndToolbars();
    // The keypad keys of the Notation menu, taken before the window's shortcuts (main_window_keys.cpp).
    void CreateKeypadKeys();
    void CreateTutorCommands();
    void SetTutorActionStates();
    // Screens (bit n-1 for exercise n) with at least `minimum` answers, and storing their results.
    uint16_t ScreensWithAnswers(int minimum) const;
    void StoreScreenResults(uint16_t mask, bool tutor);
    void RegisterCommandLanguageTargets();
    void CreateFileCommands();
    void ShowSetupCaption();
    void SetOwnSetupFlag();
    void WriteCurrentSetup(const std::string& fileName, bool asVersion4);
    // Runs a screen operation; an operation the screen lacks is reported, never thrown on.
    template <typename F> void CallScreen(const char* what, F&& f)
    {
        try {
            f();
        } catch (const std::exception& e) {
            qWarning("%s: %s", what, e.what());
        }
    }

    // The window's state (read through the accessors above).
    uint8_t currentExercise_ = 0;                         // 0 = the exercise menu
    std::array<TExerciseBaseClass*, 13> exerciseForms_{}; // [1..12]
    std::array<TScreenCalls, 13> screenCalls_{};          // [1..12]: what only some screens have
    TMenuDialog* menuDialog_ = nullptr;                   // the exercise menu (page 0)
    std::array<QWidget*, 16> toolWindows_{};              // [0..7] made with the menus; [8..15] the setup window's
    bool firstShowPending_ = true;
    bool LayoutChanging = true;
    bool resultsRowChecked_ = false; // the results window was given a dock row of its own in this run
    bool lessonsLeaveAsked_ = false; // Esc asked about the lessons left half-way: no second notice
    bool tutorRunning_ = false;
    bool settingsDialogOpen_ = false;
    bool configWizardCreated_ = false;
    std::string setupFileName_;
    bool setupModified_ = false;
    bool LessonCheckPending = true;
    bool definitionsChanged_ = false;
    uint32_t exerciseMenuUpdates_ = 0;
    bool accessApplied_ = false;
    TAccessRights accessRights_;
    bool HighColor = true;
    bool firstRun_ = false;
    std::string BaseCaption;
    std::string loginName_; // empty when unknown
    bool AccountInfoOk = false;
    TUserAccountInfo AccountInfo;
    bool currentUserExisted_ = false;
    std::array<QAction*, 13> exerciseActions_{};                 // [0] the exercise menu, [1..12] the exercises
    std::array<std::unique_ptr<TResultInfo>, 13> CurrentResults; // [1..12]: not yet stored
    bool nullSinkNoticeShown_ = false;
    QLabel* noSoundNotice_ = nullptr; // the status bar's line when there is no sound device
    // The values the pitch meter and the level meter last showed.
    int PitchMeterCents = 0;
    int PitchMeterNote = 0;
    int levelMeterValue_ = 0;
    uint32_t MetronomeTag = 0; // the metronome view's Tag: beat, beats per bar, pendulum phase
    std::string HelpFileName;  // chosen when the settings are applied
    bool changingExercise_ = false;
    bool MicrophoneChosen = false; // the user's microphone choice in this run (not stored)
    uint8_t answerMode_ = 0;       // note identification: 0 absolute, 1 any octave, 2 relative
    int tempoShown_ = 0;           // the tempo field's value
    int ReplayLimitTag = 0;        // Menub_ReplayQuestionLimit.Tag: 0 none, 1..3 plays
    int answerTimeLimitTag_ = 0;   // Menub_AnswerTimeLimit.Tag: seconds, 0 none
    QAction* Menub_AutoReplayQuestion = nullptr;
    QSpinBox* MenubSpin_AutoReplayDelay = nullptr;
    int AutoNewSpinTag = 0;             // 1 while UpdateExerciseMenus fills the delay spins
    bool MidiInMissingReported = false; // the missing MIDI input device has been reported
    int FirstRunTimerTag = 1;
    QMenu* Menu_Exercises = nullptr;
    QMenu* Menu_AnswerInput = nullptr;
    bool SetupLoaded = false;
    QMenu* Menu_File = nullptr;
    uint32_t TipsThisRun = 0;               // bit n: plain tip n was offered in this run
    std::vector<int> PendingTips;           // offered while feedback was fresh: shown with the next question
    TNoteCommands* noteCommands_ = nullptr; // owned by the window

    // Commands, menus and displays the window makes (tests and other windows find them by name:
    // CommandAction, CommandMenu, findChild).
    QAction* Action_ExCtrl_Undo = nullptr;
    QAction* Action_AnswerInput_Buttons = nullptr;
    QAction* Action_AnswerInput_Piano = nullptr;
    QAction* Action_AnswerInput_Guitar = nullptr;
    QAction* Action_AnswerInput_Staff = nullptr;
    QAction* Action_AnswerInput_MidiIn = nullptr;
    QAction* Action_AnswerInput_Microphone = nullptr;
    QAction* Action_MIDIremote = nullptr;
    // The limit menus' items.
    std::array<QAction*, 3> AutoNewItems{}; // Disabled, IfCorrect, Always
    QSpinBox* MenubSpin_AutoNewDelay = nullptr;
    std::array<QAction*, 4> ReplayLimitItems{};
    std::array<QAction*, 10> AnswerTimeLimitItems{};
    QAction* Action_ExSetup = nullptr;
    // Displays of the tool windows.
    QLabel* Label_ExerciseName = nullptr;
    TClockLabel* Label_ExerciseTime = nullptr;
    QLabel* Label_CorrectTotal = nullptr;
    QLabel* Label_Score = nullptr;
    QLabel* Label_TimeInfo1 = nullptr;
    QLabel* Label_TimeInfo2 = nullptr;
    QLabel* Label_LessonInfo1 = nullptr;
    QLabel* Label_LessonInfo2 = nullptr;
    QWidget* PaintBox_Progress = nullptr;   // its Tag property holds the value 0..100
    std::array<QFrame*, 3> ResultsBevels{}; // in front of the score, the limits and the lesson labels
    QMenu* Menu_Control = nullptr;
    QMenu* Menub_ExerciseSettings = nullptr;
    QAction* Action_Tutor = nullptr;      // Ctrl+T, checkable
    QAction* Action_Tutor_Open = nullptr; // Ctrl+Alt+O
    QAction* Action_Tutor_LessonInfo = nullptr;
    QAction* Action_Highscore = nullptr; // Ctrl+H
    QAction* Action_LoginUserInfo = nullptr;
    QWidget* PaintBox_TutorHead = nullptr;
    QAction* Action_SaveExSetup = nullptr;
    QAction* Action_SaveAsExSetup = nullptr;
    QAction* Menub_LoadExSetup = nullptr;
    QAction* Action_ResetResults = nullptr;

    MainWindowEnvironment env_;
    QStackedWidget* pages_ = nullptr;
    QLabel* label9_ = nullptr;
    bool terminateRequested_ = false;
    bool sessionEnding_ = false; // EndSession runs: nothing is asked and nothing keeps the window open
    bool destroyed_ = false;
    bool framePending_ = false; // the restored place is fitted again once the window's frame is known
    bool placeholderInputDevice_ = false;
    std::unique_ptr<TLanguageHost> languageHost_;
    friend class MainLanguageHost;
    friend struct test::MainWindowProbe;
    friend class MainWindowHooks;
    std::array<LangString, 13> actionCaptions_;
    std::array<LangString, 13> actionHints_;
    std::unique_ptr<ShellHooks> hooks_;
    ShellHooks* previousHooks_ = nullptr;
    std::array<QTimer*, ShellTimerCount> timers_{};
    std::array<int, ShellTimerCount> timerTags_{};
    int suspended_ = 0;        // windows open that pause the exercise (SuspendExercise)
    bool autoNewHeld_ = false; // the automatic new question asked for under them
    QTimer* stopwatchTimer_ = nullptr;
    QTimer* firstRunTimer_ = nullptr;
    QActionGroup* exerciseGroup_ = nullptr;
    LangString replayLimitFormat_;                  // 5186 "%d times"
    std::array<LangString, 4> replayLimitCaptions_; // the captions of the four replay-limit items
};

// The hooks through which the engine and the screens reach the main window.
std::unique_ptr<ShellHooks> MakeMainWindowHooks(TKvintarisMain& window);

// The status bar's notice when the program runs without a sound device (one wording, whatever the
// reason).
inline constexpr const char* NoSoundNoticeText
    = "No sound device: Kvintaris runs without sound. Connect a sound device and start Kvintaris again to hear "
      "the questions.";

// A dialog takes the main window's font (the user's choice in the program settings).
void UseMainWindowFont(QWidget& dialog);

// How long the exercise menu stands before its welcome tip comes.
inline constexpr int StartPageTipDelayMs = 1200;

// What a command-line parameter asks for: an existing ".kvr" file loads an exercise setup, an
// existing ".tut" file opens a tutor (the extension compared without regard to case).
enum class CommandLineFile { None, ExerciseSetup, Tutor };
CommandLineFile ClassifyCommandLineFile(const std::string& parameter);
// File names compared as on the original platform: without regard to case.
bool SameFileName(const std::string& a, const std::string& b);

} // namespace kv
