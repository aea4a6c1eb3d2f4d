/*
 * Holds the rhythm tables (note-value catalogue, special patterns, time signatures) and moves
 * allowed values between the packed rhythm block's flag bytes and 32-bit sets.
 * RhythmValueSetOfBlock and StoreRhythmValueSet find each entry's byte through
 * RhythmValueFlagOffset, so a caller reads a set, lets PrepareRhythmSetup fit it to the allowed
 * time signatures, and writes it back. Every table keeps an all-zero row at index 0 so entries and
 * signatures are indexed from 1. ClampRhythmSetup brings every field of a block into range.
 */
#include "core/rhythm_setup.h"

#include "core/exercise_numbers.h"
#include <algorithm>

namespace kv {

namespace {

// Indexed by note value 1..6; each step halves the length, dotted is 1.5 times plain and triplet
// two thirds, e.g. quarter (3) is 672, 1008 or 448 ticks.
constexpr int kPlainTicks[7] = {0, 2688, 1344, 672, 336, 168, 84};
constexpr int kDottedTicks[7] = {0, 4032, 2016, 1008, 504, 252, 126};
constexpr int kTripletTicks[7] = {0, 1792, 896, 448, 224, 112, 56};

// Catalogue entry 4 is the plain eighth (Length32 4), the fallback value. 255 is longer than any
// catalogue length (at most 48) and any bar (at most 64 for 4/2), so it means "none".
constexpr int kEighthEntry = 4;
constexpr int kNoLength = 255;

// The range check keeps the shift defined for bits outside 0..31.
bool InSet(uint32_t set, int bit) { return bit >= 0 && bit < 32 && ((set >> bit) & 1u) != 0; }

uint8_t Flag(uint8_t b) { return b != 0 ? 1 : 0; }

} // namespace

// Value is checked first, so only rows 1..6 of the tick tables are ever read.
int RhythmNoteTicks(int Value, int Kind)
{
    if (Value < 1 || Value > 6)
        return 0;
    switch (Kind) {
    case 0:
        return kPlainTicks[Value];
    case 1:
        return kDottedTicks[Value];
    case 2:
        return kTripletTicks[Value];
    default:
        return 0;
    }
}

const std::array<TNoteValueEntry, NoteValueEntryCount + 1> NoteValueCatalogue = {{
    {0, 0, 0, 0},  {1, 0, 0, 32}, {2, 0, 0, 16}, {3, 0, 0, 8}, {4, 0, 0, 4}, {5, 0, 0, 2},
    {6, 0, 0, 1},  {2, 2, 0, 32}, {3, 2, 0, 16}, {4, 2, 0, 8}, {5, 2, 0, 4}, {1, 1, 0, 48},
    {2, 1, 0, 24}, {3, 1, 0, 12}, {4, 1, 0, 6},  {5, 1, 0, 3}, {0, 0, 1, 8}, {0, 0, 2, 12},
    {0, 0, 3, 4},  {0, 0, 4, 6},  {0, 0, 5, 8},  {0, 0, 6, 2}, {0, 0, 7, 4}, {0, 0, 8, 16},
}};

// True for the dotted entries (48, 24, 12, 6, 3) and patterns 2 and 4 (entries 17 and 19, lengths
// 12 and 6); entry 0 is excluded by the range check.
bool IsTernaryEntry(int Entry)
{
    return Entry >= 1 && Entry <= NoteValueEntryCount && NoteValueCatalogue[Entry].Length32 % 3 == 0;
}

// Each pattern's notes add up to its catalogue entry's Length32, e.g. pattern 8 is 4 + 8 + 4 = 16,
// the length of entry 23.
const std::array<TSpecialPattern, 9> SpecialPatterns = {{
    {0, {0, 0, 0, 0}},
    {2, {4, 4, 0, 0}}, // eighth, eighth
    {3, {4, 4, 4, 0}}, // three eighths
    {2, {5, 5, 0, 0}}, // two sixteenths
    {3, {5, 5, 5, 0}}, // three sixteenths
    {4, {5, 5, 5, 5}}, // four sixteenths
    {2, {6, 6, 0, 0}}, // two thirty-seconds
    {4, {6, 6, 6, 6}}, // four thirty-seconds
    {3, {4, 3, 4, 0}}, // eighth, quarter, eighth
}};

const std::array<TTimeSignatureDef, TimeSignatureCount + 1> TimeSignatureDefs = {{
    {0, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    {2, 2, 1, 1, {{1, 2}, {0, 0}, {0, 0}, {0, 0}}},
    {2, 4, 1, 0, {{1, 1}, {0, 0}, {0, 0}, {0, 0}}},
    {3, 4, 1, 0, {{1, 1}, {0, 0}, {0, 0}, {0, 0}}},
    {4, 4, 1, 0, {{1, 1}, {0, 0}, {0, 0}, {0, 0}}},
    {3, 8, 1, 0, {{1, 1}, {0, 0}, {0, 0}, {0, 0}}},
    {6, 8, 1, 0, {{3, 1}, {0, 0}, {0, 0}, {0, 0}}},
    {3, 2, 1, 1, {{1, 2}, {0, 0}, {0, 0}, {0, 0}}},
    {4, 2, 4, 1, {{1, 2}, {1, 2}, {1, 2}, {1, 2}}},
    {7, 8, 3, 0, {{2, 1}, {2, 1}, {3, 1}, {0, 0}}},
    {9, 8, 1, 0, {{3, 1}, {0, 0}, {0, 0}, {0, 0}}},
    {12, 8, 1, 0, {{3, 1}, {0, 0}, {0, 0}, {0, 0}}},
    {5, 4, 1, 0, {{1, 1}, {0, 0}, {0, 0}, {0, 0}}},
    {4, 8, 1, 0, {{2, 1}, {0, 0}, {0, 0}, {0, 0}}},
    {5, 8, 2, 0, {{3, 1}, {2, 1}, {0, 0}, {0, 0}}},
}};

// Denominators are 2, 4 or 8, so the division is exact: 6/8 gives 6 * 32 / 8 = 24 and 4/2 gives
// 64.
int TimeSignatureBar32(int Number)
{
    if (Number < 1 || Number > TimeSignatureCount)
        return 0;
    const TTimeSignatureDef& d = TimeSignatureDefs[Number];
    return d.Numerator * 32 / d.Denominator;
}

int BeatNoteValue(int Denominator)
{
    switch (Denominator) {
    case 2:
        return 2;
    case 4:
        return 3;
    case 8:
        return 4;
    default:
        return 0;
    }
}

// Example: entry 12 (dotted half) lies at 32 + 1 = 33. Gap bytes are never returned, so the set
// functions leave them alone.
int RhythmValueFlagOffset(int Entry)
{
    if (Entry >= 1 && Entry <= 6)
        return offsetof(TRhythmExerciseSetup, PlainValues) + Entry - 1;
    if (Entry >= 7 && Entry <= 10)
        return offsetof(TRhythmExerciseSetup, Triplets) + Entry - 7;
    if (Entry >= 11 && Entry <= 15)
        return offsetof(TRhythmExerciseSetup, Dotted) + Entry - 11;
    if (Entry >= 16 && Entry <= 23)
        return offsetof(TRhythmExerciseSetup, Patterns) + Entry - 16;
    return -1;
}

// Reading the packed block as bytes works because every flag is a single byte at a fixed offset.
// Only bits 1..23 can be set.
TRhythmValueSet RhythmValueSetOfBlock(const TRhythmExerciseSetup& Block)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&Block);
    TRhythmValueSet set = 0;
    for (int e = 1; e <= NoteValueEntryCount; ++e)
        if (bytes[RhythmValueFlagOffset(e)] != 0)
            set |= 1u << e;
    return set;
}

