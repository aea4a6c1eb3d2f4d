/*
 * Reads and writes the custom chord file, a run of fixed-size records that each carry a definition
 * kind, an item number, a tone count, an entry and a name. Loading decodes each whole record into
 * the definitions table, skips unknown kinds and built-in items, counts damaged records and clamps
 * index bytes, then keeps the table's item counts as the loaded ones. Saving makes one record for
 * each user item that has tones now or had them when loaded. Each record overwrites every record
 * in the file with the same kind and item, or is appended, so other records in the file stay as
 * they are.
 */
#include "core/chord_file.h"

#include <cstring>
#include <map>
#include <utility>

#include "core/data_files.h"
#include "core/texts_fallback.h"
#include "platform/dialogs.h"

namespace kv {

std::string ChordFilePath() { return DataPath() + kChordFileName; }

// Item and unused are read as little-endian 16-bit values, so bytes 0x2A 0x00 give item 42 on any
// host; the entry from byte 6 and the name from byte 54 are copied raw.
TChordFileRecord DecodeChordRecord(const uint8_t* b)
{
    TChordFileRecord r;
    r.kind = b[0];
    r.count = b[1];
    r.item = static_cast<uint16_t>(b[2] | b[3] << 8);
    r.unused = static_cast<uint16_t>(b[4] | b[5] << 8);
    std::memcpy(&r.entry, b + 6, sizeof r.entry);
    std::memcpy(&r.name, b + 54, sizeof r.name);
    return r;
}

void EncodeChordRecord(const TChordFileRecord& r, uint8_t* b)
{
    b[0] = r.kind;
    b[1] = r.count;
    b[2] = static_cast<uint8_t>(r.item & 0xFF);
    b[3] = static_cast<uint8_t>(r.item >> 8);
    b[4] = static_cast<uint8_t>(r.unused & 0xFF);
    b[5] = static_cast<uint8_t>(r.unused >> 8);
    std::memcpy(b + 6, &r.entry, sizeof r.entry);
    std::memcpy(b + 54, &r.name, sizeof r.name);
}

namespace {

// Keeps the bytes that other code indexes with inside their ranges.
void ClampEntry(DefinitionKind kind, TChordEntry& e)
{
    for (TChordTone& t : e.tones) {
        // A string number above 8 is reset to 0.
        if (t.guitarString > 8)
            t.guitarString = 0;
    }
    // For inversions, the first tone's chord must be an item below kMaxItems or 255, and the
    // second tone's chord at most 5; for progressions, every tone's chord must be below kMaxItems
    // or 255.
    if (kind == DefinitionKind::Inversions) {
        if (e.tones[0].chord >= kMaxItems && e.tones[0].chord != 255)
            e.tones[0].chord = 255;
        if (e.tones[1].chord > 5)
            e.tones[1].chord = 0;
    } else if (kind == DefinitionKind::Progressions) {
        for (TChordTone& t : e.tones)
            if (t.chord >= kMaxItems)
                t.chord = 255;
    }
}

} // namespace

ChordFileReadResult ApplyChordRecords(const uint8_t* data, size_t size, TDefinitionsTable& table)
{
    ChordFileReadResult result;
    // A partial record at the end is ignored: 2.5 records' worth of bytes gives 2 records and
    // truncatedTail set.
    const size_t whole = size / kChordRecordSize;
    result.truncatedTail = size % kChordRecordSize != 0;
    for (size_t i = 0; i < whole; ++i) {
        TChordFileRecord r = DecodeChordRecord(data + i * kChordRecordSize);
        if (!IsKnownKind(r.kind)) {
            ++result.skipped;
            continue;
        }
        const auto kind = static_cast<DefinitionKind>(r.kind);
        if (r.item > kMaxItems || r.count > kMaxItemTones) {
            ++result.damaged;
            continue;
        }
        // Records for built-in items are skipped, so the file cannot change them.
        if (r.item < FirstUserItem(kind)) {
            ++result.skipped;
            continue;
        }
        ClampEntry(kind, r.entry);
        ItemCount(table, kind, r.item) = r.count;
        ItemEntry(table, kind, r.item) = r.entry;
        // Only these three kinds take their name from the file; the names of inversions and
        // progressions are left as they are.
        if (kind == DefinitionKind::Chords || kind == DefinitionKind::Intervals || kind == DefinitionKind::Scales)
            SetNameText(ItemName(table, kind, r.item), NameText(r.name));
        ++result.applied;
    }
    return result;
}

// An item whose count is now 0 but was not 0 when loaded still gets a record, so a deleted item is
// stored with count 0 over its old record. Intervals are not saved.
std::vector<TChordFileRecord> CustomChordRecords(const TDefinitionsTable& table, const TLoadedItemCounts& loaded)
{
    std::vector<TChordFileRecord> records;
    for (DefinitionKind kind :
         {DefinitionKind::Chords, DefinitionKind::Inversions, DefinitionKind::Scales, DefinitionKind::Progressions}) {
        const uint8_t* was = LoadedCountsOf(loaded, kind);
        for (int item = FirstUserItem(kind); item <= kMaxItems; ++item) {
            const uint8_t count = ItemCount(table, kind, item);
            // The loaded counts are indexed from zero, so item 1 is at was[0].
            if (count == 0 && was[item - 1] == 0)
                continue;
            TChordFileRecord r;
            r.kind = static_cast<uint8_t>(kind);
            r.count = count;
            r.item = static_cast<uint16_t>(item);
            r.entry = ItemEntry(table, kind, item);
            if (kind != DefinitionKind::Progressions)
                SetNameText(r.name, NameText(ItemName(table, kind, item)));
            records.push_back(r);
        }
    }
    return records;
}

namespace {

// Where the records of one file lie, by kind and item.
class RecordIndex {
public:
    // Keys come from the raw kind and item bytes, the same layout DecodeChordRecord reads.
    // Duplicate records keep all their positions, in file order.
    explicit RecordIndex(const std::vector<uint8_t>& image)
    {
        const size_t whole = image.size() / kChordRecordSize;
        for (size_t i = 0; i < whole; ++i) {
            const uint8_t* b = image.data() + i * kChordRecordSize;
            positions_[Key(b[0], static_cast<uint16_t>(b[2] | b[3] << 8))].push_back(i);
        }
        records_ = whole;
    }
    const std::vector<size_t>* Find(uint8_t kind, uint16_t item) const
    {
        auto it = positions_.find(Key(kind, item));
        return it == positions_.end() ? nullptr : &it->second;
    }
    // The new record takes the next position after the last whole record, and later lookups of its
    // key find it there.
    size_t Append(uint8_t kind, uint16_t item)
    {
        positions_[Key(kind, item)].push_back(records_);
        return records_++;
    }
    size_t records() const { return records_; }

private:
    static uint32_t Key(uint8_t kind, uint16_t item) { return uint32_t(kind) << 16 | item; }
    std::map<uint32_t, std::vector<size_t>> positions_;
    size_t records_ = 0;
};

} // namespace

void StoreChordRecord(std::vector<uint8_t>& image, const TChordFileRecord& record)
{
    // The partial tail is dropped first, so an appended record starts on a record boundary.
    image.resize(image.size() / kChordRecordSize * kChordRecordSize);
    uint8_t bytes[kChordRecordSize];
    EncodeChordRecord(record, bytes);
    RecordIndex index(image);
    // Every copy of the record is overwritten, so all of them agree afterwards.
    if (const std::vector<size_t>* at = index.Find(record.kind, record.item)) {
        for (size_t i : *at)
            std::memcpy(image.data() + i * kChordRecordSize, bytes, kChordRecordSize);
        return;
    }
    image.insert(image.end(), bytes, bytes + kChordRecordSize);
}

bool LoadCustomChords(TDefinitionsTable& table)
{
    bool ok = false;
    {
        DataFile file = OpenDataFileForRead(ChordFilePath());
        if (file) {
            const std::vector<uint8_t> image = file.ReadAll();
            file.Close();
            const ChordFileReadResult r = ApplyChordRecords(image.data(), image.size(), table);
            if (r.anyBad()) {
                std::string text = std::string(kChordFileName) + " is damaged: ";
                if (r.damaged > 0)
                    text += std::to_string(r.damaged)
                        + " record(s) with a tone count above 12 or an item number "
                          "above 120 were skipped";
                if (r.truncatedTail)
                    text += std::string(r.damaged > 0 ? "; " : "") + "the file ends in an incomplete record";
                text += ". The other items were loaded.";
                ShowMessage(text);
            }
            // Counts as loaded even when records were skipped or the tail was cut; false only when
            // the file could not be opened.
            ok = true;
        }
    }
    // This runs whether or not the file was read. After a missing file, the loaded counts are the
    // table's current ones, and a later save writes only the items that have tones.
    CopyItemCounts(table, LoadedItemCounts);
    return ok;
}

bool SaveCustomChords(const TDefinitionsTable& table)
{
    const std::string errorPrefix = CoreText(5031);
    const std::vector<TChordFileRecord> records = CustomChordRecords(table, LoadedItemCounts);
    DataFile file = OpenDataFileForWrite(ChordFilePath(), errorPrefix);
    if (!file)
        return false;
    // The existing records are read through the write handle to find where each kind and item
    // already lies.
    const std::vector<uint8_t> image = file.ReadAll();
    auto fail = [&](const std::string& step) {
        const std::string path = file.path();
        file.Close();
        ShowMessage((errorPrefix.empty() ? std::string() : errorPrefix + "\n") + step + " " + path);
        return false;
    };
    // A part-record at the end would shift every appended record: cut it off.
    const long long whole = static_cast<long long>(image.size() / kChordRecordSize * kChordRecordSize);
    // The file is truncated only when it ends in a partial record.
    if (whole != static_cast<long long>(image.size()) && !file.Truncate(whole))
        return fail("Could not repair the end of");
    RecordIndex index(image);
    uint8_t bytes[kChordRecordSize];
    for (const TChordFileRecord& r : records) {
        EncodeChordRecord(r, bytes);
        // With no existing copy, the position is index.records(). With 10 whole records, that is
        // record 10, at byte 10 * kChordRecordSize, the end of the file.
        std::vector<size_t> targets;
        if (const std::vector<size_t>* at = index.Find(r.kind, r.item))
            targets = *at;
        else
            targets.push_back(index.Append(r.kind, r.item));
        for (size_t i : targets) {
            // Positions are not in order, so each write seeks to its own record first.
            if (!file.Seek(static_cast<long long>(i * kChordRecordSize))
                || file.Write(bytes, kChordRecordSize) != static_cast<long long>(kChordRecordSize))
                return fail("Could not write to");
        }
    }
    // A failed flush is reported with the same message as a failed write.
    if (!file.Flush())
        return fail("Could not write to");
    file.Close();
    return true;
}

} // namespace kv
