/*
 * Tests the language vocabulary and the identifier table that carries translated texts to where
 * they are shown. The catalog lists each known identifier with the groups it may be used in. The
 * table registers targets by group and identifier and checks each registration against the
 * catalog; Apply stores the decorated text into each target and returns how many took it. The
 * tests cover the built-in text variables, window targets with owners and creation checks, item
 * and tone names in the definitions, and Qt object properties. The text tables are global, so the
 * fixtures reset them around each test.
 */
#include "core/identifier_table.h"
#include "core/language_loader.h"

#include <gtest/gtest.h>

#include <set>

namespace kv {
namespace {

class IdentifierTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset runs before registration so no text from an earlier test is left over, and
        // TearDown resets again for the next one.
        ResetTextTable();
        RegisterTextTableIdentifiers(table);
    }
    void TearDown() override { ResetTextTable(); }
    TIdentifierTable table;
};

TEST(LanguageDecorationTest, EachFormOfStoredText)
{
    // Each decoration wraps the same base text: the ampersand marks the access key, and the button
    // forms add an arrow on their own side.
    const std::pair<TLanguageDecoration, const char*> cases[] = {
        {TLanguageDecoration::None, "Next"},          {TLanguageDecoration::Ellipsis, "Next..."},
        {TLanguageDecoration::Colon, "Next:"},        {TLanguageDecoration::AccessKey, "&Next"},
        {TLanguageDecoration::Parentheses, "(Next)"}, {TLanguageDecoration::NextButton, "&Next >"},
        {TLanguageDecoration::BackButton, "< &Next"},
    };
    for (const auto& [decoration, expected] : cases)
        EXPECT_EQ(Decorate(decoration, "Next"), expected);
}

TEST(LanguageCatalogTest, VocabularyIsSortedAndComplete)
{
    const auto& catalog = LanguageIdentifierCatalog();
    // The identifier table's 840 identifiers, the report's "no printer" and "no exercise ticked"
    // messages (6052, 6054), the three texts
    // that word answers (1817..1819), the CSV export's "all exercises" and "results since", and the
    // rhythm dictation's extra and missing notes (818, 819), the headings of the interval and scale lists
    // (309, 317), and the program's later messages and the user properties' labels (6070..6081).
    EXPECT_EQ(catalog.size(), 863u);
    // Strictly ascending order also rules out duplicate identifiers.
    for (std::size_t i = 1; i < catalog.size(); ++i)
        EXPECT_LT(catalog[i - 1].Identifier, catalog[i].Identifier);
    for (const auto& info : catalog) {
        EXPECT_GE(info.Identifier, 5);
        EXPECT_LT(info.Identifier, LanguageIdentifierLimit);
        // Each identifier must belong to at least one of the groups held in the low three bits.
        EXPECT_NE(info.Groups & 7, 0) << info.Identifier;
    }
    ASSERT_NE(FindLanguageIdentifier(5630), nullptr);
    // An identifier may belong to more than one group: 5630 belongs to two and 5602 to one.
    EXPECT_EQ(FindLanguageIdentifier(5630)->Groups, LanguageGroupSettings | LanguageGroupMicrophoneWizard);
    EXPECT_EQ(FindLanguageIdentifier(5602)->Groups, LanguageGroupMicrophoneWizard);
    EXPECT_STREQ(FindLanguageIdentifier(220)->FormatArguments, "dd");
    EXPECT_EQ(FindLanguageIdentifier(6099), nullptr);
}

