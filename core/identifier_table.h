#pragma once
// The identifier table: which targets the text of each language identifier goes to.
// Every window registers the targets of its own controls when it is built (and removes them
// when it is destroyed), so the table grows with the program; the text table's variables and
// arrays are registered at start-up.

#include "core/definitions.h"
#include "core/text_table.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kv {

// The loader's groups (its flag bits).
enum : uint8_t {
    LanguageGroupMain = 1,             // main window, start-up forms, wizard, text table, definitions
    LanguageGroupSettings = 2,         // program settings dialog
    LanguageGroupMicrophoneWizard = 4, // microphone wizard
    LanguageGroupsAll = 255,
};

// How an entry changes the text on the way to its target.
enum class TLanguageDecoration : uint8_t {
    None,
    Ellipsis,    // text + "..."   (items that open a dialog)
    Colon,       // text + ":"     (labels in front of a field)
    AccessKey,   // "&" + text     (top-level menus)
    Parentheses, // "(" + text + ")"
    NextButton,  // "&" + text + " >"
    BackButton,  // "< &" + text
};

LangString Decorate(TLanguageDecoration decoration, const LangString& text);

using TLanguageSetter = std::function<void(const LangString& text)>;
using TLanguageCondition = std::function<bool()>;

struct TLanguageTarget {
    uint8_t Group = LanguageGroupMain; // exactly one group bit
    int Identifier = 0;
    std::string Name; // for diagnostics, e.g. "TKvintarisMain.Action_Tutor.Hint"
    TLanguageDecoration Decoration = TLanguageDecoration::None;
    TLanguageSetter Set;
    const void* Owner = nullptr; // the window that registered it (nullptr: the text table)
    TLanguageCondition Enabled;  // empty: always; else applied only while it gives true
};

// One identifier of the program's vocabulary: the groups it belongs to and, for a text the
// program formats, the arguments it passes in order ('d' integer, 's' string).
struct TLanguageIdentifierInfo {
    int Identifier;
    uint8_t Groups;
    const char* FormatArguments;
};

// Every identifier the program knows, ascending.
const std::vector<TLanguageIdentifierInfo>& LanguageIdentifierCatalog();
const TLanguageIdentifierInfo* FindLanguageIdentifier(int identifier);

class TIdentifierTable {
public:
    // Adds a target of an identifier in each group of Groups. Targets of one identifier are
    // applied in the order they were added. An identifier the program does not know, or one
    // in a group it does not belong to, raises std::logic_error (a slip in a window's list).
    void Add(uint8_t groups, int identifier, std::string name, TLanguageDecoration decoration, TLanguageSetter set,
             const void* owner = nullptr, TLanguageCondition enabled = {});
    void Add(uint8_t groups, int identifier, std::string name, TLanguageSetter set, const void* owner = nullptr,
             TLanguageCondition enabled = {})
    {
        Add(groups, identifier, std::move(name), TLanguageDecoration::None, std::move(set), owner, std::move(enabled));
    }

    // Removes every target that Owner added.
    void RemoveOwner(const void* owner);
    void Clear();

    // Hands Text to every enabled target of Identifier in Group; returns how many took it.
    int Apply(uint8_t group, int identifier, const LangString& text) const;

    bool Contains(uint8_t group, int identifier) const;
    // Identifiers with at least one target in any of the groups of Mask, ascending.
    std::vector<int> Identifiers(uint8_t groupMask) const;
    std::vector<const TLanguageTarget*> Targets(uint8_t group, int identifier) const;

private:
    static int GroupIndex(uint8_t group);
    std::map<int, std::vector<TLanguageTarget>> groups_[3];
};

// A target that sets a text property of a Qt object ("text", "toolTip", "windowTitle", "title"),
// converted for display by the language's code page. A destroyed object is skipped.
TLanguageSetter PropertyTarget(QObject* object, const char* property);

// The program's table.
TIdentifierTable& LanguageIdentifierTable();

// Registers the text table's variables and arrays (owner nullptr).
void RegisterTextTableIdentifiers(TIdentifierTable& table);
// Registers the item names of the chord, interval and scale blocks of Definitions (cut to 51
// bytes) and the tone-naming texts (letter names, solfege syllables cut to 3 bytes, the first
// chord-quality suffix).
void RegisterDefinitionsIdentifiers(TIdentifierTable& table, TDefinitionsTable& definitions);
// Everything of the core layer: the two above, for the program's Definitions. Called once at
// start-up, before the windows add their own entries.
void RegisterCoreLanguageIdentifiers(TIdentifierTable& table);

} // namespace kv
