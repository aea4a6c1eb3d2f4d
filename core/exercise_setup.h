#pragma once
// The exercise setup record: everything a teacher or student can set for the twelve exercises,
// one fixed 1,579-byte record, and the ".kvr" files that hold one (current, 4.0 and 2.0 forms).
#include "core/answer_permissions.h"
#include "core/rhythm_setup.h"

#include <QByteArray>
#include <QString>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace kv {

static_assert(std::endian::native == std::endian::little, "setup records are stored little-endian");

#pragma pack(push, 1)
// The key block: keys (or root tones), key order, position and root range. The same 18 bytes
// stand in the item blocks, the melody block and the program's default exercise options.
struct TSetupKeyBlock {
    uint8_t KeyFlags[12] = {}; // flag k: the key with k - 6 accidentals (0 six flats .. 11 five sharps)
    uint8_t Reserved = 0;
    uint8_t KeyOrder = 0;     // 0 random, 1 clockwise, 2 counter-clockwise
    uint8_t RootToneMode = 0; // 1: the flags choose root tones instead of keys
    uint8_t Position = 0;     // 0 any tone, 1 scale tone, 2 steps 1/4/5, 3 diatonic interval, 4 root
    uint8_t UpperLimit = 0;   // highest root, MIDI note
    uint8_t LowerLimit = 0;   // lowest root, MIDI note
};

// The settings of one item exercise (exercises 1, 7, 2, 3, 8, 10 and 12).
struct TItemExerciseSetup {
    uint8_t Items[120] = {}; // byte i-1 set: item i is asked
    uint8_t PlayTogether = 0;
    uint8_t PlayUp = 0;
    uint8_t PlayDown = 0;
    uint8_t RangeChoice = 0; // bits 0-3 range preset, bit 4 use the key block
    TSetupKeyBlock Keys;
    uint8_t SameRoot = 0;              // interval comparison: both intervals share one root
    uint8_t Tonic = 0;                 // bits 0-3 play the tonic, bits 4-7 1 base tones, 2 cadence, 3 root chord
    uint8_t Inversions = 0;            // chord identification: 0 root position, 1 any, 2 never root position
    uint8_t ProgressionInversions = 0; // progressions: 0 root position, 1 last chord root, 2 random
    uint8_t ProgressionRootBass = 0;
    uint8_t RemoveFifth = 0;
    uint8_t Reserved[2] = {};
    TAnswerPermissions Permissions;
};

// The settings of melodic dictation (exercise 9).
struct TMelodyExerciseSetup {
    uint8_t ToneCount = 0;       // tones of a melody without rhythm, 1..11
    uint8_t LargestInterval = 0; // 1 second .. 7 octave
    uint8_t Ambit = 0;           // same scale as LargestInterval
    uint8_t Scale = 0;           // 0..49 scale number - 1; 50..55 a chord progression
    uint8_t RangeChoice = 0;     // as in the item block
    TSetupKeyBlock Keys;
    uint8_t NoteValues[5] = {}; // whole, half, quarter, eighth, sixteenth allowed
    uint8_t Reserved1 = 0;
    uint8_t RhythmPatterns[8] = {}; // special patterns 1..8
    uint8_t RhythmOptions[8] = {};  // copied to rhythm block bytes 46..53
    uint8_t Tonic = 0;
    uint8_t Rhythm = 0; // 1: the melody has a rhythm
    uint8_t Bars = 0;   // rhythm mode: 4/4 bars, 1..4
    uint8_t Swing = 0;  // bit 0 swung eighths, bit 1 swung sixteenths
    uint8_t Reserved2[4] = {};
    TAnswerPermissions Permissions;
};

struct TExerciseSetupRec {
    uint8_t Tag[16] = {};                      // length-prefixed, at most 15 bytes: "Kvintaris 5.0"
    TItemExerciseSetup ChordIdentification;    // exercise 1
    TItemExerciseSetup ChordInversions;        // exercise 7
    TItemExerciseSetup IntervalIdentification; // exercise 2
    TItemExerciseSetup IntervalComparison;     // exercise 3
    TItemExerciseSetup ScaleIdentification;    // exercise 8
    TRhythmExerciseSetup RhythmImitation;      // exercise 4
    TRhythmExerciseSetup RhythmReading;        // exercise 5
    TRhythmExerciseSetup RhythmErrorDetection; // exercise 6
    TMelodyExerciseSetup MelodicDictation;     // exercise 9
    TItemExerciseSetup ChordProgressions;      // exercise 10
    TRhythmExerciseSetup RhythmDictation;      // exercise 11
    TItemExerciseSetup IntervalSinging;        // exercise 12
};
#pragma pack(pop)

