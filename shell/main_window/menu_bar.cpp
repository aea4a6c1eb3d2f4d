// The main window's command table and the menu bar built from it.
#include "shell/main_window/menu_bar.h"

#include "core/code_page.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace kv {

namespace {

using D = TLanguageDecoration;
using H = TCommandHook;
// Short aliases so each table row fits on one line; the rows' hook value is not read anywhere in
// this file.
constexpr D None = D::None;
constexpr D Dots = D::Ellipsis;
constexpr D Key = D::AccessKey;
// Sub makes the row a QMenu that later rows can name as their parent; Old makes BuildCommandMenus
// look up an object of that name already under the window instead of creating one; Sep puts a
// separator just before the item.
constexpr uint16_t Sub = CmdSubmenu;
constexpr uint16_t Old = CmdExisting;
constexpr uint16_t Sep = CmdSeparator;

// Rows in menu order. A submenu's row comes before its items.
const std::vector<TCommandEntry> kTable = {
    // ---- File
    {"", "Menu_File", 5, Key, "", 0, Sub | CmdStopsAutoNew, H::MainWindow},
    {"Menu_File", "Action_LoadExSetup", 10, Dots, "Ctrl+O", 0, CmdHint, H::SetupFiles},
    {"Menu_File", "Action_SaveExSetup", 15, None, "Ctrl+S", 0, CmdHint, H::SetupFiles},
    {"Menu_File", "Action_SaveAsExSetup", 14, Dots, "", 0, CmdHint, H::SetupFiles},
    {"Menu_File", "Action_Print", 22, Dots, "Ctrl+P", 0, Sep | CmdHint, H::ResultsWindow},
    {"Menu_File", "Action_Tutor", 16, None, "Ctrl+T", 0, Sep | CmdCheck | CmdHint, H::Tutor},
    {"Menu_File", "Action_Tutor_Open", 4374, Dots, "Ctrl+Alt+O", 0, 0, H::Tutor},
    {"Menu_File", "Action_Tutor_LessonInfo", 6, None, "", 0, 0, H::Tutor},
    {"Menu_File", "Action_LoginUserInfo", 18, Dots, "", 0, Sep, H::Tutor},
    {"Menu_File", "Menu_Export", 8, None, "", 0, Sub | Sep, H::MainWindow},
    {"Menu_Export", "Menub_ExportEmail", 4005, Dots, "", 7, 0, H::ResultsWindow},
    {"Menu_Export", "Menub_ExportDisk", 4006, Dots, "", 6, 0, H::ResultsWindow},
    {"Menu_Export", "Menub_ExportAdvanced", 4007, Dots, "", 14, 0, H::ResultsWindow},
    {"Menu_Export", "Menub_ExportResults", 27, Dots, "", 0, Sep, H::ResultsWindow},
    {"Menu_File", "Menu_Import", 7, None, "", 0, Sub, H::MainWindow},
    {"Menu_Import", "Menub_ImportUser", 4008, Dots, "", 0, 0, H::ResultsWindow},
    {"Menu_File", "TBXItem69", 38, Dots, "", 0, Sep, H::Pitch},
    {"Menu_File", "Menub_ExitKvintaris", 25, None, "Alt+F4", 0, Sep, H::MainWindow},

    // ---- Exercises: the menu's order, then the exercise menu
    {"", "Menu_Exercises", 30, Key, "", 0, Sub | CmdStopsAutoNew, H::MainWindow},
    {"Menu_Exercises", "Action_Ex3_IntvComp", 0, None, "", 3, Old, H::MainWindow},
    {"Menu_Exercises", "Action_Ex2_IntvID", 0, None, "", 2, Old, H::MainWindow},
    {"Menu_Exercises", "Action_Ex12_IntvSing", 0, None, "", 12, Old, H::MainWindow},
    {"Menu_Exercises", "Action_Ex1_ChordID", 0, None, "", 1, Old, H::MainWindow},
    {"Menu_Exercises", "Action_Ex7_ChordINV", 0, None, "", 7, Old, H::MainWindow},
    {"Menu_Exercises", "Action_Ex10_ChordProg", 0, None, "", 10, Old, H::MainWindow},
    {"Menu_Exercises", "Action_Ex8_Scales", 0, None, "", 8, Old, H::MainWindow},
    {"Menu_Exercises", "Action_Ex5_RhythmRead", 0, None, "", 5, Old, H::MainWindow},
    {"Menu_Exercises", "Action_Ex4_RhythmImit", 0, None, "", 4, Old, H::MainWindow},
    {"Menu_Exercises", "Action_Ex11_RhythmNotate", 0, None, "", 11, Old, H::MainWindow},
    {"Menu_Exercises", "Action_Ex6_RhythmCorr", 0, None, "", 6, Old, H::MainWindow},
    {"Menu_Exercises", "Action_Ex9_MelodyDict", 0, None, "", 9, Old, H::MainWindow},
    {"Menu_Exercises", "Action_Overview", 0, None, "", 0, Old | Sep, H::MainWindow},

    // ---- Exercise settings
    {"", "Menub_ExerciseSettings", 29, Key, "", 0, Sub, H::MainWindow},
    {"Menub_ExerciseSettings", "Action_ExSetup", 44, Dots, "F3", 0, CmdHint, H::SetupWindow},
    {"Menub_ExerciseSettings", "Action_TutorEdit", 17, Dots, "", 0, CmdCheck | CmdHidden | CmdHint, H::Nobody},
    {"Menub_ExerciseSettings", "Menub_AutoNewQuestion", 0, None, "", 0, Sub | Old | Sep, H::MainWindow},
    {"Menub_ExerciseSettings", "Menub_ReplayQuestion", 0, None, "", 0, Sub | Old, H::MainWindow},
    {"Menub_ExerciseSettings", "Menub_ReplayQuestionLimit", 0, None, "", 0, Sub | Old, H::MainWindow},
    {"Menub_ExerciseSettings", "Menub_AnswerTimeLimit", 0, None, "", 0, Sub | Old, H::MainWindow},
    {"Menub_ExerciseSettings", "Menub_Autoanswer", 387, None, "", 0, Sub | Sep, H::MainWindow},
    {"Menub_Autoanswer", "Menub_AutoAnswer_Disabled", 388, None, "", 0, CmdRadio, H::NoteEntry},
    {"Menub_Autoanswer", "Menub_AutoAnswer_ToneCount", 389, None, "", 1, CmdRadio, H::NoteEntry},
    {"Menub_Autoanswer", "Menub_AutoAnswer_CorrectCount", 390, None, "", 2, CmdRadio, H::NoteEntry},
    {"Menub_ExerciseSettings", "Menub_AutoShowRhythm", 965, None, "", 0, Sep | CmdCheck, H::NoteEntry},
    {"Menub_ExerciseSettings", "Menub_PlayLeadIn", 939, None, "", 0, CmdCheck, H::NoteEntry},
    {"Menub_ExerciseSettings", "Menub_PlayRhythmwithmetronome", 940, None, "", 0, CmdCheck | CmdHidden, H::NoteEntry},
    {"Menub_ExerciseSettings", "Menub_ClapRhythmWithMetronome", 941, None, "", 0, CmdCheck, H::NoteEntry},
    {"Menub_ExerciseSettings", "Menub_EvaluateNoteLength", 968, None, "", 0, CmdCheck, H::NoteEntry},
    {"Menub_ExerciseSettings", "Menub_NoteIdentification", 5159, None, "", 0, Sub | Sep, H::MainWindow},
    {"Menub_NoteIdentification", "Menub_NoteIDAbsolute", 5160, None, "", 0, CmdRadio, H::NoteEntry},
    {"Menub_NoteIdentification", "Menub_NoteIDAnyoctave", 5161, None, "", 1, CmdRadio, H::NoteEntry},
    {"Menub_NoteIdentification", "Menub_NoteIDRelative", 5162, None, "", 2, CmdRadio, H::NoteEntry},
    {"Menub_ExerciseSettings", "Menub_Tonenaming", 5166, None, "", 0, Sub, H::MainWindow},
    {"Menub_Tonenaming", "Menub_Tonenaming_Standard", 5167, None, "", 0, CmdRadio, H::NoteEntry},
    {"Menub_Tonenaming", "Menub_Tonenaming_FixedDo", 5168, None, "", 1, CmdRadio, H::NoteEntry},
    {"Menub_Tonenaming", "Menub_Tonenaming_MovableDo", 5169, None, "", 2, CmdRadio, H::NoteEntry},
    {"Menub_ExerciseSettings", "Menu_Clef", 5172, None, "", 0, Sub, H::MainWindow},
    {"Menu_Clef", "Action_Clef_Double", 5173, None, "", 1, CmdRadio, H::NoteEntry},
    {"Menu_Clef", "Action_Clef_Single", 5174, None, "", 2, CmdRadio, H::NoteEntry},
    {"Menu_Clef", "Action_Clef_G", 5175, None, "", 3, CmdRadio, H::NoteEntry},
    {"Menu_Clef", "Action_Clef_F", 5176, None, "", 4, CmdRadio, H::NoteEntry},
    {"Menu_Clef", "Action_Clef_C", 5177, None, "", 5, CmdRadio, H::NoteEntry},
    {"Menu_Clef", "Action_Clef_Text", 5178, None, "", 6, CmdRadio, H::NoteEntry},
    {"Menub_ExerciseSettings", "Menub_PlayToneOnClick", 380, None, "", 0, Sep | CmdCheck, H::NoteEntry},
    {"Menub_ExerciseSettings", "Menub_ShowKeySignature", 365, None, "", 0, CmdCheck, H::NoteEntry},
    {"Menub_ExerciseSettings", "Menub_Showkeyname", 5164, None, "", 0, CmdCheck, H::NoteEntry},
    {"Menub_ExerciseSettings", "Menub_ShowFirstTone", 386, None, "", 0, CmdCheck, H::NoteEntry},
    {"Menub_ExerciseSettings", "Menub_Speed", 62, None, "", 0, Sub | Sep, H::MainWindow},
    {"Menub_ExerciseSettings", "Action_MetronomeVisible", 5156, None, "", 0, CmdCheck, H::NoteEntry},
    {"Menub_ExerciseSettings", "Action_MetronomeSound", 5157, None, "", 0, CmdCheck, H::NoteEntry},
    {"Menub_ExerciseSettings", "Action_Playstyle_Harm", 345, None, "", 0, Sep | CmdRadio, H::NoteEntry},
    {"Menub_ExerciseSettings", "Action_Playstyle_Up", 350, None, "", 5, CmdRadio, H::NoteEntry},
    {"Menub_ExerciseSettings", "Action_Playstyle_Down", 355, None, "", 6, CmdRadio, H::NoteEntry},

    // ---- Answer input
    {"", "Menu_AnswerInput", 245, Key, "", 0, Sub | CmdStopsAutoNew, H::MainWindow},
    {"Menu_AnswerInput", "Action_AnswerInput_Buttons", 0, None, "", 0, Old, H::MainWindow},
    {"Menu_AnswerInput", "Action_AnswerInput_Piano", 0, None, "", 0, Old, H::MainWindow},
    {"Menu_AnswerInput", "Action_AnswerInput_Guitar", 0, None, "", 0, Old, H::MainWindow},
    {"Menu_AnswerInput", "Action_AnswerInput_Staff", 0, None, "", 0, Old, H::MainWindow},
    {"Menu_AnswerInput", "Action_AnswerInput_MidiIn", 0, None, "", 0, Old | Sep, H::MainWindow},
    {"Menu_AnswerInput", "Action_AnswerInput_Microphone", 0, None, "", 0, Old, H::MainWindow},
    {"Menu_AnswerInput", "Menub_GuitarTunings", 3728, None, "", 0, Sub | Sep, H::MainWindow},
    // The 13 tunings of the fretboard (captions made from the tuning table); the last one is the
    // custom tuning, which opens its editor.
    {"Menub_GuitarTunings", "Menub_GuitarTuning0", 0, None, "", 0, CmdRadio, H::NoteEntry},
    {"Menub_GuitarTunings", "Menub_GuitarTuning1", 0, None, "", 1, CmdRadio, H::NoteEntry},
    {"Menub_GuitarTunings", "Menub_GuitarTuning2", 0, None, "", 2, CmdRadio, H::NoteEntry},
    {"Menub_GuitarTunings", "Menub_GuitarTuning3", 0, None, "", 3, CmdRadio, H::NoteEntry},
    {"Menub_GuitarTunings", "Menub_GuitarTuning4", 0, None, "", 4, CmdRadio, H::NoteEntry},
    {"Menub_GuitarTunings", "Menub_GuitarTuning5", 0, None, "", 5, CmdRadio, H::NoteEntry},
    {"Menub_GuitarTunings", "Menub_GuitarTuning6", 0, None, "", 6, CmdRadio, H::NoteEntry},
    {"Menub_GuitarTunings", "Menub_GuitarTuning7", 0, None, "", 7, CmdRadio, H::NoteEntry},
    {"Menub_GuitarTunings", "Menub_GuitarTuning8", 0, None, "", 8, CmdRadio, H::NoteEntry},
    {"Menub_GuitarTunings", "Menub_GuitarTuning9", 0, None, "", 9, CmdRadio, H::NoteEntry},
    {"Menub_GuitarTunings", "Menub_GuitarTuning10", 0, None, "", 10, CmdRadio, H::NoteEntry},
    {"Menub_GuitarTunings", "Menub_GuitarTuning11", 0, None, "", 11, CmdRadio, H::NoteEntry},
    {"Menub_GuitarTunings", "Menub_GuitarTuning12", 0, None, "", 12, CmdRadio, H::NoteEntry},
    {"Menub_GuitarTunings", "Menub_Guitar_Lefthanded", 3750, None, "", 0, Sep | CmdCheck, H::NoteEntry},
    {"Menub_GuitarTunings", "Menub_Guitar_ShowDots", 3751, None, "", 0, CmdCheck, H::NoteEntry},

    // ---- Control: the question commands
    {"", "Menu_Control", 37, Key, "", 0, Sub, H::MainWindow},
    {"Menu_Control", "Action_ExCtrl_NewQuestion", 0, None, "", 0, Old, H::MainWindow},
    {"Menu_Control", "Action_ExCtrl_RepeatQuestion", 0, None, "", 1, Old, H::MainWindow},
    {"Menu_Control", "Action_ExCtrl_Button3", 0, None, "", 2, Old, H::MainWindow},
    {"Menu_Control", "Action_ExCtrl_Button4", 0, None, "", 3, Old, H::MainWindow},
    {"Menu_Control", "Action_ExCtrl_Stop", 0, None, "", 4, Old, H::MainWindow},
    {"Menu_Control", "Action_ExCtrl_Undo", 0, None, "", 5, Old | Sep, H::MainWindow},
    {"Menu_Control", "Menu_PlayTonic", 270, None, "Ctrl+F7", 0, Sep, H::NoteEntry},

    // ---- Notation: note entry
    {"", "Menu_Notation", 3439, Key, "", 0, Sub, H::MainWindow},
    {"Menu_Notation", "Action_Note_Rubber", 3450, None, "Num+-", 0, CmdRadio, H::NoteEntry},
    {"Menu_Notation", "Action_Note_whole", 3451, None, "Num+6", 1, CmdRadio, H::NoteEntry},
    {"Menu_Notation", "Action_Note_half", 3452, None, "Num+5", 2, CmdRadio, H::NoteEntry},
    {"Menu_Notation", "Action_Note_quarter", 3453, None, "Num+4", 3, CmdRadio, H::NoteEntry},
    {"Menu_Notation", "Action_Note_eighth", 3454, None, "Num+3", 4, CmdRadio, H::NoteEntry},
    {"Menu_Notation", "Action_Note_Sixteenth", 3455, None, "Num+2", 5, CmdRadio, H::NoteEntry},
    {"Menu_Notation", "Action_Note_32th", 3456, None, "Num+1", 6, CmdRadio, H::NoteEntry},
    {"Menu_Notation", "Action_Note_RestToggle", 3460, None, "Num+0", 0, Sep | CmdCheck, H::NoteEntry},
    {"Menu_Notation", "Action_Note_DotToggle", 3461, None, "Num+.", 0, CmdCheck, H::NoteEntry},
    {"Menu_Notation", "Action_Note_TripletToggle", 3462, None, "Num+*", 0, CmdCheck, H::NoteEntry},
    {"Menu_Notation", "Action_Note_Tied", 3464, None, "Num+/", 0, CmdCheck, H::NoteEntry},
    {"Menu_Notation", "Menu_AddInterval", 3170, None, "", 0, Sub | Sep, H::NoteEntry},
    // A ninth above down to the prime on the digits 9..1, a second to a ninth below on Shift+2..9
    // (captions made from the interval names).
    {"Menu_AddInterval", "Menu_AddInterval8", 0, None, "9", 8, 0, H::NoteEntry},
    {"Menu_AddInterval", "Menu_AddInterval7", 0, None, "8", 7, 0, H::NoteEntry},
    {"Menu_AddInterval", "Menu_AddInterval6", 0, None, "7", 6, 0, H::NoteEntry},
    {"Menu_AddInterval", "Menu_AddInterval5", 0, None, "6", 5, 0, H::NoteEntry},
    {"Menu_AddInterval", "Menu_AddInterval4", 0, None, "5", 4, 0, H::NoteEntry},
    {"Menu_AddInterval", "Menu_AddInterval3", 0, None, "4", 3, 0, H::NoteEntry},
    {"Menu_AddInterval", "Menu_AddInterval2", 0, None, "3", 2, 0, H::NoteEntry},
    {"Menu_AddInterval", "Menu_AddInterval1", 0, None, "2", 1, 0, H::NoteEntry},
    {"Menu_AddInterval", "Menu_AddInterval0", 0, None, "1", 0, 0, H::NoteEntry},
    {"Menu_AddInterval", "Menu_AddIntervalm1", 0, None, "Shift+2", -1, Sep, H::NoteEntry},
    {"Menu_AddInterval", "Menu_AddIntervalm2", 0, None, "Shift+3", -2, 0, H::NoteEntry},
    {"Menu_AddInterval", "Menu_AddIntervalm3", 0, None, "Shift+4", -3, 0, H::NoteEntry},
    {"Menu_AddInterval", "Menu_AddIntervalm4", 0, None, "Shift+5", -4, 0, H::NoteEntry},
    {"Menu_AddInterval", "Menu_AddIntervalm5", 0, None, "Shift+6", -5, 0, H::NoteEntry},
    {"Menu_AddInterval", "Menu_AddIntervalm6", 0, None, "Shift+7", -6, 0, H::NoteEntry},
    {"Menu_AddInterval", "Menu_AddIntervalm7", 0, None, "Shift+8", -7, 0, H::NoteEntry},
    {"Menu_AddInterval", "Menu_AddIntervalm8", 0, None, "Shift+9", -8, 0, H::NoteEntry},
    {"Menu_Notation", "Action_Note_Doubleflat", 3440, None, "", -2, Sep | CmdCheck, H::NoteEntry},
    {"Menu_Notation", "Action_Note_Flat", 3441, None, "Num+7", -1, CmdCheck, H::NoteEntry},
    {"Menu_Notation", "Action_Note_Natural", 3442, None, "Num+8", 10, CmdCheck, H::NoteEntry},
    {"Menu_Notation", "Action_Note_Sharp", 3443, None, "Num+9", 1, CmdCheck, H::NoteEntry},
    {"Menu_Notation", "Action_Note_Doublesharp", 3444, None, "", 2, CmdCheck, H::NoteEntry},
    {"Menu_Notation", "Action_Note_MouseAccidentals", 3445, None, "", 0, Sep | CmdCheck, H::NoteEntry},

    // ---- Results
    {"", "Menu_Results", 46, Key, "", 0, Sub, H::MainWindow},
    {"Menu_Results", "Action_Results", 21, Dots, "Ctrl+R", 0, 0, H::ResultsWindow},
    {"Menu_Results", "Action_Highscore", 4600, Dots, "Ctrl+H", 0, 0, H::Tutor},
    {"Menu_Results", "Action_UsersStatistics", 47, Dots, "Ctrl+U", 0, CmdHidden | CmdHint, H::Nobody},
    {"Menu_Results", "Action_ResetResults", 20, None, "Ctrl+Del", 0, Sep, H::SetupFiles},
    {"Menu_Results", "Menub_Deleteresults", 26, Dots, "", 0, 0, H::SetupWindow},

    // ---- Options
    {"", "Menu_Options", 70, Key, "", 0, Sub, H::MainWindow},
    {"Menu_Options", "Menub_Programsettings", 100, Dots, "", 0, 0, H::MainWindow},
    {"Menu_Options", "Menub_MidiDevices", 139, Dots, "", 2, 0, H::MainWindow},
    {"Menu_Options", "Action_MicrophoneTuneWiz", 5600, Dots, "", 0, 0, H::Pitch},
    {"Menu_Options", "Menub_ViewSpeedbars", 48, None, "", 0, Sub | Sep, H::MainWindow},
    {"Menub_ViewSpeedbars", "Action_ViewToolb_Standard", 60, None, "", 0, CmdCheck, H::MainWindow},
    {"Menub_ViewSpeedbars", "Action_ViewToolb_Result", 61, None, "", 4, CmdCheck, H::MainWindow},
    {"Menub_ViewSpeedbars", "Action_ViewToolb_Speed", 62, None, "", 5, CmdCheck, H::MainWindow},
    {"Menub_ViewSpeedbars", "Action_ViewToolb_Extra", 245, None, "", 6, CmdCheck, H::MainWindow},
    {"Menub_ViewSpeedbars", "Action_ViewToolb_Notes", 3439, None, "", 7, CmdCheck, H::MainWindow},
    {"Menub_ViewSpeedbars", "Action_View_LockToolb", 65, None, "", 0, Sep | CmdCheck, H::MainWindow},
    {"Menu_Options", "Menub_UserMaintenance", 24, Dots, "", 0, CmdHidden, H::Nobody},
    {"Menu_Options", "Menub_Classmaintenance", 23, Dots, "", 0, CmdHidden, H::Nobody},
    {"Menu_Options", "Menub_Administration", 71, Dots, "", 0, CmdHidden, H::Nobody},
    {"Menu_Options", "Menub_MIDIallnotesoff", 5150, None, "Shift+F11", 0, Sep, H::MainWindow},
    {"Menu_Options", "Menub_ResetMIDIctrl", 5151, None, "Ctrl+Shift+F11", 0, 0, H::MainWindow},
    {"Menu_Options", "Action_MIDIremote", 0, None, "", 2, Old | Sep, H::MainWindow},

    // ---- Help
    {"", "Menu_Help", 80, Key, "", 0, Sub | CmdStopsAutoNew, H::MainWindow},
    {"Menu_Help", "Menub_HelpContents", 83, Dots, "", 0, 0, H::MainWindow},
    {"Menu_Help", "Action_HelpContext", 80, None, "F1", 0, CmdHint, H::MainWindow},
    {"Menu_Help", "Menub_Contexthelp", 84, Dots, "", 0, CmdHidden, H::Nobody},
    {"Menu_Help", "Menub_Theoryhelp", 4900, None, "", 0, Sub | Sep, H::MainWindow},
    {"Menub_Theoryhelp", "Menub_HelpTheoryIntervals", 4902, Dots, "", 1, 0, H::MainWindow},
    {"Menub_Theoryhelp", "Menub_HelpTheoryIntervalsID", 4905, Dots, "", 2, 0, H::MainWindow},
    {"Menub_Theoryhelp", "Menub_HelpTheoryChords", 4903, Dots, "", 3, 0, H::MainWindow},
    {"Menub_Theoryhelp", "Menub_HelpTheoryChordProg", 4906, Dots, "", 4, 0, H::MainWindow},
    {"Menub_Theoryhelp", "Menub_HelpTheoryScales", 4904, Dots, "", 5, 0, H::MainWindow},
    {"Menu_Help", "Menub_HelpKbShortcuts", 81, Dots, "", 0, 0, H::MainWindow},
    {"Menu_Help", "Menub_CheckForUpdate", 4915, Dots, "", 0, Sep, H::MainWindow},
    {"Menu_Help", "Menub_KvintarisWeb", 87, Dots, "", 0, 0, H::MainWindow},
    {"Menu_Help", "Menub_BugsAndSuggestions", 86, Dots, "", 0, 0, H::MainWindow},
    {"Menu_Help", "Menub_About", 85, Dots, "", 0, Sep, H::MainWindow},
};

// Dynamic property that ConnectCommand sets to true on each action it wires up; CommandConnected
// reads it back, and an action never passed to ConnectCommand has no such property and so reads as
// false.
const char* const kConnectedProperty = "kvCommandConnected";

// Removes the single "&" access-key marks from a caption while leaving each literal "&&" as
// written, so "&Rock && Roll" becomes "Rock && Roll".
QString Plain(QString text)
{
    // Each "&&" is parked as the control character U+0001 first, so the remove below strips only
    // single marks; the last step puts the pairs back.
    text.replace(QLatin1String("&&"), QString(QChar(0x1)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0x1), QLatin1String("&&"));
    return text;
}

// Turns a ";"-separated list of portable key names into shortcuts; empty parts are skipped, so ""
// gives an empty list and no shortcut, while "Ctrl+O" gives one sequence.
QList<QKeySequence> KeysOf(const char* keys)
{
    QList<QKeySequence> out;
    for (const QString& k : QString::fromLatin1(keys).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out.push_back(QKeySequence::fromString(k.trimmed(), QKeySequence::PortableText));
    return out;
}

// Searches all descendants of the window, not only direct children, and returns the first object
// of type T with exactly that object name, or nullptr.
template <typename T> T* Child(const QWidget& window, const char* name)
{
    return window.findChild<T*>(QString::fromLatin1(name));
}

} // namespace

// Returns the static table itself, so references to it and the entry pointers that FindCommand
// returns stay valid for the whole run.
const std::vector<TCommandEntry>& CommandTable() { return kTable; }

// Linear search in table order; if two rows shared a name the first would win, and an unknown name
// gives nullptr.
const TCommandEntry* FindCommand(const std::string& name)
{
    for (const TCommandEntry& e : kTable)
        if (name == e.Name)
            return &e;
    return nullptr;
}

// Rows are processed strictly in table order. A submenu row registers its QMenu in menus, so every
// row that names a parent must come after that parent's row, or a logic_error is thrown. Items
// appear in their parent in table order, and every object created here is owned by the window.
void BuildCommandMenus(QWidget& window, QMenuBar& bar)
{
    std::map<std::string, QMenu*> menus;
    std::map<std::string, QActionGroup*> groups;
    for (const TCommandEntry& e : kTable) {
        QMenu* parent = nullptr;
        // A null or empty Parent means the row has no parent menu.
        if (e.Parent && *e.Parent) {
            auto it = menus.find(e.Parent);
            if (it == menus.end())
                throw std::logic_error(std::string("command table: no menu ") + e.Parent);
            parent = it->second;
        }
        // Adds the separator first, then the action. Rows whose Parent is an empty string go
        // straight onto the bar; a null Parent leaves the action unplaced.
        auto place = [&](QAction* a) {
            if (e.Flags & CmdSeparator) {
                if (parent)
                    parent->addSeparator();
                else if (e.Parent)
                    bar.addSeparator();
            }
            if (parent)
                parent->addAction(a);
            else if (e.Parent)
                bar.addAction(a);
        };
        // A submenu row marked Old reuses a QMenu of that name already under the window; unlike
        // plain actions, a missing one is created here rather than reported.
        if (e.Flags & CmdSubmenu) {
            QMenu* m = (e.Flags & CmdExisting) ? Child<QMenu>(window, e.Name) : nullptr;
            if (!m) {
                m = new QMenu(&window);
                m->setObjectName(QString::fromLatin1(e.Name));
            }
            // Registered before the submenu's items are read; a later row with the same name would
            // replace this entry for the rows that follow.
            menus[e.Name] = m;
            place(m->menuAction());
            // The entry action is named "<Name>_Item", so it never carries the same object name as
            // its menu; CommandAction reaches it through the menu instead.
            m->menuAction()->setObjectName(QString::fromLatin1(e.Name) + QStringLiteral("_Item"));
            // CmdHidden on a submenu row hides the whole entry in its parent.
            m->menuAction()->setVisible(!(e.Flags & CmdHidden));
            // Submenu rows stop here: their entry gets no tag, shortcut or check state, keeps its
            // default enabled state, and does not end a radio group in its parent.
            continue;
        }
        // An Old row must name an action that already exists under the window, otherwise a
        // logic_error is thrown. Such an action is only placed: the row's tag, keys and hidden
        // flag are not applied, it joins no radio group and keeps whatever enabled state it had.
        // For example, the tag 3 on Action_Ex3_IntvComp is not used here.
        QAction* a = (e.Flags & CmdExisting) ? Child<QAction>(window, e.Name) : nullptr;
        if (!a) {
            if (e.Flags & CmdExisting)
                throw std::logic_error(std::string("command table: no action ") + e.Name);
            a = new QAction(&window);
            a->setObjectName(QString::fromLatin1(e.Name));
            // The row's tag travels as the action's data, e.g. 3 for Action_Note_quarter and -1
            // for Menu_AddIntervalm1.
            a->setData(e.Tag);
            // Both check rows and radio rows become checkable; radio rows get their exclusivity
            // from the group below.
            a->setCheckable(e.Flags & (CmdCheck | CmdRadio));
            a->setShortcuts(KeysOf(e.Keys));
            a->setShortcutContext(Qt::WindowShortcut);
            a->setVisible(!(e.Flags & CmdHidden));
            // Commands served elsewhere wait for their window; the main window's own commands
            // are enabled when it connects them.
            a->setEnabled(false);
            // Radio rows under the same parent share one exclusive group while they follow each
            // other. A radio row marked Sep starts a fresh group, and a newly created non-radio
            // row under that parent erases the current one. So Action_Playstyle_Harm opens a group
            // that Up and Down join, and Action_Note_RestToggle closes the note-length group that
            // Action_Note_Rubber started.
            if (e.Flags & CmdRadio) {
                const std::string key = e.Parent ? e.Parent : "";
                // A reference into the map, so a newly made group is stored under the parent's
                // name for the radio rows that follow.
                QActionGroup*& g = groups[key];
                if (!g || (e.Flags & CmdSeparator)) {
                    g = new QActionGroup(&window);
                    g->setExclusive(true);
                }
                g->addAction(a);
            } else if (e.Parent) {
                groups.erase(e.Parent);
            }
            // Added to the window as well as to its menu, so with the window shortcut context the
            // key works while the window is active, even when no menu is open.
            window.addAction(a);
        }
        place(a);
    }
}

// Precondition: BuildCommandMenus has already run, because each row's menu or action is looked up
// by name here. Each entry is named with the fixed prefix plus the row's name and carries a setter
// that writes the translated text into the menu title or the action text. An identifier may
// repeat: 62 serves both Menub_Speed and Action_ViewToolb_Speed, each under its own name.
void RegisterCommandTexts(QWidget& window, const void* owner)
{
    TIdentifierTable& table = LanguageIdentifierTable();
    for (const TCommandEntry& e : kTable) {
        // Rows with identifier 0 get no language entry at all.
        if (!e.Identifier)
            continue;
        const std::string name = std::string("TKvintarisMain.") + e.Name;
        if (e.Flags & CmdSubmenu) {
            // For a submenu row the title is set on the QMenu itself, not on its entry action.
            QMenu* m = CommandMenu(window, e.Name);
            table.Add(
                LanguageGroupMain, e.Identifier, name, e.Decoration,
                [m](const LangString& t) { m->setTitle(LanguageToDisplay(t)); }, owner);
            continue;
        }
        QAction* a = CommandAction(window, e.Name);
        table.Add(
            LanguageGroupMain, e.Identifier, name, e.Decoration,
            [a](const LangString& t) { a->setText(LanguageToDisplay(t)); }, owner);
        // Rows marked CmdHint get a second entry under the same identifier, with ".Hint" appended
        // to the name, that sets the tooltip; this entry is registered without the row's
        // decoration.
        if (e.Flags & CmdHint)
            table.Add(
                LanguageGroupMain, e.Identifier, name + ".Hint",
                [a](const LangString& t) { a->setToolTip(LanguageToDisplay(t)); }, owner);
    }
}

// Tries an action of exactly that name first. For a submenu row, whose entry action is named
// "<Name>_Item", it falls back to the menu's entry action, so both kinds of row yield a QAction.
// Returns nullptr when neither exists.
QAction* CommandAction(const QWidget& window, const char* name)
{
    if (QAction* a = Child<QAction>(window, name))
        return a;
    if (QMenu* m = Child<QMenu>(window, name))
        return m->menuAction();
    return nullptr;
}

// Returns nullptr for names that are not menus.
QMenu* CommandMenu(const QWidget& window, const char* name) { return Child<QMenu>(window, name); }

QAction* ConnectCommand(QWidget& window, const char* name, std::function<void()> handler)
{
    // Only QAction objects are searched, so a submenu name throws a logic_error rather than
    // connecting the menu's entry.
    QAction* a = Child<QAction>(window, name);
    if (!a)
        throw std::logic_error(std::string("no command ") + name);
    // Every receiver of triggered is dropped first, not only handlers added here, so calling this
    // again for the same name replaces the handler instead of running two.
    QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
    // The window is the context object, so the connection ends with the window; the handler is
    // moved into the lambda, which ignores the checked argument.
    QObject::connect(a, &QAction::triggered, &window, [h = std::move(handler)] { h(); });
    a->setProperty(kConnectedProperty, true);
    // Pairs with setEnabled(false) in BuildCommandMenus: a command created from the table stays
    // disabled until it has a handler.
    a->setEnabled(true);
    return a;
}

// False for a null action and for an action that never got the property.
bool CommandConnected(const QAction* action) { return action && action->property(kConnectedProperty).toBool(); }

namespace {

// Position in Plain of the character that Text marks with "&" (Plain is Text without its marks);
// -1 when Text marks none.
int MarkedPosition(const QString& text)
{
    // plain counts positions in Plain(text): a literal "&&" survives Plain as two characters, so
    // both are counted. For example "A&&B &Cd" gives 5, the 'C' in "A&&B Cd".
    int plain = 0;
    for (int i = 0; i < text.size(); ++i, ++plain) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
            ++i;
            ++plain;
            continue;
        }
        // Only the first single "&" counts. If a letter or digit follows it, that is the key; an
        // "&" before a space or at the end means no key, and later marks are never examined.
        return i + 1 < text.size() && text[i + 1].isLetterOrNumber() ? plain : -1;
    }
    return -1;
}

