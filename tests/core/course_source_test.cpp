/*
 * Tests compiling course source text into tutor lessons and reading them back as the program
 * would. CompileCourseSource parses the text against a definitions table, BuildTutorImage writes
 * the compiled lessons, and ParseTutorImage reads the image back, so checks run on both forms.
 * ItemWords collects the words an introduction may use to name an item, and WhatALessonAsks lists
 * what each lesson asks; the teaching tests match the two against lesson names and texts. Small
 * inline sources check error messages, key parsing, permission flags and header counts. The last
 * group checks tutor progress scoring, end-of-lesson verdicts and lesson counters.
 */
#include "core/course_source.h"

#include "core/answer_permissions.h"
#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/language_loader.h"
#include "core/rhythm_setup.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "core/tutor.h"
#include "core/tutor_progress.h"
#include "core/userdata_file.h"
#include "core/users.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace kv {
namespace {

// The path starts from the KV_SOURCE_RESOURCES build definition, and callers may climb out of
// Tutors with "../". Binary mode passes the bytes on without line-ending translation, so the
// compiler sees the file exactly as stored.
std::string ReadSource(const char* name)
{
    std::ifstream in(std::string(KV_SOURCE_RESOURCES) + "/Tutors/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A course compiled, written in the tutor format and read back as the program reads it.
struct ShippedCourse {
    // Compiled keeps the compiler's warnings and its lessons indexed by exercise number; Parsed
    // keeps the header and lessons as read back from the written image, so tests can compare the
    // two.
    CompiledCourse Compiled;
    ParsedTutor Parsed;
};

// The item names of the English answer buttons, as kvcourse reads them when it builds the courses.
const TDefinitionsTable& ButtonNames()
{
    // Built once, on first call, by a lambda that initialises a static local. A failed read is
    // reported through EXPECT_TRUE, but the table it produced is still cached and returned by
    // every later call.
    static const TDefinitionsTable table = [] {
        TDefinitionsTable t;
        std::string error;
        EXPECT_TRUE(ButtonItemNames(std::string(KV_SOURCE_RESOURCES) + "/Language/English.LAN", t, error)) << error;
        return t;
    }();
    return table;
}

// Compiles with the default definitions and the English button names as an extra name source, then
// writes and parses the image. Failures are EXPECT, not ASSERT, so the caller still receives
// whatever was produced and its own checks report the damage.
ShippedCourse CompileShipped(const char* name)
{
    ShippedCourse c;
    std::string error;
    const TDefinitionsTable& table = DefaultDefinitions();
    EXPECT_TRUE(CompileCourseSource(ReadSource(name), table, c.Compiled, error, &ButtonNames()))
        << name << ": " << error;
    // The definitions table is handed over as raw bytes, the same table the lessons were compiled
    // against, so item numbers in the image refer to the table used to compile them.
    const std::vector<uint8_t> image = BuildTutorImage(c.Compiled.Title, c.Compiled.Description, c.Compiled.Author,
                                                       reinterpret_cast<const uint8_t*>(&table), c.Compiled.Lessons);
    EXPECT_TRUE(ParseTutorImage(image.data(), image.size(), name, 0, c.Parsed, error)) << error;
    return c;
}

// True when any of the first n bytes is nonzero; with n of 0 it is false. Callers use it for the
// 12 key flags and the 5 note-value flags.
bool AnyFlag(const uint8_t* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (b[i])
            return true;
    return false;
}

// Every lesson as the program reads it: a name, an introduction, a positive question count, marks in
// order, and a setup its exercise can ask from (clamping changes nothing). Every line of the source
// takes effect: the compiler has nothing to warn of.
void CheckLessons(const ShippedCourse& c)
{
    const TDefinitionsTable& table = DefaultDefinitions();
    // Comparing with an empty vector makes gtest print every warning line on failure.
    EXPECT_EQ(c.Compiled.Warnings, std::vector<std::string>{});
    for (int n = 1; n <= 12; ++n) {
        // ASSERT returns from CheckLessons itself, so a lesson-count mismatch in one exercise ends
        // the checks for the whole course.
        ASSERT_EQ(c.Parsed.Lessons[size_t(n)].size(), c.Compiled.Lessons[size_t(n)].size());
        EXPECT_EQ(c.Parsed.Header.LessonCount(n), int(c.Compiled.Lessons[size_t(n)].size()));
        int number = 0;
        for (const auto& lesson : c.Parsed.Lessons[size_t(n)]) {
            ++number;
            const TTutorLessonRec& r = lesson->Rec;
            SCOPED_TRACE("exercise " + std::to_string(n) + " lesson " + std::to_string(number) + " "
                         + udata::Get(r.Name));
            EXPECT_FALSE(udata::Get(r.Name).empty());
            EXPECT_FALSE(lesson->Text.empty());
            // The cast reads the count as a signed 16-bit value, so a stored count with its top
            // bit set counts as negative and fails.
            EXPECT_GT(int16_t(r.QuestionCount), 0);
            EXPECT_LE(r.RepeatMark, r.PassMark);
            EXPECT_GT(r.HighScoreWeight, 0);
            // Clamping a copy and comparing every byte shows the compiler wrote only values
            // already inside the ranges ClampLessonSetup keeps for exercise n.
            TTutorLessonSetup clamped = r.Setup;
            ClampLessonSetup(n, clamped);
            EXPECT_EQ(std::memcmp(clamped.Bytes, r.Setup.Bytes, sizeof clamped.Bytes), 0);
            // The exercise's block kind decides which member of the setup union holds meaningful
            // data; the other members are not read.
            switch (ExerciseBlockKind(n)) {
            case SetupBlockKind::Item: {
                const TItemExerciseSetup& b = r.Setup.Item;
                const DefinitionKind kind = ItemKindOf(n);
                int asked = 0;
                // Items holds one flag per item number 1..120, at index item - 1. Each asked item
                // must have a nonzero count in the default table.
                for (int item = 1; item <= 120; ++item)
                    if (b.Items[item - 1]) {
                        ++asked;
                        EXPECT_GT(ItemCount(table, kind, item), 0) << "item " << item;
                    }
                // Exercises 1, 8 and 10 need at least two asked items per lesson, every other item
                // exercise one.
                EXPECT_GE(asked, n == 1 || n == 8 || n == 10 ? 2 : 1);
                // Exercise 3 is left out of the check that some play direction is chosen.
                if (n != 3) {
                    EXPECT_TRUE(b.PlayTogether || b.PlayUp || b.PlayDown);
                }
                EXPECT_TRUE(AnyFlag(b.Keys.KeyFlags, 12));
                break;
            }
            case SetupBlockKind::Rhythm: {
                const TRhythmExerciseSetup& b = r.Setup.Rhythm;
                // values is tested by passing it through PrepareRhythmSetup, with false as its
                // third argument; any change the call makes to the set counts as a failure.
                TRhythmValueSet values = RhythmValueSetOfBlock(b);
                const TTimeSignatureSet times = TimeSignatureSetOfBlock(b);
                // An empty time-signature or value set ends CheckLessons here, since
                // PrepareRhythmSetup would then have nothing to work from.
                ASSERT_NE(times, 0u);
                ASSERT_NE(values, 0u);
                const TRhythmValueSet before = values;
                PrepareRhythmSetup(values, times, false);
                EXPECT_EQ(values, before) << "every time signature can be filled";
                EXPECT_GE(int(b.Tempo), RhythmTempoMin);
                break;
            }
            case SetupBlockKind::Melody: {
                const TMelodyExerciseSetup& m = r.Setup.Melody;
                EXPECT_GE(m.ToneCount, 1);
                EXPECT_TRUE(AnyFlag(m.Keys.KeyFlags, 12));
                // Only a melody lesson with rhythm needs one of its five note-value flags set.
                if (m.Rhythm) {
                    EXPECT_TRUE(AnyFlag(m.NoteValues, 5));
                }
                break;
            }
            // A lesson stored under an exercise with no setup block fails at once; FAIL returns
            // from CheckLessons.
            case SetupBlockKind::None:
                FAIL();
            }
        }
        // Graded: the high-score weight never falls from one lesson to the next.
        for (size_t i = 1; i < c.Compiled.Lessons[size_t(n)].size(); ++i)
            EXPECT_GE(c.Compiled.Lessons[size_t(n)][i]->Rec.HighScoreWeight,
                      c.Compiled.Lessons[size_t(n)][i - 1]->Rec.HighScoreWeight)
                << "exercise " << n << " lesson " << i + 1;
    }
}

// Text2 holds the author and Text1 the description, as the small-source test below confirms. Every
// one of the twelve exercises needs at least ten lessons.
TEST(Courses, TheStandardCourseTeachesEveryExerciseStepByStep)
{
    const ShippedCourse c = CompileShipped("standard_course.txt");
    EXPECT_EQ(c.Parsed.Header.Title, "Standard course");
    EXPECT_EQ(c.Parsed.Header.Text2, "Kvintaris");
    EXPECT_FALSE(c.Parsed.Header.Text1.empty());
    for (int n = 1; n <= 12; ++n)
        EXPECT_GE(c.Compiled.Lessons[size_t(n)].size(), 10u) << "exercise " << n;
    CheckLessons(c);
}

// Interval singing takes its direction from the item: 2..25 are sung up, 26..49 down. A lesson that
// sings down asks downward items, one that sings up asks upward ones.
TEST(Courses, IntervalSingingLessonsSingInTheDirectionTheyAsk)
{
    // Only exercise 12, interval singing, is examined here.
    const ShippedCourse c = CompileShipped("standard_course.txt");
    int downwards = 0;
    for (const auto& lesson : c.Parsed.Lessons[12]) {
        const TItemExerciseSetup& b = lesson->Rec.Setup.Item;
        bool up = false, down = false;
        // Item 1 is in neither range, so it sets neither direction.
        for (int item = 2; item <= 25; ++item)
            up = up || b.Items[item - 1];
        for (int item = 26; item <= 49; ++item)
            down = down || b.Items[item - 1];
        // Both ways must hold: an upward item needs PlayUp, and PlayUp needs an upward item. A
        // lesson asking both ranges must set both flags.
        EXPECT_EQ(up, b.PlayUp != 0) << udata::Get(lesson->Rec.Name);
        EXPECT_EQ(down, b.PlayDown != 0) << udata::Get(lesson->Rec.Name);
        downwards += down ? 1 : 0;
    }
    // At least five lessons must ask some downward interval.
    EXPECT_GE(downwards, 5);
}

TEST(Courses, TheJazzCourseCoversChordsProgressionsScalesAndSwing)
{
    // Only exercises 1, 7, 8 and 10 need six lessons each; other exercises may be short or empty,
    // but CheckLessons still runs on all twelve.
    const ShippedCourse c = CompileShipped("jazz_course.txt");
    EXPECT_EQ(c.Parsed.Header.Title, "Jazz course");
    for (int n : {1, 7, 8, 10})
        EXPECT_GE(c.Compiled.Lessons[size_t(n)].size(), 6u) << "exercise " << n;
    CheckLessons(c);
    // The II - V - I (progression 11) and swung eighths are taught.
    bool twoFiveOne = false, swing = false;
    // Items is zero-based, so index 10 is item 11.
    for (const auto& l : c.Parsed.Lessons[10])
        twoFiveOne = twoFiveOne || l->Rec.Setup.Item.Items[10];
    // Reads the rhythm block of exercises 4, 5 and 11; only the lowest bit of Swing counts.
    for (int n : {4, 5, 11})
        for (const auto& l : c.Parsed.Lessons[size_t(n)])
            swing = swing || (l->Rec.Setup.Rhythm.Swing & 1);
    EXPECT_TRUE(twoFiveOne);
    EXPECT_TRUE(swing);
}

TEST(Courses, ASourceFaultNamesItsLine)
{
    // head is a complete lesson header for interval identification; each body adds one fault. The
    // last case fails because head already gives questions, so the body's questions line is the
    // second.
    const std::string head = "title: T\n\n[lesson]\nexercise: interval identification\nname: L\nquestions: 5\n";
    struct Case {
        std::string body;
        std::string message;
    } cases[] = {
        {"items: P5; P9\n", "\"P9\" is no item"},
        {"items: P5\ncolour: red\n", "\"colour\" is no setting"},
        {"items: P5\npass: 50\nrepeat: 60\n", "repeat: 60 lies above the pass mark"},
        {"items: P5\nplay: sideways\n", "\"sideways\" is none of together, up, down"},
        {"items:\nplay: up\n", "items: no item given"},
        {"items: P5\nquestions: 0\n", "questions: given twice in the lesson"},
    };
    for (const Case& c : cases) {
        CompiledCourse out;
        std::string error;
        // No button names are passed here, so items must be spelled as the default table names
        // them.
        EXPECT_FALSE(CompileCourseSource(head + c.body, DefaultDefinitions(), out, error)) << c.body;
        // Each error must quote the expected message and mention a line, so the author can find
        // the faulty line.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find("line"), std::string::npos) << error;
    }
}

// A number is always an item number, as the help says: 6 and 9 are sus4 and maj7, also where chords
// are named "6" and "9" (items 16 and 25, written by their numbers).
TEST(Courses, ANumberIsAlwaysAnItemNumberAlsoWhereAChordIsNamedByANumber)
{
    const std::string head = "title: T\n\n[lesson]\nexercise: chord identification\nname: L\nquestions: 5\n";
    // The default table does name chords 16 and 25 "6" and "9", so each of "6" and "9" could mean
    // two items.
    EXPECT_EQ(NameText(ItemName(DefaultDefinitions(), DefinitionKind::Chords, 16)), "6");
    EXPECT_EQ(NameText(ItemName(DefaultDefinitions(), DefinitionKind::Chords, 25)), "9");
    // "Major; 6; 9" yields items 1, 6 and 9: the bare numbers pick items 6 and 9, never the chords
    // named "6" and "9". Those are reached as 16 and 25.
    for (const auto& [items, asked] :
         {std::pair{"Major; 6; 9", std::vector<int>{1, 6, 9}}, std::pair{"7; 16; 25", std::vector<int>{7, 16, 25}}}) {
        CompiledCourse out;
        std::string error;
        ASSERT_TRUE(CompileCourseSource(head + "items: " + items + "\n", DefaultDefinitions(), out, error))
            << items << ": " << error;
        const TItemExerciseSetup& b = out.Lessons[1][0]->Rec.Setup.Item;
        std::vector<int> got;
        // Collecting in ascending item order lets the vectors be compared directly.
        for (int i = 1; i <= 120; ++i)
            if (b.Items[i - 1])
                got.push_back(i);
        EXPECT_EQ(got, asked) << items;
    }
}

TEST(Courses, ALessonBlockBecomesItsLessonRecord)
{
    // The description's second line starts with a space and joins the first with one space, giving
    // "Two lines.". In text, lines of a paragraph join the same way and a blank line becomes a
    // break. Exercise 5 is given by number, the second lesson's exercise by name.
    const std::string source = "title: Tiny\nauthor: Me\ndescription: Two\n lines.\n\n"
                               "[lesson]\nexercise: 5\nname: Read\nquestions: 12\npass: 90\nrepeat: 40\nweight: 7\n"
                               "time: 3/4\nvalues: quarter, half\ndotted: half\nbars: 3\ntempo: 100\n"
                               "text:\nFirst line\nruns on.\n\nSecond paragraph.\n"
                               "[lesson]\nexercise: chord identification\nname: Triads\nquestions: 3\n"
                               "items: Major; Minor; mi,maj7\nplay: together\nkeys: C, Bb, E\ninversions: any\n";
    CompiledCourse out;
    std::string error;
    ASSERT_TRUE(CompileCourseSource(source, DefaultDefinitions(), out, error)) << error;
    EXPECT_EQ(out.Description, "Two lines.");
    ASSERT_EQ(out.Lessons[5].size(), 1u);
    const TTutorObject& read = *out.Lessons[5][0];
    EXPECT_EQ(udata::Get(read.Rec.Name), "Read");
    EXPECT_EQ(int(read.Rec.QuestionCount), 12);
    EXPECT_EQ(read.Rec.PassMark, 90);
    EXPECT_EQ(read.Rec.RepeatMark, 40);
    EXPECT_EQ(read.Rec.HighScoreWeight, 7);
    // Paragraphs are separated by "\r\n\r\n", and the joined first paragraph keeps no line ending
    // of its own.
    EXPECT_EQ(read.Text, "First line runs on.\r\n\r\nSecond paragraph.");
    const TRhythmExerciseSetup& r = read.Rec.Setup.Rhythm;
    // Time 3/4 sets bit 3 of the time-signature set.
    EXPECT_EQ(TimeSignatureSetOfBlock(r), 1u << 3);
    EXPECT_EQ(r.Bars, 3);
    EXPECT_EQ(int(r.Tempo), 100);
    // PlainValues counts from whole at index 0, so half is 1 and quarter 2, while eighth at 3
    // stays clear. Dotted counts the same way, with dotted half at index 1.
    EXPECT_EQ(r.PlainValues[1], 1);
    EXPECT_EQ(r.PlainValues[2], 1);
    EXPECT_EQ(r.PlainValues[3], 0);
    EXPECT_EQ(r.Dotted[1], 1);
    ASSERT_EQ(out.Lessons[1].size(), 1u);
    const TItemExerciseSetup& c = out.Lessons[1][0]->Rec.Setup.Item;
    // Items are separated by semicolons, so the comma in "mi,maj7" stays part of one name. Major,
    // Minor and mi,maj7 are items 1, 2 and 10, at indexes 0, 1 and 9.
    EXPECT_EQ(c.Items[0] + c.Items[1] + c.Items[9], 3);
    // Exactly three flags are set, so no other item was asked by mistake.
    EXPECT_EQ(std::count(std::begin(c.Items), std::end(c.Items), 1), 3);
    EXPECT_EQ(c.PlayTogether, 1);
    EXPECT_EQ(c.PlayUp, 0);
    // "inversions: any" is stored as 1.
    EXPECT_EQ(c.Inversions, 1);
    // Key flags sit at index signature + 6, so C (0) is 6, Bb (two flats) is 4 and E (four sharps)
    // is 10.
    const uint8_t keys[12] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0}; // Bb, C, E
    EXPECT_EQ(std::memcmp(c.Keys.KeyFlags, keys, 12), 0);

    // Written and read back: the header counts the lessons of each exercise in order.
    const std::vector<uint8_t> image = BuildTutorImage(
        out.Title, out.Description, out.Author, reinterpret_cast<const uint8_t*>(&DefaultDefinitions()), out.Lessons);
    ParsedTutor parsed;
    ASSERT_TRUE(ParseTutorImage(image.data(), image.size(), "tiny.tut", 0, parsed, error)) << error;
    // The values checked match a running total. Exercise 1's one lesson gives 1 from Words[1], and
    // exercise 5's adds one for 2 at Words[5] and still at Words[12]; Words[0] is 0.
    EXPECT_EQ(int(parsed.Header.Words[0]), 0);
    EXPECT_EQ(int(parsed.Header.Words[1]), 1);
    EXPECT_EQ(int(parsed.Header.Words[5]), 2);
    EXPECT_EQ(int(parsed.Header.Words[12]), 2);
    EXPECT_EQ(parsed.Header.Text1, "Two lines.");
    EXPECT_EQ(parsed.Header.Text2, "Me");
    EXPECT_EQ(parsed.Lessons[5][0]->Text, read.Text);
}

// ---- What a lesson asks, and whether the student has met it before ----------------------------

// The item names a student sees: the built-in table renamed by the English language file.
TDefinitionsTable EnglishDefinitions()
{
    // Starts from the built-in table and renames only entries whose identifier
    // DefinitionNameTarget maps to an item name. Other lines of the language file, such as
    // comments and unknown identifiers, are skipped.
    TDefinitionsTable table = DefaultDefinitions();
    TLanguageLineSplitter splitter;
    auto take = [&](std::string_view line) {
        const TLanguageLine parsed = ParseLanguageLine(line);
        if (parsed.Kind != TLanguageLineKind::Entry)
            return;
        if (TItemName* target = DefinitionNameTarget(table, parsed.Identifier))
            SetNameText(*target, parsed.Text);
    };
    splitter.Feed(ReadSource("../Language/English.LAN"), take);
    // Finish is called with the same callback after Feed, so lines the splitter still holds at the
    // end are taken too.
    splitter.Finish(take);
    return table;
}

std::string LowerText(std::string s)
{
    // Each char goes to tolower as unsigned char, so bytes above 127 never reach it as negative
    // values.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool Contains(const std::string& text, const std::string& word)
{
    // A plain substring search, so "rest" also matches "rests". An empty word never matches.
    return !word.empty() && text.find(word) != std::string::npos;
}

// A chord or progression symbol stands on its own: "7" is not found inside "mi7", "7(b9)" or "6/9".
bool HasSymbol(const std::string& text, const std::string& symbol)
{
    // Letters, digits, '/' and '#' continue a symbol; a ')' before or '(' after it also counts as
    // attached.
    auto joins = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '#'; };
    // The search restarts one past each hit, so overlapping occurrences are tried. In "mi7, 7" the
    // first "7" follows 'i' and fails, and the second, after a space, matches.
    for (std::size_t at = text.find(symbol); at != std::string::npos; at = text.find(symbol, at + 1)) {
        const std::size_t end = at + symbol.size();
        const bool before = at == 0 || !(joins(text[at - 1]) || text[at - 1] == ')');
        const bool after = end == text.size() || !(joins(text[end]) || text[end] == '(');
        if (before && after)
            return true;
    }
    return false;
}

// The ways an introduction names an item, by exercise.
class ItemWords {
public:
    // english is an owned, renamed copy; builtIn refers to the table DefaultDefinitions returns,
    // so that table must outlive this object.
    ItemWords()
        : english(EnglishDefinitions())
        , builtIn(DefaultDefinitions())
    { }

    // Dispatches on the kind of item the exercise asks; any other kind is never named.
    bool Named(int exercise, int item, const std::string& text) const
    {
        switch (ItemKindOf(exercise)) {
        case DefinitionKind::Intervals:
            // Interval singing's items 26..49 are the intervals of 1..24 semitones sung down.
            return IntervalNamed(exercise == 12 ? SungIntervalDefinition(item) - 1 : item - 1, text);
        case DefinitionKind::Chords:
            return ChordNamed(item, text);
        case DefinitionKind::Inversions:
            return InversionNamed(item, text);
        case DefinitionKind::Scales:
            return ScaleNamed(item, text);
        case DefinitionKind::Progressions:
            // A progression is named by its chords, as its answer button shows them.
            return HasSymbol(text,
                             LowerText(ChordToneList(ItemEntry(builtIn, DefinitionKind::Progressions, item),
                                                     ItemCount(builtIn, DefinitionKind::Progressions, item))));
        default:
            return false;
        }
    }

    // Accepts the English name, the built-in name and, for an English name like "ionian (major)",
    // both the part before the parenthesis and the part inside it. The length size - paren - 3
    // drops " (" and the closing ")".
    bool ScaleNamed(int item, const std::string& text) const
    {
        const std::string name = LowerText(NameText(ItemName(english, DefinitionKind::Scales, item)));
        const std::size_t paren = name.find(" (");
        std::vector<std::string> words = {name, LowerText(NameText(ItemName(builtIn, DefinitionKind::Scales, item)))};
        if (paren != std::string::npos) {
            words.push_back(name.substr(0, paren));                           // "ionian"
            words.push_back(name.substr(paren + 2, name.size() - paren - 3)); // "major"
        }
        // Items 10, 25 and 26 also accept the hyphenated or spaced spellings below.
        if (item == 10)
            words.push_back("whole tone");
        if (item == 25)
            words.push_back("whole-half diminished");
        if (item == 26)
            words.push_back("half-whole diminished");
        // Also used by WhatALessonAsks for melody lessons, which is why it is public.
        return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return Contains(text, w); });
    }

private:
    // A minor or major interval must appear with its quality, as in "minor third" for 3 semitones,
    // or in the joint form "minor and major third". A perfect interval needs only its word. Any
    // count in neither map returns false.
    bool IntervalNamed(int semitones, const std::string& text) const
    {
        static const std::map<int, std::pair<const char*, const char*>> qualified = {
            {1, {"minor", "second"}}, {2, {"major", "second"}}, {3, {"minor", "third"}},    {4, {"major", "third"}},
            {8, {"minor", "sixth"}},  {9, {"major", "sixth"}},  {10, {"minor", "seventh"}}, {11, {"major", "seventh"}},
            {13, {"minor", "ninth"}}, {14, {"major", "ninth"}}, {15, {"minor", "tenth"}},   {16, {"major", "tenth"}},
        };
        static const std::map<int, const char*> perfect = {{5, "fourth"},  {6, "tritone"},   {7, "fifth"},
                                                           {12, "octave"}, {17, "eleventh"}, {19, "twelfth"}};
        if (auto it = qualified.find(semitones); it != qualified.end()) {
            const std::string size = it->second.second;
            return Contains(text, std::string(it->second.first) + " " + size)
                || Contains(text, "minor and major " + size) || Contains(text, "major and minor " + size);
        }
        auto it = perfect.find(semitones);
        return it != perfect.end() && Contains(text, it->second);
    }

