/*
 * Tests the language loader from single lines up to whole files: ParseLanguageLine and
 * TLanguageLineSplitter turn bytes into entries, FormatLanguageText and LanguageFormatPlaceholders
 * handle printf-style texts, and LoadLanguage sends each entry through a TIdentifierTable to
 * setters of global text variables and calls back into a TLanguageHost. FakeHost records every
 * host call, so tests can check messages, the order of events and the derived menus. Because
 * loaded texts are global and survive a later load, the fixture resets the text table before and
 * after each test. Later groups check finding a language file by name, window targets that format
 * with their own arguments, and inversion names and chord suffixes derived from the definitions
 * tables.
 */
#include "core/language_loader.h"
#include "core/code_page.h"
#include "core/texts_fallback.h"
#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kv {
namespace {

// Both window flags start false, so a load with all flags fills only the main group unless a test
// sets them.
struct FakeHost : TLanguageHost {
    bool settingsOpen = false;
    bool microphoneWizard = false;
    struct Message {
        LangString text, caption;
        bool error;
    };
    std::vector<Message> messages;
    int clearInfoLines = 0, buildInfoBoard = 0, tuningMenu = 0;
    // `events` keeps the order of ClearInfoLines and BuildInfoBoard, which the counters alone
    // would not show.
    std::vector<std::string> events;
    // Keyed by exercise number; ExerciseActionTexts returns false for a number missing here, and
    // that exercise's name stays empty, as ExerciseNames[2] does in DerivedTextsAfterAFullLoad.
    std::map<int, std::pair<LangString, LangString>> actions;
    std::map<int, std::pair<LangString, LangString>> setupActions;
    // The loader captions by position in this list: in DerivedTextsAfterAFullLoad the tags {0, 5,
    // 10, 60} give captions at 1, 2 and 3, and tag 0 gets none.
    std::vector<int> timeLimitTags;
    std::map<int, LangString> timeLimitCaptions;
    // Slot 8 is unison, slots 7 down to 0 run from minor second down to octave down, slot 9 stays
    // empty, and slots 10 to 17 are the upward intervals.
    std::array<LangString, 18> addIntervalMenu{};

    bool SettingsDialogOpen() const override { return settingsOpen; }
    bool MicrophoneWizardCreated() const override { return microphoneWizard; }
    void ShowLanguageMessage(const LangString& text, const LangString& caption, bool error) override
    {
        messages.push_back({text, caption, error});
    }
    void ClearInfoLines() override
    {
        ++clearInfoLines;
        events.push_back("clear");
    }
    void BuildInfoBoard() override
    {
        ++buildInfoBoard;
        events.push_back("build");
    }
    bool ExerciseActionTexts(int n, LangString& caption, LangString& hint) const override
    {
        auto it = actions.find(n);
        if (it == actions.end())
            return false;
        caption = it->second.first;
        hint = it->second.second;
        return true;
    }
    void SetSetupExerciseAction(int n, const LangString& caption, const LangString& hint) override
    {
        setupActions[n] = {caption, hint};
    }
    void UpdateTuningMenu() override { ++tuningMenu; }
    std::vector<int> AnswerTimeLimitTags() const override { return timeLimitTags; }
    void SetAnswerTimeLimitCaption(int item, const LangString& caption) override { timeLimitCaptions[item] = caption; }
    void SetAddIntervalMenu(const std::array<LangString, 18>& captions) override { addIntervalMenu = captions; }
};

class LanguageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTextTable();
        // The built-in identifiers are registered anew after each reset; tests then add extra
        // setters to this same table.
        RegisterTextTableIdentifiers(table);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { ResetTextTable(); }

    std::string Path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::string path = Path(name);
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }
    // Flags 255 select every group; each call rewrites Test.LAN in the same folder, so two loads
    // in one test read different contents from one path.
    bool Load(const std::string& bytes, uint8_t flags = 255)
    {
        return LoadLanguage(host, Write("Test.LAN", bytes), flags, table);
    }

    QTemporaryDir dir;
    TIdentifierTable table;
    FakeHost host;
};