// Places in Text that may carry the key, best first: the marked one, the first letters of words,
// then every other letter or digit (never the one after a literal "&&").
std::vector<int> KeyCandidates(const QString& text, int marked)
{
    // Holds positions, not keys, so one key can appear several times: "Save as" gives 0, 5, 1, 2,
    // 3, 6, where both 1 and 5 are 'a'. The add step drops only repeated positions.
    std::vector<int> out;
    auto add = [&](int i) {
        if (std::find(out.begin(), out.end(), i) == out.end())
            out.push_back(i);
    };
    // A character directly after a literal "&&" is never offered, so a new mark is never put next
    // to an ampersand.
    auto usable = [&](int i) { return text[i].isLetterOrNumber() && !(i > 0 && text[i - 1] == QLatin1Char('&')); };
    // The existing mark is offered first, but only if it points at a usable character.
    if (marked >= 0 && usable(marked))
        add(marked);
    for (int i = 0; i < text.size(); ++i)
        if ((i == 0 || text[i - 1].isSpace()) && usable(i))
            add(i);
    for (int i = 0; i < text.size(); ++i)
        if (usable(i))
            add(i);
    return out;
}

} // namespace

// Returns the texts without their own marks, each with at most one new "&", in the same order and
// count. Keys are compared in lower case, so reserved keys must be given in lower case to match,
// and no text receives them. A text with no usable character, or whose every key is taken and
// cannot be freed, comes back unmarked.
std::vector<QString> WithAccessKeys(const std::vector<QString>& texts, const QString& reserved)
{
    const size_t n = texts.size();
    std::vector<QString> plain(n);
    std::vector<std::vector<int>> candidates(n);
    for (size_t k = 0; k < n; ++k) {
        plain[k] = Plain(texts[k]);
        candidates[k] = KeyCandidates(plain[k], MarkedPosition(texts[k]));
    }
    std::vector<int> chosen(n, -1); // position of each text's key in its plain text
    std::map<QChar, size_t> owner;  // key -> text that holds it
    // The owner n is past every text index, so the search in place never tries to move a reserved
    // key away.
    for (QChar key : reserved)
        owner[key] = n; // held by no text
    auto keyAt = [&](size_t k, int i) { return plain[k][i].toLower(); };
    // A key the text already marks stays while no earlier text marks it too.
    for (size_t k = 0; k < n; ++k) {
        // A mark is kept only when it is the text's first candidate, which means it is usable, and
        // its key is neither reserved nor kept by an earlier text. A mark that loses here is
        // dropped, and the text then competes like any other.
        const int marked = MarkedPosition(texts[k]);
        if (marked >= 0 && !candidates[k].empty() && candidates[k].front() == marked
            && !owner.count(keyAt(k, marked))) {
            owner[keyAt(k, marked)] = k;
            chosen[k] = marked;
        }
    }
    // In order, each text takes its best free place.
    for (size_t k = 0; k < n; ++k)
        for (int i : candidates[k])
            if (chosen[k] < 0 && !owner.count(keyAt(k, i))) {
                // Candidate order decides: the first free key wins. Texts whose mark was kept
                // already have chosen set and are skipped.
                owner[keyAt(k, i)] = k;
                chosen[k] = i;
                break;
            }
    // A text left without a key may take one from an earlier text that can move to another free key.
    std::function<bool(size_t, std::set<QChar>&)> place = [&](size_t k, std::set<QChar>& tried) {
        // Tries each of k's keys at most once per search. A free key is taken at once; a key held
        // by another text is taken only if that text can itself be placed again on a key not yet
        // tried, recursively. Because tried is shared down the recursion, no key is visited twice
        // and the search ends. Example: with "Ab" then "A", "Ab" first took a and "A" got nothing;
        // here "A" tries a, "Ab" moves to b, and the result is "A&b", "&A".
        for (int i : candidates[k]) {
            const QChar key = keyAt(k, i);
            if (!tried.insert(key).second)
                continue;
            auto it = owner.find(key);
            if (it == owner.end() || (it->second < n && place(it->second, tried))) {
                // The displaced text's old key is overwritten here with k, so owner never keeps a
                // stale holder.
                owner[key] = k;
                chosen[k] = i;
                return true;
            }
        }
        return false;
    };
    // Each unmarked text gets its own search with an empty tried set. A failed search changes
    // nothing, because owner and chosen are written only on success, so that text stays unmarked.
    for (size_t k = 0; k < n; ++k)
        if (chosen[k] < 0) {
            std::set<QChar> tried;
            place(k, tried);
        }
    // Positions are in plain-text terms, so inserting one "&" into each plain text is enough.
    std::vector<QString> out(plain);
    for (size_t k = 0; k < n; ++k)
        if (chosen[k] >= 0)
            out[k].insert(chosen[k], QLatin1Char('&'));
    return out;
}

