/*
 * Tests the converters for each older on-disk format: the definitions table, lesson setup blocks,
 * whole tutor files read through the tutor reader, custom item records, result file names and
 * scores, and single results and whole result files. The helpers build byte images from
 * little-endian 16-bit words and length-prefixed strings at fixed offsets, and they read converted
 * output back the same way. Most tests build one hand-made image and check the fields that should
 * move, be cut or be dropped. The last test feeds seeded random noise to every converter and
 * checks that counts and length limits hold for any input.
 */
#include "core/conversion_old_data.h"
#include "core/tutor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace kv;
namespace N = DefinitionsLayout;
namespace O = OldDefinitionsLayout;

namespace {

// Writes v as a little-endian word: 300 (0x012C) becomes 0x2C at at and 0x01 at at + 1. Only the
// low 16 bits are kept.
void PutWord(QByteArray& b, int at, int v)
{
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Writes a length byte and then the text with no terminator. The caller must make sure both fit in
// the field.
void PutString(QByteArray& b, int at, const char* s)
{
    b[at] = static_cast<char>(std::strlen(s));
    std::memcpy(b.data() + at + 1, s, std::strlen(s));
}

// Reads a little-endian word, so the bytes 0x4B 0x00 give 75.
int WordAt(const uint8_t* p) { return p[0] | (p[1] << 8); }

QByteArray StringAt(const uint8_t* p) { return QByteArray(reinterpret_cast<const char*>(p + 1), p[0]); }

std::vector<uint8_t> EmptyTable() { return std::vector<uint8_t>(N::TableSize, 0); }

// Item is 1-based, so item 1 goes to slot 0. The count 3 gives the slot the tone count a defined
// chord has, and the name is where the converters read chord names.
void SetChordName(std::vector<uint8_t>& t, int item, const char* name)
{
    uint8_t* at = t.data() + N::NamesAt + (item - 1) * N::NameSize;
    at[0] = static_cast<uint8_t>(std::strlen(name));
    std::memcpy(at + 1, name, std::strlen(name));
    t[N::CountsAt + item - 1] = 3;
}

// One 106-byte "Chord.dat" record.
QByteArray ChordRecord(int kind, int count, int item, const char* name, int tone0byte2 = 0, int tone1byte2 = 0)
{
    // Tones sit 4 bytes apart from offset 6, which puts 64 at 10 and 67 at 14. Byte 2 of the first
    // two tones carries the inversion data described for ChordDatRecord.
    QByteArray r(ChordRecordSize, '\0');
    r[0] = static_cast<char>(kind);
    r[1] = static_cast<char>(count);
    PutWord(r, 2, item);
    r[6] = 60;
    r[6 + 2] = static_cast<char>(tone0byte2);
    r[6 + 4] = 64;
    r[6 + 4 + 2] = static_cast<char>(tone1byte2);
    r[6 + 8] = 67;
    PutString(r, 54, name);
    return r;
}

// One 380-byte older result.
QByteArray OldResult(int user, int exercise, int lesson, int score, int answered)
{
    // Older layout: user at 0, exercise at 2, start double at 4, tutor name at 28, lesson name at
    // 80, lesson word at 132, score at 134, answered at 136, and item word pairs from 138.
    QByteArray r(OldResultSize, '\0');
    PutWord(r, 0, user);
    PutWord(r, 2, exercise);
    const double start = 46000.5;
    std::memcpy(r.data() + 4, &start, 8);
    PutString(r, 28, "Old tutor");
    PutString(r, 80, "Lesson 3");
    PutWord(r, 132, lesson);
    PutWord(r, 134, score);
    PutWord(r, 136, answered);
    return r;
}

void SetOldItem(QByteArray& r, int item, int first, int second)
{
    // Item n uses the words at 138 + (n - 1) * 4 and the 2 bytes after, so item 30 uses 254 and
    // 256.
    PutWord(r, 138 + (item - 1) * 4, first);
    PutWord(r, 138 + (item - 1) * 4 + 2, second);
}

// Indexed by inversion number, starting at root position. The mixed capitals show that the
// converter lower-cases the word: "First Inversion" appears as "first inversion".
const TInversionWords kWords = {"Root position",   "First Inversion",  "Second inversion",
                                "Third inversion", "Fourth inversion", "Fifth inversion"};

} // namespace

TEST(ConversionOldData, DefinitionsTable)
{
    QByteArray old(O::TableSize, '\0');
    // Chord entry 1: C E G named "Dur"; entry 60 with a damaged count and name length.
    old[0] = 60;
    old[4] = 64;
    old[8] = 67;
    old[O::CountsAt + 0] = 3;
    PutString(old, O::NamesAt, "Dur");
    // Damaged entry 60: count 200 and name length 255.
    old[O::CountsAt + 59] = static_cast<char>(200);
    old[O::NamesAt + 59 * O::NameSize] = static_cast<char>(255);
    // Scale entry 2, progression entry 5.
    old[3 * O::BlockSize + O::EntrySize] = 62;
    old[3 * O::BlockSize + O::CountsAt + 1] = 8;
    PutString(old, 3 * O::BlockSize + O::NamesAt + O::NameSize, "Dorian");
    old[O::ProgressionsAt + 4 * O::EntrySize] = 67;
    old[O::ProgressionCountsAt + 4] = 2;

    // Filling with 0xEE shows any byte the converter fails to write.
    std::vector<uint8_t> table(N::TableSize, 0xEE);
    ConvertDefinitionsV4(reinterpret_cast<const uint8_t*>(old.constData()), table.data());
    EXPECT_EQ(table[0], 60);
    EXPECT_EQ(table[8], 67);
    EXPECT_EQ(table[N::CountsAt], 3);
    EXPECT_EQ(StringAt(table.data() + N::NamesAt), QByteArray("Dur"));
    // Too many tones are cut to MaxDefinitionTones, and a name length of 255 is cut to the 50
    // bytes the older field holds.
    EXPECT_EQ(table[N::CountsAt + 59], MaxDefinitionTones);
    EXPECT_EQ(table[N::NamesAt + 59 * N::NameSize], 50); // cut to the old field
    EXPECT_EQ(table[3 * N::BlockSize + N::EntrySize], 62);
    EXPECT_EQ(table[3 * N::BlockSize + N::CountsAt + 1], 8);
    EXPECT_EQ(StringAt(table.data() + 3 * N::BlockSize + N::NamesAt + N::NameSize), QByteArray("Dorian"));
    EXPECT_EQ(table[N::ProgressionsAt + 4 * N::EntrySize], 67);
    EXPECT_EQ(table[N::ProgressionsAt + N::CountsAt + 4], 2);
    // The new table has 120 entries per block. Counts and name lengths of entries 61 to 120 must
    // be zeroed in all four blocks and in the progressions, since the older data has no such
    // entries.
    for (int b = 0; b < 4; ++b)
        for (int e = 60; e < 120; ++e) {
            EXPECT_EQ(table[b * N::BlockSize + N::CountsAt + e], 0);
            EXPECT_EQ(table[b * N::BlockSize + N::NamesAt + e * N::NameSize], 0);
        }
    for (int e = 60; e < 120; ++e)
        EXPECT_EQ(table[N::ProgressionsAt + N::CountsAt + e], 0);
}

TEST(ConversionOldData, TutorLessonBlocks)
{
    // A 130-byte older lesson setup for exercise 1, converted into a LessonSetupSize block.
    uint8_t v[130] = {};
    v[0] = 1;   // item 1
    v[2] = 1;   // item 3
    v[61] = 1;  // play up
    v[71] = 33; // two sharps
    v[80] = 70;
    v[81] = 50;
    uint8_t block[LessonSetupSize];
    // 0xCC marks bytes the converter leaves unwritten.
    std::memset(block, 0xCC, sizeof block);
    ASSERT_TRUE(ConvertOlderLessonBlock(1, v, block));
    TItemExerciseSetup b;
    std::memcpy(static_cast<void*>(&b), block, sizeof b);
    EXPECT_EQ(b.Items[0], 1);
    EXPECT_EQ(b.Items[1], 0);
    EXPECT_EQ(b.Items[2], 1);
    EXPECT_EQ(b.PlayUp, 1);
    // Older key choice 33 must set key flag 8.
    EXPECT_EQ(b.Keys.KeyFlags[8], 1);
    EXPECT_EQ(b.Keys.UpperLimit, 70);
    // The older range byte 50 becomes range choice 16.
    EXPECT_EQ(b.RangeChoice, 16);

    // A rhythm lesson fills 83 bytes; the rest of the 166 is zero.
    uint8_t r4[130] = {};
    r4[3] = 1;
    r4[22] = 1;
    r4[26] = 120;
    r4[27] = 2;
    // Exercise 5 is a rhythm lesson. Tempo and bars come from bytes 26 and 27.
    ASSERT_TRUE(ConvertOlderLessonBlock(5, r4, block));
    TRhythmExerciseSetup r;
    std::memcpy(static_cast<void*>(&r), block, sizeof r);
    EXPECT_EQ(int(r.Tempo), 120);
    EXPECT_EQ(r.Bars, 2);
    EXPECT_EQ(r.PlainValues[2], 1);
    for (int i = 83; i < LessonSetupSize; ++i)
        EXPECT_EQ(block[i], 0);

    // Only the first byte is 7 and the rest are zero. Exercises 11 and 0 are rejected without
    // writing anything, which is seen by the 7 staying in place.
    uint8_t untouched[LessonSetupSize] = {7};
    EXPECT_FALSE(ConvertOlderLessonBlock(11, v, untouched));
    EXPECT_FALSE(ConvertOlderLessonBlock(0, v, untouched));
    EXPECT_EQ(untouched[0], 7);
}

TEST(ConversionOldData, OlderTutorFileThroughTheTutorReader)
{
    InstallTutorConversions();
    // Header: title, lesson-start words 1, 2 (one lesson of exercise 1), format word at 388.
    QByteArray file(448, '\0');
    PutString(file, 0, "Old course");
    PutWord(file, 348, 1);
    // Lesson-start word 0 is 1 and words 1 to 19 are 2, so exercise 1 owns exactly one lesson.
    for (int w = 1; w < 20; ++w)
        PutWord(file, 348 + 2 * w, 2);
    PutWord(file, 388, 24229);
    // Older definitions: chord 30 (a user item in the older version) with a black key spelled plainly.
    QByteArray table(O::TableSize, '\0');
    table[29 * O::EntrySize] = 61;
    table[O::CountsAt + 29] = 3;
    PutString(table, O::NamesAt + 29 * O::NameSize, "Old chord");
    file += table;
    // One lesson of exercise 1 asking chord 30, then its text.
    QByteArray lesson(448, '\0');
    PutString(lesson, 0, "Lesson one");
    lesson[308] = 80;
    lesson[309] = 60;
    PutWord(lesson, 310, 10);
    lesson[316 + 29] = 1;
    lesson[316 + 71] = 30; // key choice 30: the single key of one flat
    lesson[316 + 80] = 72;
    lesson[316 + 81] = 53;
    PutWord(lesson, 446, 5);
    file += lesson + "Hello";

    ParsedTutor parsed;
    std::string error;
    ASSERT_TRUE(ParseTutorImage(reinterpret_cast<const uint8_t*>(file.constData()), static_cast<size_t>(file.size()),
                                "old.tut", 0, parsed, error))
        << error;
    ASSERT_EQ(parsed.Lessons[1].size(), 1u);
    const TTutorLessonRec& rec = parsed.Lessons[1][0]->Rec;
    EXPECT_EQ(rec.PassMark, 80);
    EXPECT_EQ(rec.QuestionCount, 10);
    TItemExerciseSetup b;
    std::memcpy(static_cast<void*>(&b), rec.Setup.Bytes, sizeof b);
    EXPECT_EQ(b.Items[29], 1);
    // Key choice 30 must set flag 5 alone and not flag 6.
    EXPECT_EQ(b.Keys.KeyFlags[5], 1);
    EXPECT_EQ(b.Keys.KeyFlags[6], 0);
    // Chord 30 is a user item in the older version, so the file brings its own converted
    // definitions. The black key 61 gets spelling byte 1, a flat.
    EXPECT_TRUE(parsed.NeedsOwnDefinitions);
    EXPECT_EQ(parsed.Definitions[29 * N::EntrySize], 61);
    EXPECT_EQ(parsed.Definitions[29 * N::EntrySize + 1], 1); // spelled as a flat
    EXPECT_EQ(parsed.Definitions[N::CountsAt + 29], 3);
    EXPECT_EQ(StringAt(parsed.Definitions.data() + N::NamesAt + 29 * N::NameSize), QByteArray("Old chord"));
    Tutor() = TutorServices();
}

TEST(ConversionOldData, CustomItems)
{
    std::vector<uint8_t> table = EmptyTable();
    SetChordName(table, 1, "Major");
    QByteArray file;
    // Chord 27 and scale 31 are skipped as built-in, while chord 28 and scale 32 are taken.
    // Inversions 27, 30 and 31 are all taken. That makes 6 taken and 6 skipped, and the 50-byte
    // tail is counted in neither.
    file += ChordRecord(1, 3, 27, "Built-in");        // built-in chord: skipped
    file += ChordRecord(1, 3, 28, "Sus chord");       // taken
    file += ChordRecord(2, 2, 40, "Interval");        // intervals are not taken
    file += ChordRecord(7, 3, 27, "", 27, 1);         // inversion of chord 28, first inversion
    file += ChordRecord(7, 3, 30, "", 0, 2);          // inversion of chord 1, second inversion
    file += ChordRecord(7, 3, 31, "", 255, 0);        // no chord: no name
    file += ChordRecord(8, 7, 31, "Built-in scale");  // skipped
    file += ChordRecord(8, 7, 32, "My scale");        // taken
    file += ChordRecord(10, 2, 3, "");                // progression 3 replaced
    file += ChordRecord(1, 3, 121, "Too far");        // damaged: skipped
    file += ChordRecord(1, 13, 50, "Too many tones"); // damaged: skipped
    file += ChordRecord(9, 3, 50, "Unknown kind");    // skipped
    file += QByteArray(50, '\x01');                   // short last record: ignored
    const TOldChordImport r = LoadOldChordRecords(file, table.data(), kWords);
    EXPECT_EQ(r.Taken, 6);
    EXPECT_EQ(r.Skipped, 6);

    const uint8_t* chords = table.data() + N::BlockOf(1);
    // Slot 26 is item 27, the skipped built-in chord, so it stays empty.
    EXPECT_EQ(chords[N::CountsAt + 26], 0);
    EXPECT_EQ(chords[N::CountsAt + 27], 3);
    EXPECT_EQ(StringAt(chords + N::NamesAt + 27 * N::NameSize), QByteArray("Sus chord"));
    // Slot 27 is item 28. Its second tone, 4 bytes into the entry, is 64.
    EXPECT_EQ(chords[27 * N::EntrySize + 4], 64);
    EXPECT_EQ(chords[N::CountsAt + 120 - 1], 0);
    EXPECT_EQ(chords[N::CountsAt + 49], 0);
    EXPECT_EQ(table[N::BlockOf(2) + N::CountsAt + 39], 0);
    const uint8_t* inv = table.data() + N::BlockOf(7);
    // The name is built from the base chord's name and the lower-cased inversion word.
    EXPECT_EQ(StringAt(inv + N::NamesAt + 26 * N::NameSize), QByteArray("Sus chord (first inversion)"));
    EXPECT_EQ(StringAt(inv + N::NamesAt + 29 * N::NameSize), QByteArray("Major (second inversion)"));
    // With base 255 there is no chord to name, so the name stays empty while the count is still
    // stored.
    EXPECT_EQ(inv[N::NamesAt + 30 * N::NameSize], 0);
    EXPECT_EQ(inv[N::CountsAt + 30], 3);
    const uint8_t* scales = table.data() + N::BlockOf(8);
    EXPECT_EQ(scales[N::CountsAt + 30], 0);
    EXPECT_EQ(StringAt(scales + N::NamesAt + 31 * N::NameSize), QByteArray("My scale"));
    EXPECT_EQ(table[N::ProgressionsAt + N::CountsAt + 2], 2);

    // Long names are cut to 51 bytes.
    std::vector<uint8_t> t2 = EmptyTable();
    // The chord name is 54 bytes, so with the inversion word added the inversion name runs past
    // the limit and is cut to 51.
    SetChordName(t2, 1, "Dominant seventh with flat nine and sharp eleven added");
    LoadOldChordRecords(ChordRecord(7, 3, 27, "", 0, 3), t2.data(), kWords);
    EXPECT_EQ(t2[N::BlockOf(7) + N::NamesAt + 26 * N::NameSize], 51);
}

TEST(ConversionOldData, ResultFileNames)
{
    // Numbers are padded to three digits, and longer numbers are kept whole.
    EXPECT_EQ(OldResultFileName(1), QString("Result/User001.dat"));
    EXPECT_EQ(OldResultFileName(42), QString("Result/User042.dat"));
    EXPECT_EQ(OldResultFileName(1234), QString("Result/User1234.dat"));
    EXPECT_EQ(ScorePercent(6, 8), 75);
    // Integer division rounds down: 2 * 100 / 3 = 66. Zero answered gives 0 instead of dividing by
    // zero.
    EXPECT_EQ(ScorePercent(2, 3), 66); // score x 100 div answered
    EXPECT_EQ(ScorePercent(5, 0), 0);
}

TEST(ConversionOldData, Results)
{
    std::vector<uint8_t> table = EmptyTable();
    SetChordName(table, 30, "Chord thirty");

    // Melodic dictation: score 6 of 8 becomes 75.
    TConvertedResult r;
    QByteArray m = OldResult(1, 9, 0, 6, 8);
    ASSERT_TRUE(ConvertOldResult(reinterpret_cast<const uint8_t*>(m.constData()), table.data(), r));
    // In the converted record, items and score shift by 2: the score percent is at 136, answered
    // at 138, the lesson question count at 134, and items start at 140.
    EXPECT_EQ(WordAt(r.Rec.data() + 2), 9);
    EXPECT_EQ(WordAt(r.Rec.data() + 136), 75);
    EXPECT_EQ(WordAt(r.Rec.data() + 138), 8);
    EXPECT_EQ(WordAt(r.Rec.data() + 134), 0); // no lesson: no lesson question count
    EXPECT_EQ(StringAt(r.Rec.data() + 28), QByteArray("Old tutor"));
    EXPECT_EQ(StringAt(r.Rec.data() + 80), QByteArray("Lesson 3"));
    double start = 0;
    std::memcpy(&start, r.Rec.data() + 4, 8);
    EXPECT_EQ(start, 46000.5);

    // A chord result: built-in items copied, item 30 with a second word becomes a detail.
    QByteArray c = OldResult(1, 1, 4, 7, 10);
    SetOldItem(c, 1, 3, 4);
    SetOldItem(c, 27, 1, 2);
    SetOldItem(c, 28, 5, 0); // second word 0: no detail
    SetOldItem(c, 30, 1, 2);
    ASSERT_TRUE(ConvertOldResult(reinterpret_cast<const uint8_t*>(c.constData()), table.data(), r));
    EXPECT_EQ(WordAt(r.Rec.data() + 132), 4);
    EXPECT_EQ(WordAt(r.Rec.data() + 134), 10); // in a lesson: its question count
    EXPECT_EQ(WordAt(r.Rec.data() + 136), 7);
    EXPECT_EQ(WordAt(r.Rec.data() + 140), 3);
    EXPECT_EQ(WordAt(r.Rec.data() + 142), 4);
    // Item 27's second word stays in its slot, at 140 + 26 * 4 + 2.
    EXPECT_EQ(WordAt(r.Rec.data() + 140 + 26 * 4 + 2), 2);
    // Items 28 to 37 are zero. Item 28 had a second word of 0, and item 30 moved into a detail.
    for (int i = 28; i <= 37; ++i)
        EXPECT_EQ(WordAt(r.Rec.data() + 140 + (i - 1) * 4), 0) << i;
    ASSERT_EQ(r.Details.size(), 1u);
    // A detail holds the first word, the second word, and then the name taken from the table.
    EXPECT_EQ(WordAt(r.Details[0].data()), 1);
    EXPECT_EQ(WordAt(r.Details[0].data() + 2), 2);
    EXPECT_EQ(StringAt(r.Details[0].data() + 4), QByteArray("Chord thirty"));
    EXPECT_EQ(WordAt(r.Rec.data() + 288), 1);
    EXPECT_EQ(WordAt(r.Rec.data() + 290), 0);

    // Intervals: no details; interval comparison keeps all 37 items.
    QByteArray i2 = OldResult(1, 2, 0, 5, 5);
    // Exercise 2 (intervals) never makes details, even for item 30.
    SetOldItem(i2, 30, 1, 1);
    ASSERT_TRUE(ConvertOldResult(reinterpret_cast<const uint8_t*>(i2.constData()), table.data(), r));
    EXPECT_TRUE(r.Details.empty());
    QByteArray i3 = OldResult(1, 3, 0, 5, 5);
    SetOldItem(i3, 37, 9, 9);
    ASSERT_TRUE(ConvertOldResult(reinterpret_cast<const uint8_t*>(i3.constData()), table.data(), r));
    // Exercise 3 keeps item 37's pair in its slot at 140 + 36 * 4.
    EXPECT_EQ(WordAt(r.Rec.data() + 140 + 36 * 4), 9);

    // Progressions: every result is a detail, named by the namer.
    QByteArray p = OldResult(1, 10, 0, 3, 4);
    SetOldItem(p, 2, 3, 4);
    // The namer receives the table and the item number. Without a namer, the call on 637 names the
    // detail "?".
    const ProgressionNamer namer = [](const uint8_t*, int item) { return QByteArray("P") + QByteArray::number(item); };
    ASSERT_TRUE(ConvertOldResult(reinterpret_cast<const uint8_t*>(p.constData()), table.data(), r, namer));
    EXPECT_EQ(WordAt(r.Rec.data() + 136), 75);
    ASSERT_EQ(r.Details.size(), 1u);
    EXPECT_EQ(StringAt(r.Details[0].data() + 4), QByteArray("P2"));
    ASSERT_TRUE(ConvertOldResult(reinterpret_cast<const uint8_t*>(p.constData()), table.data(), r));
    EXPECT_EQ(StringAt(r.Details[0].data() + 4), QByteArray("?"));

    // Exercise 4 gives no name, and items 0 and 121 fall outside 1 to 120. Each gives "?".
    EXPECT_EQ(OldResultItemName(4, 1, table.data()), QByteArray("?"));
    EXPECT_EQ(OldResultItemName(1, 0, table.data()), QByteArray("?"));
    EXPECT_EQ(OldResultItemName(1, 121, table.data()), QByteArray("?"));
}

TEST(ConversionOldData, ResultFileKeepsGoodRecords)
{
    std::vector<uint8_t> table = EmptyTable();
    // Exercises 0 and 99 are out of range and skipped. The 200-byte tail is shorter than 380 and
    // only sets ShortTail.
    QByteArray file = OldResult(1, 4, 0, 80, 1) + OldResult(1, 0, 0, 1, 1) + OldResult(1, 99, 0, 1, 1)
        + OldResult(1, 12, 0, 3, 4) + QByteArray(200, '\x05');
    const TOldResultScan scan = ConvertOldResultFile(file, table.data());
    ASSERT_EQ(scan.Results.size(), 2u);
    EXPECT_EQ(scan.Skipped, 2);
    EXPECT_TRUE(scan.ShortTail);
    EXPECT_EQ(WordAt(scan.Results[0].Rec.data() + 2), 4);
    EXPECT_EQ(WordAt(scan.Results[1].Rec.data() + 2), 12);
}

TEST(ConversionOldData, RobustnessOverRandomAndTruncatedFiles)
{
    // A fixed seed makes every round repeat exactly.
    std::mt19937 rng(1214);
    auto noise = [&](int size) {
        QByteArray b(size, '\0');
        for (auto& ch : b)
            ch = static_cast<char>(rng() & 0xFF);
        return b;
    };
    // The table is shared by every round, so the limits below must hold while custom items pile up
    // in it.
    std::vector<uint8_t> table = EmptyTable();
    for (int i = 0; i < 300; ++i) {
        // Results and custom items of any length.
        const QByteArray f = noise(static_cast<int>(rng() % 4000));
        const TOldResultScan scan = ConvertOldResultFile(f, table.data());
        // Each whole 380-byte record is either converted or skipped, never both and never neither.
        EXPECT_EQ(static_cast<qsizetype>(scan.Results.size()) + scan.Skipped, f.size() / OldResultSize);
        for (const TConvertedResult& r : scan.Results) {
            const int ex = WordAt(r.Rec.data() + 2);
            // Kept results always have an exercise from 1 to 12, at most 60 details, and detail
            // names of at most 51 bytes.
            EXPECT_TRUE(ex >= 1 && ex <= 12);
            EXPECT_LE(r.Details.size(), 60u);
            for (const auto& d : r.Details)
                EXPECT_LE(d[4], 51);
        }
        const TOldChordImport ci = LoadOldChordRecords(f, table.data(), kWords);
        // Every whole 106-byte items record is counted exactly once as taken or skipped.
        EXPECT_EQ(ci.Taken + ci.Skipped, f.size() / ChordRecordSize);
        for (int b = 0; b < 4; ++b)
            for (int e = 0; e < 120; ++e) {
                EXPECT_LE(table[b * N::BlockSize + N::CountsAt + e], MaxDefinitionTones);
                EXPECT_LE(table[b * N::BlockSize + N::NamesAt + e * N::NameSize], 51);
            }

        // Definitions tables and lessons have a fixed size: random content.
        QByteArray old = noise(O::TableSize);
        std::vector<uint8_t> t(N::TableSize, 0);
        ConvertDefinitionsV4(reinterpret_cast<const uint8_t*>(old.constData()), t.data());
        for (int b = 0; b < 4; ++b)
            for (int e = 0; e < 120; ++e)
                EXPECT_LE(t[b * N::BlockSize + N::CountsAt + e], MaxDefinitionTones);

        const QByteArray v4block = noise(130);
        const int exercise = 1 + static_cast<int>(rng() % 10);
        uint8_t block[LessonSetupSize];
        // Any 130 bytes for exercises 1 to 10 must convert.
        ASSERT_TRUE(ConvertOlderLessonBlock(exercise, reinterpret_cast<const uint8_t*>(v4block.constData()), block));
        TExerciseSetupRec s = DefaultExerciseSetup();
        StoreExerciseBlock(exercise, block, s);
        TExerciseSetupRec clamped = s;
        ClampExerciseSetup(clamped);
        // Clamping the stored setup must change nothing, so the converter yields only values
        // already inside their ranges.
        EXPECT_FALSE(ExerciseSetupChanged(clamped, s)) << exercise;
    }
}
