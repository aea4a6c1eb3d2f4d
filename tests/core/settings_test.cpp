/*
 * Tests the fixed-layout settings record and the per-user settings file. The first tests check the
 * byte layout of the built-in record, how window rectangles are fitted to a work area, the
 * language and charset lookups, and the default tone ranges. The SettingsFile fixture points the
 * folder paths at a temporary directory, so LoadSettings and SaveSettings touch only a scratch
 * settings file. Those tests write raw records back to back and check which record is loaded,
 * which bytes change on save, and how many dialog messages appear.
 */
#include "core/settings.h"

#include "core/data_files.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <cstring>
#include <fstream>

namespace kv {
namespace {

// Copies the record's in-memory bytes as they are, so the layout test below sees exactly what a
// file write stores.
std::vector<uint8_t> Bytes(const TSettingsRec& r)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(p, p + sizeof r);
}

// Reads four bytes at off as a little-endian value: bytes 10 20 00 00 give 0x2010. The caller
// keeps off + 3 inside b.
uint32_t U32At(const std::vector<uint8_t>& b, size_t off)
{
    return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 | uint32_t(b[off + 3]) << 24;
}
uint16_t U16At(const std::vector<uint8_t>& b, size_t off) { return static_cast<uint16_t>(b[off] | b[off + 1] << 8); }

// The offsets follow fixed strides: 20-byte entries from offset 2 and 22-byte tool window entries
// from 162. Strings are a length byte followed by their text. For example, 7 at 899 is followed by
// the seven letters at 900.
TEST(SettingsRecord, BuiltInValuesSitAtTheirByteOffsets)
{
    std::vector<uint8_t> b = Bytes(BuiltInSettings());
    // Every file test below relies on this size, since records sit at multiples of 1782 bytes.
    ASSERT_EQ(b.size(), 1782u);
    EXPECT_EQ(U16At(b, 0), 1);                 // UserId
    EXPECT_EQ(U32At(b, 2 + 5 * 20 + 8), 514u); // file chooser width
    EXPECT_EQ(U32At(b, 2 + 5 * 20 + 12), 348u);
    EXPECT_EQ(U32At(b, 162 + 5 * 22), 999u);            // tool window 5 dock position
    EXPECT_EQ(b[162 + 7 * 22 + 20], 2);                 // tool window 7 right dock
    EXPECT_EQ(U32At(b, 162 + 8 * 22 + 8), 0xFFFFFFFFu); // width -1
    EXPECT_EQ(b[560], 0);
    EXPECT_EQ(b[562], 1);
    EXPECT_EQ(U32At(b, 566), 12u); // first pair 1,12
    EXPECT_EQ(U32At(b, 574), 140u);
    EXPECT_EQ(b[626], 0); // then pairs 0,120
    EXPECT_EQ(U32At(b, 630), 120u);
    EXPECT_EQ(U32At(b, 678), 150u); // SetupSplitterPos
    EXPECT_EQ(U16At(b, 682), 60);
    EXPECT_EQ(b[686], 1); // ResultViewBestOnly
    EXPECT_EQ(b[688 + 3 * 8], 1);
    EXPECT_EQ(U32At(b, 688 + 3 * 8 + 4), 180u); // result column 3
    EXPECT_EQ(b[768], 1);
    EXPECT_EQ(U32At(b, 772), 100u);
    EXPECT_EQ(U16At(b, 800), 2);
    EXPECT_EQ(U16At(b, 802), 10000);
    EXPECT_EQ(U16At(b, 808), 175);
    EXPECT_EQ(b[812], 0); // FontName empty
    EXPECT_EQ(U32At(b, 890), 1u);
    EXPECT_EQ(U32At(b, 894), 9u);
    EXPECT_EQ(b[899], 7);
    EXPECT_EQ(std::string(b.begin() + 900, b.begin() + 907), "English");
    EXPECT_EQ(b[919 + 13], 8 | 1); // the answer buttons and the staff
    EXPECT_EQ(b[933], 4);
    EXPECT_EQ(b[935 + 6], 1);
    EXPECT_EQ(b[951 + 1], 2);
    EXPECT_EQ(b[960], 6);
    EXPECT_EQ(b[967], 47);
    EXPECT_EQ(U32At(b, 971 + 6 * 4), 0x00401030u);
    EXPECT_EQ(U16At(b, 1013), 0xF000);
    EXPECT_EQ(U16At(b, 1023 + 2), 24); // guitar program
    EXPECT_EQ(U16At(b, 1039 + 6), 56); // accent click note
    EXPECT_EQ(U16At(b, 1047 + 8), 8);  // piano tap channel
    EXPECT_EQ(U16At(b, 1063 + 10), 105);
    EXPECT_EQ(U32At(b, 1088), 0x00A0D0E8u);
    EXPECT_EQ(U16At(b, 1096), 120);
    EXPECT_EQ(b[1107], 11);
    EXPECT_EQ(std::string(b.begin() + 1108, b.begin() + 1119), "Correct.wav");
    EXPECT_EQ(b[1171 + 32], 12); // "TapPiano.wav"
    EXPECT_EQ(U16At(b, 1241), 1600);
    EXPECT_EQ(U16At(b, 1243), 4400);
    EXPECT_EQ(b[1253], 12);
    EXPECT_EQ(b[1259], 90);
    EXPECT_EQ(U32At(b, 1260), 0x00FFFFFFu);
    EXPECT_EQ(b[1266], 1);
    EXPECT_EQ(b[1268], 25);
    EXPECT_EQ(b[1270], 0);
    EXPECT_EQ(b[1526], 0);
}

// Windows are centred in the work area. Width 1050 on 1280 gives Left (1280 - 1050) / 2 = 115, and
// height 850 on 1024 gives Top (1024 - 850) / 2 = 87.
TEST(SettingsRecord, DefaultFormRectsOnA1280x1024WorkArea)
{
    TSettingsRec s = BuiltInSettings();
    uint8_t columns = 0;
    DefaultFormRects(s.FormRects, columns, DisplayInfo{0, 0, 1280, 1024, 32});
    const TFormRect* r = s.FormRects;
    EXPECT_EQ(+r[0].Width, 1050);
    EXPECT_EQ(+r[0].Height, 850);
    EXPECT_EQ(+r[0].Left, 115);
    EXPECT_EQ(+r[0].Top, 87);
    EXPECT_EQ(+r[1].Width, 770);
    EXPECT_EQ(+r[1].Height, 820);
    EXPECT_EQ(+r[2].Width, 1010);
    EXPECT_EQ(+r[3].Height, 810);
    EXPECT_EQ(+r[4].Width, 960);
    EXPECT_EQ(+r[4].Height, 810);
    EXPECT_EQ(columns, 26);
    EXPECT_EQ(+r[5].Width, 514); // kept
    // Tool window 7 is full height with its right edge at the work area's width: 494 + 786 = 1280.
    EXPECT_EQ(+r[7].Width, 786);
    EXPECT_EQ(+r[7].Left, 494);
    EXPECT_EQ(+r[7].Top, 0);
    EXPECT_EQ(+r[7].Height, 1024);
}

// Sizes larger than the work area are cut to it, so the main window becomes exactly 800 x 570 at
// the area's corner.
TEST(SettingsRecord, DefaultFormRectsOnASmallOffsetWorkArea)
{
    TSettingsRec s = BuiltInSettings();
    uint8_t columns = 0;
    DefaultFormRects(s.FormRects, columns, DisplayInfo{100, 30, 800, 570, 32});
    const TFormRect* r = s.FormRects;
    EXPECT_EQ(+r[0].Width, 800);
    EXPECT_EQ(+r[0].Height, 570);
    EXPECT_EQ(+r[0].Left, 100);
    EXPECT_EQ(+r[0].Top, 30);
    EXPECT_EQ(+r[1].Width, 770);
    // Here the height is kept above the 570 available, so the centring offset is negative. (570 -
    // 574) / 2 is -2, giving Top 28.
    EXPECT_EQ(+r[1].Height, 574);
    EXPECT_EQ(+r[1].Top, 30 + (570 - 574) / 2); // truncating division, like div
    EXPECT_EQ(+r[4].Width, 800);
    EXPECT_EQ(columns, 13);
    EXPECT_EQ(+r[7].Width, 600);
    EXPECT_EQ(+r[7].Left, 200);
}

// Lookups match names regardless of case, as "chinese" shows. Names with no entry, including near
// misses like "Russian2", give charset 1, and unknown system ids give "English".
TEST(SettingsLanguage, CharsetsAndSystemNames)
{
    EXPECT_EQ(CharsetOfLanguage("Russian"), 204);
    EXPECT_EQ(CharsetOfLanguage("chinese"), 136);
    EXPECT_EQ(CharsetOfLanguage("Hebrew"), 177);
    EXPECT_EQ(CharsetOfLanguage("Greek"), 161);
    for (const char* n : {"Magyar", "Srpski", "Polski", "Czech"})
        EXPECT_EQ(CharsetOfLanguage(n), 238) << n;
    EXPECT_EQ(CharsetOfLanguage("English"), 1);
    EXPECT_EQ(CharsetOfLanguage("Russian2"), 1);
    EXPECT_EQ(SystemLanguageNameFor(22), "Portugue");
    EXPECT_EQ(SystemLanguageNameFor(10), "Espa\xF1ol");
    EXPECT_EQ(SystemLanguageNameFor(7), "Deutsch");
    EXPECT_EQ(SystemLanguageNameFor(9), "English");
    EXPECT_EQ(SystemLanguageNameFor(99), "English");
    // The stored name is single-byte while the file name on disk is UTF-8, so the one letter
    // becomes two bytes.
    EXPECT_EQ(LanguageFileBaseName("Espa\xF1ol"), "Espa\xC3\xB1ol");
}

// DefaultExerciseOptions is a global. It is saved first and restored at the end so later tests
// start from the 72/53 defaults.
TEST(SettingsRecord, DefaultToneRange)
{
    TDefaultExerciseOptions saved = DefaultExerciseOptions;
    EXPECT_EQ(+DefaultExerciseOptions.RangeType, 3);
    EXPECT_EQ(+DefaultExerciseOptions.UpperTone, 72);
    EXPECT_EQ(+DefaultExerciseOptions.LowerTone, 53);
    // Only the low bits pick the range, so 0x11 acts as range 1.
    SetDefaultToneRange(0x11); // low bits 1
    EXPECT_EQ(+DefaultExerciseOptions.UpperTone, 73);
    EXPECT_EQ(+DefaultExerciseOptions.LowerTone, 50);
    SetDefaultToneRange(3); // changes nothing
    EXPECT_EQ(+DefaultExerciseOptions.UpperTone, 73);
    SetDefaultToneRange(2);
    EXPECT_EQ(+DefaultExerciseOptions.UpperTone, 83);
    EXPECT_EQ(+DefaultExerciseOptions.LowerTone, 48);
    SetDefaultToneRange(0);
    EXPECT_EQ(+DefaultExerciseOptions.UpperTone, 66);
    EXPECT_EQ(+DefaultExerciseOptions.LowerTone, 55);
    DefaultExerciseOptions = saved;
}

// ---------------------------------------------------------------- the file

class SettingsFile : public ::testing::Test {
protected:
    // Runs before each file test. It creates prog/Language and the data folders and fixes the
    // system language id at 9. It resets the display info and both the defaults and the current
    // settings, so no test sees another's state. With DisplayInfo{}, LoadSettings fits windows as
    // on a 1280 x 1024 work area, as the first file test shows.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString() + "/";
        ASSERT_TRUE(ForceDirectories(root + "prog/Language"));
        InitFolderPathsAt(root + "prog", {});
        ASSERT_TRUE(EnsureDataFolders());
        SetSystemLanguageIdOverride(9);
        SetDisplayInfo(DisplayInfo{});
        SettingsDefaults = BuiltInSettings();
        Settings = BuiltInSettings();
    }
    // Undoes the global overrides so that tests outside this fixture see the real system language
    // and display.
    void TearDown() override
    {
        SetSystemLanguageIdOverride(-1);
        SetDisplayInfo(DisplayInfo{});
        SettingsDefaults = BuiltInSettings();
    }
    // The tempo acts as a marker: each record in a test gets a distinct tempo, so the loaded tempo
    // shows which record was taken.
    static TSettingsRec Record(uint16_t id, uint8_t tempoMark)
    {
        TSettingsRec r = BuiltInSettings();
        r.UserId = id;
        r.Tempo = tempoMark;
        return r;
    }
    // Truncates the settings file, then writes each record's raw bytes with no separator. Any tail
    // is appended after them, so a file can end mid-record or hold arbitrary bytes.
    void WriteFile(const std::vector<TSettingsRec>& recs, const std::string& tail = {})
    {
        std::ofstream out(SettingsFileName(), std::ios::binary | std::ios::trunc);
        for (const TSettingsRec& r : recs)
            out.write(reinterpret_cast<const char*>(&r), sizeof r);
        out << tail;
    }
    std::string FileBytes()
    {
        std::ifstream in(SettingsFileName(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Reads the record that starts at index * 1782. The caller must make sure the file holds at
    // least index + 1 whole records.
    TSettingsRec RecordInFile(size_t index)
    {
        std::string b = FileBytes();
        TSettingsRec r;
        std::memcpy(static_cast<void*>(&r), b.data() + index * sizeof r, sizeof r);
        return r;
    }
    // Only the file's existence matters: the language tests choose a language from file names, not
    // contents.
    void Touch(const std::string& name) { std::ofstream(LanguagePath + name) << "x"; }
    QTemporaryDir dir;
    std::string root;
    // Collects the messages that would be shown, so tests can count and inspect them instead of
    // blocking on a dialog.
    ScopedScriptedDialogs dialogs;
};

// With no file at all, loading builds the defaults for this user and writes them as the file's
// single record. A second load finds it, and the size staying at one record shows nothing is
// appended.
TEST_F(SettingsFile, AMissingFileIsCreatedWithTheNewUsersDefaultRecord)
{
    ASSERT_TRUE(LoadSettings(7));
    EXPECT_EQ(+Settings.UserId, 7);
    EXPECT_EQ(+Settings.Tempo, 120);
    EXPECT_EQ(+Settings.FormRects[0].Width, 1050); // fitted to the 1280 x 1024 work area
    EXPECT_EQ(+Settings.ExerciseMenuColumns, 26);
    std::string b = FileBytes();
    ASSERT_EQ(b.size(), 1782u);
    EXPECT_EQ(+RecordInFile(0).UserId, 7); // carries the user's own id
    EXPECT_TRUE(dialogs.shown().empty());
    // Loading again finds it; nothing more is appended.
    ASSERT_TRUE(LoadSettings(7));
    EXPECT_EQ(FileBytes().size(), 1782u);
}

// When a user has no record, user 1's record is loaded as is, still carrying UserId 1. The file is
// written only on save, which appends the new user's record after user 1's.
TEST_F(SettingsFile, ANewUserStartsWithACopyOfUser1AndSavesUnderTheirOwnId)
{
    WriteFile({Record(1, 99)});
    const std::string user1 = FileBytes();
    ASSERT_TRUE(LoadSettings(5));
    EXPECT_EQ(+Settings.Tempo, 99);
    EXPECT_EQ(+Settings.UserId, 1);
    EXPECT_EQ(FileBytes(), user1); // loading wrote nothing
    Settings.Tempo = 140;
    ASSERT_TRUE(SaveSettings(5));
    std::string b = FileBytes();
    ASSERT_EQ(b.size(), 2 * 1782u);
    EXPECT_EQ(b.substr(0, 1782), user1); // user 1 is untouched
    EXPECT_EQ(+RecordInFile(1).UserId, 5);
    EXPECT_EQ(+RecordInFile(1).Tempo, 140);
    ASSERT_TRUE(LoadSettings(5));
    EXPECT_EQ(+Settings.Tempo, 140);
    EXPECT_EQ(+Settings.UserId, 5);
}

// The saved record replaces user 3's 1782 bytes in place at index 1. The records before and after
// it are compared byte for byte.
TEST_F(SettingsFile, StoringOneUserNeverChangesAnotherUsersBytes)
{
    WriteFile({Record(2, 50), Record(3, 60), Record(4, 70)});
    const std::string before = FileBytes();
    ASSERT_TRUE(LoadSettings(3));
    EXPECT_EQ(+Settings.Tempo, 60);
    Settings.Tempo = 61;
    Settings.Language = "Deutsch";
    ASSERT_TRUE(SaveSettings(3));
    std::string after = FileBytes();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(0, 1782), before.substr(0, 1782));
    EXPECT_EQ(after.substr(2 * 1782), before.substr(2 * 1782));
    EXPECT_EQ(+RecordInFile(1).Tempo, 61);
    EXPECT_EQ(RecordInFile(1).Language.str(), "Deutsch");
}

// A trailing fragment shorter than a record is ignored even though its id matches. Loading reports
// the damage once, naming the file. The new record is written at offset 1782, so the file shrinks
// back to whole records.
TEST_F(SettingsFile, APartialTrailingRecordIsNeverTakenAndNeverAppendedAfter)
{
    // User 2's whole record, then the first 1000 bytes of a record that also says user 3.
    TSettingsRec partial = Record(3, 77);
    std::string tail(reinterpret_cast<const char*>(&partial), 1000);
    WriteFile({Record(2, 50)}, tail);
    const std::string user2 = FileBytes().substr(0, 1782);
    ASSERT_TRUE(LoadSettings(3));
    EXPECT_NE(+Settings.Tempo, 77); // the partial record is not taken
    EXPECT_EQ(+Settings.UserId, 3);
    ASSERT_EQ(dialogs.shown().size(), 1u); // a clear message about the damage
    EXPECT_NE(dialogs.shown()[0].text.find("Setting.da5"), std::string::npos);
    std::string b = FileBytes();
    ASSERT_EQ(b.size(), 2 * 1782u); // the new record sits at the record boundary
    EXPECT_EQ(b.substr(0, 1782), user2);
    EXPECT_EQ(+RecordInFile(1).UserId, 3);

    // The same with a save: whole records only, user 2 untouched.
    WriteFile({Record(2, 50)}, tail);
    Settings = Record(9, 88);
    ASSERT_TRUE(SaveSettings(9));
    b = FileBytes();
    ASSERT_EQ(b.size(), 2 * 1782u);
    EXPECT_EQ(b.substr(0, 1782), user2);
    EXPECT_EQ(+RecordInFile(1).UserId, 9);
    EXPECT_EQ(+RecordInFile(1).Tempo, 88);
}

// Records before the tail still load. Saving user 2 at index 0 also cuts the 100-byte tail, so a
// later load shows no message.
TEST_F(SettingsFile, SavingTheirOwnRecordDropsAPartialTail)
{
    WriteFile({Record(2, 50), Record(3, 60)}, std::string(100, '\x7f'));
    ASSERT_TRUE(LoadSettings(2));
    EXPECT_EQ(+Settings.Tempo, 50); // whole records before the tail are read
    ASSERT_TRUE(SaveSettings(2));
    EXPECT_EQ(FileBytes().size(), 2 * 1782u);
    EXPECT_EQ(+RecordInFile(1).Tempo, 60);
    dialogs.clear();
    ASSERT_TRUE(LoadSettings(2));
    EXPECT_TRUE(dialogs.shown().empty()); // mended: no message any more
}

// The bytes follow (i * 131 + 17) & 0xFF, giving two whole records plus 500 bytes that are not
// valid records. Loading falls back to the built-in settings and reports once. The new user is
// then written after the two whole foreign records, which are kept byte for byte.
TEST_F(SettingsFile, AForeignFileGivesTheBuiltInSettingsAndKeepsItsWholeRecords)
{
    std::string junk(2 * 1782 + 500, '\0');
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 131 + 17) & 0xFF);
    WriteFile({}, junk);
    ASSERT_TRUE(LoadSettings(4));
    EXPECT_EQ(+Settings.Tempo, 120);
    EXPECT_EQ(+Settings.UserId, 4);
    EXPECT_EQ(dialogs.shown().size(), 1u);
    std::string b = FileBytes();
    ASSERT_EQ(b.size(), 3 * 1782u);
    EXPECT_EQ(b.substr(0, 2 * 1782), junk.substr(0, 2 * 1782));
    EXPECT_EQ(+RecordInFile(2).UserId, 4);
}

