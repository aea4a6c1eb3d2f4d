/*
 * Tests the exercise setup record and its .kvr files: the built-in default, where each exercise's
 * block and permissions sit in the raw record, the permission masks, block store and fetch,
 * autosave and display names, and reading and writing the tagged file forms. Reads go through
 * ReadExerciseSetupFile or ReadExerciseSetupFileResult. A failed read reports through the scripted
 * dialogs and must leave the caller's record as it was, which the tests check against a snapshot
 * with ExerciseSetupChanged. File tests each run in their own temporary folder, and tests that
 * change ExerciseSetup or SharedPath put them back.
 */
#include "core/exercise_setup.h"

#include "core/conversion.h"
#include "core/data_files.h"
#include "core/text_table.h"
#include "core/texts_fallback.h"
#include "platform/dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace kv;

namespace {

// Raw in-memory bytes of the record; the tests write these as files of the current form, so that
// form is the record byte for byte.
QByteArray BytesOf(const TExerciseSetupRec& s) { return QByteArray(reinterpret_cast<const char*>(&s), sizeof s); }

// The ASSERTs here end only this helper on failure, not the calling test.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A 16-byte tag field as it stands in a file.
QByteArray TagBytes(const char* text)
{
    // The length byte comes first, then the text, zero-padded to 16 bytes. For a 13-character
    // text, byte 0 is 13, bytes 1 to 13 hold the text, and bytes 14 and 15 stay zero.
    QByteArray t(16, '\0');
    t[0] = static_cast<char>(std::strlen(text));
    std::memcpy(t.data() + 1, text, std::strlen(text));
    return t;
}

} // namespace

TEST(ExerciseSetup, DefaultSetupCarriesTheBuiltInPermissionsEverywhere)
{
    const TExerciseSetupRec& d = DefaultExerciseSetup();
    EXPECT_TRUE(LengthPrefixedIs(d.Tag, 15, "Kvintaris 5.0"));
    const QByteArray raw = BytesOf(d);
    EXPECT_EQ(raw[0], 13);
    EXPECT_EQ(raw.mid(1, 13), QByteArray("Kvintaris 5.0"));
    // PermissionsOf yields a non-const pointer into the record it is given, so it is called on a
    // copy of the const default.
    TExerciseSetupRec copy = d;
    for (int n = 1; n <= 12; ++n) {
        // The stored default has all 32 bits of UserChoice and Forced set for every exercise; the
        // exercise masks are not applied to it.
        const TAnswerPermissions p = *PermissionsOf(copy, n);
        EXPECT_EQ(p.UserChoice, 0xFFFFFFFFu) << n;
        EXPECT_EQ(p.Forced, 0xFFFFFFFFu) << n;
        EXPECT_EQ(p.ToneNaming, 3);
        EXPECT_EQ(p.NoteIdentification, 3);
        EXPECT_EQ(p.ReplayLimit, 0);
        EXPECT_EQ(p.AutoNewDelay, 4);
        EXPECT_EQ(p.AutoRepeatDelay, 10);
        EXPECT_EQ(p.AnswerTimeLimit, 0);
        EXPECT_EQ(p.AutoAnswer, 0);
        EXPECT_EQ(p.Reserved, 0);
    }
    // The permissions sit at +150 of an item block, +67 of a rhythm block, +53 of the melody block.
    const int permissionOffsets[13] = {0,         16 + 150,  348 + 150, 514 + 150,  846 + 67,  929 + 67,  1012 + 67,
                                       182 + 150, 680 + 150, 1095 + 53, 1164 + 150, 1330 + 67, 1413 + 150};
    // Each offset is the block start plus the permissions' place inside it. Item blocks are 166
    // bytes, rhythm blocks 83 and the melody block 69, laid out in the order 1, 7, 2, 3, 8, 4, 5,
    // 6, 9, 10, 11, 12. Exercise 5 therefore gives 929 + 67 = 996, and the last block ends at 1413
    // + 166 = 1579. Index 0 is filler so the table can be indexed by exercise number.
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(reinterpret_cast<uint8_t*>(PermissionsOf(copy, n)) - reinterpret_cast<uint8_t*>(&copy),
                  permissionOffsets[n])
            << n;
    // Numbers outside 1 to 12 have no block, so callers get null and must check for it.
    EXPECT_EQ(PermissionsOf(copy, 0), nullptr);
    EXPECT_EQ(PermissionsOf(copy, 13), nullptr);
}

