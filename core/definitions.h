#pragma once
// The definitions table: the chords, chord inversions, intervals, scales and chord progressions that
// the pitch exercises ask for, up to 120 items per kind, each a list of spelled tones (and, except
// for progressions, a name). The layout is a file format: tutor files carry a copy of the table byte
// for byte, so every offset below is fixed.
#include "core/exercise_numbers.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

#pragma pack(push, 1)
// One tone of a definition (4 bytes).
//  pitch      MIDI note with the item's reference C at 60; progressions: the chord's root with the
//             key's tonic at 60
//  accidental 0 natural, +1 flat, +2 double flat, -1 sharp, -2 double sharp
//  chord      inversions: first tone the chord type (chord item - 1), second tone the inversion
//             number 0..3; progressions: the chord type of this chord; otherwise 0
//  guitarString chords and inversions: the suggested guitar string, 1 = highest; otherwise 0
struct TChordTone {
    int8_t pitch = 0;
    int8_t accidental = 0;
    uint8_t chord = 0;
    uint8_t guitarString = 0;
    bool operator==(const TChordTone&) const = default;
};
static_assert(sizeof(TChordTone) == 4);

constexpr int kMaxItemTones = 12;
constexpr int kMaxItems = 120;
constexpr int kItemNameMax = 51;

// 12 tones of 4 bytes; only the first count tones mean anything.
struct TChordEntry {
    TChordTone tones[kMaxItemTones];
    bool operator==(const TChordEntry&) const = default;
};
static_assert(sizeof(TChordEntry) == 48);

// A length byte and at most 51 bytes of text (bytes in the language's code page).
struct TItemName {
    uint8_t length = 0;
    char text[kItemNameMax] = {};
};
static_assert(sizeof(TItemName) == 52);

// Chords, inversions, intervals and scales.
struct TDefinitionsBlock {
    TChordEntry entries[kMaxItems];
    uint8_t counts[kMaxItems];
    TItemName names[kMaxItems];
};
static_assert(sizeof(TDefinitionsBlock) == 12120);
static_assert(offsetof(TDefinitionsBlock, counts) == 5760);
static_assert(offsetof(TDefinitionsBlock, names) == 5880);

// Chord progressions: no names.
struct TProgressionBlock {
    TChordEntry entries[kMaxItems];
    uint8_t counts[kMaxItems];
};
static_assert(sizeof(TProgressionBlock) == 5880);

struct TDefinitionsTable {
    TDefinitionsBlock Chords;       // exercise 1
    TDefinitionsBlock Inversions;   // exercise 7
    TDefinitionsBlock Intervals;    // exercises 2, 3, 12
    TDefinitionsBlock Scales;       // exercise 8
    TProgressionBlock Progressions; // exercise 10
};
#pragma pack(pop)

static_assert(sizeof(TDefinitionsTable) == 54360);
static_assert(offsetof(TDefinitionsTable, Chords) == 0);
static_assert(offsetof(TDefinitionsTable, Inversions) == 12120);
static_assert(offsetof(TDefinitionsTable, Intervals) == 24240);
static_assert(offsetof(TDefinitionsTable, Scales) == 36360);
static_assert(offsetof(TDefinitionsTable, Progressions) == 48480);
static_assert(offsetof(TDefinitionsTable, Progressions) + offsetof(TProgressionBlock, counts) == 54240);

// The kinds of item, numbered by the exercise that asks them (also the kind byte of "Chord.da5").
enum class DefinitionKind : uint8_t {
    Chords = NumberOf(TExercise::ChordId),
    Intervals = NumberOf(TExercise::IntervalId),
    Inversions = NumberOf(TExercise::ChordInversion),
    Scales = NumberOf(TExercise::Scales),
    Progressions = NumberOf(TExercise::ChordProgression),
};
inline constexpr std::array<DefinitionKind, 5> DefinitionKinds = {DefinitionKind::Chords, DefinitionKind::Intervals,
                                                                  DefinitionKind::Inversions, DefinitionKind::Scales,
                                                                  DefinitionKind::Progressions};