// Each case puts a length byte beyond its string's capacity in the middle record. The record is
// still loaded, with the string cut to its capacity and no message shown. Saving then stores a
// record that passes SettingsRecordLooksValid, while the neighbouring records stay as they were.
TEST_F(SettingsFile, ADamagedStringInTheOwnRecordIsCutAndTheRestIsKept)
{
    struct Case {
        const char* field;
        std::function<void(TSettingsRec&)> damage;
        std::function<size_t(const TSettingsRec&)> size;
        size_t capacity;
    };
    const std::vector<Case> cases = {
        {"Language", [](TSettingsRec& r) { r.Language.length = 200; },
         [](const TSettingsRec& r) { return r.Language.size(); }, sizeof(TSettingsRec{}.Language.text)},
        {"FontName", [](TSettingsRec& r) { r.FontName.length = 255; },
         [](const TSettingsRec& r) { return r.FontName.size(); }, sizeof(TSettingsRec{}.FontName.text)},
        {"TutorFolder",
         [](TSettingsRec& r) {
             // This case also damages SetupFolder, so the record is accepted with two bad lengths
             // at once.
             r.TutorFolder.length = 255;
             r.SetupFolder.length = 255;
         },
         [](const TSettingsRec& r) { return r.TutorFolder.size(); }, sizeof(TSettingsRec{}.TutorFolder.text)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        dialogs.clear();
        TSettingsRec bad = Record(6, 33);
        c.damage(bad);
        WriteFile({Record(1, 44), bad, Record(8, 55)});
        ASSERT_TRUE(LoadSettings(6));
        EXPECT_EQ(+Settings.Tempo, 33); // the user's own record, not the built-in settings
        EXPECT_EQ(c.size(Settings), c.capacity);
        EXPECT_TRUE(SettingsRecordLooksValid(Settings));
        EXPECT_TRUE(dialogs.shown().empty());
        ASSERT_TRUE(SaveSettings(6));
        EXPECT_EQ(FileBytes().size(), 3 * 1782u);
        EXPECT_TRUE(SettingsRecordLooksValid(RecordInFile(1)));
        EXPECT_EQ(+RecordInFile(1).Tempo, 33);
        EXPECT_EQ(+RecordInFile(2).Tempo, 55);
    }
}

// Each out-of-range index is replaced with a fixed value while the rest of the record is kept. The
// unchanged tempo of 90 shows the user's own record was still used.
TEST_F(SettingsFile, OutOfRangeIndexesAreBroughtBackWhenLoaded)
{
    TSettingsRec r = Record(2, 90);
    r.LastExercise = 200;
    r.ResultSumItem = 9;
    r.GuitarTuning = 40;
    r.MicOnsetSensitivity = 7;
    r.NoteIdentification[3] = 9;
    r.CustomTuning[0] = 0;
    WriteFile({r});
    ASSERT_TRUE(LoadSettings(2));
    EXPECT_EQ(+Settings.LastExercise, 0);
    EXPECT_EQ(+Settings.ResultSumItem, 0);
    EXPECT_EQ(+Settings.GuitarTuning, 0);
    EXPECT_EQ(+Settings.MicOnsetSensitivity, 2);
    EXPECT_EQ(+Settings.NoteIdentification[3], 0);
    EXPECT_EQ(+Settings.CustomTuning[0], 6);
    EXPECT_EQ(+Settings.Tempo, 90);
}

// The built-in language is chosen in this order. First comes the file for the system language. If
// that file is missing, English is used while its .LAN file exists. Otherwise the first .lan file
// is used, named up to its first dot. If there are no files, the default "English" stays. Each
// step uses a new user id, so every load starts from the defaults.
TEST_F(SettingsFile, TheLanguageOfTheBuiltInSettings)
{
    SetSystemLanguageIdOverride(22); // Portuguese
    Touch("Portugue.lan");
    Touch("English.LAN");
    ASSERT_TRUE(LoadSettings(2));
    EXPECT_EQ(Settings.Language.str(), "Portugue");
    EXPECT_EQ(+Settings.FontCharset, 1);

    SetSystemLanguageIdOverride(25); // Russian, no such file: English
    ASSERT_TRUE(LoadSettings(3));
    EXPECT_EQ(Settings.Language.str(), "English");

    std::remove((LanguagePath + "English.LAN").c_str());
    std::remove((LanguagePath + "Portugue.lan").c_str());
    Touch("Russian.lan");
    ASSERT_TRUE(LoadSettings(4)); // the system's language, found whatever the case
    EXPECT_EQ(Settings.Language.str(), "Russian");
    EXPECT_EQ(+Settings.FontCharset, 204);

    std::remove((LanguagePath + "Russian.lan").c_str());
    Touch("Magyar.v2.lan");
    Touch("Srpski.lan");
    ASSERT_TRUE(LoadSettings(5)); // the first language file, up to its first "."
    EXPECT_EQ(Settings.Language.str(), "Magyar");
    EXPECT_EQ(+Settings.FontCharset, 238);

    std::remove((LanguagePath + "Magyar.v2.lan").c_str());
    std::remove((LanguagePath + "Srpski.lan").c_str());
    ASSERT_TRUE(LoadSettings(6)); // none at all: the default name stays
    EXPECT_EQ(Settings.Language.str(), "English");

    SetSystemLanguageIdOverride(10);
    std::ofstream(LanguagePath + "Espa\xC3\xB1ol.lan") << "x";
    ASSERT_TRUE(LoadSettings(8));
    // The file name is UTF-8 on disk, but the stored name is the single-byte form that
    // LanguageFileBaseName maps back.
    EXPECT_EQ(Settings.Language.str(), "Espa\xF1ol"); // stored in Windows-1252
}

// The 8-bit depth changes the background colour. On this 1024 x 768 area, it also gives the main
// window width 921 and 26 menu columns.
TEST_F(SettingsFile, AnEightBitDisplayGetsTheOtherBackground)
{
    SetDisplayInfo(DisplayInfo{0, 0, 1024, 768, 8});
    ASSERT_TRUE(LoadSettings(2));
    EXPECT_EQ(+Settings.BackgroundColor, 0x02AFD3AFu);
    EXPECT_EQ(+Settings.ExerciseMenuColumns, 26);
    EXPECT_EQ(+Settings.FormRects[0].Width, 921);
}

// With the shared path where no Data folder exists, the open fails. Loading still succeeds with
// the defaults and reports the failure once. A save then fails and adds a second message.
TEST_F(SettingsFile, AnUnopenableFileLeavesTheDefaultsAndSaveFails)
{
    SetSharedPath(root + "missing/"); // no Data folder there
    ASSERT_TRUE(LoadSettings(2));
    EXPECT_EQ(+Settings.Tempo, 120);
    EXPECT_EQ(dialogs.shown().size(), 1u); // reported once, by the open
    EXPECT_FALSE(SaveSettings(2));
    EXPECT_EQ(dialogs.shown().size(), 2u);
}

} // namespace
} // namespace kv
