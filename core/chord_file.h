#pragma once
// "Chord.da5": the user's own chords, inversions, scales and progressions (and edits of the built-in
// progressions), a sequence of 106-byte records without header in the data folder. Records are
// overwritten in place or appended; a deleted item is written with tone count 0.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/definitions.h"

namespace kv {

#pragma pack(push, 1)
struct TChordFileRecord {
    uint8_t kind = 0;    // 1 chords, 2 intervals, 7 inversions, 8 scales, 10 progressions
    uint8_t count = 0;   // tone count; 0 = the item was deleted
    uint16_t item = 0;   // 1..120, little-endian
    uint16_t unused = 0; // ignored on reading, written as 0
    TChordEntry entry{};
    TItemName name{}; // kinds 1, 2, 7, 8; empty for progressions
};
#pragma pack(pop)
static_assert(sizeof(TChordFileRecord) == 106);
static_assert(offsetof(TChordFileRecord, item) == 2);
static_assert(offsetof(TChordFileRecord, entry) == 6);
static_assert(offsetof(TChordFileRecord, name) == 54);

constexpr size_t kChordRecordSize = sizeof(TChordFileRecord);

// File name below the data folder.
inline constexpr const char* kChordFileName = "Chord.da5";
// The path of "Chord.da5" (DataPath() + "Chord.da5").
std::string ChordFilePath();

// Record <-> bytes (little-endian whatever the machine).
TChordFileRecord DecodeChordRecord(const uint8_t* bytes);
void EncodeChordRecord(const TChordFileRecord& record, uint8_t* bytes);

// What reading a file image did.
struct ChordFileReadResult {
    int applied = 0;            // records laid over the table
    int skipped = 0;            // records of other kinds or of built-in items (skipped by design)
    int damaged = 0;            // records with a tone count above 12 or an item above 120 (skipped)
    bool truncatedTail = false; // the file ends in a part of a record (ignored)
    bool anyBad() const { return damaged > 0 || truncatedTail; }
};

// Lays the whole records of a file image over table: chords from item 28, intervals from 38,
// inversions from 27, scales from 32, progressions from 1. Chords, intervals and scales take the
// name too. Chord and string bytes that consumers index with are clamped.
ChordFileReadResult ApplyChordRecords(const uint8_t* data, size_t size, TDefinitionsTable& table);

// The records SaveCustomChords writes, in order: chords 28..120, inversions 27..120, scales
// 32..120, progressions 1..120, each when its count is not 0 or its loaded count was not 0.
std::vector<TChordFileRecord> CustomChordRecords(const TDefinitionsTable& table, const TLoadedItemCounts& loaded);

// Stores a record into a file image: overwrites every record with the same kind and item number,
// or appends when there is none. A part-record at the end is cut off first, so appended records
// stay aligned.
void StoreChordRecord(std::vector<uint8_t>& image, const TChordFileRecord& record);

// Reads "Chord.da5" over table and fills LoadedItemCounts from it (also when the file cannot be
// opened). Damaged records are skipped and reported once. False when the file could not be read.
bool LoadCustomChords(TDefinitionsTable& table);
// Writes the user items of table into "Chord.da5" (language text 5031 heads the error messages).
// False, after a message, when it could not be written.
bool SaveCustomChords(const TDefinitionsTable& table);

} // namespace kv