namespace {
// Only visible, non-separator actions with text take part, so hidden items neither get a key nor
// block one. A text is written back only when its result differs.
void AssignKeys(const QList<QAction*>& actions, const QString& reserved = {})
{
    std::vector<QAction*> items;
    std::vector<QString> texts;
    for (QAction* a : actions) {
        if (a->isSeparator() || !a->isVisible() || a->text().isEmpty())
            continue;
        items.push_back(a);
        texts.push_back(a->text());
    }
    // The current texts go in with any marks from an earlier run, so earlier keys stay in place as
    // long as they still do not clash.
    const std::vector<QString> keyed = WithAccessKeys(texts, reserved);
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->text() != keyed[i])
            items[i]->setText(keyed[i]);
}
} // namespace

// Only the bar's titles avoid the reserved keys. Each menu beneath gets its own assignment without
// them, so one letter may serve both on the bar and inside a menu.
void AssignAccessKeys(QMenuBar& bar)
{
    // Alt+A and Alt+B answer interval comparison; a command of the window that an Alt+letter key
    // runs (New question Alt+N, Repeat Alt+P, Stop Alt+S) keeps that key too.
    QString reserved = QStringLiteral("ab");
    // Single-chord shortcuts of any QAction under the window whose only modifier is Alt are added
    // to the reserved keys; Alt+Shift combinations and two-chord sequences are not.
    if (const QWidget* window = bar.window())
        for (const QAction* a : window->findChildren<QAction*>())
            for (const QKeySequence& k : a->shortcuts())
                if (k.count() == 1 && k[0].keyboardModifiers() == Qt::AltModifier) {
                    const int key = k[0].key();
                    // Qt's key codes for A to Z and 0 to 9 equal the ASCII codes of those
                    // upper-case characters, so QChar(key).toLower() gives the character in the
                    // form keyAt compares; for example Alt+N adds 'n'.
                    const bool letter = (key >= Qt::Key_A && key <= Qt::Key_Z)
                        || (key >= Qt::Key_0 && key <= Qt::Key_9);
                    if (letter && !reserved.contains(QChar(key).toLower()))
                        reserved += QChar(key).toLower();
                }
    AssignKeys(bar.actions(), reserved);
    for (QAction* a : bar.actions())
        if (QMenu* m = a->menu())
            AssignAccessKeys(*m);
}

void AssignAccessKeys(QMenu& menu)
{
    // Keys are assigned without any reserved set, so only siblings in the same menu compete.
    AssignKeys(menu.actions());
    // Items shown, hidden or renamed later (the question commands take the screen's captions) get
    // their keys again each time the menu opens.
    if (!menu.property("kvKeysOnShow").toBool()) {
        // The property prevents a second connection when this runs again for the same menu.
        menu.setProperty("kvKeysOnShow", true);
        QMenu* m = &menu;
        // The rerun covers only this menu's own items; each submenu gets its own connection
        // through the recursion below.
        QObject::connect(m, &QMenu::aboutToShow, m, [m] { AssignKeys(m->actions()); });
    }
    for (QAction* a : menu.actions())
        if (QMenu* m = a->menu())
            AssignAccessKeys(*m);
}

} // namespace kv