void StoreRhythmValueSet(TRhythmValueSet Set, TRhythmExerciseSetup& Block)
{
    auto* bytes = reinterpret_cast<uint8_t*>(&Block);
    for (int e = 1; e <= NoteValueEntryCount; ++e)
        bytes[RhythmValueFlagOffset(e)] = InSet(Set, e) ? 1 : 0;
}

// Flag byte i - 1 becomes bit i, so bit 0 stays clear as in the value sets.
TTimeSignatureSet TimeSignatureSetOfBlock(const TRhythmExerciseSetup& Block)
{
    TTimeSignatureSet set = 0;
    for (int i = 1; i <= TimeSignatureCount; ++i)
        if (Block.TimeSignatures[i - 1] != 0)
            set |= 1u << i;
    return set;
}

void PrepareRhythmSetup(TRhythmValueSet& ValueSet, TTimeSignatureSet TimeSignatureSet, bool RemoveOdd)
{
    // Only catalogue entries take part.
    ValueSet &= ((1u << (NoteValueEntryCount + 1)) - 1) & ~1u;
    // An empty set falls back to the plain eighth.
    if (ValueSet == 0)
        ValueSet = 1u << kEighthEntry;

    // With no time signature allowed, shortestBar stays 255 and the next loop removes nothing.
    int shortestBar = kNoLength;
    for (int i = 1; i <= TimeSignatureCount; ++i)
        if (InSet(TimeSignatureSet, i))
            shortestBar = std::min(shortestBar, TimeSignatureBar32(i));

    // A value longer than the shortest allowed bar cannot appear in it, e.g. with 2/4 (16) the
    // whole (32) and dotted half (24) go.
    for (int e = 1; e <= NoteValueEntryCount; ++e)
        if (NoteValueCatalogue[e].Length32 > shortestBar)
            ValueSet &= ~(1u << e);

    // Shortest Length32 among allowed entries that are ternary (or not); 255 when there is none.
    auto shortest = [&](bool ternary) {
        int len = kNoLength;
        for (int e = 1; e <= NoteValueEntryCount; ++e)
            if (InSet(ValueSet, e) && IsTernaryEntry(e) == ternary)
                len = std::min<int>(len, NoteValueCatalogue[e].Length32);
        return len;
    };

    // A value removed for one time signature may be the one an earlier signature relied on, so the
    // check runs over all signatures again until a pass changes nothing. Removals only take ternary
    // values away and additions only add plain ones, so this ends after a few passes.
    for (;;) {
        const TRhythmValueSet before = ValueSet;
        int t = shortest(true);
        int b = shortest(false);

        // The plain value a third of the shortest ternary length long (thirty-second when none).
        int q = 6;
        // Every ternary length divides by three into a plain length: 12 gives 4 (eighth, entry 4)
        // and 3 gives 1 (entry 6).
        if (t != kNoLength)
            for (int v = 1; v <= 6; ++v)
                if (NoteValueCatalogue[v].Length32 == t / 3)
                    q = v;

        for (int i = 1; i <= TimeSignatureCount; ++i) {
            if (!InSet(TimeSignatureSet, i))
                continue;
            const int bar = TimeSignatureBar32(i);
            // Example: 2/4 (16) with only dotted quarter (12) and quarter (8): 16 % 12 = 4 and 12
            // < 24, so RemoveOdd drops every ternary entry shorter than 24; otherwise the eighth
            // (q = 4) is added and b becomes 4.
            if (t != kNoLength && bar % t != 0 && t < 3 * b) {
                if (RemoveOdd) {
                    for (int e = 1; e <= NoteValueEntryCount; ++e)
                        if (IsTernaryEntry(e) && NoteValueCatalogue[e].Length32 < 3 * b)
                            ValueSet &= ~(1u << e);
                    t = shortest(true);
                } else {
                    ValueSet |= 1u << q;
                    b = std::min<int>(b, NoteValueCatalogue[q].Length32);
                }
            }
            // A bar counts as fillable when its length is a multiple of the shortest plain or the
            // shortest ternary length; otherwise the eighth is added.
            const bool fits = (b != kNoLength && bar % b == 0) || (t != kNoLength && bar % t == 0);
            if (!fits)
                ValueSet |= 1u << kEighthEntry;
        }
        if (ValueSet == before)
            break;
    }
}