TEST(LanguageLineTest, ParserRules)
{
    using K = TLanguageLineKind;
    const struct {
        std::string line;
        K kind;
        int id;
        const char* text;
    } cases[] = {
        {"90=OK", K::Entry, 90, "OK"},
        {"   90=OK", K::Entry, 90, "OK"}, // blanks before the identifier
        {"90 =OK", K::Skip, 0, ""},       // blank between identifier and "="
        {"9 0=OK", K::Skip, 0, ""},
        {"\t90=OK", K::Skip, 0, ""},
        {"90=", K::Entry, 90, ""},               // empty text
        {"90= a = b ", K::Entry, 90, " a = b "}, // no trimming; later "=" belong to the text
        {"=OK", K::Skip, 0, ""},                 // no identifier
        {";90=OK", K::Skip, 0, ""},              // comment
        {"90=;OK", K::Entry, 90, ";OK"},         // a text may begin with ";"
        {"", K::Skip, 0, ""},
        {"just words", K::Skip, 0, ""}, // no "="
        {"9a=OK", K::Skip, 0, ""},
        {"OK=90", K::Skip, 0, ""},
        {"$5A=hex", K::Entry, 90, "hex"}, // "$" reads hexadecimal
        {"$=x", K::Skip, 0, ""},
        {"+90=OK", K::Entry, 90, "OK"},
        {"-5=neg", K::Skip, 0, ""}, // negative identifiers name nothing
        {"6099=last", K::Entry, 6099, "last"},
        {"6100=over", K::Skip, 0, ""},
        {"7200=over", K::Skip, 0, ""},
        {"99999999999=big", K::Skip, 0, ""},
        {"5=\"quoted\" \\n", K::Entry, 5, "\"quoted\" \\n"}, // no unquoting, no escapes
        {std::string(300, 'a'), K::Skip, 0, ""},             // long line without "="
        {std::string(253, ' ') + "5=x", K::Entry, 5, "x"},   // "=" is the 255th character
        {std::string(254, ' ') + "5=x", K::TooLong, 0, ""},  // "=" is the 256th character
        {";" + std::string(300, ' ') + "5=x", K::Skip, 0, ""},
    };
    // Identifiers run from 0 to 6099 and the "=" must be within the first 255 characters: 253
    // blanks plus "5" put it at position 255, one more blank makes TooLong.
    for (const auto& c : cases) {
        TLanguageLine line = ParseLanguageLine(c.line);
        EXPECT_EQ(line.Kind, c.kind) << '"' << c.line << '"';
        // Identifier and Text are compared only for entries; Skip and TooLong lines carry no
        // values worth checking.
        if (c.kind == K::Entry) {
            EXPECT_EQ(line.Identifier, c.id) << c.line;
            EXPECT_EQ(line.Text, c.text) << c.line;
        }
    }
}

TEST(LanguageLineTest, LineEnds)
{
    std::vector<std::string> lines;
    auto onLine = [&](std::string_view l) { lines.emplace_back(l); };
    TLanguageLineSplitter splitter;
    splitter.Feed("a=1\r\nb=2\nc=3\r", onLine);
    // The CR ending the first chunk and the LF starting the second make one line end, while
    // "\r\r\n" yields an empty line between "d=4" and "e=5"; "e=5" has no line end and arrives
    // only through Finish.
    splitter.Feed("\nd=4\r\r\ne=5", onLine); // CR and LF split between reads
    splitter.Finish(onLine);
    EXPECT_EQ(lines, (std::vector<std::string>{"a=1", "b=2", "c=3", "d=4", "", "e=5"}));
}