    bool ChordNamed(int item, const std::string& text) const
    {
        // Index 0 is never used, since only items 1..4 reach the lookup.
        static const char* triads[] = {"", "major", "minor", "diminished", "augmented"};
        if (item >= 1 && item <= 4 && Contains(text, triads[item]))
            return true;
        // The seventh chords as musicians say them.
        static const std::map<int, const char*> spoken = {{7, "dominant seventh"},
                                                          {8, "minor seventh chord"},
                                                          {9, "major seventh chord"},
                                                          {11, "diminished seventh"},
                                                          {13, "half-diminished"}};
        if (const auto it = spoken.find(item); it != spoken.end() && Contains(text, it->second))
            return true;
        // The symbol may follow either the English or the built-in name, and must stand alone, so
        // "7" is not found in "mi7".
        return HasSymbol(text, LowerText(NameText(ItemName(english, DefinitionKind::Chords, item))))
            || HasSymbol(text, LowerText(NameText(ItemName(builtIn, DefinitionKind::Chords, item))));
    }

    // "Major (1st inversion)": the chord is named and so is its position.
    bool InversionNamed(int item, const std::string& text) const
    {
        // Only names of the form "Chord (position)" qualify; a name with no " (" returns false at
        // once.
        const std::string name = NameText(ItemName(builtIn, DefinitionKind::Inversions, item));
        const std::size_t paren = name.find(" (");
        if (paren == std::string::npos)
            return false;
        const std::string chord = name.substr(0, paren);
        int chordItem = 0;
        // The chord is found by exact built-in name among chords 1..31; the loop stops at the
        // first match.
        for (int c = 1; c <= 31 && chordItem == 0; ++c)
            if (NameText(ItemName(builtIn, DefinitionKind::Chords, c)) == chord)
                chordItem = c;
        static const std::map<std::string, std::vector<const char*>> positions = {
            {"root position", {"root position"}},
            {"1st inversion", {"first", "1st"}},
            {"2nd inversion", {"second", "2nd"}},
            {"3rd inversion", {"third inversion", "3rd"}},
        };
        // For "Major (1st inversion)" the position key is "1st inversion", accepted as "first" or
        // "1st". The chord must be named by ChordNamed as well.
        const auto pos = positions.find(name.substr(paren + 2, name.size() - paren - 3));
        return chordItem > 0 && ChordNamed(chordItem, text) && pos != positions.end()
            && std::any_of(pos->second.begin(), pos->second.end(), [&](const char* w) { return Contains(text, w); });
    }

