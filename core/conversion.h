#pragma once
// Setups of the two predecessor versions: the version-4 (670 bytes) and version-2 (385 bytes)
// records, and every conversion between them and the current record.
#include "core/exercise_setup.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace kv {

inline constexpr int ItemBlockV4Size = 82;
inline constexpr int RhythmBlockV4Size = 44;
inline constexpr int MelodyBlockV4Size = 29;

#pragma pack(push, 1)
struct TExerciseSetupRecV4 {
    uint8_t Tag[16] = {};
    uint8_t ChordIdentification[ItemBlockV4Size] = {};    // exercise 1
    uint8_t ChordInversions[ItemBlockV4Size] = {};        // exercise 7
    uint8_t IntervalIdentification[ItemBlockV4Size] = {}; // exercise 2
    uint8_t IntervalComparison[ItemBlockV4Size] = {};     // exercise 3
    uint8_t ScaleIdentification[ItemBlockV4Size] = {};    // exercise 8
    uint8_t RhythmImitation[RhythmBlockV4Size] = {};      // exercise 4
    uint8_t RhythmReading[RhythmBlockV4Size] = {};        // exercise 5
    uint8_t RhythmErrorDetection[RhythmBlockV4Size] = {}; // exercise 6
    uint8_t MelodicDictation[MelodyBlockV4Size] = {};     // exercise 9
    uint8_t ChordProgressions[ItemBlockV4Size] = {};      // exercise 10
    uint8_t Unused = 0;
};

inline constexpr int ItemBlockV2Size = 50;
inline constexpr int RhythmBlockV2Size = 30;
inline constexpr int MelodyBlockV2Size = 29;

struct TExerciseSetupRecV2 {
    uint8_t Tag[16] = {};
    uint8_t ChordIdentification[ItemBlockV2Size] = {};    // exercise 1
    uint8_t ChordInversions[ItemBlockV2Size] = {};        // exercise 7
    uint8_t IntervalIdentification[ItemBlockV2Size] = {}; // exercise 2
    uint8_t IntervalComparison[ItemBlockV2Size] = {};     // exercise 3
    uint8_t ScaleIdentification[ItemBlockV2Size] = {};    // exercise 8
    uint8_t RhythmImitation[RhythmBlockV2Size] = {};      // exercise 4
    uint8_t RhythmReading[RhythmBlockV2Size] = {};        // exercise 5
    uint8_t RhythmErrorDetection[RhythmBlockV2Size] = {}; // exercise 6
    uint8_t MelodicDictation[MelodyBlockV2Size] = {};     // exercise 9
};
#pragma pack(pop)

static_assert(sizeof(TExerciseSetupRecV4) == 670);
static_assert(offsetof(TExerciseSetupRecV4, ChordInversions) == 98);
static_assert(offsetof(TExerciseSetupRecV4, IntervalIdentification) == 180);
static_assert(offsetof(TExerciseSetupRecV4, IntervalComparison) == 262);
static_assert(offsetof(TExerciseSetupRecV4, ScaleIdentification) == 344);
static_assert(offsetof(TExerciseSetupRecV4, RhythmImitation) == 426);
static_assert(offsetof(TExerciseSetupRecV4, RhythmReading) == 470);
static_assert(offsetof(TExerciseSetupRecV4, RhythmErrorDetection) == 514);
static_assert(offsetof(TExerciseSetupRecV4, MelodicDictation) == 558);
static_assert(offsetof(TExerciseSetupRecV4, ChordProgressions) == 587);
static_assert(offsetof(TExerciseSetupRecV4, Unused) == 669);
static_assert(sizeof(TExerciseSetupRecV2) == 385);
static_assert(offsetof(TExerciseSetupRecV2, ChordInversions) == 66);
static_assert(offsetof(TExerciseSetupRecV2, ScaleIdentification) == 216);
static_assert(offsetof(TExerciseSetupRecV2, RhythmImitation) == 266);
static_assert(offsetof(TExerciseSetupRecV2, RhythmReading) == 296);
static_assert(offsetof(TExerciseSetupRecV2, RhythmErrorDetection) == 326);
static_assert(offsetof(TExerciseSetupRecV2, MelodicDictation) == 356);