TEST(LanguageFormatTest, CheckedFormatting)
{
    const struct {
        const char* format;
        std::vector<TLanguageArgument> args;
        const char* expected;
    } cases[] = {
        {"%d of %d correct", {3LL, 4LL}, "3 of 4 correct"},
        {"Score: %d%%", {88LL}, "Score: 88%"},
        {"Open %s", {std::string("Tutor")}, "Open Tutor"},
        {"[%3d|%-4s]", {7LL, std::string("ab")}, "[  7|ab  ]"},
        {"%.2d", {5LL}, "05"},
        {"%d", {-12LL}, "-12"},
        {"no placeholders", {1LL}, "no placeholders"}, // extra arguments are not used
        {"%d and %d", {1LL}, "%d and %d"},             // missing argument: the text as it is
        {"%s", {5LL}, "%s"},                           // wrong kind of argument
        {"%d", {std::string("x")}, "%d"},
        {"100%", {1LL}, "100%"}, // a lone "%" at the end
        {"%y", {1LL}, "%y"},     // unknown placeholder
    };
    // On a missing argument, a wrong kind or an unknown placeholder the format comes back
    // unchanged, while extra arguments are simply not used.
    for (const auto& c : cases)
        EXPECT_EQ(FormatLanguageText(c.format, c.args), c.expected) << c.format;

    std::string p;
    // "%%" is an escaped percent, not a placeholder, so only s, d and s are collected.
    EXPECT_TRUE(LanguageFormatPlaceholders("%s, lesson %d: %s (100%%)", p));
    EXPECT_EQ(p, "sds");
    EXPECT_FALSE(LanguageFormatPlaceholders("50%", p));
}

TEST_F(LanguageLoaderTest, FullLoadFillsTheTextTable)
{
    // Line ends are CR LF here, unlike the other tests. Several texts are decorated by the loader:
    // 102 gains parentheses, 4601 a colon, 520 an ellipsis, 5112 and 5113 a key mark and arrow.
    ASSERT_TRUE(Load("; a comment\r\n5=File\r\n516=Chords\r\n102=none\r\n5112=Next\r\n5113=Back\r\n"
                     "4601=Name\r\n520=New interval\r\n6099=unused\r\n4705=Channel\r\n"));
    EXPECT_EQ(LangText5, "File");
    EXPECT_EQ(ItemKindNames[1], "Chords");
    EXPECT_EQ(LangText102, "(none)");
    EXPECT_EQ(LangText5112, "&Next >");
    EXPECT_EQ(LangText5113, "< &Back");
    EXPECT_EQ(LangText4601, "Name:");
    EXPECT_EQ(NewItemTexts[0], "New interval...");
    EXPECT_EQ(RemoteColumnTitles[1], "xChannel"); // settings dialog not created
    EXPECT_TRUE(host.messages.empty());
    // A full load clears the information lines once and then builds the board once, in that order.
    EXPECT_EQ(host.events, (std::vector<std::string>{"clear", "build"}));
}

TEST_F(LanguageLoaderTest, LastLineWins)
{
    std::vector<LangString> okButtons;
    // This adds a second setter for identifier 90 beside the built-in one; both run for every line
    // with that identifier.
    table.Add(LanguageGroupMain, 90, "Button_Ok", [&](const LangString& t) { okButtons.push_back(t); });
    ASSERT_TRUE(Load("90=OK\n5005=Error\n90=Fine\n"));
    EXPECT_EQ(LangText90, "Fine");
    // The setter runs once per line, so both texts reach it, and the later line is what stays in
    // LangText90.
    EXPECT_EQ(okButtons, (std::vector<LangString>{"OK", "Fine"}));
}

TEST_F(LanguageLoaderTest, TextsMissingFromALaterFileKeepTheirValue)
{
    ASSERT_TRUE(Load("5=File\n40=View\n"));
    // Nothing is cleared between loads, so identifier 40, absent from the second file, keeps
    // "View".
    ASSERT_TRUE(Load("5=Datei\n"));
    EXPECT_EQ(LangText5, "Datei");
    EXPECT_EQ(LangText40, "View");
}