    TDefinitionsTable english;
    const TDefinitionsTable& builtIn;
};

// One thing a lesson asks, with the words that name it in an introduction.
struct Asked {
    // Keys compare across lessons of one exercise: a key seen in an earlier lesson means the thing
    // is already met.
    std::string key; // equal keys: the same thing asked again
    // The test run on lowercased name and introduction text.
    std::function<bool(const std::string&)> named;
};

// The lambdas capture words by reference, so the returned list must not outlive the ItemWords it
// was built with. exercise and item are captured by value.
std::vector<Asked> WhatALessonAsks(int exercise, const TTutorObject& lesson, const ItemWords& words)
{
    std::vector<Asked> asked;
    const TTutorLessonSetup& setup = lesson.Rec.Setup;
    switch (ExerciseBlockKind(exercise)) {
    case SetupBlockKind::Item: {
        const TItemExerciseSetup& b = setup.Item;
        // Intervals are learnt per direction: an interval met upwards is new downwards.
        // (Interval singing's items carry their direction: 26..49 are sung down.)
        std::vector<std::string> styles = {""};
        // In exercise 2 each item yields one entry per play direction, so item 8 played up and
        // down gives "item 8 up" and "item 8 down". With no direction set, the lesson asks no
        // items at all.
        if (exercise == 2) {
            styles.clear();
            if (b.PlayTogether)
                styles.push_back(" together");
            if (b.PlayUp)
                styles.push_back(" up");
            if (b.PlayDown)
                styles.push_back(" down");
        }
        for (int item = 1; item <= 120; ++item)
            if (b.Items[item - 1])
                for (const std::string& style : styles)
                    asked.push_back(
                        {"item " + std::to_string(item) + style,
                         [&words, exercise, item](const std::string& t) { return words.Named(exercise, item, t); }});
        // Exercise 1 adds one entry when inversions are on, met by any mention of "inversion".
        if (exercise == 1 && b.Inversions != 0)
            asked.push_back({"chords in inversion", [](const std::string& t) { return Contains(t, "inversion"); }});
        break;
    }
    case SetupBlockKind::Rhythm: {
        const TRhythmExerciseSetup& r = setup.Rhythm;
        static const char* values[] = {"", "whole", "half", "quarter", "eighth", "sixteenth", "thirty-second"};
        static const char* dotted[] = {"dotted whole", "dotted half", "dotted quarter", "dotted eighth",
                                       "dotted sixteenth"};
        // Bits 1..6 are the plain values whole to thirty-second, 7..10 all read as triplets, and
        // 11..15 the dotted values. Bit 12, for example, gives dotted[1], "dotted half".
        const TRhythmValueSet set = RhythmValueSetOfBlock(r);
        for (int e = 1; e <= 15; ++e) {
            if (!((set >> e) & 1))
                continue;
            const std::string word = e <= 6 ? values[e] : e <= 10 ? "triplet" : dotted[e - 11];
            asked.push_back({"value " + std::to_string(e), [word](const std::string& t) { return Contains(t, word); }});
        }
        static const std::map<std::string, const char*> timeWords = {
            {"2/4", "two-four"},   {"3/4", "three-four"},    {"4/4", "four-four"}, {"6/8", "six-eight"},
            {"9/8", "nine-eight"}, {"12/8", "twelve-eight"}, {"5/4", "five-four"}};
        const TTimeSignatureSet times = TimeSignatureSetOfBlock(r);
        // Bits 1..TimeSignatureCount index TimeSignatureDefs. 3/4 is met by "3/4" or "three-four";
        // a signature missing from timeWords is met only by its digits.
        for (int i = 1; i <= TimeSignatureCount; ++i) {
            if (!((times >> i) & 1))
                continue;
            const TTimeSignatureDef& d = TimeSignatureDefs[std::size_t(i)];
            const std::string digits = std::to_string(d.Numerator) + "/" + std::to_string(d.Denominator);
            const auto w = timeWords.find(digits);
            const std::string spoken = w == timeWords.end() ? digits : w->second;
            asked.push_back({"time " + digits, [digits, spoken](const std::string& t) {
                                 return Contains(t, digits) || Contains(t, spoken);
                             }});
        }
        if (r.Rests)
            asked.push_back({"rests", [](const std::string& t) { return Contains(t, "rest"); }});
        if (r.Ties)
            asked.push_back({"ties", [](const std::string& t) { return Contains(t, "tie"); }});
        break;
    }
    case SetupBlockKind::Melody: {
        // Scale is stored zero-based, so adding 1 gives the item number ItemWords uses. Only scale
        // numbers up to 50 are listed.
        const int scale = setup.Melody.Scale + 1;
        if (scale <= 50)
            asked.push_back({"scale " + std::to_string(scale),
                             [&words, scale](const std::string& t) { return words.ScaleNamed(scale, t); }});
        break;
    }
    case SetupBlockKind::None:
        break;
    }
    return asked;
}