TEST(ExerciseSetup, ShippedBlocks)
{
    const TExerciseSetupRec& d = DefaultExerciseSetup();
    const TItemExerciseSetup& chords = d.ChordIdentification;
    EXPECT_EQ(chords.Items[0], 1);
    EXPECT_EQ(chords.Items[1], 1);
    EXPECT_EQ(chords.Items[2], 0);
    EXPECT_EQ(chords.PlayTogether, 0);
    EXPECT_EQ(chords.PlayUp, 1);
    EXPECT_EQ(chords.PlayDown, 1);
    EXPECT_EQ(chords.RangeChoice, 16);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(chords.Keys.KeyFlags[k], (k >= 5 && k <= 7) ? 1 : 0) << k; // F, C, G
    EXPECT_EQ(chords.Keys.Reserved, 0);
    EXPECT_EQ(chords.Keys.Position, 1);
    EXPECT_EQ(chords.Keys.UpperLimit, 72);
    EXPECT_EQ(chords.Keys.LowerLimit, 53);
    EXPECT_EQ(d.ChordInversions.Keys.Position, 4);
    EXPECT_EQ(d.IntervalIdentification.Keys.Position, 3);
    // Item i is stored at Items[i - 1]; both interval exercises ship with items 1, 5, 8 and 13 on.
    for (int i : {1, 5, 8, 13}) {
        EXPECT_EQ(d.IntervalIdentification.Items[i - 1], 1);
        EXPECT_EQ(d.IntervalSinging.Items[i - 1], 1);
    }
    EXPECT_EQ(d.ChordProgressions.PlayTogether, 1);
    const TMelodyExerciseSetup& m = d.MelodicDictation;
    EXPECT_EQ(m.ToneCount, 5);
    EXPECT_EQ(m.LargestInterval, 2);
    EXPECT_EQ(m.Ambit, 3);
    EXPECT_EQ(m.Tonic, 17);
    EXPECT_EQ(m.Bars, 2);
    EXPECT_EQ(m.NoteValues[0], 0);
    EXPECT_EQ(m.NoteValues[1], 1);
    EXPECT_EQ(m.NoteValues[3], 1);
    EXPECT_EQ(m.NoteValues[4], 0);
    // The default is already inside every range a screen indexes with.
    TExerciseSetupRec clamped = d;
    ClampExerciseSetup(clamped);
    EXPECT_FALSE(ExerciseSetupChanged(clamped, d));
}

TEST(ExerciseSetup, ExerciseMasks)
{
    // Exercise 4 from full permissions: UserChoice loses the bits of both masks, Forced loses only
    // those of mask E. The two results differ in bit 0x1000, a bit that mask B takes from the user
    // and forces on.
    TAnswerPermissions p = DefaultAnswerPermissions();
    ApplyExerciseMasks(4, p);
    EXPECT_EQ(p.UserChoice, 0xFF7FEFF0u);
    EXPECT_EQ(p.Forced, 0xFF7FFFF0u);
    // The rule for every exercise: a bit in E or B is never left to the user, a bit in E is never
    // forced, and a bit in B but not in E is always forced.
    for (int n = 1; n <= 12; ++n) {
        TAnswerPermissions q = DefaultAnswerPermissions();
        ApplyExerciseMasks(n, q);
        EXPECT_EQ(q.UserChoice & (ExerciseMaskE[n] | ExerciseMaskB[n]), 0u) << n;
        EXPECT_EQ(q.Forced & ExerciseMaskE[n], 0u) << n;
        const uint32_t alwaysOn = ExerciseMaskB[n] & ~ExerciseMaskE[n];
        EXPECT_EQ(q.Forced & alwaysOn, alwaysOn) << n;
    }
    // From a default-constructed value, exercise 9 must end with Forced exactly 8, a single forced
    // bit.
    TAnswerPermissions z;
    ApplyExerciseMasks(9, z);
    EXPECT_EQ(z.Forced, 8u); // melodic dictation: always the staff
    // Numbers 0 and 13 are ignored, so UserChoice stays fully set.
    TAnswerPermissions untouched = DefaultAnswerPermissions();
    ApplyExerciseMasks(13, untouched);
    ApplyExerciseMasks(0, untouched);
    EXPECT_EQ(untouched.UserChoice, 0xFFFFFFFFu);
}

