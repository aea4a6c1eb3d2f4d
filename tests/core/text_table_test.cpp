/*
 * Tests the shared text table. It checks the presets and built-in instrument and drum names the
 * table starts with, and that ResetTextTable restores them after language texts were overwritten.
 * It also checks that LangTextVariable finds each numbered LangText variable by its number, that
 * array indexing is range checked, and that code-page conversion works between language bytes and
 * display strings. The fixture resets the table before and after each test because the texts are
 * globals, and a change made by one test would otherwise be seen by the next.
 */
#include "core/code_page.h"
#include "core/exercise_numbers.h"
#include "core/text_table.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

class TextTableTest : public ::testing::Test {
protected:
    void SetUp() override { ResetTextTable(); }
    void TearDown() override { ResetTextTable(); }
};

TEST_F(TextTableTest, StartsWithPresetsAndBuiltInTextsOnly)
{
    // At the start, only the presets and the two numbered texts with built-in defaults have
    // content. Every other numbered text, exercise name and transposing instrument name is empty.
    EXPECT_EQ(CustomizedText, "Customized");
    EXPECT_EQ(ItemKindNames[1], "xChords");
    EXPECT_EQ(NewItemTexts[2], "xNew custom scale...");
    EXPECT_EQ(RootChoiceNames[4], "xRoot of key");
    EXPECT_EQ(RemoteColumnTitles[0], "");
    EXPECT_EQ(RemoteColumnTitles[3], "xValue");
    EXPECT_EQ(LangText5005, "Error");
    EXPECT_EQ(LangText5010, "File does not exist:");
    // LangTextIdentifiers lists every number that has a variable, so this loop covers the whole
    // numbered table without naming each text.
    for (int id : LangTextIdentifiers()) {
        if (id == 5005 || id == 5010)
            continue;
        EXPECT_TRUE(LangTextVariable(id)->empty()) << "LangText" << id;
    }
    for (const auto& name : ExerciseNames)
        EXPECT_TRUE(name.empty());
    // TransposingInstrumentNames is indexed from -26 to 12, not from zero.
    for (int k = -26; k <= 12; ++k)
        EXPECT_TRUE(TransposingInstrumentNames[k].empty());
}

TEST_F(TextTableTest, ResetUndoesLanguageTexts)
{
    // The test overwrites an empty-by-default text, a text with a built-in default, and two array
    // entries. This shows that the reset puts each kind back to its own starting value rather than
    // just clearing it.
    LangText5027 = "changed";
    LangText5005 = "Fehler";
    ItemKindNames[1] = "Akkorde";
    TipTexts[3] = "tip";
    ResetTextTable();
    EXPECT_EQ(LangText5027, "");
    EXPECT_EQ(LangText5005, "Error");
    EXPECT_EQ(ItemKindNames[1], "xChords");
    EXPECT_EQ(TipTexts[3], "");
}

TEST_F(TextTableTest, VariablesAreReachableByNumber)
{
    // The returned pointer refers to the named variable itself, so writing through it changes
    // LangText5027.
    ASSERT_NE(LangTextVariable(5027), nullptr);
    *LangTextVariable(5027) = "written by number";
    EXPECT_EQ(LangText5027, "written by number");
    EXPECT_EQ(LangTextVariable(5602), &LangText5602);
    EXPECT_EQ(LangTextVariable(6052), &LangText6052); // "No printer" message of the report
    // A number with no variable gives nullptr, including numbers that fall between existing
    // identifiers. A caller must check the result before writing through it.
    for (int missing : {0, 16, 6, 3000, 5264, 6099, 6100})
        EXPECT_EQ(LangTextVariable(missing), nullptr) << missing;
    // The identifier list must be in ascending order.
    EXPECT_TRUE(std::is_sorted(LangTextIdentifiers().begin(), LangTextIdentifiers().end()));
}

TEST_F(TextTableTest, BuiltInInstrumentAndDrumNames)
{
    EXPECT_EQ(InstrumentNames[0], "0 - Piano 1");
    EXPECT_EQ(InstrumentNames[24], "24 - Nylon-str.Gt.");
    EXPECT_EQ(InstrumentNames[87], "87 - Bass&Lead");
    EXPECT_EQ(InstrumentNames[127], "127 - Gun Shot");
    EXPECT_EQ(DrumNames[26], "");
    EXPECT_EQ(DrumNames[27], "High Q");
    EXPECT_EQ(DrumNames[52], "Chines Cymbal");
    EXPECT_EQ(DrumNames[83], "Jingle Bell");
    EXPECT_EQ(DrumNames[84], "");
    EXPECT_EQ(DrumNames[85], "Castanets");
    EXPECT_EQ(DrumNames[87], "Open Surdo");
    EXPECT_EQ(DrumNames[88], "");
    // Drum names cover only some keys and have gaps, such as 84 and 86. The count pins down that
    // exactly 60 entries are named.
    int named = 0;
    for (const auto& name : DrumNames)
        named += !name.empty();
    EXPECT_EQ(named, 60);
}