// Taught before tested: everything a lesson asks was asked by an earlier lesson of the same
// exercise, or its introduction names it.
TEST(Courses, EveryLessonAsksOnlyWhatWasAskedBeforeOrIsNamedInItsIntroduction)
{
    // Built once and shared by both courses, since every Asked entry refers to it.
    const ItemWords words;
    for (const char* name : {"standard_course.txt", "jazz_course.txt"}) {
        const ShippedCourse c = CompileShipped(name);
        for (int n = 1; n <= 12; ++n) {
            // What was met resets with each exercise: knowledge from one exercise does not carry
            // to another.
            std::set<std::string> met;
            int number = 0;
            for (const auto& lesson : c.Parsed.Lessons[size_t(n)]) {
                ++number;
                const std::string text = LowerText(lesson->Text);
                std::vector<std::string> added;
                for (const Asked& a : WhatALessonAsks(n, *lesson, words)) {
                    // Only unmet keys need naming. A failing key is still added, so it is reported
                    // once rather than in every later lesson.
                    if (!met.count(a.key)) {
                        EXPECT_TRUE(a.named(text))
                            << name << ", exercise " << n << ", lesson " << number << " \""
                            << udata::Get(lesson->Rec.Name) << "\" asks " << a.key << " without teaching it";
                        added.push_back(a.key);
                    }
                }
                // Keys enter met only after the whole lesson, so repeats of a key within one
                // lesson are each checked.
                met.insert(added.begin(), added.end());
            }
        }
    }
}