TEST(ExerciseSetup, StoreAndFetchBlocks)
{
    TExerciseSetupRec s = DefaultExerciseSetup();
    for (int n = 1; n <= 12; ++n) {
        // Each block is filled with a byte of its own, 0x41 for exercise 1 up to 0x4C for exercise
        // 12. A wrong offset or size then shows as a foreign byte in the record or in the fetched
        // copy.
        const int size = ExerciseBlockSize(n);
        ASSERT_GT(size, 0);
        std::vector<uint8_t> block(static_cast<size_t>(size), static_cast<uint8_t>(0x40 + n));
        StoreExerciseBlock(n, block.data(), s);
        const uint8_t* at = reinterpret_cast<const uint8_t*>(&s) + ExerciseBlockOffset(n);
        EXPECT_EQ(std::memcmp(at, block.data(), block.size()), 0) << n;
        std::vector<uint8_t> back(block.size());
        FetchExerciseBlock(n, s, back.data());
        EXPECT_EQ(back, block);
    }
    // Every byte after the tag belongs to exactly one block.
    const QByteArray raw = BytesOf(s);
    for (int i = 16; i < raw.size(); ++i)
        EXPECT_GE(static_cast<uint8_t>(raw[i]), 0x41) << i;
    const TExerciseSetupRec before = s;
    // junk is as large as the largest block, 166 bytes; numbers 0 and 13 must store nothing and
    // leave the record byte for byte as before.
    uint8_t junk[166] = {};
    StoreExerciseBlock(13, junk, s);
    StoreExerciseBlock(0, junk, s);
    EXPECT_FALSE(ExerciseSetupChanged(before, s));
    // A single flipped bit in exercise 11's block is enough for ExerciseSetupChanged to report a
    // difference.
    s.RhythmDictation.Bars ^= 1;
    EXPECT_TRUE(ExerciseSetupChanged(before, s));
}

TEST(ExerciseSetup, AutosaveNamesAndDisplayNames)
{
    struct Case {
        const char* name;
        bool autosave;
        const char* shown;
    };
    // Blank names, and names holding the autosave file name even as a folder part, count as the
    // autosave setup and show the fallback text. Any other name shows only its part after the last
    // slash or backslash, so the common-folder marker and the folders never appear.
    const Case cases[] = {
        {"", true, "Customized"},
        {"   ", true, "Customized"},
        {"/home/ann/.local/share/Kvintaris/CustomAutosave.kvr", true, "Customized"},
        {"/data/CustomAutosave.kvr.old/setup.kvr", true, "Customized"},
        {"$$COMMON$$\\Setups\\Class A.kvr", false, "Class A.kvr"},
        {"/home/ann/setups/Chords.kvr", false, "Chords.kvr"},
        {"plain.kvr", false, "plain.kvr"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAutosaveSetup(QString::fromUtf8(c.name)), c.autosave) << c.name;
        EXPECT_EQ(SetupDisplayName(QString::fromUtf8(c.name)), QString::fromUtf8(c.shown)) << c.name;
    }
    // The second argument replaces the fallback text shown for the autosave case.
    EXPECT_EQ(SetupDisplayName("", "Angepasst"), QString("Angepasst"));
    // A trailing slash on the folder is not doubled.
    EXPECT_EQ(AutosaveSetupPath("/p"), QString("/p/CustomAutosave.kvr"));
    EXPECT_EQ(AutosaveSetupPath("/p/"), QString("/p/CustomAutosave.kvr"));
}

// Each test gets a fresh temporary folder, removed with the fixture; SetUp stops the test if the
// folder could not be made.
class SetupFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
};