TEST_F(IdentifierTableTest, TextTableEntriesAreRegistered)
{
    // 5602 is the one text variable registered for the microphone wizard; all the others go to the
    // main group.
    for (int id : LangTextIdentifiers())
        EXPECT_TRUE(table.Contains(id == 5602 ? LanguageGroupMicrophoneWizard : LanguageGroupMain, id)) << id;
    // 16 goes to windows and the result columns only, never to a text variable.
    EXPECT_FALSE(table.Contains(LanguageGroupMain, 16));
    // 4705 is registered under settings only, so the main group does not report it.
    EXPECT_TRUE(table.Contains(LanguageGroupSettings, 4705));
    EXPECT_FALSE(table.Contains(LanguageGroupMain, 4705));
    EXPECT_TRUE(table.Contains(LanguageGroupSettings, 5648));
    EXPECT_TRUE(table.Contains(LanguageGroupMicrophoneWizard, 5686));
    EXPECT_FALSE(table.Contains(LanguageGroupMain, 5660));
    // Every registered entry is part of the vocabulary, in one of its groups.
    for (uint8_t group : {LanguageGroupMain, LanguageGroupSettings, LanguageGroupMicrophoneWizard})
        for (int id : table.Identifiers(group)) {
            const TLanguageIdentifierInfo* info = FindLanguageIdentifier(id);
            ASSERT_NE(info, nullptr) << id;
            EXPECT_NE(info->Groups & group, 0) << id;
        }
}

// Each case gives the group, the identifier, the variable it fills and the text expected after
// Apply with "T". Decorated variables store the text together with their decoration.
TEST_F(IdentifierTableTest, ArraysAreFilledByIdentifier)
{
    const struct {
        uint8_t group;
        int id;
        const LangString* target;
        const char* stored;
    } cases[] = {
        {LanguageGroupMain, 516, &ItemKindNames[1], "T"},
        {LanguageGroupMain, 522, &NewItemTexts[2], "T..."},
        {LanguageGroupMain, 368, &VoicingNames[2], "T"},
        {LanguageGroupMain, 362, &ProgressionVoicingNames[0], "T"},
        {LanguageGroupMain, 1772, &KeyOrderNames[2], "T"},
        {LanguageGroupMain, 1779, &RootChoiceNames[4], "T"},
        {LanguageGroupMain, 1515, &LangTexts1510[5], "T"},
        {LanguageGroupMain, 3003, &LangTexts3001[1], "T"},
        {LanguageGroupMain, 3179, &IntervalMenuNames[8], "T"},
        {LanguageGroupMain, 5264, &CustomizedText, "T"},
        {LanguageGroupMain, 3700, &StringCountText, "T"},
        {LanguageGroupMain, 3712, &FretInstrumentNames[5], "T"},
        {LanguageGroupMain, 4135, &AccessNames[3], "T"},
        {LanguageGroupMain, 5220, &InfoBoardTexts[10], "T"},
        {LanguageGroupMain, 5024, &TipTexts[0], "T"},
        {LanguageGroupMain, 5321, &TipTexts[11], "T"},
        {LanguageGroupSettings, 4705, &RemoteColumnTitles[1], "T"},
        {LanguageGroupSettings, 4711, &RemoteMessageTypeNames[2], "T"},
        {LanguageGroupSettings, 5660, &TransposingInstrumentNames[0], "T"},
        {LanguageGroupSettings, 5648, &TransposingInstrumentNames[12], "T"},
        {LanguageGroupMicrophoneWizard, 5686, &TransposingInstrumentNames[-26], "T"},
        {LanguageGroupMain, 102, &LangText102, "(T)"},
        {LanguageGroupMain, 4087, &LangText4087, "T:"},
        {LanguageGroupMain, 6008, &LangText6008, "T:"},
        {LanguageGroupMain, 5110, &LangText5110, "T..."},
        {LanguageGroupMain, 5112, &LangText5112, "&T >"},
        {LanguageGroupMain, 5113, &LangText5113, "< &T"},
        {LanguageGroupMain, 10, &LangText10, "T"}, // the variable holds the bare text
        {LanguageGroupMicrophoneWizard, 5602, &LangText5602, "T"},
    };
    for (const auto& c : cases) {
        // Each identifier here has one target, so Apply reports 1.
        EXPECT_EQ(table.Apply(c.group, c.id, "T"), 1) << c.id;
        EXPECT_EQ(*c.target, c.stored) << c.id;
    }
}