// A lesson that brings something new says what it asks: its name or introduction names every chord,
// inversion, scale or progression it asks, the new ones and those it mixes with them, so that no
// answer button is a surprise (a lesson of the jazz course once asked the 9 chord among suspended
// dominants without a word). A lesson of known items only (a review in more keys, a mix, an entrance
// test) may speak of them as a group. Intervals are held by the course content's own rule.
TEST(Courses, ALessonThatBringsSomethingNewNamesAllItAsks)
{
    const ItemWords words;
    for (const char* name : {"standard_course.txt", "jazz_course.txt"}) {
        const ShippedCourse c = CompileShipped(name);
        for (int n = 1; n <= 12; ++n) {
            // Only item exercises other than intervals are checked here.
            if (ExerciseBlockKind(n) != SetupBlockKind::Item || ItemKindOf(n) == DefinitionKind::Intervals)
                continue;
            std::set<std::string> met;
            int number = 0;
            for (const auto& lesson : c.Parsed.Lessons[size_t(n)]) {
                ++number;
                // Here the lesson name counts along with the introduction.
                const std::string text = LowerText(udata::Get(lesson->Rec.Name) + "\n" + lesson->Text);
                const std::vector<Asked> asked = WhatALessonAsks(n, *lesson, words);
                // bringsNew is decided before met is updated, so one new key makes every item of
                // the lesson need naming, the old ones included.
                const bool bringsNew = std::any_of(asked.begin(), asked.end(),
                                                   [&](const Asked& a) { return !met.count(a.key); });
                for (const Asked& a : asked) {
                    if (bringsNew) {
                        EXPECT_TRUE(a.named(text))
                            << name << ", exercise " << n << ", lesson " << number << " \""
                            << udata::Get(lesson->Rec.Name) << "\" asks " << a.key << " without naming it";
                    }
                    // Every key, named or not, counts as met from here on.
                    met.insert(a.key);
                }
            }
        }
    }
}

