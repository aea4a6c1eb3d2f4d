// Checks of the English language file that ships with the program.
#include "core/code_page.h"
#include "core/language_loader.h"
#include "core/tone_naming.h"

#include <gtest/gtest.h>

#include <QFile>

#include <map>

namespace kv {
namespace {

// The path climbs from the test data folder into the resources folder, so these checks read the
// language file itself rather than a copy made for the tests.
const std::string kEnglishFile = KV_TEST_DATA "/../../resources/Language/English.LAN";

// SetUp reads the file once per test, splits it with TLanguageLineSplitter and parses each line,
// filling `texts` by identifier; the tests then check the raw bytes, the lines or the parsed
// texts.
class EnglishLanguageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile file(QString::fromStdString(kEnglishFile));
        // A fatal failure in SetUp keeps the test body from running, so an unreadable file fails
        // each test once instead of producing a flood of empty-text failures.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << kEnglishFile;
        const QByteArray all = file.readAll();
        // The raw bytes are kept because IsWindows1252WithCrLfLineEnds checks encoding and line
        // ends, which the parsed lines no longer show.
        bytes.assign(all.constData(), static_cast<std::size_t>(all.size()));
        TLanguageLineSplitter splitter;
        auto take = [this](std::string_view line) { lines.emplace_back(line); };
        splitter.Feed(bytes, take);
        // Finish hands over a last line that has no line end; without it a final entry lacking CR
        // LF would never be checked.
        splitter.Finish(take);
        for (const std::string& line : lines) {
            TLanguageLine parsed = ParseLanguageLine(line);
            if (parsed.Kind == TLanguageLineKind::Entry) {
                // Checked before assigning because the loader keeps the last of two lines with one
                // identifier, so a duplicate would silently hide the first text.
                EXPECT_EQ(texts.count(parsed.Identifier), 0u) << "identifier given twice: " << parsed.Identifier;
                texts[parsed.Identifier] = parsed.Text;
            } else {
                // Lines that parse as Skip or TooLong must be blank or comments; a line such as
                // "90 =OK" would otherwise be lost without any failure.
                EXPECT_TRUE(line.empty() || line[0] == ';') << "line that is neither entry nor comment: " << line;
            }
        }
    }

    std::string bytes;
    std::vector<std::string> lines;
    // Later tests use operator[] on this map, which inserts an empty text for a missing
    // identifier, so a missing line shows up as a mismatch with "" rather than a crash.
    std::map<int, LangString> texts;
};

// The check runs both ways: every catalog identifier has a line, every line names a catalog
// identifier, and no text is empty.
TEST_F(EnglishLanguageFileTest, EveryIdentifierHasALineAndNoLineIsUnknown)
{
    for (const auto& info : LanguageIdentifierCatalog())
        EXPECT_EQ(texts.count(info.Identifier), 1u) << "missing identifier " << info.Identifier;
    for (const auto& [id, text] : texts) {
        EXPECT_NE(FindLanguageIdentifier(id), nullptr) << "identifier the program does not know: " << id;
        EXPECT_FALSE(text.empty()) << id;
    }
}

TEST_F(EnglishLanguageFileTest, FormattedTextsHaveTheArgumentsTheirUsersPass)
{
    for (const auto& info : LanguageIdentifierCatalog()) {
        auto it = texts.find(info.Identifier);
        if (it == texts.end())
            continue;
        std::string placeholders;
        // `placeholders` receives one letter per placeholder in order, so "%s, lesson %d: %s
        // (100%%)" gives "sds"; the call returns false on a malformed text such as a lone trailing
        // "%".
        const bool valid = LanguageFormatPlaceholders(it->second, placeholders);
        // An empty FormatArguments string marks a text that is shown without formatting.
        if (*info.FormatArguments) {
            EXPECT_TRUE(valid) << info.Identifier << ": " << it->second;
            EXPECT_EQ(placeholders, info.FormatArguments) << info.Identifier << ": " << it->second;
        } else {
            // A text shown as it stands must not hold a placeholder: it would be shown literally.
            EXPECT_TRUE(!valid || placeholders.empty()) << info.Identifier << ": " << it->second;
        }
    }
}

TEST_F(EnglishLanguageFileTest, ExactTextsAndChordSuffixes)
{
    const std::pair<int, const char*> exact[] = {
        {5005, "Error"},
        {5010, "File does not exist:"},
        {310, "Name"},
        {320, "Structure in C"},
        {500, "Diatonic roots"},
        {5264, "Customized"},
        {90, "OK"},
        {93, "Cancel"},
        // Answer texts: the root before the item, lower-case interval names, "Correct: major third".
        {1817, "%1:s %0:s"},
        {1818, "1"},
        {1819, "Correct: %s"},
        {3001, "Major"},
        {3003, "Minor"},
        // Chord names that the chord-quality suffixes are built from (chord entries 3..17, 24, 26).
        {322, "mi"},
        {3004, "dim"},
        {3006, "+"},
        {3007, "sus2"},
        {3008, "sus4"},
        {3010, "7"},
        {3018, "mi7"},
        {3014, "maj7"},
        {3026, "mi(maj7)"},
        {3022, "dim7"},
        {3028, "7(b5)"},
        {3020, "mi7(b5)"},
        {3030, "7(#5)"},
        {3016, "7sus4"},
        {3012, "6"},
        {3024, "mi6"},
        {3040, "7(b9)"},
        {3044, "7(#9)"},
    };
    // operator[] yields "" for an absent identifier, so a missing line fails as a plain mismatch.
    for (const auto& [id, text] : exact)
        EXPECT_EQ(texts[id], text) << id;
}