TEST_F(LanguageLoaderTest, GroupFlags)
{
    // One identifier per target: 5 for the main group, 4705 for settings, 5602 for the wizard,
    // 5660 reaching both windows, and 5630 through the two setters added below.
    const std::string file = "5=File\n4705=Channel\n5602=Page %d of %d\n5660=Concert pitch\n5630=Level\n";
    std::vector<std::string> order;
    table.Add(LanguageGroupSettings, 5630, "TProgramSettings.Label16",
              [&](const LangString& t) { order.push_back("settings " + t); });
    table.Add(LanguageGroupMicrophoneWizard, 5630, "TMicrophoneWizard.Label12",
              [&](const LangString& t) { order.push_back("wizard " + t); });

    // Bit 1 selects the main group, bit 2 settings and bit 4 the wizard, and a window group is
    // loaded only when the host reports that window exists: flags 2 with the settings dialog
    // closed fill nothing.
    const struct {
        uint8_t flags;
        bool settingsOpen, wizardCreated;
        bool main, settings, wizard;
    } cases[] = {
        {255, false, false, true, false, false}, {255, true, false, true, true, false},
        {255, true, true, true, true, true},     {2, true, true, false, true, false},
        {2, false, false, false, false, false},  {4, true, true, false, false, true},
        {4, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        ResetTextTable();
        order.clear();
        // A fresh FakeHost per case, so the clear and build counters below count only this load.
        host = FakeHost();
        host.settingsOpen = c.settingsOpen;
        host.microphoneWizard = c.wizardCreated;
        ASSERT_TRUE(Load(file, c.flags));
        SCOPED_TRACE(testing::Message() << "flags " << int(c.flags) << " settings " << c.settingsOpen << " wizard "
                                        << c.wizardCreated);
        EXPECT_EQ(LangText5 == "File", c.main);
        EXPECT_EQ(RemoteColumnTitles[1] == "Channel", c.settings);
        EXPECT_EQ(LangText5602 == "Page %d of %d", c.wizard);
        // Identifier 5660 reaches TransposingInstrumentNames when either window group is loaded.
        EXPECT_EQ(TransposingInstrumentNames[0] == "Concert pitch", c.settings || c.wizard);
        std::vector<std::string> expected;
        if (c.settings)
            expected.push_back("settings Level");
        if (c.wizard)
            expected.push_back("wizard Level");
        // When both window groups load, the settings setter runs before the wizard setter for the
        // same line.
        EXPECT_EQ(order, expected);
        // Only a full load clears and rebuilds the information board and derives texts.
        EXPECT_EQ(host.clearInfoLines, c.flags & 1 ? 1 : 0);
        EXPECT_EQ(host.buildInfoBoard, c.flags & 1 ? 1 : 0);
    }
}

TEST_F(LanguageLoaderTest, DerivedTextsAfterAFullLoad)
{
    host.actions[1] = {"Chord identification", "Identify chords by ear"};
    host.actions[12] = {"Interval singing", "Sing intervals"};
    host.timeLimitTags = {0, 5, 10, 60};
    // After a full load these texts are combined: 4529 formats each time-limit tag, 3194 and 3196
    // wrap the interval names 3171 to 3179 for the down and up halves of the interval menu.
    ASSERT_TRUE(Load("4529=%d seconds\n3194=%s down\n3196=%s up\n3171=Unison\n3172=Minor second\n"
                     "3179=Octave\n"));
    EXPECT_EQ(ExerciseNames[1], "Chord identification");
    EXPECT_EQ(ExerciseNames[12], "Interval singing");
    EXPECT_EQ(ExerciseNames[2], "");
    EXPECT_EQ(host.setupActions[1],
              (std::pair<LangString, LangString>{"Chord identification", "Identify chords by ear"}));
    EXPECT_EQ(host.tuningMenu, 1);
    // With "%d seconds", tag 5 at position 1 gives "5 seconds"; tag 0 at position 0 gets no
    // caption.
    EXPECT_EQ(host.timeLimitCaptions,
              (std::map<int, LangString>{{1, "5 seconds"}, {2, "10 seconds"}, {3, "60 seconds"}}));
    EXPECT_EQ(host.addIntervalMenu[8], "Unison");
    EXPECT_EQ(host.addIntervalMenu[7], "Minor second down");
    EXPECT_EQ(host.addIntervalMenu[0], "Octave down");
    // Slot 9 stays empty: there is no upward unison.
    EXPECT_EQ(host.addIntervalMenu[9], "");
    EXPECT_EQ(host.addIntervalMenu[10], "Minor second up");
    EXPECT_EQ(host.addIntervalMenu[17], "Octave up");
}

TEST_F(LanguageLoaderTest, FaultyTranslationShowsItsTextInsteadOfFailing)
{
    host.timeLimitTags = {0, 5};
    // "%s sec" gets an integer, "%d%d down" gets one argument for two placeholders, and "up" has
    // none, so all three are shown as written instead of failing the load.
    ASSERT_TRUE(Load("4529=%s sec\n3194=%d%d down\n3196=up\n3172=Minor second\n"));
    EXPECT_EQ(host.timeLimitCaptions[1], "%s sec");
    EXPECT_EQ(host.addIntervalMenu[7], "%d%d down");
    EXPECT_EQ(host.addIntervalMenu[10], "up");
}

TEST_F(LanguageLoaderTest, MissingFileChangesNothingAndNamesTheFile)
{
    // Set beforehand to prove a failed load leaves earlier texts in place.
    LangText5 = "before";
    const std::string missing = Path("Klingon.LAN");
    EXPECT_FALSE(LoadLanguage(host, missing, 255, table));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, "Error");
    EXPECT_EQ(host.messages[0].text, "File does not exist:\n\n" + missing);
    EXPECT_TRUE(host.messages[0].error);
    EXPECT_TRUE(host.events.empty()); // information lines are neither cleared nor rebuilt
    EXPECT_EQ(LangText5, "before");
    // A folder opens as no language file, so the load fails like a missing file.
    EXPECT_FALSE(LoadLanguage(host, dir.path().toStdString(), 255, table)); // a folder is no language file
}

