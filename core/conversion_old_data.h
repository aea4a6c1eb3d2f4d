#pragma once
// Data of the version-4 program: tutor lessons, the smaller definitions table, the custom items
// file "Chord.dat" and the result files "Result/UserNNN.dat". Each reader works over the bytes of
// the old file and refuses or skips what is damaged; the results are the current records' bytes.
#include "core/conversion.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv {

struct TDefinitionsTable;

// ----- byte layout of the current definitions table (54,360 bytes) -----
namespace DefinitionsLayout {
inline constexpr int TableSize = 54360;
inline constexpr int BlockSize = 12120; // chords, inversions, intervals, scales
inline constexpr int EntrySize = 48;    // 12 tones of 4 bytes
inline constexpr int Entries = 120;
inline constexpr int CountsAt = 5760;        // within a block
inline constexpr int NamesAt = 5880;         // within a block; 52-byte names
inline constexpr int NameSize = 52;          // length byte + at most 51
inline constexpr int ProgressionsAt = 48480; // entries; counts at +5760, no names
// Block offset of the item kind of an exercise (1 chords, 7 inversions, 2 intervals, 8 scales,
// 10 progressions); -1 for other exercises.
int BlockOf(int Exercise);
} // namespace DefinitionsLayout

namespace OldDefinitionsLayout {
inline constexpr int TableSize = 26940;
inline constexpr int BlockSize = 6000; // chords 0, inversions 6000, intervals 12000, scales 18000
inline constexpr int EntrySize = 48;
inline constexpr int Entries = 60;
inline constexpr int CountsAt = 2880;
inline constexpr int NamesAt = 2940; // 51-byte names (length byte + at most 50)
inline constexpr int NameSize = 51;
inline constexpr int ProgressionsAt = 24000; // 60 entries, counts at 26880
inline constexpr int ProgressionCountsAt = 26880;
} // namespace OldDefinitionsLayout

// A tone count above 12 cannot be held by an entry: counts read from files are cut to this.
inline constexpr int MaxDefinitionTones = 12;

// Copies entries 1..60 (entry, count, name) of the older table into Table (54,360 bytes) and sets
// the counts and name lengths of entries 61..120 to 0. Counts are cut to 12 tones.
void ConvertDefinitionsV4(const uint8_t* Old, uint8_t* Table);
void ConvertDefinitionsV4(const uint8_t* Old, TDefinitionsTable& Table);

// ----- tutor lessons of the version-4 tutors -----
inline constexpr int LessonSetupSize = 166;

// Converts the version-4 block of an older lesson of exercise slot 1..10 into the lesson's current
// block (166 bytes; the exercise's block from its default, clamped, the rest 0). False (Block
// untouched) for any other slot.
bool ConvertOlderLessonBlock(int Exercise, const uint8_t* V4Block, uint8_t* Block);
// Hands ConvertOlderLessonBlock and ConvertDefinitionsV4 to the tutor reader.
void InstallTutorConversions();

// ----- custom items of the older version ("Chord.dat", 106-byte records) -----
inline constexpr int ChordRecordSize = 106;

struct TOldChordImport {
    int Taken = 0;   // records laid into the table
    int Skipped = 0; // records of other kinds, built-in items, item numbers above 120, bad counts
};

// The six inversion words of the language (root position, inversions 1..5).
using TInversionWords = std::array<QByteArray, 6>;

// Lays the records of an older "Chord.dat" over Table: chords from item 28, inversions from 27,
// scales from 32, progressions all; intervals are not taken. Taken inversions get the name of their
// chord + " (" + the lower-case inversion word + ")", cut to 51 bytes. A short last record is ignored.
TOldChordImport LoadOldChordRecords(const QByteArray& File, uint8_t* Table, const TInversionWords& Words);

// ----- results of the older version -----
inline constexpr int OldResultSize = 380;
inline constexpr int ResultRecSize = 294;
inline constexpr int ResultDetailSize = 56;

// "Result/User" + the user id padded to three digits + ".dat".
QString OldResultFileName(int UserId);

// The first user-defined item of the older catalogue of an exercise (chords 28, intervals 26,
// inversions 27, scales 32, progressions 1); 0 for exercises without items.
int OldFirstUserItem(int Exercise);

// Score as a percentage of the answers, cut down (Score × 100 div Answered), 0 when nothing was
// answered.
int ScorePercent(int Score, int Answered);

// The name of item i of an exercise from the working table; progressions get their chord symbols
// from the namer (when one is given), anything else "?".
using ProgressionNamer = std::function<QByteArray(const uint8_t* Table, int Item)>;
QByteArray OldResultItemName(int Exercise, int Item, const uint8_t* Table, const ProgressionNamer& Namer = {});

struct TConvertedResult {
    std::array<uint8_t, ResultRecSize> Rec{};                   // the current result record, check value 0
    std::vector<std::array<uint8_t, ResultDetailSize>> Details; // detail entries
};

// Converts one 380-byte older result. False for a record whose exercise number is not 1..12.
bool ConvertOldResult(const uint8_t* Old, const uint8_t* Table, TConvertedResult& Out,
                      const ProgressionNamer& Namer = {});

struct TOldResultScan {
    std::vector<TConvertedResult> Results;
    int Skipped = 0; // damaged records (exercise outside 1..12)
    bool ShortTail = false;
};

// Converts every whole record of an older result file; a short last record is ignored.
TOldResultScan ConvertOldResultFile(const QByteArray& File, const uint8_t* Table, const ProgressionNamer& Namer = {});

} // namespace kv

namespace kv {

// Takes over the results of an older user: every whole record of Folder + OldResultFileName(OldUserId)
// that the current user's list does not hold yet (same exercise and first start) is added to the
// list (sorted by key) as the current user's, flagged as taken over. When any was added the user's
// result file is moved aside, the list is written, and the copy is deleted; when the writing fails the
// copy is put back, so no stored result is lost. Returns the number of results added.
int ImportOldResults(const std::string& Folder, uint16_t OldUserId, uint16_t UserId, const uint8_t* Table,
                     const ProgressionNamer& Namer = {});

} // namespace kv

namespace kv {

// What taking over a version-4 installation needs from the rest of the program.
struct TVersion4ImportServices {
    // The value "InstallDir1" of the machine-wide key \SOFTWARE\Tembrix\Kvintaris (read only);
    // empty when it is missing.
    std::function<std::string()> InstallDirValue;
    // The table the older custom items go into: Definitions, or SavedDefinitions while a tutor's own
    // table is in use (54,360 bytes); nullptr when there is none.
    std::function<uint8_t*()> TargetDefinitions;
    // Writes the user items of that table to "Chord.da5".
    std::function<bool()> SaveCustomChords;
    // The chord symbols of a progression of a table, for result details.
    ProgressionNamer Namer;
    // The six inversion words of the language (root position, inversions 1..5).
    std::function<TInversionWords()> InversionWords;
};
TVersion4ImportServices& Version4Import();

// The older data folder: InstallDir1 + "/" + "Data/" when that folder exists; False (Folder empty)
// otherwise.
bool ReadOldInstallFolder(std::string& Folder);
// Takes over the custom items ("Chord.dat") and the results of older user 1 for the current user.
// Returns the number of results taken over. Nothing is ever written into the older folder.
int ImportVersion4Data(const std::string& Folder, uint16_t UserId);

} // namespace kv
