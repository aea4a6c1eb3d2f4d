/*
 * Holds the program's definition tables (the current one, which starts from DefaultDefinitions(),
 * a saved copy and a snapshot of loaded counts) and reaches an item's entry, count or name in a
 * table by kind and 1-based item number. Each per-item accessor checks the number first and throws
 * std::out_of_range when it falls outside 1..kMaxItems. Progressions are kept in their own block,
 * which has entries and counts but no names, so a name lookup for them throws. The writable
 * overloads call the const ones and cast the result back. DefinitionNameTarget maps a numeric text
 * identifier to the name slot it fills.
 */
#include "core/definitions.h"
#include "core/exercise_numbers.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kv {

TDefinitionsTable Definitions = DefaultDefinitions();
// Starts zeroed, with DefinitionsSaved false.
TDefinitionsTable SavedDefinitions{};
bool DefinitionsSaved = false;
TLoadedItemCounts LoadedItemCounts{};

// Any number that is not a kind value maps to Intervals, not only the two exercises named below.
DefinitionKind ItemKindOf(int exercise)
{
    // A kind is numbered by the exercise that asks it; interval comparison and interval singing ask
    // intervals too.
    return IsKnownKind(exercise) ? DefinitionKind(exercise) : DefinitionKind::Intervals;
}

// Item numbers are 1-based, so the first user item comes right after the last built-in one: with
// kBuiltInChords of N, chords start at N + 1. A value outside the enum gives 0.
int FirstUserItem(DefinitionKind kind)
{
    switch (kind) {
    case DefinitionKind::Chords:
        return kBuiltInChords + 1;
    case DefinitionKind::Intervals:
        return kBuiltInIntervals + 1;
    case DefinitionKind::Inversions:
        return kBuiltInInversions + 1;
    case DefinitionKind::Scales:
        return kBuiltInScales + 1;
    case DefinitionKind::Progressions:
        return kBuiltInProgressions + 1;
    }
    return 0;
}

bool IsKnownKind(int kindByte)
{
    return std::any_of(DefinitionKinds.begin(), DefinitionKinds.end(),
                       [kindByte](DefinitionKind kind) { return int(kind) == kindByte; });
}

int FirstOwnUserItem(int kindByte)
{
    // Intervals give 0 here even though FirstUserItem has a value for them; unknown kinds give 0
    // too.
    if (!IsKnownKind(kindByte) || kindByte == int(DefinitionKind::Intervals))
        return 0;
    return FirstUserItem(DefinitionKind(kindByte));
}