static_assert(std::is_trivially_copyable_v<TExerciseSetupRec>);
static_assert(sizeof(TSetupKeyBlock) == 18);
static_assert(sizeof(TItemExerciseSetup) == 166);
static_assert(offsetof(TItemExerciseSetup, RangeChoice) == 123);
static_assert(offsetof(TItemExerciseSetup, Keys) == 124);
static_assert(offsetof(TItemExerciseSetup, SameRoot) == 142);
static_assert(offsetof(TItemExerciseSetup, Tonic) == 143);
static_assert(offsetof(TItemExerciseSetup, ProgressionInversions) == 145);
static_assert(offsetof(TItemExerciseSetup, Permissions) == 150);
static_assert(sizeof(TMelodyExerciseSetup) == 69);
static_assert(offsetof(TMelodyExerciseSetup, Keys) == 5);
static_assert(offsetof(TMelodyExerciseSetup, NoteValues) == 23);
static_assert(offsetof(TMelodyExerciseSetup, RhythmPatterns) == 29);
static_assert(offsetof(TMelodyExerciseSetup, RhythmOptions) == 37);
static_assert(offsetof(TMelodyExerciseSetup, Tonic) == 45);
static_assert(offsetof(TMelodyExerciseSetup, Bars) == 47);
static_assert(offsetof(TMelodyExerciseSetup, Permissions) == 53);
static_assert(sizeof(TExerciseSetupRec) == 1579);
static_assert(offsetof(TExerciseSetupRec, ChordIdentification) == 16);
static_assert(offsetof(TExerciseSetupRec, ChordInversions) == 182);
static_assert(offsetof(TExerciseSetupRec, IntervalIdentification) == 348);
static_assert(offsetof(TExerciseSetupRec, IntervalComparison) == 514);
static_assert(offsetof(TExerciseSetupRec, ScaleIdentification) == 680);
static_assert(offsetof(TExerciseSetupRec, RhythmImitation) == 846);
static_assert(offsetof(TExerciseSetupRec, RhythmReading) == 929);
static_assert(offsetof(TExerciseSetupRec, RhythmErrorDetection) == 1012);
static_assert(offsetof(TExerciseSetupRec, MelodicDictation) == 1095);
static_assert(offsetof(TExerciseSetupRec, ChordProgressions) == 1164);
static_assert(offsetof(TExerciseSetupRec, RhythmDictation) == 1330);
static_assert(offsetof(TExerciseSetupRec, IntervalSinging) == 1413);

inline constexpr const char* SetupTagV5 = "Kvintaris 5.0";
inline constexpr const char* SetupTagV4 = "Kvintaris 4.0";
inline constexpr const char* SetupTagV2 = "Kvintaris 2.0";
inline constexpr const char* AutosaveSetupName = "CustomAutosave.kvr";

// Length-prefixed byte strings of a fixed capacity (Capacity = bytes after the length byte).
void SetLengthPrefixed(uint8_t* Field, int Capacity, const QByteArray& Text);
QByteArray LengthPrefixedText(const uint8_t* Field, int Capacity);
bool LengthPrefixedIs(const uint8_t* Field, int Capacity, const char* Text);

// The kind of block an exercise has.
enum class SetupBlockKind { None, Item, Rhythm, Melody };
SetupBlockKind ExerciseBlockKind(int Exercise);
// Offset and size of an exercise's block in the 1,579-byte record; size 0 for numbers outside 1..12.
int ExerciseBlockOffset(int Exercise);
int ExerciseBlockSize(int Exercise);

// The item block of exercise 1, 2, 3, 7, 8, 10 or 12 (nullptr for the others).
TItemExerciseSetup* ItemBlockOf(TExerciseSetupRec& Setup, int Exercise);
const TItemExerciseSetup* ItemBlockOf(const TExerciseSetupRec& Setup, int Exercise);
// The rhythm block of exercise 4, 5, 6 or 11 (nullptr for the others).
TRhythmExerciseSetup* RhythmBlockOf(TExerciseSetupRec& Setup, int Exercise);
const TRhythmExerciseSetup* RhythmBlockOf(const TExerciseSetupRec& Setup, int Exercise);
// The permissions of exercise 1..12's block (nullptr for other numbers).
TAnswerPermissions* PermissionsOf(TExerciseSetupRec& Setup, int Exercise);

