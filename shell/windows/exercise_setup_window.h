#pragma once
// The exercise setup window: one modal window that edits a working copy of the whole exercise setup and
// of the definitions table. The user picks an exercise on its toolbar; the upper pane shows the option
// form of that exercise's kind (chord options for the item exercises, rhythm options for the rhythm
// exercises, melody options for melodic dictation), which loads and stores the exercise's block. OK
// hands the edited copies back to the main window (GetEditedSetup).
//
// The window has a second use, results mode, in which the same pane shows the results grid of one
// exercise at a time; the results grid registers itself with RegisterResultsForm when it is built.
#include "core/definitions.h"
#include "core/exercise_setup.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QActionGroup;
class QLabel;
class QMainWindow;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolBar;

namespace kv {

class TChordOps;
class TMelodyOps;
class TRytmeOps;

// Help topics of the window: the item options, the rhythm options, the melody options, results.
inline constexpr int SetupHelpItemOptions = 10013;
inline constexpr int SetupHelpRhythmOptions = 10014;
inline constexpr int SetupHelpMelodyOptions = 10015;
inline constexpr int SetupHelpResults = 10023;

// Which option form an exercise uses.
enum class SetupOptionForm { None, Chord, Rhythm, Melody };
SetupOptionForm OptionFormOfExercise(int exercise);

class TExSetupParentForm : public QDialog {
public:
    // The option forms are taken from their globals (made before this window at start-up).
    explicit TExSetupParentForm(QWidget* parent = nullptr);
    ~TExSetupParentForm() override;

    // Opens setup mode modally on Exercise (below 1 taken as 1); true when closed with OK.
    bool ExecuteSetup(int exercise, const TDefinitionsTable& definitions, const std::string& setupName,
                      const TExerciseSetupRec& setup);
    // Stores the exercise on show, then copies the edited setup into Setup and, when an option form
    // changed them, the edited definitions into Definitions; returns whether it did.
    bool GetEditedSetup(TDefinitionsTable& definitions, TExerciseSetupRec& setup);
    // A tutor brings its own definitions: they become the working copy without showing the window.
    void SetDefinitions(const TDefinitionsTable& definitions);
    // The results grid form shown in results mode (made later than this window).
    void RegisterResultsForm(QWidget* form);

    // Steps of the window (also driven by tests).
    void SelectExercise(int exercise);
    void StoreExerciseOptions();
    void ArrangeForMode();
    void Toolb_ChordIDClick(int tag);        // an exercise action
    void Action2_Answerinput_staffExecute(); // an answer-input action
    void Action_Chord_ShowToneDefExecute();
    void Action_Chord_SelectAllExecute();
    void Action_Chord_DeselectAllExecute();
    void Action_HelpExecute();
    void Action_View_LockToolbExecute();
    // The help topic of the exercise on show (0: the contents).
    int HelpContext() const;
    // The window's eight tool windows in the order of the main window's ToolWindows[8..15]: the menu
    // bar, the exercises, the instruments, the user choice, the result columns, the item commands,
    // the user list's columns and the user editing (null: this window has no such bar). The first
    // row holds the exercises and the instruments, the second the result columns or the item
    // commands.
    std::array<QWidget*, 8> ToolWindows() const;

    // ---- results mode (results_mode.cpp)
    // Opens results mode modally on Exercise (below 1 taken as 1).
    void ShowResultsMode(int exercise, bool allUsers);
    void SelectResultsExercise(int exercise);
    // A result-sum action: the statistics period becomes its Tag in days.
    void Action_Resultsum_1dayExecute(QAction* action);
    void Action_DeleteListuserResultsExecute();
    QMenu *Menub_Results = nullptr, *Menub_resultsum = nullptr, *Menub_ViewResultColumns = nullptr;
    QToolBar* Toolbar_ResultColumns = nullptr;
    QAction* Action_DeleteListuserResults = nullptr;
    std::array<QAction*, 5> ResultSumActions{}; // 1 day, 3 days, 1 week, 2 weeks, 1 month

    // ---- state
    TExerciseSetupRec EditedSetup{};
    std::string SetupName; // UTF-8, shown in the title
    std::unique_ptr<TDefinitionsTable> EditedDefinitionsStore;
    TDefinitionsTable& EditedDefinitions() { return *EditedDefinitionsStore; }
    std::array<QAction*, 13> ExerciseActions{}; // [1..12]
    uint8_t Instrument = 1;                     // 1 piano, 2 guitar, 3 staff
    int32_t Exercise = -1;
    uint8_t Mode = 0; // 0 setup, 1 results
    bool DefinitionsChanged = false;
    bool AllUsers = false;
    // Shows a help topic (0: the contents); set by the main window.
    std::function<void(int topic)> ShowHelp;

    // ---- controls
    QMainWindow* TopDock = nullptr;
    QMenu *Menub_file = nullptr, *Menub_exercise = nullptr, *Menu_ChordItems = nullptr, *Menub_View = nullptr,
          *Menu_Help = nullptr;
    QToolBar *Toolbar_Exercise = nullptr, *Toolbar_Instrument = nullptr, *Toolbar_ChordItems = nullptr;
    QAction *Action_Answerinput_staff = nullptr, *Action_Answerinput_piano = nullptr,
            *Action_Answerinput_guitar = nullptr;
    QAction* Action_Chord_ShowToneDef = nullptr;
    QAction *Action_Chord_SelectAll = nullptr, *Action_Chord_DeselectAll = nullptr;
    QAction *Action_Print = nullptr, *Action_Help = nullptr, *Menub_Close = nullptr;
    QAction* Action_View_LockToolb = nullptr;
    QSplitter* LMDSplitterPanel1 = nullptr;
    QStackedWidget* LMDFormDisplay1 = nullptr;
    QWidget* LMDFormDisplay2 = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton *Button_Ok = nullptr, *Button2 = nullptr;

protected:
    // Options that need more room (in a large program font) widen the window as they are laid out:
    // it stays on the screen.
    void resizeEvent(QResizeEvent* event) override;

private:
    // The upper pane shows form (one of the option forms, the results grid or the empty page).
    void ShowInPane(QWidget* form);
    void FormCreate();
    void RefreshCaptions();
    void CreateResultsModeControls();
    void ArrangeResultsControls();
    QWidget* emptyPage_ = nullptr;
    QWidget* resultsForm_ = nullptr;
    QActionGroup* exerciseGroup_ = nullptr;
    QActionGroup* instrumentGroup_ = nullptr;
    QActionGroup* resultSumGroup_ = nullptr;
};

// The window, made once at start-up.
extern TExSetupParentForm* ExSetupParentForm;
TExSetupParentForm* CreateExSetupParentForm(QWidget* parent);

} // namespace kv
