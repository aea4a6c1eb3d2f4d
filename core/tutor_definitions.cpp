// How a tutor's own definitions table meets the program's current table: the built-in item names
// come from the current table, and a tutor that asks for items of its own replaces the current table
// while it is loaded (the user's table waits in SavedDefinitions).
#include "core/tutor.h"

#include <algorithm>
#include <cstring>

#include "core/definitions.h"

namespace kv {

static_assert(sizeof(TDefinitionsTable) == DefinitionsTableSize);

bool IsBuiltInChord(const TDefinitionsTable& table, int item)
{
    const TDefinitionsTable& builtIn = DefaultDefinitions();
    const int count = ItemCount(builtIn, DefinitionKind::Chords, item);
    if (count == 0 || ItemCount(table, DefinitionKind::Chords, item) != count)
        return false;
    const TChordEntry& a = ItemEntry(table, DefinitionKind::Chords, item);
    const TChordEntry& b = ItemEntry(builtIn, DefinitionKind::Chords, item);
    return std::equal(a.tones, a.tones + count, b.tones, [](const TChordTone& x, const TChordTone& y) {
        return x.pitch == y.pitch && x.accidental == y.accidental;
    });
}

void TutorCopyBuiltInNames(uint8_t* tutorTable)
{
    TDefinitionsTable table;
    std::memcpy(&table, tutorTable, sizeof table);
    auto copy = [&](TDefinitionsBlock TDefinitionsTable::*block, int count) {
        for (int i = 0; i < count; ++i)
            (table.*block).names[i] = (Definitions.*block).names[i];
    };
    copy(&TDefinitionsTable::Intervals, kBuiltInIntervals);
    copy(&TDefinitionsTable::Chords, kBuiltInChords);
    copy(&TDefinitionsTable::Inversions, kBuiltInInversions);
    copy(&TDefinitionsTable::Scales, kBuiltInScales);
    // Chords 28..31 (N6 and the augmented sixths) are filled in the built-in table though a user may
    // put chords of their own there. A tutor that carries one of them as built in, under its
    // built-in name, shows it by the name the language gives it, as the user's table does, when
    // that table holds the same chord there; a tutor's own chord keeps its own name.
    for (int item = kBuiltInChords + 1; item <= kFilledChords; ++item) {
        TItemName& name = ItemName(table, DefinitionKind::Chords, item);
        if (IsBuiltInChord(table, item) && IsBuiltInChord(Definitions, item)
            && NameText(name) == NameText(ItemName(DefaultDefinitions(), DefinitionKind::Chords, item)))
            name = ItemName(Definitions, DefinitionKind::Chords, item);
    }
    std::memcpy(tutorTable, &table, sizeof table);
}

void TutorUseDefinitions(const uint8_t* tutorTable)
{
    if (!DefinitionsSaved) {
        SavedDefinitions = Definitions;
        DefinitionsSaved = true;
    }
    std::memcpy(&Definitions, tutorTable, sizeof Definitions);
}

void TutorRestoreUserDefinitions()
{
    if (DefinitionsSaved)
        Definitions = SavedDefinitions;
}

} // namespace kv