// The course's side of a question that must not show its answer: chord, inversion and progression
// lessons hide the key name and the key signature (a minor key would name a minor chord), and a
// progression lesson never holds a progression whose chord count no other progression shares (the
// program greys the answers of other lengths during a question).
TEST(Courses, NoLessonGivesItsAnswerAway)
{
    const TDefinitionsTable& table = DefaultDefinitions();
    // The mask covers the two display options that could reveal the key.
    const uint32_t shown = AnswerOption::ShowKeySignature | AnswerOption::ShowKeyName;
    for (const char* name : {"standard_course.txt", "jazz_course.txt"}) {
        const ShippedCourse c = CompileShipped(name);
        // Exercises 1, 7 and 10 are checked.
        for (int n : {1, 7, 10}) {
            int number = 0;
            for (const auto& lesson : c.Parsed.Lessons[size_t(n)]) {
                ++number;
                SCOPED_TRACE(std::string(name) + ", exercise " + std::to_string(n) + ", lesson "
                             + std::to_string(number));
                TAnswerPermissions p = lesson->Rec.Setup.Item.Permissions;
                // The masks are applied as for exercise n before the check, so bits these masks
                // remove are not held against the course.
                ApplyExerciseMasks(n, p);
                EXPECT_EQ(p.UserChoice & shown, 0u) << "the student may switch the key display on";
                EXPECT_EQ(p.Forced & shown, 0u) << "the key display is on";
                if (n != 10)
                    continue;
                // Counts asked progressions per chord count. Lengths 3, 3 and 4 give {3: 2, 4: 1},
                // and the lone four-chord progression fails.
                std::map<int, int> lengths;
                for (int item = 1; item <= 120; ++item)
                    if (lesson->Rec.Setup.Item.Items[item - 1])
                        ++lengths[ItemCount(table, DefinitionKind::Progressions, item)];
                for (const auto& [chords, items] : lengths)
                    EXPECT_GE(items, 2) << "the only progression of " << chords << " chords";
            }
        }
    }
}