TEST_F(IdentifierTableTest, WindowsAddAndRemoveTheirTargets)
{
    // The addresses of window and wizard serve only as owner keys for RemoveOwner.
    int window = 0, wizard = 0;
    std::vector<std::string> got;
    // The caption target adds an ellipsis, while the hint registered on the same identifier gets
    // the bare text.
    table.Add(
        LanguageGroupMain, 10, "Main.Action_LoadExSetup", TLanguageDecoration::Ellipsis,
        [&](const LangString& t) { got.push_back("caption " + t); }, &window);
    table.Add(
        LanguageGroupMain, 10, "Main.Action_LoadExSetup.Hint", [&](const LangString& t) { got.push_back("hint " + t); },
        &window);
    bool wizardCreated = false;
    // The last argument is a check made on each Apply; while it returns false the target is
    // skipped.
    table.Add(
        LanguageGroupMain, 5120, "TConfigWizard.Caption", [&](const LangString& t) { got.push_back("wizard " + t); },
        &wizard, [&] { return wizardCreated; });

    EXPECT_EQ(table.Apply(LanguageGroupMain, 10, "Open"), 3); // LangText10 and the two targets
    EXPECT_EQ(got, (std::vector<std::string>{"caption Open...", "hint Open"}));
    EXPECT_EQ(LangText10, "Open");

    // 5120 has no built-in variable, so while the wizard is not created no target takes the text.
    EXPECT_EQ(table.Apply(LanguageGroupMain, 5120, "Setup"), 0);
    wizardCreated = true;
    EXPECT_EQ(table.Apply(LanguageGroupMain, 5120, "Setup"), 1);

    // Removing the window drops both of its targets. LangText10 remains, so Apply still counts 1
    // and identifier 10 stays registered.
    table.RemoveOwner(&window);
    got.clear();
    EXPECT_EQ(table.Apply(LanguageGroupMain, 10, "Load"), 1);
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(table.Contains(LanguageGroupMain, 10));
    // The wizard's was the only target for 5120, so the identifier leaves the table.
    table.RemoveOwner(&wizard);
    EXPECT_FALSE(table.Contains(LanguageGroupMain, 5120));
}

TEST_F(IdentifierTableTest, SlipsInARegistrationAreCaught)
{
    auto none = [](const LangString&) {};
    // 11 is not in the catalog, 5630 and 5 are used outside their groups, and an empty setter is
    // refused even for a valid identifier.
    EXPECT_THROW(table.Add(LanguageGroupMain, 11, "unknown", none), std::logic_error);
    EXPECT_THROW(table.Add(LanguageGroupMain, 5630, "settings-only id in group 1", none), std::logic_error);
    EXPECT_THROW(table.Add(LanguageGroupSettings, 5, "main-only id in group 2", none), std::logic_error);
    EXPECT_THROW(table.Add(LanguageGroupMain, 5, "no setter", TLanguageSetter{}), std::logic_error);
    // A group mask with two bits set registers the target in both groups at once.
    EXPECT_NO_THROW(table.Add(LanguageGroupSettings | LanguageGroupMicrophoneWizard, 5630, "both", none));
    EXPECT_EQ(table.Apply(LanguageGroupSettings, 5630, "x"), 1);
    EXPECT_EQ(table.Apply(LanguageGroupMicrophoneWizard, 5630, "x"), 1);
}

} // namespace
} // namespace kv

#include "core/tone_naming.h"

#include <QVariant>

#include <memory>

namespace kv {
namespace {

class DefinitionsIdentifiersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTextTable();
        ResetToneNameTables();
        *definitions = DefaultDefinitions();
        // The setters write into *definitions. Because table is declared after definitions, it is
        // destroyed first, so it never outlives the object it writes to.
        RegisterDefinitionsIdentifiers(table, *definitions);
    }
    void TearDown() override
    {
        ResetToneNameTables();
        ResetTextTable();
    }
    std::unique_ptr<TDefinitionsTable> definitions = std::make_unique<TDefinitionsTable>();
    TIdentifierTable table;
};

