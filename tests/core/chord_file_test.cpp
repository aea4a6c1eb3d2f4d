/*
 * Tests the chord file, a run of fixed-size little-endian records, each keyed by kind and item.
 * Decoding and encoding round-trip the fixture byte for byte. ApplyChordRecords takes user items
 * into a definitions table, skips built-in and unknown ones, counts damaged ones and reports a
 * cut-off tail. StoreChordRecord overwrites every record with the same kind and item, or appends
 * one. CustomChordRecords picks what the writer saves by comparing the table with the counts noted
 * at load. LoadCustomChords and SaveCustomChords are run in a private data folder, with scripted
 * dialogs recording any message shown.
 */
#include "core/chord_file.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/data_files.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"

namespace kv {
namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// From the counts checked below, the fixture holds good, built-in, unknown and damaged records and
// ends in a cut-off record.
const std::string kFixture = std::string(KV_TEST_DATA) + "/music/Chord.da5";

// Tone i gets pitch firstPitch + 2*i, for at most 12 tones: Record(Chords, 40, 3, 60) gives
// pitches 60, 62, 64.
TChordFileRecord Record(DefinitionKind kind, int item, int count, int firstPitch, const char* name = "")
{
    TChordFileRecord r;
    r.kind = static_cast<uint8_t>(kind);
    r.item = static_cast<uint16_t>(item);
    r.count = static_cast<uint8_t>(count);
    for (int i = 0; i < count && i < 12; ++i)
        r.entry.tones[i].pitch = static_cast<int8_t>(firstPitch + 2 * i);
    SetNameText(r.name, name);
    return r;
}

TEST(ChordFileRecords, BytesAreLittleEndianAtTheirOffsets)
{
    const std::vector<uint8_t> bytes = ReadBytes(kFixture);
    // The checks below read at least the first two records.
    ASSERT_GE(bytes.size(), 2 * kChordRecordSize);
    const TChordFileRecord first = DecodeChordRecord(bytes.data());
    EXPECT_EQ(first.kind, 1);
    EXPECT_EQ(first.count, 3);
    EXPECT_EQ(first.item, 27);
    // The unused field is kept on decode, so re-encoding reproduces the fixture's first record
    // exactly.
    EXPECT_EQ(first.unused, 0xBEEF);
    EXPECT_EQ(first.entry.tones[1].pitch, 63);
    EXPECT_EQ(first.entry.tones[1].accidental, 1);
    EXPECT_EQ(first.entry.tones[0].guitarString, 5);
    EXPECT_EQ(NameText(first.name), "Built-in");

    uint8_t again[kChordRecordSize];
    EncodeChordRecord(first, again);
    EXPECT_EQ(std::memcmp(again, bytes.data(), kChordRecordSize), 0);

    // Item 0x1234 lands at bytes 2 and 3, low byte first.
    TChordFileRecord big = Record(DefinitionKind::Progressions, 0x1234, 2, 60);
    EncodeChordRecord(big, again);
    EXPECT_EQ(again[2], 0x34);
    EXPECT_EQ(again[3], 0x12);
}

TEST(ChordFileRecords, ReadingTakesUserItemsAndSkipsDamagedOnes)
{
    const std::vector<uint8_t> bytes = ReadBytes(kFixture);
    static TDefinitionsTable table;
    table = DefaultDefinitions();
    const ChordFileReadResult r = ApplyChordRecords(bytes.data(), bytes.size(), table);
    EXPECT_EQ(r.applied, 5); // chord 28, progression 3, interval 38, inversion 27, scale 33
    EXPECT_EQ(r.damaged, 2); // count 13, item 300
    EXPECT_EQ(r.skipped, 2); // built-in chord 27, unknown kind 5
    EXPECT_TRUE(r.truncatedTail);

    // Chord 27 is built in and stays; chord 28 is taken with its name.
    EXPECT_EQ(std::memcmp(&table.Chords.entries[26], &DefaultDefinitions().Chords.entries[26], 48), 0);
    // The skipped built-in chord 27 keeps its built-in name as well as its tones.
    EXPECT_EQ(NameText(table.Chords.names[26]), "mi9");
    EXPECT_EQ(table.Chords.counts[27], 3);
    EXPECT_EQ(table.Chords.entries[27].tones[2].pitch, 68);
    EXPECT_EQ(NameText(table.Chords.names[27]), "Minor (b6)");
    // A progression record replaces built-in progression 3.
    EXPECT_EQ(table.Progressions.counts[2], 2);
    EXPECT_EQ(table.Progressions.entries[2].tones[0].pitch, 65);
    // Intervals are read though they are never written.
    EXPECT_EQ(table.Intervals.counts[37], 2);
    EXPECT_EQ(NameText(table.Intervals.names[37]), "Octave + 11");
    // Inversion records do not change names.
    EXPECT_EQ(table.Inversions.counts[26], 3);
    EXPECT_EQ(NameText(table.Inversions.names[26]), "");
    // A deleted item is removed.
    EXPECT_EQ(table.Scales.counts[32], 0);
    // The damaged scale 40 was not touched.
    EXPECT_EQ(table.Scales.counts[39], 0);
}

TEST(ChordFileRecords, BytesThatOthersIndexWithAreClamped)
{
    TChordFileRecord inv = Record(DefinitionKind::Inversions, 30, 3, 60);
    inv.entry.tones[0].chord = 130; // no such chord type
    inv.entry.tones[1].chord = 9;   // no such inversion
    inv.entry.tones[2].guitarString = 40;
    TChordFileRecord prog = Record(DefinitionKind::Progressions, 5, 2, 60);
    prog.entry.tones[1].chord = 180;
    std::vector<uint8_t> image;
    StoreChordRecord(image, inv);
    StoreChordRecord(image, prog);
    static TDefinitionsTable table{};
    // Applied over an all-zero table, so every value checked comes from the records.
    ApplyChordRecords(image.data(), image.size(), table);
    // Out-of-range chord bytes become 255, while the bad inversion and string bytes become 0; the
    // progression's chord 180 also becomes 255.
    EXPECT_EQ(table.Inversions.entries[29].tones[0].chord, 255);
    EXPECT_EQ(table.Inversions.entries[29].tones[1].chord, 0);
    EXPECT_EQ(table.Inversions.entries[29].tones[2].guitarString, 0);
    EXPECT_EQ(table.Progressions.entries[4].tones[1].chord, 255);
}

TEST(ChordFileRecords, WhatTheWriterStores)
{
    static TDefinitionsTable table;
    table = DefaultDefinitions();
    TLoadedItemCounts loaded;
    CopyItemCounts(table, loaded);
    // Chord 40 is new, so it is written after the four built-in chord slots that count as user
    // slots.
    table.Chords.counts[39] = 3; // a new chord 40
    SetNameText(table.Chords.names[39], "Mine");
    loaded.Scales[49] = 7;          // scale 50 existed when the file was read and is gone now
    table.Intervals.counts[50] = 2; // intervals are never written

    const std::vector<TChordFileRecord> records = CustomChordRecords(table, loaded);
    // Built-in slots that count as user slots: chords 28..31 and progressions 1..35.
    ASSERT_EQ(records.size(), 4u + 1u + 1u + 35u);
    EXPECT_EQ(records[0].kind, 1);
    EXPECT_EQ(records[0].item, 28);
    EXPECT_EQ(NameText(records[0].name), "Neapolitan sixth");
    EXPECT_EQ(records[4].item, 40);
    EXPECT_EQ(NameText(records[4].name), "Mine");
    EXPECT_EQ(records[5].kind, 8);
    EXPECT_EQ(records[5].item, 50);
    // A gone item is written with count 0, so a later load clears it.
    EXPECT_EQ(records[5].count, 0);
    EXPECT_EQ(records[6].kind, 10);
    EXPECT_EQ(records[6].item, 1);
    EXPECT_EQ(records[6].name.length, 0); // progressions carry no name
    EXPECT_EQ(records.back().item, 35);
    for (const TChordFileRecord& r : records)
        EXPECT_EQ(r.unused, 0);
}

TEST(ChordFileRecords, StoringOverwritesInPlaceOrAppends)
{
    std::vector<uint8_t> image;
    StoreChordRecord(image, Record(DefinitionKind::Chords, 40, 3, 60, "a"));
    // Same item but another kind: a second record, since the key is kind plus item.
    StoreChordRecord(image, Record(DefinitionKind::Scales, 40, 8, 60, "b"));
    EXPECT_EQ(image.size(), 2 * kChordRecordSize);
    // Same kind and item: overwritten in place, and the size stays at two records.
    StoreChordRecord(image, Record(DefinitionKind::Chords, 40, 4, 62, "c"));
    EXPECT_EQ(image.size(), 2 * kChordRecordSize);
    EXPECT_EQ(DecodeChordRecord(image.data()).count, 4);
    EXPECT_EQ(DecodeChordRecord(image.data() + kChordRecordSize).kind, 8);

    // A cut-off record at the end is dropped before appending, so new records stay aligned.
    image.resize(image.size() + 30, 0x77);
    // Before this store the image is 2 records plus 30 bytes. The 30 are dropped and one record is
    // appended, giving 3 records.
    StoreChordRecord(image, Record(DefinitionKind::Chords, 41, 3, 60, "d"));
    ASSERT_EQ(image.size(), 3 * kChordRecordSize);
    EXPECT_EQ(DecodeChordRecord(image.data() + 2 * kChordRecordSize).item, 41);

    // Two records of the same item (an older file may hold them) are both overwritten: the reader
    // applies the last one, so overwriting only the first would lose the change.
    std::vector<uint8_t> twice;
    StoreChordRecord(twice, Record(DefinitionKind::Chords, 50, 3, 60, "old"));
    uint8_t dup[kChordRecordSize];
    EncodeChordRecord(Record(DefinitionKind::Chords, 50, 3, 48, "older"), dup);
    twice.insert(twice.end(), dup, dup + kChordRecordSize);
    StoreChordRecord(twice, Record(DefinitionKind::Chords, 50, 5, 70, "new"));
    static TDefinitionsTable table{};
    ApplyChordRecords(twice.data(), twice.size(), table);
    EXPECT_EQ(NameText(table.Chords.names[49]), "new");
    EXPECT_EQ(table.Chords.counts[49], 5);
}

// Each test gets a fresh private program and data folder, the default definitions and cleared load
// counts.
class ChordFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
        ASSERT_TRUE(ForceDirectories(root + "prog"));
        InitFolderPathsAt(root + "prog", root + "xdg/Kvintaris/");
        ASSERT_TRUE(EnsureDataFolders());
        table = DefaultDefinitions();
        LoadedItemCounts = {};
    }
    QTemporaryDir dir;
    std::string root;
    ScopedScriptedDialogs dialogs;
    // Shared by every test of the fixture, so SetUp resets it each time.
    static inline TDefinitionsTable table;
};