TEST_F(TextTableTest, ItemKindOfExerciseNamesTheListAnItemExerciseAsks)
{
    // An index into ItemKindNames (0 intervals, 1 chords, 2 scales; inversions and progressions are
    // chords), -1 for the exercises that ask no items, by exercise number 1..12.
    const std::pair<TExercise, int32_t> kinds[] = {
        {TExercise::ChordId, 1},          {TExercise::IntervalId, 0},       {TExercise::IntervalComparison, 0},
        {TExercise::RhythmImitation, -1}, {TExercise::RhythmReading, -1},   {TExercise::RhythmErrorDetection, -1},
        {TExercise::ChordInversion, 1},   {TExercise::Scales, 2},           {TExercise::MelodicDictation, -1},
        {TExercise::ChordProgression, 1}, {TExercise::RhythmDictation, -1}, {TExercise::IntervalSinging, 0},
    };
    // The table needs exactly one row per exercise number. Row n-1 also checks that NumberOf gives
    // n, so the order of rows here is the exercise numbering.
    ASSERT_EQ(std::size(kinds), 12u);
    for (int n = 1; n <= 12; ++n) {
        EXPECT_EQ(NumberOf(kinds[n - 1].first), n);
        EXPECT_EQ(ItemKindOfExercise[n], kinds[n - 1].second) << "exercise " << n;
    }
}

TEST_F(TextTableTest, SignedIntToStr)
{
    // Positive values get an explicit plus sign; zero gets none.
    const std::pair<int, const char*> cases[] = {{5, "+5"}, {0, "0"}, {-3, "-3"}, {12, "+12"}, {-26, "-26"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(SignedIntToStr(value), text);
}

TEST_F(TextTableTest, IndexOutsideAnArrayIsACatchableError)
{
    // Each array checks its own bounds: ExerciseNames runs from 1 to 12,
    // TransposingInstrumentNames starts at -26, and LangTexts1510 has no index 6. An index outside
    // the bounds throws std::out_of_range rather than reading past the array.
    EXPECT_THROW((void)ExerciseNames[0], std::out_of_range);
    EXPECT_THROW((void)ExerciseNames[13], std::out_of_range);
    EXPECT_THROW((void)TransposingInstrumentNames[-27], std::out_of_range);
    EXPECT_THROW((void)LangTexts1510[6], std::out_of_range);
    EXPECT_NO_THROW((void)TransposingInstrumentNames[-26]);
}

TEST(CodePageTest, DisplayConversionFollowsTheLanguagesCodePage)
{
    EXPECT_EQ(DecodeCodePage("\x80 \xE9", "CP1252"), QString::fromUtf8("€ é"));
    // The decoded result depends only on the code page, whether it is named directly or obtained
    // from a charset number through CodePageOfCharset.
    EXPECT_EQ(DecodeCodePage("\xC0\xE1", CodePageOfCharset(204)), QString::fromUtf8("Аб"));
    EXPECT_EQ(DecodeCodePage("\x8A\xB9", CodePageOfCharset(238)), QString::fromUtf8("Šą"));
    // A byte the code page does not define does not stop the rest.
    EXPECT_EQ(DecodeCodePage("a\x81z", "CP1252"), QString::fromUtf8("a\uFFFDz"));
    // An unknown code page is read as Latin-1.
    EXPECT_EQ(DecodeCodePage("\xE9", "no-such-code-page"), QString::fromUtf8("é"));
    // Encoding into CP1252 writes any character the code page lacks as a question mark.
    EXPECT_EQ(EncodeCodePage(QString::fromUtf8("Grüße €"), "CP1252"),
              "Gr\xFC\xDF"
              "e \x80");
    EXPECT_EQ(EncodeCodePage(QString::fromUtf8("Ж"), "CP1252"), "?");
    EXPECT_STREQ(CodePageOfCharset(0), "CP1252");
    EXPECT_STREQ(CodePageOfCharset(1), "CP1252");

    // SetLanguageCodePage sets shared state that LanguageToDisplay, DisplayToLanguage and
    // LanguageLowerCase all read, so the test sets it back to CP1252 before it ends. Lower-casing
    // works on bytes of the current code page, not on ASCII alone.
    SetLanguageCodePage(CodePageOfCharset(204));
    EXPECT_EQ(LanguageToDisplay("\xC4\xE0"), QString::fromUtf8("Да"));
    EXPECT_EQ(DisplayToLanguage(QString::fromUtf8("Да")), "\xC4\xE0");
    EXPECT_EQ(LanguageLowerCase("\xC4\xC0"), "\xE4\xE0");
    SetLanguageCodePage("CP1252");
    EXPECT_EQ(LanguageLowerCase("\xC4Ter"), "\xE4ter");
}

} // namespace
} // namespace kv