TEST_F(DefinitionsIdentifiersTest, ItemNamesAndToneNamesAreFilledByIdentifier)
{
    const struct {
        int id;
        const TItemName* name;
    } items[] = {
        {3000, &definitions->Chords.names[0]},     {3012, &definitions->Chords.names[15]},
        {3058, &definitions->Chords.names[22]},    {3100, &definitions->Intervals.names[0]},
        {3148, &definitions->Intervals.names[24]}, {3149, &definitions->Intervals.names[25]},
        {3160, &definitions->Intervals.names[36]}, {3322, &definitions->Scales.names[13]},
        {3329, &definitions->Scales.names[15]},    {3358, &definitions->Scales.names[30]},
    };
    for (const auto& item : items) {
        // The identifiers do not map to names in a straight line (3012 goes to chord 15, 3058 to
        // chord 22), so each pair is listed.
        EXPECT_EQ(table.Apply(LanguageGroupMain, item.id, "name " + std::to_string(item.id)), 1) << item.id;
        EXPECT_EQ(NameText(*item.name), "name " + std::to_string(item.id));
    }
    // Item names hold at most 51 bytes.
    table.Apply(LanguageGroupMain, 3002, std::string(60, 'm'));
    // 60 bytes of input leave 51 stored.
    EXPECT_EQ(NameText(definitions->Chords.names[1]), std::string(51, 'm'));

    table.Apply(LanguageGroupMain, 3416, "Bes");
    EXPECT_EQ(LetterNames[10], "Bes");
    table.Apply(LanguageGroupMain, 322, "m");
    EXPECT_EQ(ChordSuffixes[1], "m");
    // Syllables hold at most 3 characters; 3500..3506 fill both arrays.
    table.Apply(LanguageGroupMain, 3504, "Sole");
    // An identifier in the 3500 range writes both the sharp and the flat syllable, cut to three
    // characters.
    EXPECT_EQ(SharpSyllables[7], "Sol");
    EXPECT_EQ(FlatSyllables[7], "Sol");
    // 3523 is checked against the sharp array and 3514 against the flat array, both at index 6.
    table.Apply(LanguageGroupMain, 3523, "Fi");
    EXPECT_EQ(SharpSyllables[6], "Fi");
    table.Apply(LanguageGroupMain, 3514, "Se");
    EXPECT_EQ(FlatSyllables[6], "Se");
}

} // namespace
} // namespace kv

namespace kv {
namespace {

TEST(LanguagePropertyTargetTest, SetsTheDisplayTextAndSkipsDestroyedObjects)
{
    TIdentifierTable table;
    auto* object = new QObject;
    // The QObject is both the property target and the owner of both registrations.
    table.Add(LanguageGroupMain, 10, "Action_LoadExSetup", TLanguageDecoration::Ellipsis,
              PropertyTarget(object, "text"), object);
    table.Add(LanguageGroupMain, 10, "Action_LoadExSetup.Hint", PropertyTarget(object, "toolTip"), object);
    table.Apply(LanguageGroupMain, 10,
                "\xD6"
                "ffnen"); // Windows-1252 O-umlaut
    // The Windows-1252 text becomes UTF-8 in the QString, and the ellipsis is added only to the
    // text property.
    EXPECT_EQ(object->property("text").toString(), QString::fromUtf8("Öffnen..."));
    EXPECT_EQ(object->property("toolTip").toString(), QString::fromUtf8("Öffnen"));
    delete object; // a window that forgot RemoveOwner
    // The targets stay registered after the delete, so Apply must pass over the destroyed object
    // rather than write to it.
    EXPECT_NO_THROW(table.Apply(LanguageGroupMain, 10, "Open"));
}

} // namespace
} // namespace kv