// Copies an exercise's own block (166, 83 or 69 bytes) into Setup at that exercise's place;
// numbers outside 1..12 do nothing.
void StoreExerciseBlock(int Exercise, const void* Block, TExerciseSetupRec& Setup);
// Copies an exercise's block out of Setup (Block must hold the block's size).
void FetchExerciseBlock(int Exercise, const TExerciseSetupRec& Setup, void* Block);

// True when the 1,579 bytes differ.
bool ExerciseSetupChanged(const TExerciseSetupRec& A, const TExerciseSetupRec& B);

// The program's built-in key block (all keys, position 3, roots 53..72).
TSetupKeyBlock BuiltInKeyBlock();
// The built-in key block with the root range of a range preset (RangeChoice and 15: 0 one octave
// 55..66, 1 two octaves 50..73, 2 three octaves 48..83; other presets keep 53..72).
TSetupKeyBlock DefaultKeyBlockForRange(uint8_t RangeChoice);

// The built-in setup and the current one.
const TExerciseSetupRec& DefaultExerciseSetup();
extern TExerciseSetupRec ExerciseSetup;

// Brings every block of a setup read from a file into the ranges its consumers index with.
void ClampItemSetup(int Exercise, TItemExerciseSetup& Block);
void ClampMelodySetup(TMelodyExerciseSetup& Block);
void ClampKeyBlock(TSetupKeyBlock& Keys);
void ClampExerciseSetup(TExerciseSetupRec& Setup);

// ----- setup files -----

enum class SetupReadResult {
    Ok,
    NoFileName, // empty file name
    Missing,    // the file does not exist or cannot be opened
    Unknown,    // no known version
    Damaged,    // a known version whose record the file does not hold whole (cut short)
    OutOfRange, // a current-version record holding a value no setup can have
};

// The first value of Setup that lies outside what a setup can hold (a flag other than 0 or 1, a
// count, limit, index or permission byte beyond its range), in words ("" when there is none).
std::string ExerciseSetupProblem(const TExerciseSetupRec& Setup);

// Reads a ".kvr" file in any of its forms from its first bytes (Data) and its size in bytes
// (FileSize; -1 = Data is the whole file). On failure Setup is untouched. A current-version record
// with a value no setup can have is refused (OutOfRange; Problem, when given, receives what is
// wrong); the older forms are converted, and their values brought into range.
SetupReadResult ParseExerciseSetupFile(const QByteArray& Data, TExerciseSetupRec& Setup, qint64 FileSize = -1,
                                       std::string* Problem = nullptr);

// The file a stored setup name means: "$$COMMON$$\" expanded and confined to the common folder
// (empty when the name climbs out of it).
QString ExpandSetupPath(const QString& FileName);

// Reads a setup file; True exactly when Setup now holds a current-version record. Unless Quiet a
// missing file ("File does not exist:"), an unknown or a damaged one is reported in a message box
// that names the file.
// A missing file is never created. On failure Setup is untouched.
bool ReadExerciseSetupFile(const QString& FileName, TExerciseSetupRec& Setup, bool Quiet);
SetupReadResult ReadExerciseSetupFileResult(const QString& FileName, TExerciseSetupRec& Setup,
                                            std::string* Problem = nullptr);

struct SetupFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Two settings the version-4 form stores in every rhythm block.
struct TV4RhythmExtras {
    uint8_t AutoShowRhythm = 0;
    uint8_t PlayRhythmWithMetronome = 0;
};

// The bytes of a setup file: the current form (tag set to "Kvintaris 5.0") or the 670-byte
// version-4 form.
QByteArray ExerciseSetupFileBytes(const TExerciseSetupRec& Setup, bool AsVersion4, const TV4RhythmExtras& Extras = {});
// Writes Setup to FileName (marker expanded), replacing the file atomically. Throws SetupFileError.
void WriteExerciseSetupFile(const QString& FileName, const TExerciseSetupRec& Setup, bool AsVersion4,
                            const TV4RhythmExtras& Extras = {});
// Writes ExerciseSetup (its tag becomes "Kvintaris 5.0" for the current form); the version-4 form
// takes its two rhythm extras from the current user's settings. Throws SetupFileError.
void WriteSetupFile(const QString& FileName, bool AsVersion4);

// True when FileName, trimmed, is empty or contains "CustomAutosave.kvr".
bool IsAutosaveSetup(const QString& FileName);
// The name the window shows for a setup file: the language's "Customized" for an autosave name,
// else the file name without its folder.
QString SetupDisplayName(const QString& FileName);
QString SetupDisplayName(const QString& FileName, const QString& Customized);
// The autosave file in a private data folder, and in the current user's (PrivatePath).
QString AutosaveSetupPath(const QString& Folder);
QString AutosaveSetupPath();

} // namespace kv