TEST_F(SetupFiles, CurrentFormRoundTrip)
{
    TExerciseSetupRec s = DefaultExerciseSetup();
    s.ChordIdentification.Items[80] = 1;
    s.RhythmDictation.Tempo = 144;
    s.IntervalSinging.Keys.LowerLimit = 48;
    std::memset(s.Tag, 0, sizeof s.Tag); // the writer sets the tag
    WriteExerciseSetupFile(Path("a.kvr"), s, false);
    QFile f(Path("a.kvr"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The current form is the whole record, 1579 bytes. Exercise 11's block starts at 1330 and its
    // tempo is 65 bytes in, so 144 is found at byte 1395.
    ASSERT_EQ(bytes.size(), 1579);
    EXPECT_EQ(bytes.left(16), TagBytes("Kvintaris 5.0"));
    EXPECT_EQ(static_cast<uint8_t>(bytes[1330 + 65]), 144);

    TExerciseSetupRec r;
    ASSERT_TRUE(ReadExerciseSetupFile(Path("a.kvr"), r, true));
    // The read record carries the tag the writer set, so the expected record gets that tag before
    // the comparison.
    SetLengthPrefixed(s.Tag, 15, SetupTagV5);
    EXPECT_FALSE(ExerciseSetupChanged(r, s));
}

TEST_F(SetupFiles, WriteSetupFileWritesTheCurrentSetup)
{
    // ExerciseSetup is the program-wide current setup; it is saved here and restored at the end.
    // Tag[0] = 1 spoils its tag, and WriteSetupFile must set the current tag in the global itself,
    // not only in the file.
    const TExerciseSetupRec saved = ExerciseSetup;
    ExerciseSetup = DefaultExerciseSetup();
    ExerciseSetup.Tag[0] = 1;
    ExerciseSetup.RhythmReading.Bars = 9;
    WriteSetupFile(Path("cur.kvr"), false);
    EXPECT_TRUE(LengthPrefixedIs(ExerciseSetup.Tag, 15, SetupTagV5));
    TExerciseSetupRec r;
    ASSERT_TRUE(ReadExerciseSetupFile(Path("cur.kvr"), r, true));
    EXPECT_EQ(r.RhythmReading.Bars, 9);
    ExerciseSetup = saved;
}

TEST_F(SetupFiles, VersionFourLosesExercisesElevenAndTwelveAndHighItems)
{
    TExerciseSetupRec s = DefaultExerciseSetup();
    s.ChordIdentification.Items[59] = 1; // item 60 survives
    s.ChordIdentification.Items[60] = 1; // item 61 does not
    s.RhythmDictation.Bars = 5;
    s.IntervalSinging.Items[30] = 1;
    s.RhythmImitation.Tempo = 300;
    // true selects the older form of 670 bytes, which has no blocks for exercises 11 and 12 and
    // keeps only items up to 60.
    WriteExerciseSetupFile(Path("v4.kvr"), s, true);
    QFile f(Path("v4.kvr"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The older form lays blocks out differently: exercise 4's tempo is found at 426 + 26, not at
    // its current offset.
    ASSERT_EQ(bytes.size(), 670);
    EXPECT_EQ(bytes.left(16), TagBytes("Kvintaris 4.0"));
    EXPECT_EQ(static_cast<uint8_t>(bytes[426 + 26]), 250); // tempo capped for the older version

    TExerciseSetupRec r;
    ASSERT_TRUE(ReadExerciseSetupFile(Path("v4.kvr"), r, true));
    EXPECT_EQ(r.ChordIdentification.Items[59], 1);
    EXPECT_EQ(r.ChordIdentification.Items[60], 0);
    // With exercises 11 and 12 absent from the file, the read fills their blocks from the default;
    // 83 and 166 are the rhythm and item block sizes.
    EXPECT_EQ(std::memcmp(&r.RhythmDictation, &DefaultExerciseSetup().RhythmDictation, 83), 0);
    EXPECT_EQ(std::memcmp(&r.IntervalSinging, &DefaultExerciseSetup().IntervalSinging, 166), 0);
    // The capped 250 is read back as it is, since it lies inside the current tempo range of 30 to
    // 300.
    EXPECT_EQ(int(r.RhythmImitation.Tempo), 250);
}

TEST_F(SetupFiles, MissingFileIsReportedAndNeverCreated)
{
    // The scripted dialogs collect the messages, so shown() lists each one with its text, icon and
    // caption.
    ScopedScriptedDialogs dialogs;
    PresetLangTexts();
    TExerciseSetupRec r = DefaultExerciseSetup();
    r.RhythmReading.Bars = 7;
    const TExerciseSetupRec before = r;
    EXPECT_FALSE(ReadExerciseSetupFile(Path("none.kvr"), r, false));
    EXPECT_FALSE(QFile::exists(Path("none.kvr")));
    ASSERT_EQ(dialogs.shown().size(), 1u);
    // The text is the missing-file message, a newline, two carriage returns, and then the full
    // path.
    EXPECT_EQ(dialogs.shown()[0].text, "File does not exist:\n\r\r" + Path("none.kvr").toStdString());
    EXPECT_EQ(dialogs.shown()[0].icon, MsgIcon::Error);
    EXPECT_FALSE(ExerciseSetupChanged(before, r));

    EXPECT_FALSE(ReadExerciseSetupFile(Path("none.kvr"), r, true)); // quiet: no message
    EXPECT_FALSE(ReadExerciseSetupFile("", r, false));              // empty name: just False
    EXPECT_EQ(dialogs.shown().size(), 1u);
    // A folder counts as missing, and none of these reads may leave a file behind in the test
    // folder.
    EXPECT_EQ(ReadExerciseSetupFileResult(dir.path(), r), SetupReadResult::Missing); // a folder
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(SetupFiles, DamagedAndUnknownFilesAreRejectedNamedAndTheSetupKept)
{
    ScopedScriptedDialogs dialogs;
    LangText5015 = "Not a setup file";
    const QByteArray full = BytesOf(DefaultExerciseSetup());
    LangText6078 = "Damaged setup";
    const std::string damaged = LangText6078;
    struct Case {
        const char* name;
        QByteArray bytes;
        SetupReadResult result;
    };
    // Unknown means the start is no known tag: a wrong text, a length byte of 40 that the 15-byte
    // field cannot hold, or a 2.0 tag on a size no 2.0 form has (387 bytes in all). Damaged means
    // a known tag in front of too few bytes, such as 2.0 with 384 bytes in all.
    const Case cases[] = {
        {"empty", QByteArray(), SetupReadResult::Unknown},
        {"unknown tag", TagBytes("Kvintaris 6.0") + full.mid(16), SetupReadResult::Unknown},
        {"tag longer than its field", QByteArray(1, char(40)) + full.mid(1), SetupReadResult::Unknown},
        {"2.0 of 387 bytes", TagBytes("Kvintaris 2.0") + QByteArray(371, '\0'), SetupReadResult::Unknown},
        // A known version cut short is damaged.
        {"tag only", TagBytes("Kvintaris 5.0"), SetupReadResult::Damaged},
        {"5.0 one byte short", full.left(1578), SetupReadResult::Damaged},
        {"4.0 short", TagBytes("Kvintaris 4.0") + QByteArray(600, '\0'), SetupReadResult::Damaged},
        {"2.0 of 384 bytes", TagBytes("Kvintaris 2.0") + QByteArray(368, '\0'), SetupReadResult::Damaged},
    };
    TExerciseSetupRec r = DefaultExerciseSetup();
    r.MelodicDictation.ToneCount = 9;
    const TExerciseSetupRec before = r;
    for (const Case& c : cases) {
        WriteFile(Path("bad.kvr"), c.bytes);
        dialogs.clear();
        EXPECT_EQ(ReadExerciseSetupFileResult(Path("bad.kvr"), r), c.result) << c.name;
        EXPECT_FALSE(ReadExerciseSetupFile(Path("bad.kvr"), r, false)) << c.name;
        ASSERT_EQ(dialogs.shown().size(), 1u) << c.name;
        // Damaged files get the damage text, and every other failure gets the not-a-setup text; in
        // both cases the path follows a blank line.
        const std::string reason = c.result == SetupReadResult::Damaged ? damaged : std::string("Not a setup file");
        EXPECT_EQ(dialogs.shown()[0].text, reason + "\n\n" + Path("bad.kvr").toStdString()) << c.name;
        // ToneCount was changed only so that a read falling back to the default would show here.
        EXPECT_FALSE(ExerciseSetupChanged(before, r)) << c.name;
    }
}

TEST_F(SetupFiles, OversizedCurrentFileReadsItsRecord)
{
    TExerciseSetupRec s = DefaultExerciseSetup();
    s.ScaleIdentification.Items[3] = 1;
    // Bytes past the record's size are ignored, so 100000 trailing bytes still give the record in
    // front of them.
    WriteFile(Path("big.kvr"), BytesOf(s) + QByteArray(100000, '\x7f'));
    TExerciseSetupRec r;
    ASSERT_TRUE(ReadExerciseSetupFile(Path("big.kvr"), r, true));
    EXPECT_FALSE(ExerciseSetupChanged(r, s));
}

// A setup of the current form with a value that no setup can have (a flag other than 0 or 1, a count,
// limit, index or permission byte beyond its range; a file of the right form whose body is something
// else) is refused with a message that names what is wrong, where, and the file; the setup is kept.
TEST_F(SetupFiles, ValuesNoSetupCanHaveRefuseTheFile)
{
    ScopedScriptedDialogs dialogs;
    LangText6081 = "Damaged values";
    // Problem texts begin with the exercise's name, so fixed names make them predictable; the
    // names are cleared at the end.
    for (int e = 1; e <= 12; ++e)
        ExerciseNames[e] = "Ex" + std::to_string(e);
    struct Case {
        std::function<void(TExerciseSetupRec&)> change;
        std::string problem;
    };
    // Each case breaks one field of the default and expects the exercise, the field, the bad value
    // and the allowed range. For Tonic the text names 4, not the whole byte 0x41.
    const std::vector<Case> cases = {
        {[](auto& s) { s.IntervalIdentification.Items[37] = 143; }, "Ex2, item 38: 143 (0 or 1)"},
        {[](auto& s) { s.ChordIdentification.PlayDown = 2; }, "Ex1, play downwards: 2 (0 or 1)"},
        {[](auto& s) { s.ScaleIdentification.RangeChoice = 32; }, "Ex8, range choice: 32 (0 to 31)"},
        {[](auto& s) { s.ChordIdentification.Keys.KeyFlags[11] = 7; }, "Ex1, key 12: 7 (0 or 1)"},
        {[](auto& s) { s.ChordIdentification.Keys.Position = 9; }, "Ex1, position in the key: 9 (0 to 4)"},
        {[](auto& s) { s.ChordIdentification.Keys.UpperLimit = 200; }, "Ex1, highest root: 200 (0 to 127)"},
        {[](auto& s) { s.ChordInversions.Keys.KeyOrder = 3; }, "Ex7, key order: 3 (0 to 2)"},
        {[](auto& s) { s.ChordIdentification.Inversions = 7; }, "Ex1, inversions: 7 (0 to 2)"},
        {[](auto& s) { s.ChordProgressions.Tonic = 0x41; }, "Ex10, tonic played as: 4 (0 to 3)"},
        {[](auto& s) { s.IntervalSinging.Permissions.NoteIdentification = 77; },
         "Ex12, note identification: 77 (0 to 3)"},
        {[](auto& s) { s.IntervalIdentification.Permissions.AnswerTimeLimit = 102; },
         "Ex2, answer time limit: 102 (0 to 60)"},
        {[](auto& s) { s.IntervalComparison.Permissions.ReplayLimit = 4; }, "Ex3, replay limit: 4 (0 to 3)"},
        {[](auto& s) { s.ChordIdentification.Permissions.AutoNewDelay = 31; },
         "Ex1, delay of the automatic new question: 31 (0 to 30)"},
        {[](auto& s) { s.ChordIdentification.Permissions.AutoAnswer = 3; }, "Ex1, automatic answer: 3 (0 to 2)"},
        {[](auto& s) { s.RhythmImitation.Tempo = 0; }, "Ex4, tempo: 0 (30 to 300)"},
        {[](auto& s) { s.RhythmImitation.Bars = 40; }, "Ex4, bars: 40 (1 to 12)"},
        {[](auto& s) { s.RhythmReading.TimeSignatures[13] = 255; }, "Ex5, time signature 14: 255 (0 or 1)"},
        {[](auto& s) { s.RhythmErrorDetection.Changes = 0; }, "Ex6, changes: 0 (1 to 5)"},
        {[](auto& s) { s.RhythmReading.Strictness = 9; }, "Ex5, strictness: 9 (0 to 2)"},
        {[](auto& s) { s.RhythmDictation.Swing = 4; }, "Ex11, swing: 4 (0 to 3)"},
        {[](auto& s) { s.MelodicDictation.ToneCount = 0; }, "Ex9, tones: 0 (1 to 11)"},
        {[](auto& s) { s.MelodicDictation.Bars = 30; }, "Ex9, bars: 30 (1 to 4)"},
        {[](auto& s) { s.MelodicDictation.Scale = 200; }, "Ex9, scale: 200 (0 to 55)"},
        {[](auto& s) { s.MelodicDictation.LargestInterval = 12; }, "Ex9, largest interval: 12 (1 to 7)"},
        {[](auto& s) { s.MelodicDictation.RhythmPatterns[7] = 2; }, "Ex9, rhythm pattern 8: 2 (0 or 1)"},
    };
    TExerciseSetupRec current = DefaultExerciseSetup();
    current.RhythmReading.Bars = 7;
    const TExerciseSetupRec before = current;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        TExerciseSetupRec s = DefaultExerciseSetup();
        c.change(s);
        // ExerciseSetupProblem is the check by itself; the file read must then give OutOfRange,
        // and the dialog must repeat the same text.
        EXPECT_EQ(ExerciseSetupProblem(s), c.problem);
        WriteFile(Path("wild.kvr"), BytesOf(s));
        EXPECT_EQ(ReadExerciseSetupFileResult(Path("wild.kvr"), current), SetupReadResult::OutOfRange);
        dialogs.clear();
        EXPECT_FALSE(ReadExerciseSetupFile(Path("wild.kvr"), current, false));
        ASSERT_EQ(dialogs.shown().size(), 1u);
        // The message is the damaged-values heading, the problem, a blank line and the path, under
        // the caption text LangText5005.
        EXPECT_EQ(dialogs.shown()[0].text, "Damaged values\n" + c.problem + "\n\n" + Path("wild.kvr").toStdString());
        EXPECT_EQ(dialogs.shown()[0].icon, MsgIcon::Error);
        EXPECT_EQ(dialogs.shown()[0].caption, std::string(LangText5005));
        EXPECT_FALSE(ExerciseSetupChanged(before, current));
    }
    // A valid tag in front of a random body.
    uint32_t x = 20261214;
    // Each round puts a valid current tag in front of pseudo-random bytes up to the record size;
    // such a body must fail some range check, never be accepted.
    for (int round = 0; round < 50; ++round) {
        QByteArray bytes = TagBytes(SetupTagV5);
        while (bytes.size() < int(sizeof(TExerciseSetupRec))) {
            // Linear congruential step; only the top byte of each state goes into the file.
            x = x * 1664525u + 1013904223u;
            bytes.append(char(x >> 24));
        }
        WriteFile(Path("random.kvr"), bytes);
        EXPECT_EQ(ReadExerciseSetupFileResult(Path("random.kvr"), current), SetupReadResult::OutOfRange) << round;
    }
    EXPECT_FALSE(ExerciseSetupChanged(before, current));
    // The setups the program ships and writes are all within bounds.
    EXPECT_EQ(ExerciseSetupProblem(DefaultExerciseSetup()), "");
    // The exercise names and the heading text are cleared so that later tests do not see them.
    for (int e = 1; e <= 12; ++e)
        ExerciseNames[e].clear();
    LangText6081.clear();
}

// Values within what a setup can hold that an exercise takes only in part are brought into its range
// as it is read (a course may give rhythm imitation up to 8 bars, which it plays as 6); the rest of
// the setup is read as it is.
TEST_F(SetupFiles, ValuesWithinWhatASetupHoldsAreBroughtIntoTheExercisesRanges)
{
    // Every value here passes ExerciseSetupProblem, yet the read adjusts some. Bars of 8 and 12
    // become 6 for imitation and dictation while reading keeps 12. Fields that an exercise does
    // not read get a value it accepts, and swapped key limits are put back in order.
    TExerciseSetupRec s = DefaultExerciseSetup();
    s.RhythmImitation.Bars = 8;
    s.RhythmDictation.Bars = 12;
    s.RhythmReading.Bars = 12;
    s.RhythmErrorDetection.Ties = 1;          // never in error detection
    s.RhythmImitation.Changes = 0;            // read only by error detection
    s.RhythmErrorDetection.Strictness = 9;    // read only when clapping
    s.ChordProgressions.Keys.UpperLimit = 40; // the limits the wrong way round
    s.ChordProgressions.Keys.LowerLimit = 80;
    // Item 37 and a 45-second time limit are inside their ranges and must come back untouched.
    s.IntervalIdentification.Items[36] = 1;
    s.IntervalIdentification.Permissions.AnswerTimeLimit = 45;
    ASSERT_EQ(ExerciseSetupProblem(s), "");
    WriteFile(Path("within.kvr"), BytesOf(s));
    TExerciseSetupRec r;
    ASSERT_TRUE(ReadExerciseSetupFile(Path("within.kvr"), r, true));
    EXPECT_EQ(r.RhythmImitation.Bars, 6);
    EXPECT_EQ(r.RhythmDictation.Bars, 6);
    EXPECT_EQ(r.RhythmReading.Bars, 12);
    EXPECT_EQ(r.RhythmErrorDetection.Ties, 0);
    EXPECT_EQ(r.RhythmImitation.Changes, 1);
    EXPECT_EQ(r.RhythmErrorDetection.Strictness, 2);
    EXPECT_EQ(r.ChordProgressions.Keys.UpperLimit, 80);
    EXPECT_EQ(r.ChordProgressions.Keys.LowerLimit, 40);
    EXPECT_EQ(r.IntervalIdentification.Items[36], 1);
    EXPECT_EQ(r.IntervalIdentification.Permissions.AnswerTimeLimit, 45);
}

TEST_F(SetupFiles, WritingIntoAMissingFolderRaises)
{
    ScopedScriptedDialogs dialogs; // the data-file routine reports the failed open
    // Both a folder that does not exist and an empty name make the writer throw SetupFileError
    // instead of returning.
    EXPECT_THROW(WriteExerciseSetupFile(Path("no/such/folder/x.kvr"), DefaultExerciseSetup(), false), SetupFileError);
    EXPECT_THROW(WriteExerciseSetupFile("", DefaultExerciseSetup(), false), SetupFileError);
}

TEST_F(SetupFiles, WritingReplacesAnExistingFileWhole)
{
    // The 5000-byte file must end as the 670 bytes of the older form, not be overwritten in place
    // with the old tail left.
    WriteFile(Path("x.kvr"), QByteArray(5000, 'z'));
    WriteExerciseSetupFile(Path("x.kvr"), DefaultExerciseSetup(), true);
    EXPECT_EQ(QFileInfo(Path("x.kvr")).size(), 670);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary left behind
}

TEST_F(SetupFiles, CommonFolderMarkerIsExpandedAndConfined)
{
    const std::string savedShared = SharedPath;
    // After SetSharedPath, CommonPath names the common folder, which the test creates. The marker
    // with a backslash must then lead to that folder on both write and read.
    SetSharedPath(dir.path().toStdString() + "/");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(CommonPath)));
    WriteExerciseSetupFile("$$COMMON$$\\c.kvr", DefaultExerciseSetup(), false);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(CommonPath) + "c.kvr"));
    TExerciseSetupRec r;
    EXPECT_TRUE(ReadExerciseSetupFile("$$COMMON$$\\c.kvr", r, true));
    // A name that climbs out of the common folder names no file.
    WriteFile(Path("outside.kvr"), ExerciseSetupFileBytes(DefaultExerciseSetup(), false));
    // outside.kvr is a valid setup in the shared folder, yet a path reaching it through the marker
    // and .. must still read as Missing.
    EXPECT_EQ(ReadExerciseSetupFileResult("$$COMMON$$\\..\\outside.kvr", r), SetupReadResult::Missing);
    // Writing through .. must throw, and no file may appear in the shared folder.
    EXPECT_THROW(WriteExerciseSetupFile("$$COMMON$$\\..\\escape.kvr", DefaultExerciseSetup(), false), SetupFileError);
    EXPECT_FALSE(QFile::exists(Path("escape.kvr")));
    // SharedPath is put back so later tests resolve the marker as before.
    SetSharedPath(savedShared);
}