TEST_F(LanguageLoaderTest, ErrorLineAfterCharacter255StopsReading)
{
    // The data file's fifth line puts its "=" beyond character 255; lines before it are applied,
    // lines after it are not.
    const std::string file = KV_TEST_DATA "/language/LongIdentifier.LAN";
    ASSERT_TRUE(QFile::exists(QString::fromStdString(file)));
    host.actions[2] = {"Interval identification", "hint"};
    EXPECT_TRUE(LoadLanguage(host, file, 255, table));
    EXPECT_EQ(LangText5, "File"); // before the long line
    EXPECT_EQ(LangText90, "OK");
    EXPECT_EQ(LangText93, ""); // after it
    ASSERT_EQ(host.messages.size(), 1u);
    // rfind with start 0 matches only at the beginning, so this is a prefix test; the rest of the
    // message is not checked.
    EXPECT_EQ(host.messages[0].text.rfind("Error loading language file\nLine 5:", 0), 0u) << host.messages[0].text;
    // The read error is reported as a plain message, not an error, and LoadLanguage still returns
    // true.
    EXPECT_FALSE(host.messages[0].error);
    // The steps after the file still run.
    EXPECT_EQ(host.buildInfoBoard, 1);
    EXPECT_EQ(ExerciseNames[2], "Interval identification");
}

TEST_F(LanguageLoaderTest, ASetterThatFailsStopsReadingLikeAReadError)
{
    // The exception is caught by the loader: its what() text becomes the message and reading
    // stops, so identifier 93 is never applied.
    table.Add(LanguageGroupMain, 90, "broken", [](const LangString&) { throw std::out_of_range("bad index"); });
    EXPECT_TRUE(Load("5=File\n90=OK\n93=Cancel\n"));
    EXPECT_EQ(LangText5, "File");
    EXPECT_EQ(LangText93, "");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Error loading language file\nbad index");
}