// A command that opens a window shows "..." after its caption. The loader adds it to the identifiers
// below, so their texts must not hold it already; the commands it does not decorate carry it in the text.
TEST_F(EnglishLanguageFileTest, CaptionsOfCommandsThatOpenAWindowEndInOneEllipsis)
{
    // ASSERT rather than EXPECT on presence, because the texts[id] calls below would otherwise
    // insert empty entries and pass the ellipsis check vacuously.
    const int decoratedByTheLoader[] = {10,   14,   17,   18,   21,   22,   23,   24,   26,   27,   38,   44,
                                        47,   71,   81,   83,   84,   85,   86,   87,   100,  139,  315,  520,
                                        521,  522,  1746, 1923, 4004, 4005, 4006, 4007, 4008, 4014, 4302, 4374,
                                        4600, 4902, 4903, 4904, 4905, 4906, 4915, 5110, 5600, 5612};
    auto endsInDots = [](const LangString& text) {
        // The size test comes first, because compare with a start position beyond the text's size
        // would throw std::out_of_range on texts shorter than three characters.
        return text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0;
    };
    for (int id : decoratedByTheLoader) {
        ASSERT_EQ(texts.count(id), 1u) << id;
        EXPECT_FALSE(endsInDots(texts[id])) << id << ": " << texts[id];
        EXPECT_EQ(texts[id].find('&'), std::string::npos) << id << ": the key is given by the menu";
    }
    const int opensAWindowUndecorated[] = {6}; // Lesson information
    for (int id : opensAWindowUndecorated)
        EXPECT_TRUE(endsInDots(texts[id])) << id << ": " << texts[id];
}

TEST_F(EnglishLanguageFileTest, LineBreakMarksOnlyWhereTheTargetUnderstandsThem)
{
    // Only identifiers 5210 to 5220, 5024 and 5311 to 5321 may hold "<br>"; anywhere else the mark
    // would be shown literally.
    auto understandsBreaks = [](int id) {
        return (id >= 5210 && id <= 5220) || id == 5024 || (id >= 5311 && id <= 5321);
    };
    for (const auto& [id, text] : texts) {
        if (!understandsBreaks(id)) {
            EXPECT_EQ(text.find("<br>"), std::string::npos) << id;
        }
    }
}

TEST_F(EnglishLanguageFileTest, IsWindows1252WithCrLfLineEnds)
{
    const QString decoded = DecodeCodePage(bytes, "CP1252");
    // U+FFFD is what decoding produces for a byte the code page cannot map.
    EXPECT_FALSE(decoded.contains(QChar(0xFFFD)));
    // Bytes of a UTF-8 sequence would decode to "Ã" and friends.
    EXPECT_FALSE(decoded.contains(QChar(0xC3))) << "file looks UTF-8 encoded";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            // A '\n' at byte 0 also fails, because i > 0 is required; ASSERT stops at the first
            // bad line end instead of reporting every line.
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "line end without CR at byte " << i;
        }
    }
}

TEST_F(EnglishLanguageFileTest, LoadsCleanly)
{
    // Answering true for both windows makes the loader fill the settings and wizard groups too, as
    // LanguageLoaderTest.GroupFlags shows, so the whole file is applied.
    struct Host : TLanguageHost {
        int messages = 0;
        void ShowLanguageMessage(const LangString&, const LangString&, bool) override { ++messages; }
        bool SettingsDialogOpen() const override { return true; }
        bool MicrophoneWizardCreated() const override { return true; }
    } host;
    // The text table, the tone-name tables and Definitions are globals; they are reset before the
    // load and again at the end so no other test sees English texts.
    ResetTextTable();
    ResetToneNameTables();
    Definitions = DefaultDefinitions();
    TIdentifierTable table;
    RegisterCoreLanguageIdentifiers(table);
    ASSERT_TRUE(LoadLanguage(host, kEnglishFile, LanguageGroupsAll, table));
    // No message means neither a missing file, a too-long line nor a failing setter.
    EXPECT_EQ(host.messages, 0);
    EXPECT_EQ(LangText5005, "Error");
    // The file holds "Next"; the "&" and " >" come from the loader's own decoration.
    EXPECT_EQ(LangText5112, "&Next >");
    EXPECT_EQ(NewItemTexts[1], "New custom chord...");
    EXPECT_EQ(LangTexts1510[0], "Root position");
    EXPECT_EQ(TransposingInstrumentNames[0], "Concert pitch (C instruments)");
    EXPECT_EQ(RemoteMessageTypeNames[2], "Program");
    EXPECT_EQ(AnswerTimeLimitCaption(30), "30 seconds");
    // The chord names are the short suffix forms: each derived suffix is the English name of its chord.
    for (int i = 2; i < kChordSuffixCount; ++i)
        EXPECT_EQ(ChordSuffixes[i], NameText(Definitions.Chords.names[SuffixChordTypes[i]])) << i;
    // Slot 1 is checked on its own because the loop starts at 2, and derivation leaves slot 1 as
    // it is.
    EXPECT_EQ(ChordSuffixes[1], "mi");
    EXPECT_EQ(ChordSuffixes[2], "dim");
    EXPECT_EQ(ChordSuffixes[9], "mi(maj7)");
    EXPECT_EQ(ChordSuffixes[14], "7sus4");
    EXPECT_EQ(NameText(Definitions.Inversions.names[1]), "maj (first inversion)");
    EXPECT_EQ(NameText(Definitions.Intervals.names[7]), "Perfect fifth");
    EXPECT_EQ(NameText(Definitions.Scales.names[13]), "Blues");
    EXPECT_EQ(SharpSyllables[11], "Ti");
    EXPECT_EQ(LetterNames[10], "Bb");
    ResetTextTable();
    ResetToneNameTables();
    Definitions = DefaultDefinitions();
}

} // namespace
} // namespace kv