// Number of built-in items per kind; the first item a user may define is one more.
constexpr int kBuiltInChords = 27;
constexpr int kBuiltInInversions = 26;
constexpr int kBuiltInIntervals = 37;
constexpr int kBuiltInScales = 31;
constexpr int kBuiltInProgressions = 0;
// Interval singing asks 49 items derived from the intervals: 1..25 the intervals of 0..24 semitones
// sung upwards, 26..49 those of 1..24 semitones sung downwards (the interval definitions 2..25 again).
constexpr int kSungIntervals = 25;
constexpr int kSungIntervalItems = 2 * kSungIntervals - 1;
// The interval definition (1..25) that sung item n (1..49) sings.
constexpr int SungIntervalDefinition(int item) { return item <= kSungIntervals ? item : item - (kSungIntervals - 1); }
// The sung item that sings interval definition n (2..25) downwards.
constexpr int SungDownwardItem(int interval) { return interval + kSungIntervals - 1; }
// How many items of each kind DefaultDefinitions fills (chords 28..31 are filled but count as user slots,
// all progressions are filled but are user slots).
constexpr int kFilledChords = 31;
constexpr int kFilledProgressions = 35;

// First item number a user may define for a kind (28, 38, 27, 32, 1); 0 for an unknown kind.
int FirstUserItem(DefinitionKind kind);
// The same for the kinds whose user items are kept in the user's own table (chords, inversions,
// scales, progressions); 0 for intervals and for a byte that is no kind.
int FirstOwnUserItem(int kindByte);
// The kind of item exercise n asks (intervals for the exercises that ask no items).
DefinitionKind ItemKindOf(int exercise);
// The byte names one of DefinitionKinds.
bool IsKnownKind(int kindByte);

// Entry, count and name of item n (1..120) of a kind. Throws std::out_of_range for an item outside
// 1..120; Name throws std::invalid_argument for progressions (they have no names).
TChordEntry& ItemEntry(TDefinitionsTable& table, DefinitionKind kind, int item);
const TChordEntry& ItemEntry(const TDefinitionsTable& table, DefinitionKind kind, int item);
uint8_t& ItemCount(TDefinitionsTable& table, DefinitionKind kind, int item);
uint8_t ItemCount(const TDefinitionsTable& table, DefinitionKind kind, int item);
TItemName& ItemName(TDefinitionsTable& table, DefinitionKind kind, int item);
const TItemName& ItemName(const TDefinitionsTable& table, DefinitionKind kind, int item);
// The count array of a kind (120 bytes).
uint8_t* KindCounts(TDefinitionsTable& table, DefinitionKind kind);
const uint8_t* KindCounts(const TDefinitionsTable& table, DefinitionKind kind);

// Short-string helpers for names: the text (length clamped to 51) and setting it (cut to 51 bytes).
std::string NameText(const TItemName& name);
void SetNameText(TItemName& name, std::string_view text);

// The item name that a language identifier fills (chords 3000..3058, intervals 3100..3160, scales
// 3300..3358, as the identifier table lists them); nullptr for any other identifier.
TItemName* DefinitionNameTarget(TDefinitionsTable& table, int identifier);

// The built-in table (built once, on first use).
const TDefinitionsTable& DefaultDefinitions();

// The current table (the built-in one laid over by the user's "Chord.da5" or a tutor's table), the
// user's table while a tutor's own table is in use, and whether it is held there.
extern TDefinitionsTable Definitions;
extern TDefinitionsTable SavedDefinitions;
extern bool DefinitionsSaved;

// Tone counts of the five kinds as they were when "Chord.da5" was last read; the writer uses them to
// overwrite the records of items deleted since.
struct TLoadedItemCounts {
    uint8_t Chords[kMaxItems] = {};
    uint8_t Inversions[kMaxItems] = {};
    uint8_t Intervals[kMaxItems] = {};
    uint8_t Scales[kMaxItems] = {};
    uint8_t Progressions[kMaxItems] = {};
};
extern TLoadedItemCounts LoadedItemCounts;
// Copies the five count arrays of table into counts.
void CopyItemCounts(const TDefinitionsTable& table, TLoadedItemCounts& counts);
const uint8_t* LoadedCountsOf(const TLoadedItemCounts& counts, DefinitionKind kind);

} // namespace kv
