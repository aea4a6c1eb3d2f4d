#pragma once
// The rhythm setup model: the catalogue of selectable note values, the fourteen time signatures,
// the 83-byte rhythm block of the exercise setup record and the reconciliation of allowed values
// with allowed time signatures. No widgets here: the rhythm engine builds on this.
#include "core/answer_permissions.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kv {

// Note values: 1 whole, 2 half, 3 quarter, 4 eighth, 5 sixteenth, 6 thirty-second.
// Kinds: 0 plain, 1 dotted, 2 triplet.
inline constexpr int RhythmTicksPerQuarter = 672;
inline constexpr int RhythmTicksPerWhole = 2688;

// Written length in ticks of a note value (1..6) of a kind (0..2); 0 for anything else.
int RhythmNoteTicks(int Value, int Kind);

// One entry of the note-value catalogue (entries 1..23).
struct TNoteValueEntry {
    uint8_t Value;    // note value 1..6 (plain, dotted, triplet entries); 0 for special patterns
    uint8_t Kind;     // 0 plain, 1 dotted, 2 triplet; 0 for special patterns
    uint8_t Pattern;  // special pattern 1..8; 0 for the other entries
    uint8_t Length32; // length in 32nds (a triplet entry counts its three notes)
};

inline constexpr int NoteValueEntryCount = 23;
// Index 0 unused.
extern const std::array<TNoteValueEntry, NoteValueEntryCount + 1> NoteValueCatalogue;

// Entries whose length is a multiple of three: 11..15, 17 and 19.
bool IsTernaryEntry(int Entry);

// The plain notes of special pattern 1..8 (note values; count in Count).
struct TSpecialPattern {
    uint8_t Count;
    uint8_t Values[4];
};
extern const std::array<TSpecialPattern, 9> SpecialPatterns; // index 0 unused

// One of the fourteen time signatures.
struct TTimeSignatureDef {
    uint8_t Numerator;
    uint8_t Denominator;
    uint8_t GroupCount; // beat groups listed, 1..4; the last one repeats to the end of the bar
    uint8_t HalfNote;   // 1 for 2/2, 3/2 and 4/2
    struct {
        uint8_t Beats;
        uint8_t Pulses;
    } Groups[4];
};

inline constexpr int TimeSignatureCount = 14;
extern const std::array<TTimeSignatureDef, TimeSignatureCount + 1> TimeSignatureDefs; // index 0 unused

// Bar length in 32nds of time signature 1..14; 0 for other numbers.
int TimeSignatureBar32(int Number);
// The note value of a denominator's beat: 2 for x/2, 3 for x/4, 4 for x/8.
int BeatNoteValue(int Denominator);

#pragma pack(push, 1)
struct TRhythmExerciseSetup {
    uint8_t TimeSignatures[14] = {}; // time signatures 1..14 allowed
    uint8_t Reserved1[6] = {};       // carried over from older setups, never interpreted
    uint8_t PlainValues[6] = {};     // whole .. thirty-second (entries 1..6)
    uint8_t Gap1 = 0;                // written 0
    uint8_t Triplets[4] = {};        // half-note, quarter, eighth, sixteenth triplets (entries 7..10)
    uint8_t Gap2 = 0;                // written 0
    uint8_t Dotted[5] = {};          // dotted whole .. sixteenth (entries 11..15)
    uint8_t Gap3 = 0;                // written 0
    uint8_t Patterns[8] = {};        // special patterns 1..8 (entries 16..23)
    uint8_t Reserved2[8] = {};
    uint8_t Bars = 0; // bars per question
    uint8_t Rests = 0;
    uint8_t Ties = 0;
    uint8_t Reserved3 = 0;
    uint8_t Changes = 0;    // number of changes for error detection, 1..5
    uint8_t Strictness = 0; // clapping: 0 lenient, 1 normal, 2 strict
    uint8_t Reserved4[4] = {};
    uint8_t Swing = 0;  // bit 0 swing eighths, bit 1 swing sixteenths
    uint16_t Tempo = 0; // quarter notes per minute, 30..300
    TAnswerPermissions Permissions;
};
#pragma pack(pop)

static_assert(sizeof(TRhythmExerciseSetup) == 83);
static_assert(offsetof(TRhythmExerciseSetup, PlainValues) == 20);
static_assert(offsetof(TRhythmExerciseSetup, Triplets) == 27);
static_assert(offsetof(TRhythmExerciseSetup, Dotted) == 32);
static_assert(offsetof(TRhythmExerciseSetup, Patterns) == 38);
static_assert(offsetof(TRhythmExerciseSetup, Reserved2) == 46);
static_assert(offsetof(TRhythmExerciseSetup, Bars) == 54);
static_assert(offsetof(TRhythmExerciseSetup, Changes) == 58);
static_assert(offsetof(TRhythmExerciseSetup, Strictness) == 59);
static_assert(offsetof(TRhythmExerciseSetup, Swing) == 64);
static_assert(offsetof(TRhythmExerciseSetup, Tempo) == 65);
static_assert(offsetof(TRhythmExerciseSetup, Permissions) == 67);

inline constexpr int RhythmTempoMin = 30;
inline constexpr int RhythmTempoMax = 300;

// Sets over the catalogue (bit e for entry e, 1..23) and the time signatures (bit i for 1..14).
using TRhythmValueSet = uint32_t;
using TTimeSignatureSet = uint32_t;

// Byte offset in the rhythm block of catalogue entry 1..23's flag; -1 for other numbers.
int RhythmValueFlagOffset(int Entry);
TRhythmValueSet RhythmValueSetOfBlock(const TRhythmExerciseSetup& Block);
// Writes the flags of entries 1..23 (0 or 1) and leaves every other byte alone.
void StoreRhythmValueSet(TRhythmValueSet Set, TRhythmExerciseSetup& Block);
TTimeSignatureSet TimeSignatureSetOfBlock(const TRhythmExerciseSetup& Block);

// Reconciles the allowed values with the allowed time signatures, so that every allowed time
// signature can be filled. RemoveOdd drops ternary values that cannot fill a bar instead of adding
// the plain value they need.
void PrepareRhythmSetup(TRhythmValueSet& ValueSet, TTimeSignatureSet TimeSignatureSet, bool RemoveOdd);

// Brings a block read from a file into the ranges the rhythm screens index with (bars by
// exercise 4, 5, 6 or 11, changes, strictness, tempo, swing, flags 0/1, no ties in exercise 6).
void ClampRhythmSetup(int Exercise, TRhythmExerciseSetup& Block);

} // namespace kv