namespace {

void CheckItem(int item)
{
    if (item < 1 || item > kMaxItems)
        throw std::out_of_range("definition item " + std::to_string(item) + " outside 1..120");
}

// Progressions have no named block, so this gives nullptr for them; callers that need entries or
// counts go to table.Progressions directly. A value outside the enum throws.
const TDefinitionsBlock* NamedBlock(const TDefinitionsTable& table, DefinitionKind kind)
{
    switch (kind) {
    case DefinitionKind::Chords:
        return &table.Chords;
    case DefinitionKind::Intervals:
        return &table.Intervals;
    case DefinitionKind::Inversions:
        return &table.Inversions;
    case DefinitionKind::Scales:
        return &table.Scales;
    case DefinitionKind::Progressions:
        return nullptr;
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
    // Casting back is valid because table itself is not const.
    return const_cast<TChordEntry&>(ItemEntry(static_cast<const TDefinitionsTable&>(table), kind, item));
}

// Performs no range check of its own; ItemCount adds it before indexing.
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
    // A stored length above kItemNameMax is clamped, so a damaged length byte cannot read past
    // text.
    return std::string(name.text, std::min<size_t>(name.length, kItemNameMax));
}

void SetNameText(TItemName& name, std::string_view text)
{
    // Longer text is cut to kItemNameMax bytes; zeroing first leaves every byte after the copied
    // ones at 0.
    const size_t n = std::min<size_t>(text.size(), kItemNameMax);
    std::memset(name.text, 0, sizeof name.text);
    std::memcpy(name.text, text.data(), n);
    name.length = static_cast<uint8_t>(n);
}

// Returns nullptr for an identifier with no slot. Chord identifiers are listed one by one because
// their items are not in identifier order.
TItemName* DefinitionNameTarget(TDefinitionsTable& table, int identifier)
{
    // Chord items in the order of their identifiers 3000, 3002, 3004, 3006, 3007, 3008, 3010, 3012, ...
    static constexpr int kChordIds[][2] = {
        {3000, 1},  {3002, 2},  {3004, 3},  {3006, 4},  {3007, 5},  {3008, 6},  {3010, 7},  {3012, 16},
        {3014, 9},  {3016, 15}, {3018, 8},  {3020, 13}, {3022, 11}, {3024, 17}, {3026, 10}, {3028, 12},
        {3030, 14}, {3032, 28}, {3034, 29}, {3036, 30}, {3038, 31}, {3040, 24}, {3042, 25}, {3044, 26},
        {3046, 27}, {3048, 18}, {3050, 19}, {3052, 20}, {3054, 21}, {3056, 22}, {3058, 23}};
    for (const auto& [id, item] : kChordIds)
        if (id == identifier)
            return &table.Chords.names[item - 1];
    // Even 3100..3148 map to interval items 1..25: 3100 gives index (2)/2 - 1 = 0, and 3148 gives
    // 50/2 - 1 = 24.
    if (identifier >= 3100 && identifier <= 3148 && identifier % 2 == 0)
        return &table.Intervals.names[(identifier - 3098) / 2 - 1];
    // Odd or even, 3149..3160 continue at items 26..37: 3149 gives index 25, and 3160 gives 36.
    if (identifier >= 3149 && identifier <= 3160)
        return &table.Intervals.names[identifier - 3123 - 1];
    // Even 3300..3320 give scale items 1..11 (indices 0..10).
    if (identifier >= 3300 && identifier <= 3320 && identifier % 2 == 0)
        return &table.Scales.names[(identifier - 3300) / 2];
    // These five identifiers fill scale items 14, 12, 13, 15 and 16, out of order.
    switch (identifier) {
    case 3322:
        return &table.Scales.names[13];
    case 3324:
        return &table.Scales.names[11];
    case 3326:
        return &table.Scales.names[12];
    case 3328:
        return &table.Scales.names[14];
    case 3329:
        return &table.Scales.names[15];
    default:
        break;
    }
    // Even 3330..3358 give scale items 17..31: 3330 gives index 16, and 3358 gives 30.
    if (identifier >= 3330 && identifier <= 3358 && identifier % 2 == 0)
        return &table.Scales.names[16 + (identifier - 3330) / 2];
    return nullptr;
}

void CopyItemCounts(const TDefinitionsTable& table, TLoadedItemCounts& counts)
{
    // Copies kMaxItems count bytes for each of the five kinds, including progressions.
    std::memcpy(counts.Chords, table.Chords.counts, kMaxItems);
    std::memcpy(counts.Inversions, table.Inversions.counts, kMaxItems);
    std::memcpy(counts.Intervals, table.Intervals.counts, kMaxItems);
    std::memcpy(counts.Scales, table.Scales.counts, kMaxItems);
    std::memcpy(counts.Progressions, table.Progressions.counts, kMaxItems);
}

// Gives the snapshot's counts for a kind, with the same shape as KindCounts; a value outside the
// enum throws.
const uint8_t* LoadedCountsOf(const TLoadedItemCounts& counts, DefinitionKind kind)
{
    switch (kind) {
    case DefinitionKind::Chords:
        return counts.Chords;
    case DefinitionKind::Intervals:
        return counts.Intervals;
    case DefinitionKind::Inversions:
        return counts.Inversions;
    case DefinitionKind::Scales:
        return counts.Scales;
    case DefinitionKind::Progressions:
        return counts.Progressions;
    }
    throw std::invalid_argument("unknown definition kind");
}

} // namespace kv