// Offset and size of an exercise's block in the version-4 record (size 0: no place, as for 11, 12).
int ExerciseBlockOffsetV4(int Exercise);
int ExerciseBlockSizeV4(int Exercise);
// Copies an exercise's version-4 block into Rec at its place; exercises without a place do nothing.
void StoreExerciseBlockV4(int Exercise, const void* Block, TExerciseSetupRecV4& Rec);

// The built-in version-4 record every version-4 record starts from.
const TExerciseSetupRecV4& SetupTemplateV4();

// Takes a version-2 record from the bytes of a file of FileSize bytes: 385 or 386 bytes as one
// piece, or 388 bytes with a pad byte after each rhythm block. False for any other size.
bool ReadSetupV2(const QByteArray& Data, qint64 FileSize, TExerciseSetupRecV2& Old);

// The five version-4 answer flags of an item or melody block.
struct TV4AnswerFlags {
    uint8_t Devices = 0; // bit 7: fixed devices, bits 0..3 buttons, piano, guitar, staff
    uint8_t PlayTone = 0;
    uint8_t FirstTone = 0;
    uint8_t KeySignature = 0;
    uint8_t AutoAnswer = 0;
};

TV4AnswerFlags PermissionsToV4Flags(const TAnswerPermissions& P);
// Sets P from version-4 flags; AutoNewDelay and Reserved keep their values.
void V4FlagsToPermissions(const TV4AnswerFlags& Flags, TAnswerPermissions& P);

// Version 4 from the current blocks (V points at the version-4 block of the exercise).
void KeyBlockToV4(const TItemExerciseSetup& B, uint8_t* V);
void ItemBlockToV4(int Exercise, const TItemExerciseSetup& B, uint8_t* V);
void RhythmBlockToV4(const TRhythmExerciseSetup& B, uint8_t* V, const TV4RhythmExtras& Extras);
void MelodyBlockToV4(const TMelodyExerciseSetup& B, uint8_t* V);

// The current blocks from version 4 (B holds the exercise's default block beforehand).
void ItemBlockFromV4(int Exercise, const uint8_t* V, TItemExerciseSetup& B);
void RhythmBlockFromV4(const uint8_t* V, TRhythmExerciseSetup& B);
void MelodyBlockFromV4(const uint8_t* V, TMelodyExerciseSetup& B);

// Version 2 to version 4, block by block.
void ConvertItemBlockV2(int Exercise, const uint8_t* Old, uint8_t* V);
void ConvertRhythmBlockV2(const uint8_t* Old, uint8_t* V);
void ConvertMelodyBlockV2(const uint8_t* Old, uint8_t* V);
// The item number (1..60) a version-2 item (1..28) of an exercise becomes; 0 for none.
int ItemNumberFromV2(int Exercise, int OldItem);

void ConvertSetupV2ToV4(const TExerciseSetupRecV2& Old, TExerciseSetupRecV4& Rec);
// Setup := the default setup with the version-4 blocks converted in (clamped; 11 and 12 default).
void ConvertSetupV4ToV5(const TExerciseSetupRecV4& Old, TExerciseSetupRec& Setup);
void ConvertSetupV5ToV4(const TExerciseSetupRec& Setup, TExerciseSetupRecV4& Rec, const TV4RhythmExtras& Extras = {});
// Converts one exercise's block (1..10 except none) of Rec into Setup, starting from the default
// block; 0, 11 and 12 (and other numbers) do nothing.
void ConvertLessonBlockV4(int Exercise, const TExerciseSetupRecV4& Rec, TExerciseSetupRec& Setup);

} // namespace kv