TEST_F(LanguageLoaderTest, LanguageFilesAreFoundWhateverTheCaseOfTheirExtension)
{
    Write("English.LAN", "5=File\n");
    Write("Deutsch.lan", "5=Datei\n");
    Write("Fran\xC3\xA7"
          "ais.Lan",
          "5=Fichier\n"); // file-system names are UTF-8
    Write("Notes.txt", "");
    QDir(dir.path()).mkdir("Sub");
    // Neither the .txt file nor a .LAN file in a subfolder may count as a language.
    Write("Sub/Hidden.LAN", "");
    const std::string folder = dir.path().toStdString();

    // Names come sorted, without their extension, and a UTF-8 file name is given back in
    // Windows-1252, so "ç" becomes the single byte 0xE7.
    EXPECT_EQ(ListLanguages(folder),
              (std::vector<std::string>{"Deutsch", "English",
                                        "Fran\xE7"
                                        "ais"}));
    EXPECT_EQ(FindLanguageFile(folder, "Deutsch"), Path("Deutsch.lan"));
    // A trailing slash on the folder and a lower-case name still find "English.LAN".
    EXPECT_EQ(FindLanguageFile(folder + "/", "english"), Path("English.LAN"));
    EXPECT_EQ(FindLanguageFile(folder,
                               "Fran\xE7"
                               "ais"),
              Path("Fran\xC3\xA7"
                   "ais.Lan")); // stored name, Windows-1252
    // Empty names, dots, path separators of either kind, absolute paths, unknown names and a name
    // with a line end all give "", so no file outside the folder can be named.
    for (const char* bad :
         {"", ".", "..", "../English", "Sub/Hidden", "/etc/passwd", "Sub\\Hidden", "Notes", "Klingon", "English\n"})
        EXPECT_EQ(FindLanguageFile(folder, bad), "") << bad;

    std::string language = "Deutsch";
    EXPECT_EQ(LanguageFileForSettings(folder, language), Path("Deutsch.lan"));
    EXPECT_EQ(language, "Deutsch");
    language = "../../etc/passwd";
    // An unusable name falls back to English and is rewritten in place, so the caller's setting
    // then names a language that exists.
    EXPECT_EQ(LanguageFileForSettings(folder, language), Path("English.LAN"));
    EXPECT_EQ(language, "English");

    QTemporaryDir empty;
    language = "Deutsch";
    // In an empty folder the English path is returned although no such file exists.
    EXPECT_EQ(LanguageFileForSettings(empty.path().toStdString(), language),
              empty.path().toStdString() + "/English.LAN");
    EXPECT_EQ(language, "English");
}

TEST_F(LanguageLoaderTest, SettingsLanguageFallsBackToEnglish)
{
    Write("English.lan", "5=File\n");
    Write("Russian.LAN", "5=\xD4\xE0\xE9\xEB\n");
    const std::string folder = dir.path().toStdString();
    struct Quiet : TLanguageHost {
        int messages = 0;
        void ShowLanguageMessage(const LangString&, const LangString&, bool) override { ++messages; }
    } quiet;

    std::string language = "Russian";
    // With the code-page argument 204, LanguageToDisplay turns the stored bytes into the expected
    // word.
    EXPECT_TRUE(LoadSettingsLanguage(quiet, folder, language, 204, table));
    EXPECT_EQ(LanguageToDisplay(LangText5), QString::fromUtf8("Файл"));
    EXPECT_EQ(language, "Russian");

    language = "Klingon";
    // An unknown language falls back to English without showing a message.
    EXPECT_TRUE(LoadSettingsLanguage(quiet, folder, language, 0, table));
    EXPECT_EQ(language, "English");
    EXPECT_EQ(LangText5, "File");
    EXPECT_EQ(quiet.messages, 0);
    // The code page is global state; it is set back to CP1252 so later tests decode as
    // Windows-1252.
    SetLanguageCodePage("CP1252");
}