TEST(Courses, KeysAreNamedByTheirMajorOrMinorKey)
{
    // A progression lesson with two items, lands in Lessons[10].
    const std::string head = "title: T\n\n[lesson]\nexercise: chord progressions\nname: L\nquestions: 5\nitems: 1; 2\n";
    struct Case {
        const char* keys;
        // Flats are negative. "F#m" is 3 and "Bb minor" -5; case and the spellings m, minor and
        // major are all accepted.
        std::vector<int> flags; // key signatures, sharps positive
    } cases[] = {
        {"C, G, F", {0, 1, -1}},
        {"Am, Em, Dm", {0, 1, -1}},
        {"F#m, Bb minor, Eb major, G#m, Ebm", {3, -5, -3, 5, -6}},
        {"db, B Major", {-5, 5}},
    };
    for (const Case& k : cases) {
        CompiledCourse out;
        std::string error;
        ASSERT_TRUE(CompileCourseSource(head + "keys: " + k.keys + "\n", DefaultDefinitions(), out, error)) << error;
        uint8_t expected[12] = {};
        for (int f : k.flags)
            expected[f + 6] = 1;
        EXPECT_EQ(std::memcmp(out.Lessons[10][0]->Rec.Setup.Item.Keys.KeyFlags, expected, 12), 0) << k.keys;
    }
    // Each rejected key must produce "is no key" and a line reference.
    for (const char* wrong : {"H", "D#m", "Cbm", "m"}) {
        CompiledCourse out;
        std::string error;
        EXPECT_FALSE(CompileCourseSource(head + "keys: " + wrong + "\n", DefaultDefinitions(), out, error)) << wrong;
        EXPECT_NE(error.find("is no key"), std::string::npos) << error;
        EXPECT_NE(error.find("line"), std::string::npos) << error;
    }
}

TEST(Courses, ALessonFixesOrLeavesTheKeyDisplay)
{
    const std::string head
        = "title: T\n\n[lesson]\nexercise: chord identification\nname: L\nquestions: 5\nitems: 1; 2\n";
    struct Case {
        const char* lines;
        // The expected bits: user choice and forced, for key signature and for key name.
        bool userSignature, signature, userName, name;
    } cases[] = {
        {"", true, true, true, true},
        {"keysignature: off\nkeyname: off\n", false, false, false, false},
        {"keysignature: on\nkeyname: user\n", false, true, true, false},
    };
    for (const Case& k : cases) {
        CompiledCourse out;
        std::string error;
        ASSERT_TRUE(CompileCourseSource(head + k.lines, DefaultDefinitions(), out, error)) << error;
        const TAnswerPermissions& p = out.Lessons[1][0]->Rec.Setup.Item.Permissions;
        SCOPED_TRACE(k.lines);
        EXPECT_EQ((p.UserChoice & AnswerOption::ShowKeySignature) != 0, k.userSignature);
        EXPECT_EQ((p.Forced & AnswerOption::ShowKeySignature) != 0, k.signature);
        EXPECT_EQ((p.UserChoice & AnswerOption::ShowKeyName) != 0, k.userName);
        EXPECT_EQ((p.Forced & AnswerOption::ShowKeyName) != 0, k.name);
    }
    CompiledCourse out;
    std::string error;
    // Any value but user, on or off is refused.
    EXPECT_FALSE(CompileCourseSource(head + "keyname: hidden\n", DefaultDefinitions(), out, error));
    EXPECT_NE(error.find("none of user, on, off"), std::string::npos) << error;
}

