#include "core/definitions.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kv {

TDefinitionsTable Definitions = DefaultDefinitions();
TDefinitionsTable SavedDefinitions{};
bool DefinitionsSaved = false;
TLoadedItemCounts LoadedItemCounts{};

int FirstUserItem(DefinitionKind kind)
{
    switch (kind) {
    case DefinitionKind::Chords: return kBuiltInChords + 1;
    case DefinitionKind::Intervals: return kBuiltInIntervals + 1;
    case DefinitionKind::Inversions: return kBuiltInInversions + 1;
    case DefinitionKind::Scales: return kBuiltInScales + 1;
    case DefinitionKind::Progressions: return kBuiltInProgressions + 1;
    }
    return 0;
}

bool IsKnownKind(int kindByte)
{
    return kindByte == 1 || kindByte == 2 || kindByte == 7 || kindByte == 8 || kindByte == 10;
}

namespace {

void CheckItem(int item)
{
    if (item < 1 || item > kMaxItems)
        throw std::out_of_range("definition item " + std::to_string(item) + " outside 1..120");
}

const TDefinitionsBlock* NamedBlock(const TDefinitionsTable& table, DefinitionKind kind)
{
    switch (kind) {
    case DefinitionKind::Chords: return &table.Chords;
    case DefinitionKind::Intervals: return &table.Intervals;
    case DefinitionKind::Inversions: return &table.Inversions;
    case DefinitionKind::Scales: return &table.Scales;
    case DefinitionKind::Progressions: return nullptr;
    }
    throw std::invalid_argument("unknown definition kind");
}

} // namespace

const TChordEntry& ItemEntry(const TDefinitionsTable& table, DefinitionKind kind, int item)
{
    CheckItem(item);
    if (kind == DefinitionKind::Progressions)
        return table.Progressions.entries[item - 1];
    return NamedBlock(table, kind)->entries[item - 1];
}

TChordEntry& ItemEntry(TDefinitionsTable& table, DefinitionKind kind, int item)
{
    return const_cast<TChordEntry&>(ItemEntry(static_cast<const TDefinitionsTable&>(table), kind, item));
}

const uint8_t* KindCounts(const TDefinitionsTable& table, DefinitionKind kind)
{
    if (kind == DefinitionKind::Progressions)
        return table.Progressions.counts;
    return NamedBlock(table, kind)->counts;
}

uint8_t* KindCounts(TDefinitionsTable& table, DefinitionKind kind)
{
    return const_cast<uint8_t*>(KindCounts(static_cast<const TDefinitionsTable&>(table), kind));
}

uint8_t ItemCount(const TDefinitionsTable& table, DefinitionKind kind, int item)
{
    CheckItem(item);
    return KindCounts(table, kind)[item - 1];
}

uint8_t& ItemCount(TDefinitionsTable& table, DefinitionKind kind, int item)
{
    CheckItem(item);
    return KindCounts(table, kind)[item - 1];
}

const TItemName& ItemName(const TDefinitionsTable& table, DefinitionKind kind, int item)
{
    CheckItem(item);
    const TDefinitionsBlock* block = NamedBlock(table, kind);
    if (!block)
        throw std::invalid_argument("chord progressions have no names");
    return block->names[item - 1];
}

TItemName& ItemName(TDefinitionsTable& table, DefinitionKind kind, int item)
{
    return const_cast<TItemName&>(ItemName(static_cast<const TDefinitionsTable&>(table), kind, item));
}

std::string NameText(const TItemName& name)
{
    return std::string(name.text, std::min<size_t>(name.length, kItemNameMax));
}

void SetNameText(TItemName& name, std::string_view text)
{
    const size_t n = std::min<size_t>(text.size(), kItemNameMax);
    std::memset(name.text, 0, sizeof name.text);
    std::memcpy(name.text, text.data(), n);
    name.length = static_cast<uint8_t>(n);
}

void CopyItemCounts(const TDefinitionsTable& table, TLoadedItemCounts& counts)
{
    std::memcpy(counts.Chords, table.Chords.counts, kMaxItems);
    std::memcpy(counts.Inversions, table.Inversions.counts, kMaxItems);
    std::memcpy(counts.Intervals, table.Intervals.counts, kMaxItems);
    std::memcpy(counts.Scales, table.Scales.counts, kMaxItems);
    std::memcpy(counts.Progressions, table.Progressions.counts, kMaxItems);
}

const uint8_t* LoadedCountsOf(const TLoadedItemCounts& counts, DefinitionKind kind)
{
    switch (kind) {
    case DefinitionKind::Chords: return counts.Chords;
    case DefinitionKind::Intervals: return counts.Intervals;
    case DefinitionKind::Inversions: return counts.Inversions;
    case DefinitionKind::Scales: return counts.Scales;
    case DefinitionKind::Progressions: return counts.Progressions;
    }
    throw std::invalid_argument("unknown definition kind");
}

} // namespace kv