TEST_F(LanguageLoaderTest, DataLayerTextsComeFromTheTextTable)
{
    ASSERT_TRUE(Load("5032=Busy\n"));
    EXPECT_EQ(CoreText(5032), "Busy");
    EXPECT_EQ(CoreText(5005), "Error");
}

// The program's later messages (a name kept with stand-ins, a file that is no setup, items left out,
// the last lesson of an exercise, deleting old results, the made-up lessons) and the user properties'
// labels have identifiers of the file like every other text.
TEST_F(LanguageLoaderTest, TheLaterMessagesComeFromTheLanguageFile)
{
    std::string file;
    for (int id = 6070; id <= 6077; ++id)
        file += std::to_string(id) + "=text " + std::to_string(id) + "\n";
    ASSERT_TRUE(Load(file));
    for (int id = 6070; id <= 6077; ++id) {
        // LangTextVariable returns null for an identifier without a variable; ASSERT keeps the
        // next line from dereferencing it.
        ASSERT_NE(LangTextVariable(id), nullptr) << id;
        EXPECT_EQ(*LangTextVariable(id), "text " + std::to_string(id));
    }
    EXPECT_EQ(CoreText(6070), "text 6070");
}

TEST_F(LanguageLoaderTest, MessagesGoToTheDialogsWrapperByDefault)
{
    // PlainHost overrides nothing, so messages take the default path; ScopedScriptedDialogs
    // records the dialogs instead of showing them.
    struct PlainHost : TLanguageHost {
    } plain;
    ScopedScriptedDialogs dialogs;
    EXPECT_FALSE(LoadLanguage(plain, Path("Missing.LAN"), 255, table));
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].caption, "Error");
    EXPECT_EQ(dialogs.shown()[0].icon, MsgIcon::Error);
    EXPECT_EQ(dialogs.shown()[0].text, "File does not exist:\n\n" + Path("Missing.LAN"));
}

} // namespace
} // namespace kv

namespace kv {
namespace {

TEST(LanguageFormattedTargetTest, WindowTargetsFormatWithTheirOwnArguments)
{
    TIdentifierTable table;
    std::vector<LangString> items;
    // Two targets share identifier 5186, each with its own argument; Apply calls them in the order
    // they were added.
    table.Add(LanguageGroupMain, 5186, "TBXItem83",
              FormattedTarget({2LL}, [&](const LangString& t) { items.push_back(t); }));
    table.Add(LanguageGroupMain, 5186, "TBXItem82",
              FormattedTarget({3LL}, [&](const LangString& t) { items.push_back(t); }));
    table.Apply(LanguageGroupMain, 5186, "%d times");
    table.Apply(LanguageGroupMain, 5186, "%s times"); // a faulty translation shows as it is
    // "%s" cannot take an integer, so both targets show the faulty text as it stands.
    EXPECT_EQ(items, (std::vector<LangString>{"2 times", "3 times", "%s times", "%s times"}));
}

} // namespace
} // namespace kv

#include "core/definitions.h"
#include "core/tone_naming.h"

#include <memory>

namespace kv {
namespace {

// Works on its own TDefinitionsTable on the heap, and sets the six inversion words in
// LangTexts1510[0..5] that inversion names are built from.
class InversionNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTextTable();
        ResetToneNameTables();
        *definitions = DefaultDefinitions();
        const char* words[] = {"Root position",   "First inversion",  "Second inversion",
                               "Third inversion", "Fourth inversion", "Fifth inversion"};
        for (int i = 0; i <= 5; ++i)
            LangTexts1510[i] = words[i];
    }
    void TearDown() override
    {
        ResetToneNameTables();
        ResetTextTable();
    }
    // Item numbers count from 1, so item n is stored at index n - 1.
    std::string InversionName(int item) const { return NameText(definitions->Inversions.names[item - 1]); }
    std::unique_ptr<TDefinitionsTable> definitions = std::make_unique<TDefinitionsTable>();
};

