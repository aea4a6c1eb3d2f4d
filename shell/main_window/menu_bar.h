#pragma once
// The main window's commands in one table: every menu of the menu bar, every item, its language
// identifier, shortcut, Tag and who serves it. The window builds its menus and action lists from the
// table; windows that serve a command connect it by the action's name with ConnectCommand.
#include "core/identifier_table.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace kv {

// Who serves a command. Commands of every owner but MainWindow stay disabled until their window
// connects them (ConnectCommand).
enum class TCommandHook : uint8_t {
    MainWindow,    // served by the main window itself
    SetupFiles,    // load, save and save-as of exercise setups; storing and resetting results
    Tutor,         // tutor mode, other tutor, lesson information, high scores, user properties
    NoteEntry,     // note entry, exercise options, tempo, metronome, play style, fretboard options
    SetupWindow,   // the exercise setup window
    Pitch,         // microphone wizard, guitar tuner
    ResultsWindow, // results grid, report printing, export and import of user data
    Nobody,        // hidden by the fixed access rights; its handler does nothing
};

enum TCommandFlag : uint16_t {
    CmdCheck = 1,          // a check item
    CmdRadio = 2,          // one of a group of exclusive items (consecutive radio items of one menu)
    CmdSeparator = 4,      // a separator in front of it
    CmdHidden = 8,         // never shown (access rights, developer aids)
    CmdSubmenu = 16,       // a menu of its own; later rows name it as their parent
    CmdExisting = 32,      // built elsewhere in the window (found by name); the table only places it
    CmdHint = 64,          // the language text is also the hint
    CmdStopsAutoNew = 128, // opening the menu holds the automatic new question back
};

struct TCommandEntry {
    const char* Parent; // object name of its menu; "" the menu bar; nullptr only the action list
    const char* Name;   // object name of the action or menu
    int Identifier;     // language identifier (0: none, or registered where it is built)
    TLanguageDecoration Decoration;
    const char* Keys; // portable key texts separated by ";" (empty: none)
    int Tag;
    uint16_t Flags;
    TCommandHook Hook;
};

// The table, in menu order.
const std::vector<TCommandEntry>& CommandTable();
const TCommandEntry* FindCommand(const std::string& name);

// Builds the menu bar and the action list of Window from the table. Existing actions and menus
// (CmdExisting) are found among Window's children. Actions are added to Window, so that their
// shortcuts work wherever the focus is.
void BuildCommandMenus(QWidget& window, QMenuBar& bar);
// Registers the language targets of the table's menus and actions of Window, with Owner.
void RegisterCommandTexts(QWidget& window, const void* owner);

// The action or menu of a table row (null when it does not exist).
QAction* CommandAction(const QWidget& window, const char* name);
QMenu* CommandMenu(const QWidget& window, const char* name);

// Connects a window's handler to the command Name and enables it; returns the action. A command
// is connected once: a second call replaces the handler.
QAction* ConnectCommand(QWidget& window, const char* name, std::function<void()> handler);
// True when a handler is connected (or the main window serves it).
bool CommandConnected(const QAction* action);

// Gives every item of Menu (and the menus of the menu bar) an access key of its own: a key the
// text already marks with "&" (the language file may choose it) while no earlier item marks it,
// else the first letter of a word that no item before it has taken, else any free letter or
// digit; when none is free, an earlier item moves to another of its letters so that this one gets
// a key. "&&" stays a literal ampersand. A menu gives its keys again each time it opens.
// The menu bar leaves Alt+A and Alt+B to the answer buttons A and B of interval comparison, and
// the Alt+letter keys of the window's commands (Alt+N new question, Alt+P repeat, Alt+S stop) to them.
void AssignAccessKeys(QMenuBar& bar);
void AssignAccessKeys(QMenu& menu);
// The same rule over plain texts (what the two above use); no text takes a key of `reserved`
// (lower-case letters), not even one it marks.
std::vector<QString> WithAccessKeys(const std::vector<QString>& texts, const QString& reserved = {});

} // namespace kv
