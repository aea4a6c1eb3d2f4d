// How a tutor's own definitions table meets the program's current table: the built-in item names
// come from the current table, and a tutor that asks for items of its own replaces the current table
// while it is loaded (the user's table waits in SavedDefinitions).
#include "core/tutor.h"

#include <cstring>

#include "core/definitions.h"

namespace kv {

static_assert(sizeof(TDefinitionsTable) == DefinitionsTableSize);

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