TEST_F(InversionNamesTest, NamesFromTheChordAndTheInversionWord)
{
    SetNameText(definitions->Chords.names[0], "maj");
    SetNameText(definitions->Chords.names[12], "mi7(b5)");
    DeriveInversionNamesAndSuffixes(*definitions);
    // Each name is the chord name followed by the inversion word in lower case and in parentheses.
    EXPECT_EQ(InversionName(1), "maj (root position)");
    EXPECT_EQ(InversionName(2), "maj (first inversion)");
    EXPECT_EQ(InversionName(25), "mi7(b5) (third inversion)");
}

TEST_F(InversionNamesTest, BytesFromDataAreRangeChecked)
{
    const std::string before = InversionName(2);
    const struct {
        int chord, inversion;
        bool named;
    } cases[] = {{0, 1, true}, {119, 5, true}, {0, 6, false}, {0, 255, false}, {120, 1, false}, {255, 0, false}};
    for (const auto& c : cases) {
        SetNameText(definitions->Inversions.names[1], "unchanged");
        definitions->Inversions.entries[1].tones[0].chord = static_cast<uint8_t>(c.chord);
        definitions->Inversions.entries[1].tones[1].chord = static_cast<uint8_t>(c.inversion);
        // The guard keeps the write within the name table for chord bytes of 120 and above.
        SetNameText(definitions->Chords.names[c.chord < 120 ? c.chord : 0], "X");
        DeriveInversionNamesAndSuffixes(*definitions);
        EXPECT_EQ(InversionName(2) != "unchanged", c.named) << c.chord << " " << c.inversion;
    }
    // An item without tones keeps its (empty) name.
    definitions->Inversions.counts[50] = 0;
    SetNameText(definitions->Inversions.names[50], "");
    DeriveInversionNamesAndSuffixes(*definitions);
    EXPECT_EQ(InversionName(51), "");
}

TEST_F(InversionNamesTest, LongNamesAreCutAndWordsLowerCasedByTheCodePage)
{
    SetNameText(definitions->Chords.names[0], std::string(45, 'c'));
    LangTexts1510[0] = "Grundstellung \xC4"; // Windows-1252 A-umlaut
    DeriveInversionNamesAndSuffixes(*definitions);
    // The name is cut to 51 characters: 45 "c", a blank and "(" make 47, leaving "grun", so the
    // result ends "ccc (grun".
    EXPECT_EQ(InversionName(1), (std::string(45, 'c') + " (grundstellung \xE4)").substr(0, 51));
}

TEST_F(InversionNamesTest, ChordSuffixesComeFromTheChordNames)
{
    // Each chord gets a distinct name, so the checks below show which chord each suffix came from.
    for (int i = 0; i < kMaxItems; ++i)
        SetNameText(definitions->Chords.names[i], "chord " + std::to_string(i + 1));
    ChordSuffixes[1] = "mi";
    DeriveInversionNamesAndSuffixes(*definitions);
    // Suffix 0 stays empty and suffix 1 keeps its value; suffixes 2 to 16 take chords 3 to 17,
    // suffix 17 takes chord 24 and suffix 18 chord 26.
    EXPECT_EQ(ChordSuffixes[0], "");
    EXPECT_EQ(ChordSuffixes[1], "mi");
    EXPECT_EQ(ChordSuffixes[2], "chord 3");
    EXPECT_EQ(ChordSuffixes[16], "chord 17");
    EXPECT_EQ(ChordSuffixes[17], "chord 24");
    EXPECT_EQ(ChordSuffixes[18], "chord 26");
}

} // namespace
} // namespace kv