TEST_F(ChordFileOnDisk, AMissingFileIsCreatedEmptyAndChangesNothing)
{
    // A missing file is created empty and counts as a successful load.
    EXPECT_TRUE(LoadCustomChords(table));
    EXPECT_TRUE(FileExists(ChordFilePath()));
    EXPECT_EQ(ReadBytes(ChordFilePath()).size(), 0u);
    EXPECT_EQ(std::memcmp(&table, &DefaultDefinitions(), sizeof table), 0);
    // The load counts come from the table even when the file holds no records.
    EXPECT_EQ(LoadedItemCounts.Chords[30], 4); // filled from the table (French sixth)
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(ChordFileOnDisk, ADamagedFileLoadsTheGoodRecordsAndSaysSoOnce)
{
    WriteBytes(ChordFilePath(), ReadBytes(kFixture));
    EXPECT_TRUE(LoadCustomChords(table));
    EXPECT_EQ(NameText(table.Chords.names[27]), "Minor (b6)");
    ASSERT_EQ(dialogs.shown().size(), 1u);
    // One message names the file, though the fixture has two damaged records and a cut-off tail.
    EXPECT_NE(dialogs.shown()[0].text.find("Chord.da5"), std::string::npos);
    EXPECT_EQ(LoadedItemCounts.Chords[27], 3);
    EXPECT_EQ(LoadedItemCounts.Progressions[2], 2);
}

TEST_F(ChordFileOnDisk, SavingTwiceKeepsTheLengthAndDeletedItemsAreWrittenEmpty)
{
    ASSERT_TRUE(LoadCustomChords(table));
    table.Chords.counts[39] = 3;
    table.Chords.entries[39] = table.Chords.entries[0];
    SetNameText(table.Chords.names[39], "My chord");
    ASSERT_TRUE(SaveCustomChords(table));
    const size_t length = ReadBytes(ChordFilePath()).size();
    // 40 records: chords 28..31, chord 40 and progressions 1..35.
    EXPECT_EQ(length, (4 + 1 + 35) * kChordRecordSize);
    ASSERT_TRUE(SaveCustomChords(table));
    // The second save overwrites records in place rather than appending, so the length does not
    // change.
    EXPECT_EQ(ReadBytes(ChordFilePath()).size(), length);

    // Reload: chord 40 is back. Delete it, save: its record now has count 0, and a later load clears it.
    table = DefaultDefinitions();
    ASSERT_TRUE(LoadCustomChords(table));
    EXPECT_EQ(NameText(table.Chords.names[39]), "My chord");
    table.Chords.counts[39] = 0;
    ASSERT_TRUE(SaveCustomChords(table));
    // Deleting keeps chord 40's record, now with count 0, so the length is still the same.
    EXPECT_EQ(ReadBytes(ChordFilePath()).size(), length);

    static TDefinitionsTable fresh;
    fresh = DefaultDefinitions();
    // Set non-zero before loading, to show that the count-0 record clears it.
    fresh.Chords.counts[39] = 9;
    ASSERT_TRUE(LoadCustomChords(fresh));
    EXPECT_EQ(fresh.Chords.counts[39], 0);
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(ChordFileOnDisk, ACutOffEndIsRepairedBeforeAppending)
{
    std::vector<uint8_t> bytes;
    StoreChordRecord(bytes, Record(DefinitionKind::Scales, 60, 8, 60, "Scale 60"));
    // 17 stray bytes leave a cut-off record at the end, which the load reports once.
    bytes.resize(bytes.size() + 17, 0xAA);
    WriteBytes(ChordFilePath(), bytes);
    ASSERT_TRUE(LoadCustomChords(table));
    ASSERT_EQ(dialogs.shown().size(), 1u);
    ASSERT_TRUE(SaveCustomChords(table));
    const std::vector<uint8_t> after = ReadBytes(ChordFilePath());
    // Saving drops the cut-off bytes before appending, so the file holds whole records only.
    EXPECT_EQ(after.size() % kChordRecordSize, 0u);
    static TDefinitionsTable again;
    again = DefaultDefinitions();
    const ChordFileReadResult r = ApplyChordRecords(after.data(), after.size(), again);
    EXPECT_EQ(r.damaged, 0);
    EXPECT_FALSE(r.truncatedTail);
    EXPECT_EQ(NameText(again.Scales.names[59]), "Scale 60");
}

} // namespace
} // namespace kv