TEST(Courses, ARhythmLessonFixesOrLeavesTheAutomaticNewQuestion)
{
    // Rhythm imitation lands in Lessons[4].
    const std::string head = "title: T\n\n[lesson]\nexercise: rhythm imitation\nname: L\nquestions: 5\n";
    struct Case {
        const char* lines;
        bool user, on;
    } cases[] = {
        {"", true, true},
        {"autonew: off\n", false, false},
        {"autonew: on\n", false, true},
        {"autonew: user\n", true, false},
    };
    for (const Case& k : cases) {
        CompiledCourse out;
        std::string error;
        ASSERT_TRUE(CompileCourseSource(head + k.lines, DefaultDefinitions(), out, error)) << error;
        const TAnswerPermissions& p = out.Lessons[4][0]->Rec.Setup.Rhythm.Permissions;
        SCOPED_TRACE(k.lines);
        EXPECT_EQ((p.UserChoice & AnswerOption::AutoNewQuestion) != 0, k.user);
        EXPECT_EQ((p.Forced & AnswerOption::AutoNewQuestion) != 0, k.on);
        // With the autonew bit forced on, UserChoice equals the default's: autonew touches no
        // other user-choice bit, and the default offers it.
        EXPECT_EQ(p.UserChoice | AnswerOption::AutoNewQuestion, DefaultAnswerPermissions().UserChoice);
    }
    CompiledCourse out;
    std::string error;
    EXPECT_FALSE(CompileCourseSource(head + "autonew: sometimes\n", DefaultDefinitions(), out, error));
    EXPECT_NE(error.find("none of user, on, off"), std::string::npos) << error;
    const std::string chords
        = "title: T\n\n[lesson]\nexercise: chord identification\nname: L\nquestions: 5\nitems: 1; 2\n";
    // autonew is refused in a chord identification lesson, which has no rhythm block.
    EXPECT_FALSE(CompileCourseSource(chords + "autonew: off\n", DefaultDefinitions(), out, error));
}

TEST(TutorProgress, LessonPercentages)
{
    // The expected values show two rules. Exercise 1 rounds right answers over answered, 7 of 9
    // giving 78 from 77.8. Exercises 4 and 9 average the summed scores and drop the fraction: 230
    // over 3 gives 76, 101 over 2 gives 50. Nothing answered gives 0.
    struct {
        int exercise, answered, sum, percent;
    } cases[] = {
        {1, 9, 7, 78},                    // 7 of 9 right
        {2, 0, 0, 0},                     // nothing answered
        {12, 3, 3, 100}, {4, 3, 230, 76}, // rhythm scores 100, 50, 80
        {9, 2, 101, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TutorLessonPercent(c.exercise, c.answered, c.sum), c.percent) << c.exercise;
}

TEST(TutorProgress, EndOfLessonVerdicts)
{
    struct {
        int score, lesson, lessons;
        int choice, advice, result, shown;
        bool next, previous;
    } cases[] = {
        {80, 2, 5, +1, 4314, 4324, 80, true, true},    // exactly the pass mark passes
        {100, 1, 5, +1, 4314, 4320, 100, true, false}, // perfect, first lesson: no previous
        {90, 5, 5, 0, 4312, 4322, 200, false, true},   // last lesson passed: tutor completed
        {60, 3, 5, 0, 4318, 4324, 60, true, true},     // between the marks: repeat
        {50, 3, 5, -1, 4316, 4324, 50, true, true},    // exactly the repeat mark: back one
        {10, 1, 5, 0, 4318, 4324, 10, true, false},    // lesson 1 never goes back
    };
    for (const auto& c : cases) {
        // The pass mark is 80 and the repeat mark 50. A score at or above 80 moves on (+1), one at
        // or below 50 goes back (-1) except in lesson 1, and one in between repeats (0).
        const TEndLessonVerdict v = JudgeTutorLesson(c.score, 80, 50, c.lesson, c.lessons);
        SCOPED_TRACE(c.score);
        EXPECT_EQ(v.Choice, c.choice);
        EXPECT_EQ(v.AdviceId, c.advice);
        EXPECT_EQ(v.ResultId, c.result);
        EXPECT_EQ(v.Score, c.shown);
        EXPECT_EQ(v.NextVisible, c.next);
        EXPECT_EQ(v.PreviousVisible, c.previous);
    }
}

TEST(TutorProgress, ACounterPastTheLastLessonStandsOnTheLastLesson)
{
    // Counters are indexed by Kind and exercise number; these calls use exercise 3 with 12
    // lessons.
    TTutorRef ref = DefaultUserRec().Tutor;
    ref.Kind = 1;
    ref.Counters[1][3] = 40; // left by a longer tutor
    // A counter beyond the lesson count is clamped to the last lesson and written back.
    EXPECT_EQ(TutorLessonCounter(ref, 3, 12), 12);
    EXPECT_EQ(ref.Counters[1][3], 12);
    ref.Counters[1][3] = 0;
    // A counter of 0 reads as lesson 1, and moving forward from there gives 2.
    EXPECT_EQ(TutorLessonCounter(ref, 3, 12), 1);
    MoveTutorLessonCounter(ref, 3, +1, 12);
    EXPECT_EQ(ref.Counters[1][3], 2);
    ref.Counters[1][3] = 12;
    // Moving forward from the last lesson leaves the counter there.
    MoveTutorLessonCounter(ref, 3, +1, 12);
    EXPECT_EQ(ref.Counters[1][3], 12);
    ref.Kind = -1;
    // With Kind -1 the counter reads as 0.
    EXPECT_EQ(TutorLessonCounter(ref, 3, 12), 0);
}

} // namespace
} // namespace kv