// The value flags are normalized by reading the set and storing it back, which writes only entries
// 1..23 as 0 or 1.
void ClampRhythmSetup(int Exercise, TRhythmExerciseSetup& Block)
{
    for (auto& f : Block.TimeSignatures)
        f = Flag(f);
    StoreRhythmValueSet(RhythmValueSetOfBlock(Block), Block);

    // Reading and error detection allow up to 12 bars per question, every other exercise up to 6.
    const int maxBars = (Exercise == TExercise::RhythmReading || Exercise == TExercise::RhythmErrorDetection) ? 12 : 6;
    Block.Bars = static_cast<uint8_t>(std::clamp<int>(Block.Bars, 1, maxBars));
    Block.Rests = Flag(Block.Rests);
    Block.Ties = Exercise == TExercise::RhythmErrorDetection ? 0 : Flag(Block.Ties);
    Block.Changes = static_cast<uint8_t>(std::clamp<int>(Block.Changes, 1, 5));
    // Strictness is unsigned, so only the upper bound needs enforcing.
    Block.Strictness = static_cast<uint8_t>(std::min<int>(Block.Strictness, 2));
    // Only the two swing bits are kept.
    Block.Swing &= 3;
    Block.Tempo = static_cast<uint16_t>(std::clamp<int>(Block.Tempo, RhythmTempoMin, RhythmTempoMax));
    ClampAnswerPermissions(Block.Permissions);
}

} // namespace kv
