// What the shipped courses teach, checked on the course files the build compiled (the .tut files
// beside the program), read with the program's own tutor reader: how each lesson plays its items,
// in which keys it asks them, what its text promises, and how far each lesson reaches beyond the one
// before it.
#include "core/answer_permissions.h"
#include "core/definitions.h"
#include "core/exercise_numbers.h"
#include "core/rhythm_setup.h"
#include "core/tutor.h"
#include "core/userdata_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kv {
namespace {

const char* const kCourses[] = {"Stdtut_English.tut", "Jzztut_English.tut"};

const ParsedTutor& CompiledCourse(const std::string& file)
{
    static std::map<std::string, ParsedTutor> read;
    auto it = read.find(file);
    if (it != read.end())
        return it->second;
    ParsedTutor& tutor = read[file];
    std::ifstream in(std::string(KV_TUTOR_DIR) + "/" + file, std::ios::binary);
    EXPECT_TRUE(in) << file << " was not built";
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    EXPECT_TRUE(ParseTutorImage(image.data(), image.size(), file, 0, tutor, error)) << file << ": " << error;
    return tutor;
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// A word of the lesson's name or introduction, standing on its own ("up" is not found in "upper").
bool Says(const std::string& text, const std::string& word)
{
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        const bool before = at == 0 || !std::isalpha(static_cast<unsigned char>(text[at - 1]));
        const bool after = end == text.size() || !std::isalpha(static_cast<unsigned char>(text[end]));
        if (before && after)
            return true;
    }
    return false;
}

bool SaysAny(const std::string& text, std::initializer_list<const char*> words)
{
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return Says(text, w); });
}

std::string Words(const TTutorObject& lesson) { return Lower(udata::Get(lesson.Rec.Name) + "\n" + lesson.Text); }

bool IsEntranceTest(const TTutorObject& lesson) { return udata::Get(lesson.Rec.Name).rfind("Entrance test", 0) == 0; }

bool IsItemExercise(int n) { return ExerciseBlockKind(n) == SetupBlockKind::Item; }

// Interval comparison draws its roots from the whole tone range of its block: it asks in no key.
bool AsksInKeys(int n)
{
    return (IsItemExercise(n) && n != TExercise::IntervalComparison) || n == TExercise::MelodicDictation;
}

bool IsIntervalExercise(int n)
{
    return n == TExercise::IntervalId || n == TExercise::IntervalComparison || n == TExercise::IntervalSinging;
}

// The scales a melody is written in the minor key of its signature for (by their scale byte): natural,
// harmonic and melodic minor, the minor pentatonic and the minor bebop scale.
bool IsMinorMelody(const TMelodyExerciseSetup& m)
{
    return m.Scale == 5 || m.Scale == 7 || m.Scale == 8 || m.Scale == 12 || m.Scale == 15;
}

// The key signatures a lesson asks (-6..5): the lesson's key block, or every key when its range
// choice leaves the key block aside.
std::set<int> KeysOf(int n, const TTutorLessonSetup& setup)
{
    const bool ownKeys = n == TExercise::MelodicDictation ? (setup.Melody.RangeChoice & 16) != 0
                                                          : (setup.Item.RangeChoice & 16) != 0;
    const TSetupKeyBlock& block = n == TExercise::MelodicDictation ? setup.Melody.Keys : setup.Item.Keys;
    std::set<int> keys;
    for (int k = 0; k < 12; ++k)
        if (!ownKeys || block.KeyFlags[k])
            keys.insert(k - 6);
    return keys;
}

int LargestSignature(const std::set<int>& keys)
{
    int most = 0;
    for (int k : keys)
        most = std::max(most, std::abs(k));
    return most;
}

// How far a lesson reaches: what it asks (items, keys, note values) and how long and wide its
// questions are (bars, or notes of a melody without rhythm; the largest leap of a melody), and how
// hard it asks them (the tempo, how strictly claps are judged, how many changes a rhythm hides).
struct Reach {
    std::set<int> items;    // intervals by their size: up, down and together are one interval
    std::set<int> keys;     // key signatures
    std::set<int> modeKeys; // keys as the student meets them: a signature in major or in minor
    std::set<int> modes;    // 0 major, 1 minor (melodies in a minor scale)
    std::set<int> ways;     // intervals: 0 together, 1 upwards, 2 downwards
    std::set<int> styles;   // how any item lesson plays its items: 0 together, 1 upwards, 2 downwards
    std::set<int> values;   // note values, rests and ties (and a melody's rhythm patterns)
    std::set<int> times;    // time signatures
    std::set<int> swings;   // rhythms and melodies: 0 straight, 1 swung eighths, 2 swung sixteenths
    bool melody = false;    // melodic dictation: items holds the one scale
    bool rhythm = false;    // a melody with a rhythm (its length is in bars, else in notes)
    bool twoRoots = false;  // interval comparison: the two intervals start on different notes
    int length = 0;
    int leap = 0;
    int ambit = 0;      // the range of a melody
    int tempo = 0;      // rhythms: beats per minute
    int strictness = 0; // clapped rhythms: 0 lenient, 1 normal, 2 strict
    int changes = 0;    // rhythm error detection: the changes in a rhythm
    int inversions = 0; // chord progressions: 0 root position, 1 the last chord, 2 any chord
};

// A chord asked in inversion is another thing to hear than the chord in root position: chord n in
// inversion is item kInverted + n.
constexpr int kRests = 100, kTies = 101, kInverted = 1000, kMinorKey = 100, kMelodyPattern = 200;

Reach ReachOf(int n, const TTutorObject& lesson)
{
    Reach r;
    const TTutorLessonSetup& s = lesson.Rec.Setup;
    switch (ExerciseBlockKind(n)) {
    case SetupBlockKind::Item: {
        // Chord identification asks its chords in root position unless it asks inversions only, and
        // in inversion unless it asks root position only.
        const bool chords = n == TExercise::ChordId;
        for (int item = 1; item <= 120; ++item)
            if (s.Item.Items[item - 1]) {
                if (!chords || s.Item.Inversions != 2)
                    r.items.insert(n == TExercise::IntervalSinging && item > 25 ? item - 24 : item);
                if (chords && s.Item.Inversions != 0)
                    r.items.insert(kInverted + item);
            }
        {
            const uint8_t flags[3] = {s.Item.PlayTogether, s.Item.PlayUp, s.Item.PlayDown};
            for (int w = 0; w < 3; ++w)
                if (flags[w])
                    r.styles.insert(w);
        }
        if (n == TExercise::ChordProgression)
            r.inversions = s.Item.ProgressionInversions;
        if (AsksInKeys(n))
            r.keys = KeysOf(n, s);
        if (n == TExercise::IntervalSinging) {
            if (std::any_of(s.Item.Items + 1, s.Item.Items + 25, [](uint8_t f) { return f != 0; }))
                r.ways.insert(1);
            if (std::any_of(s.Item.Items + 25, s.Item.Items + 49, [](uint8_t f) { return f != 0; }))
                r.ways.insert(2);
        } else if (IsIntervalExercise(n)) {
            const uint8_t flags[3] = {s.Item.PlayTogether, s.Item.PlayUp, s.Item.PlayDown};
            for (int w = 0; w < 3; ++w)
                if (flags[w])
                    r.ways.insert(w);
            if (r.ways.empty())
                r.ways.insert(0); // no style: together
        }
        r.twoRoots = n == TExercise::IntervalComparison && !s.Item.SameRoot;
        break;
    }
    case SetupBlockKind::Rhythm: {
        const TRhythmValueSet set = RhythmValueSetOfBlock(s.Rhythm);
        for (int e = 1; e <= 23; ++e)
            if ((set >> e) & 1)
                r.values.insert(e);
        if (s.Rhythm.Rests)
            r.values.insert(kRests);
        if (s.Rhythm.Ties)
            r.values.insert(kTies);
        for (int t = 1; t <= TimeSignatureCount; ++t)
            if ((TimeSignatureSetOfBlock(s.Rhythm) >> t) & 1)
                r.times.insert(t);
        r.length = s.Rhythm.Bars;
        r.swings.insert(s.Rhythm.Swing);
        r.tempo = s.Rhythm.Tempo;
        r.strictness = s.Rhythm.Strictness;
        if (n == TExercise::RhythmErrorDetection)
            r.changes = s.Rhythm.Changes;
        break;
    }
    case SetupBlockKind::Melody:
        r.melody = true;
        r.items.insert(s.Melody.Scale);
        r.keys = KeysOf(n, s);
        r.rhythm = s.Melody.Rhythm != 0;
        if (r.rhythm) {
            for (int v = 0; v < 5; ++v)
                if (s.Melody.NoteValues[v])
                    r.values.insert(v + 1);
            for (int p = 0; p < 8; ++p)
                if (s.Melody.RhythmPatterns[p])
                    r.values.insert(kMelodyPattern + p);
            r.swings.insert(s.Melody.Swing);
            r.length = s.Melody.Bars;
        } else {
            r.values.insert(1); // whole notes only
            r.length = s.Melody.ToneCount;
        }
        r.leap = s.Melody.LargestInterval;
        r.ambit = s.Melody.Ambit;
        break;
    case SetupBlockKind::None:
        break;
    }
    const int mode = r.melody && IsMinorMelody(s.Melody) ? 1 : 0;
    r.modes.insert(mode);
    for (int k : r.keys)
        r.modeKeys.insert(k + kMinorKey * mode);
    return r;
}

// ---- The rules --------------------------------------------------------------------------------

// How a lesson's items sound: the play styles it offers are the ones its name and text promise.
// Chords and inversions sound together unless the text says they are broken. Intervals sound in
// the directions the lesson's name gives, and a direction the lesson before did not play is named
// (a lesson without a play line plays its intervals both ways).
struct StyleWords {
    TExercise exercise;
    std::initializer_list<const char*> together, up, down;
};
const StyleWords kStyleRules[] = {
    {TExercise::ChordId, {}, {"broken", "arpeggiated"}, {"broken", "arpeggiated"}},
    {TExercise::ChordInversion, {}, {"broken", "arpeggiated"}, {"broken", "arpeggiated"}},
    {TExercise::IntervalId, {"together", "at once", "same time"}, {"upwards", "up"}, {"downwards", "down"}},
    {TExercise::IntervalComparison, {"together", "at once", "same time"}, {"upwards", "up"}, {"downwards", "down"}},
};

TEST(CourseContent, EveryLessonPlaysItsItemsAsItsTextSays)
{
    for (const char* file : kCourses)
        for (const StyleWords& rule : kStyleRules) {
            int number = 0;
            const TItemExerciseSetup* before = nullptr;
            for (const auto& lesson : CompiledCourse(file).Lessons[size_t(NumberOf(rule.exercise))]) {
                ++number;
                const TItemExerciseSetup& b = lesson->Rec.Setup.Item;
                const std::string words = Words(*lesson);
                const std::string name = Lower(udata::Get(lesson->Rec.Name));
                SCOPED_TRACE(std::string(file) + ", exercise " + std::to_string(NumberOf(rule.exercise)) + ", lesson "
                             + std::to_string(number) + " \"" + udata::Get(lesson->Rec.Name) + "\"");
                if (IsIntervalExercise(NumberOf(rule.exercise))) {
                    const struct {
                        const char* style;
                        bool now, was;
                        std::initializer_list<const char*> words;
                    } styles[] = {
                        {"together", b.PlayTogether != 0, before && before->PlayTogether, rule.together},
                        {"upwards", b.PlayUp != 0, before && before->PlayUp, rule.up},
                        {"downwards", b.PlayDown != 0, before && before->PlayDown, rule.down},
                    };
                    for (const auto& s : styles) {
                        if (SaysAny(name, s.words)) {
                            EXPECT_TRUE(s.now) << "the name promises " << s.style;
                        }
                        if (s.now && !s.was) {
                            EXPECT_TRUE(SaysAny(words, s.words)) << s.style << " is not said";
                        }
                    }
                    before = &b;
                    continue;
                }
                const bool broken = SaysAny(words, rule.up);
                EXPECT_EQ(b.PlayUp || b.PlayDown, broken) << "broken chords";
                EXPECT_EQ(b.PlayTogether != 0, !broken || SaysAny(words, {"together", "block"}))
                    << "chords played together";
            }
        }
}

// Interval singing takes its direction from its items: items 2..25 are sung upwards, items 26..49
// (the same intervals again) downwards. A lesson whose name says "down" sings down, and only one
// that also says "up" sings up as well.
TEST(CourseContent, SingingLessonsSingInTheDirectionTheyName)
{
    for (const char* file : kCourses) {
        int number = 0;
        for (const auto& lesson : CompiledCourse(file).Lessons[size_t(NumberOf(TExercise::IntervalSinging))]) {
            ++number;
            const std::string name = Lower(udata::Get(lesson->Rec.Name));
            SCOPED_TRACE(std::string(file) + ", interval singing, lesson " + std::to_string(number) + " \""
                         + udata::Get(lesson->Rec.Name) + "\"");
            const uint8_t* items = lesson->Rec.Setup.Item.Items;
            const bool up = std::any_of(items + 1, items + 25, [](uint8_t f) { return f != 0; });
            const bool down = std::any_of(items + 25, items + 49, [](uint8_t f) { return f != 0; });
            const bool saysDown = Says(name, "down");
            EXPECT_EQ(down, saysDown) << "sung downwards";
            EXPECT_EQ(up, !saysDown || Says(name, "up")) << "sung upwards";
        }
    }
}

// The keys a text promises: "any key" is all twelve; "up to three sharps or flats" (or "three sharps
// and three flats") the keys from three flats to three sharps. Empty when the text names none.
std::set<int> PromisedKeys(const std::string& words)
{
    if (SaysAny(words, {"any key", "every key", "all keys", "all twelve keys"})) {
        std::set<int> all;
        for (int k = -6; k <= 5; ++k)
            all.insert(k);
        return all;
    }
    static const char* numbers[] = {"one", "two", "three", "four", "five"};
    for (int n = 1; n <= 5; ++n)
        if (words.find(std::string(numbers[n - 1]) + " sharps") != std::string::npos) {
            std::set<int> keys;
            for (int k = -n; k <= n; ++k)
                keys.insert(k);
            return keys;
        }
    return {};
}

// Keys: a course begins in a few keys and widens them as the student grows, a few accidentals at a
// time, without gaps on the circle of fifths; an entrance test asks keys up to four sharps and flats
// at least; a lesson asks the keys its text promises.
TEST(CourseContent, LaterLessonsWidenTheKeys)
{
    for (const char* file : kCourses)
        for (int n = 1; n <= 12; ++n) {
            if (!AsksInKeys(n))
                continue;
            const TLessonList& lessons = CompiledCourse(file).Lessons[size_t(n)];
            if (lessons.empty())
                continue;
            std::set<int> first, last;
            int number = 0;
            for (const auto& lesson : lessons) {
                ++number;
                SCOPED_TRACE(std::string(file) + ", exercise " + std::to_string(n) + ", lesson "
                             + std::to_string(number) + " \"" + udata::Get(lesson->Rec.Name) + "\"");
                const std::set<int> keys = KeysOf(n, lesson->Rec.Setup);
                ASSERT_FALSE(keys.empty());
                EXPECT_EQ(*keys.rbegin() - *keys.begin() + 1, int(keys.size())) << "keys with a gap";
                if (number == 1)
                    first = keys;
                last = keys;
                if (IsEntranceTest(*lesson)) {
                    EXPECT_GE(LargestSignature(keys), 4) << "an entrance test in easy keys only";
                    EXPECT_GE(keys.size(), 9u) << "an entrance test in easy keys only";
                }
                const std::set<int> promised = PromisedKeys(Words(*lesson));
                if (!promised.empty()) {
                    EXPECT_EQ(keys, promised) << "the keys the text promises";
                }
            }
            EXPECT_LE(first.size(), 3u) << file << ", exercise " << n << " starts in many keys";
            EXPECT_GT(last.size(), first.size()) << file << ", exercise " << n << " never widens its keys";
        }
}

// An exercise that asks in no key (interval comparison draws its roots from the whole tone range
// of its block, the rhythm exercises have no pitches) promises no key and no signature.
TEST(CourseContent, LessonsWithoutKeysPromiseNone)
{
    for (const char* file : kCourses)
        for (int n = 1; n <= 12; ++n) {
            if (AsksInKeys(n))
                continue;
            int number = 0;
            for (const auto& lesson : CompiledCourse(file).Lessons[size_t(n)]) {
                ++number;
                const std::string words = Words(*lesson);
                EXPECT_FALSE(
                    SaysAny(words, {"keys", "any key", "every key", "the key", "key signature", "sharps", "flats"}))
                    << file << ", exercise " << n << ", lesson " << number << " \"" << udata::Get(lesson->Rec.Name)
                    << "\" speaks of keys the exercise does not use";
            }
        }
}

// Interval comparison: a text that says both intervals start on the same note asks them on one root,
// one that speaks of different notes or roots on two.
TEST(CourseContent, ComparisonLessonsShareTheRootTheirTextSays)
{
    for (const char* file : kCourses) {
        int number = 0;
        for (const auto& lesson : CompiledCourse(file).Lessons[size_t(NumberOf(TExercise::IntervalComparison))]) {
            ++number;
            const std::string words = Words(*lesson);
            SCOPED_TRACE(std::string(file) + ", interval comparison, lesson " + std::to_string(number) + " \""
                         + udata::Get(lesson->Rec.Name) + "\"");
            const bool same = SaysAny(words, {"same note", "shared root", "same root"});
            const bool different = SaysAny(words, {"different notes", "different roots"});
            EXPECT_FALSE(same && different);
            if (same) {
                EXPECT_TRUE(lesson->Rec.Setup.Item.SameRoot) << "the text promises one root";
            }
            if (different) {
                EXPECT_FALSE(lesson->Rec.Setup.Item.SameRoot) << "the text promises two roots";
            }
        }
    }
}

// The interval words of a size in semitones (0 the unison, 12 the octave, 19 the twelfth).
std::vector<const char*> IntervalWords(int semitones)
{
    static const std::vector<std::vector<const char*>> words = {
        {"unison", "unisons", "prime"},
        {"second", "seconds"},
        {"second", "seconds"},
        {"third", "thirds"},
        {"third", "thirds"},
        {"fourth", "fourths"},
        {"tritone", "tritones"},
        {"fifth", "fifths"},
        {"sixth", "sixths"},
        {"sixth", "sixths"},
        {"seventh", "sevenths"},
        {"seventh", "sevenths"},
        {"octave", "octaves"},
        {"ninth", "ninths"},
        {"ninth", "ninths"},
        {"tenth", "tenths"},
        {"tenth", "tenths"},
        {"eleventh", "elevenths"},
        {"tritone", "tritones"},
        {"twelfth", "twelfths"},
    };
    return semitones >= 0 && semitones < int(words.size()) ? words[size_t(semitones)] : std::vector<const char*>{};
}

// An interval lesson names every interval it asks, in its name or its text, unless it speaks of
// every interval at once: a student is not asked what the introduction never mentioned.
TEST(CourseContent, IntervalLessonsNameWhatTheyAsk)
{
    for (const char* file : kCourses)
        for (int n : {NumberOf(TExercise::IntervalId), NumberOf(TExercise::IntervalComparison),
                      NumberOf(TExercise::IntervalSinging)}) {
            int number = 0;
            for (const auto& lesson : CompiledCourse(file).Lessons[size_t(n)]) {
                ++number;
                const std::string words = Words(*lesson);
                SCOPED_TRACE(std::string(file) + ", exercise " + std::to_string(n) + ", lesson "
                             + std::to_string(number) + " \"" + udata::Get(lesson->Rec.Name) + "\"");
                if (SaysAny(words, {"every interval", "all intervals"}))
                    continue;
                for (int item : ReachOf(n, *lesson).items) {
                    const std::vector<const char*> names = IntervalWords(item - 1);
                    bool named = false;
                    for (const char* w : names)
                        named = named || Says(words, w);
                    EXPECT_TRUE(named) << "interval " << item << " (" << (names.empty() ? "?" : names[0])
                                       << ") is asked but not named";
                }
            }
        }
}

// One thing at a time. A dimension widens when the lesson asks something its exercise has not asked
// before, or more of it than the lesson before (more items, keys or note values; more bars or notes;
// a larger leap). Keys are met in their mode: the first minor lesson may ask the minor keys of the
// signatures met in major, but a minor key is new to a student who has met only other minor keys. A
// melody in another scale than the lesson before is something new to hear, unless the lesson also
// turns the rhythm on or off (then that is its new thing). Intervals heard in another direction, or
// in more directions at once, and two intervals on different roots are new as well. A lesson widens
// one dimension over the lesson before it (an entrance test two). Steps stay small: at most four
// items and four keys new to the exercise, two new note values, and never more than twice as many
// items as the largest lesson before.
struct Dimension {
    const char* name;
    bool (*widens)(const Reach& now, const Reach& before, const Reach& met);
};

bool Fresh(const std::set<int>& now, const std::set<int>& met)
{
    return std::any_of(now.begin(), now.end(), [&](int x) { return !met.count(x); });
}

const Dimension kDimensions[] = {
    {"items",
     [](const Reach& a, const Reach& b, const Reach& m) {
         return Fresh(a.items, m.items) || a.items.size() > b.items.size()
             || (a.melody && a.items != b.items && a.rhythm == b.rhythm);
     }},
    {"keys",
     [](const Reach& a, const Reach& b, const Reach& m) {
         return Fresh(a.keys, m.keys) || a.keys.size() > b.keys.size()
             || (!Fresh(a.modes, m.modes) && Fresh(a.modeKeys, m.modeKeys));
     }},
    {"directions",
     [](const Reach& a, const Reach& b, const Reach& m) {
         return Fresh(a.ways, m.ways) || a.ways.size() > b.ways.size();
     }},
    {"different roots", [](const Reach& a, const Reach& b, const Reach&) { return a.twoRoots && !b.twoRoots; }},
    {"note values",
     [](const Reach& a, const Reach& b, const Reach& m) {
         return Fresh(a.values, m.values) || a.values.size() > b.values.size();
     }},
    {"bars", [](const Reach& a, const Reach& b, const Reach&) { return a.rhythm == b.rhythm && a.length > b.length; }},
    {"largest leap", [](const Reach& a, const Reach& b, const Reach&) { return a.leap > b.leap; }},
};

constexpr std::size_t kMostNewItems = 4, kMostNewKeys = 4, kMostNewValues = 2;

std::size_t NewOnes(const std::set<int>& now, const std::set<int>& met)
{
    return std::size_t(std::count_if(now.begin(), now.end(), [&](int x) { return !met.count(x); }));
}

void Meet(Reach& met, const Reach& now)
{
    met.items.insert(now.items.begin(), now.items.end());
    met.keys.insert(now.keys.begin(), now.keys.end());
    met.modeKeys.insert(now.modeKeys.begin(), now.modeKeys.end());
    met.modes.insert(now.modes.begin(), now.modes.end());
    met.ways.insert(now.ways.begin(), now.ways.end());
    met.styles.insert(now.styles.begin(), now.styles.end());
    met.values.insert(now.values.begin(), now.values.end());
    met.times.insert(now.times.begin(), now.times.end());
    met.swings.insert(now.swings.begin(), now.swings.end());
    met.twoRoots = met.twoRoots || now.twoRoots;
    met.leap = std::max(met.leap, now.leap);
    met.ambit = std::max(met.ambit, now.ambit);
    met.tempo = std::max(met.tempo, now.tempo);
    met.strictness = std::max(met.strictness, now.strictness);
    met.changes = std::max(met.changes, now.changes);
    met.inversions = std::max(met.inversions, now.inversions);
}

TEST(CourseContent, EachLessonAddsOneThing)
{
    for (const char* file : kCourses)
        for (int n = 1; n <= 12; ++n) {
            Reach met, before;
            std::size_t mostItems = 0;
            int number = 0;
            for (const auto& lesson : CompiledCourse(file).Lessons[size_t(n)]) {
                ++number;
                SCOPED_TRACE(std::string(file) + ", exercise " + std::to_string(n) + ", lesson "
                             + std::to_string(number) + " \"" + udata::Get(lesson->Rec.Name) + "\"");
                const Reach now = ReachOf(n, *lesson);
                if (number > 1) {
                    std::string widened;
                    int count = 0;
                    for (const Dimension& d : kDimensions)
                        if (d.widens(now, before, met)) {
                            ++count;
                            widened += std::string(widened.empty() ? "" : ", ") + d.name;
                        }
                    EXPECT_LE(count, IsEntranceTest(*lesson) ? 2 : 1) << "widens " << widened;
                    EXPECT_LE(NewOnes(now.items, met.items), kMostNewItems) << "items";
                    EXPECT_LE(NewOnes(now.modeKeys, met.modeKeys), kMostNewKeys) << "keys";
                    EXPECT_LE(NewOnes(now.values, met.values), kMostNewValues) << "note values";
                    EXPECT_LE(now.items.size(), 2 * std::max<std::size_t>(2, mostItems)) << "items";
                }
                Meet(met, now);
                mostItems = std::max(mostItems, now.items.size());
                before = now;
            }
        }
}

// An entrance test tests what the lessons before it taught: it may ask more of it at once, but
// nothing that no lesson of its exercise asked before: no item (nor a chord in inversion that was
// asked only in root position), key (in its mode), direction or play style, note value, time
// signature or swing, no longer rhythm or melody, no larger leap or range, no faster tempo, no
// stricter judging of claps, no more changes in a rhythm, no more inverted chords in a progression,
// and two roots only where a lesson asked two before.
TEST(CourseContent, AnEntranceTestBringsNothingNew)
{
    int tests = 0;
    for (const char* file : kCourses)
        for (int n = 1; n <= 12; ++n) {
            Reach met;
            std::map<bool, int> longest; // by rhythm: bars, else notes
            int number = 0;
            for (const auto& lesson : CompiledCourse(file).Lessons[size_t(n)]) {
                ++number;
                const Reach now = ReachOf(n, *lesson);
                if (IsEntranceTest(*lesson) && number > 1) {
                    ++tests;
                    SCOPED_TRACE(std::string(file) + ", exercise " + std::to_string(n) + ", lesson "
                                 + std::to_string(number) + " \"" + udata::Get(lesson->Rec.Name) + "\"");
                    const struct {
                        const char* what;
                        const std::set<int>& now;
                        const std::set<int>& met;
                    } parts[] = {{"items", now.items, met.items},         {"keys", now.modeKeys, met.modeKeys},
                                 {"directions", now.ways, met.ways},      {"play styles", now.styles, met.styles},
                                 {"note values", now.values, met.values}, {"time signatures", now.times, met.times},
                                 {"swing", now.swings, met.swings}};
                    for (const auto& p : parts)
                        for (int x : p.now)
                            EXPECT_TRUE(p.met.count(x)) << p.what << ": " << x << " is new";
                    const struct {
                        const char* what;
                        int now, most;
                    } sizes[] = {{"the length (bars, or notes of a melody)", now.length, longest[now.rhythm]},
                                 {"the largest leap", now.leap, met.leap},
                                 {"the range of a melody", now.ambit, met.ambit},
                                 {"the tempo", now.tempo, met.tempo},
                                 {"the strictness", now.strictness, met.strictness},
                                 {"the changes", now.changes, met.changes},
                                 {"the inverted chords of a progression", now.inversions, met.inversions}};
                    for (const auto& z : sizes)
                        EXPECT_LE(z.now, z.most) << z.what;
                    EXPECT_TRUE(!now.twoRoots || met.twoRoots) << "two roots";
                }
                Meet(met, now);
                longest[now.rhythm] = std::max(longest[now.rhythm], now.length);
            }
        }
    EXPECT_GT(tests, 0);
}

// Interval comparison draws the two intervals of a question from the lesson's items independently:
// a lesson that speaks of neighboring or close sizes asks only intervals that lie a whole step
// apart at most, so that every question compares such sizes.
TEST(CourseContent, AComparisonLessonPromisesOnlyTheSizesItsQuestionsCompare)
{
    for (const char* file : kCourses) {
        int number = 0;
        for (const auto& lesson : CompiledCourse(file).Lessons[size_t(NumberOf(TExercise::IntervalComparison))]) {
            ++number;
            const std::string words = Words(*lesson);
            if (!SaysAny(words, {"neighbor", "neighbors", "neighboring", "close", "closest"}))
                continue;
            const std::set<int>& items = ReachOf(NumberOf(TExercise::IntervalComparison), *lesson).items;
            ASSERT_FALSE(items.empty());
            EXPECT_LE(*items.rbegin() - *items.begin(), 2)
                << file << ", interval comparison, lesson " << number << " \"" << udata::Get(lesson->Rec.Name)
                << "\" promises close sizes, but its intervals lie up to " << *items.rbegin() - *items.begin()
                << " half steps apart";
        }
    }
}

// The sizes in semitones a phrase names: "the minor third" 3, "the thirds" 3 and 4, "the fifth" 7.
std::set<int> IntervalsNamed(const std::string& phrase)
{
    auto noun = [](int semitones) {
        const std::vector<const char*> words = IntervalWords(semitones);
        return words.empty() ? std::string() : std::string(words[0]);
    };
    std::set<int> sizes;
    std::istringstream in(phrase);
    std::string word, before;
    while (in >> word) {
        while (!word.empty() && !std::isalpha(static_cast<unsigned char>(word.back())))
            word.pop_back();
        for (int semitones = 0; semitones <= 17; ++semitones) {
            const std::vector<const char*> words = IntervalWords(semitones);
            if (std::none_of(words.begin(), words.end(), [&](const char* w) { return word == w; }))
                continue;
            // "minor" and "major" choose the smaller or the larger of a second, third, sixth ...
            const bool smaller = noun(semitones + 1) == noun(semitones);
            const bool larger = semitones > 0 && noun(semitones - 1) == noun(semitones);
            if (!(smaller || larger) || (before != "minor" && before != "major") || (before == "minor") == smaller)
                sizes.insert(semitones);
        }
        before = word;
    }
    return sizes;
}

// "... stays in the lesson": a text says of an interval that it stays only when the lesson before
// asked it too (and this one still does).
TEST(CourseContent, WhatATextSaysStaysWasInTheLessonBefore)
{
    int claims = 0;
    for (const char* file : kCourses)
        for (int n : {NumberOf(TExercise::IntervalId), NumberOf(TExercise::IntervalComparison),
                      NumberOf(TExercise::IntervalSinging)}) {
            Reach before;
            int number = 0;
            for (const auto& lesson : CompiledCourse(file).Lessons[size_t(n)]) {
                ++number;
                const Reach now = ReachOf(n, *lesson);
                const std::string text = Lower(lesson->Text);
                for (const char* claim : {"stays in the lesson", "stay in the lesson"})
                    for (std::size_t at = text.find(claim); at != std::string::npos; at = text.find(claim, at + 1)) {
                        // The phrase back to the start of its sentence or clause.
                        const std::size_t from = text.find_last_of(".;:!?", at);
                        const std::string phrase = text.substr(from == std::string::npos ? 0 : from + 1,
                                                               at - (from == std::string::npos ? 0 : from + 1));
                        const std::set<int> sizes = IntervalsNamed(phrase);
                        ++claims;
                        EXPECT_FALSE(sizes.empty()) << "\"" << phrase << "\" names no interval";
                        for (int semitones : sizes) {
                            EXPECT_TRUE(before.items.count(semitones + 1))
                                << file << ", exercise " << n << ", lesson " << number << " \""
                                << udata::Get(lesson->Rec.Name) << "\": \"" << phrase << claim << "\", but the "
                                << IntervalWords(semitones)[0] << " of " << semitones
                                << " half steps was not in the lesson before";
                            EXPECT_TRUE(now.items.count(semitones + 1))
                                << file << ", exercise " << n << ", lesson " << number << ": \"" << phrase << claim
                                << "\", but the lesson does not ask it";
                        }
                    }
                before = now;
            }
        }
    EXPECT_GT(claims, 0);
}

// Harder lessons count more in the high scores: the weight rises from every lesson to the next.
TEST(CourseContent, TheWeightRisesFromLessonToLesson)
{
    for (const char* file : kCourses)
        for (int n = 1; n <= 12; ++n) {
            const TLessonList& lessons = CompiledCourse(file).Lessons[size_t(n)];
            for (std::size_t i = 1; i < lessons.size(); ++i)
                EXPECT_GT(lessons[i]->Rec.HighScoreWeight, lessons[i - 1]->Rec.HighScoreWeight)
                    << file << ", exercise " << n << ", lesson " << i + 1 << " \"" << udata::Get(lessons[i]->Rec.Name)
                    << "\"";
        }
}

// The automatic new question is off in the clapped rhythm lessons and not left to the student. In
// rhythm imitation it would play a failed rhythm again as the next question (with its notation shown
// when the student shows rhythms by themselves): each rhythm is asked once. In rhythm reading it would
// put a new rhythm on the page, and start its count-in, while the student is still reading the one
// shown after the introduction: the rhythm stays until the student begins it.
TEST(CourseContent, ClappedRhythmLessonsGiveNoNewQuestionByThemselves)
{
    int lessons = 0;
    for (const char* file : kCourses)
        for (TExercise exercise : {TExercise::RhythmImitation, TExercise::RhythmReading}) {
            const int n = NumberOf(exercise);
            int number = 0;
            for (const auto& lesson : CompiledCourse(file).Lessons[size_t(n)]) {
                ++number;
                ++lessons;
                SCOPED_TRACE(std::string(file) + ", exercise " + std::to_string(n) + ", lesson "
                             + std::to_string(number) + " \"" + udata::Get(lesson->Rec.Name) + "\"");
                TAnswerPermissions p = lesson->Rec.Setup.Rhythm.Permissions;
                ApplyExerciseMasks(n, p);
                EXPECT_EQ(p.UserChoice & AnswerOption::AutoNewQuestion, 0u)
                    << "the automatic new question is left to the student";
                EXPECT_EQ(p.Forced & AnswerOption::AutoNewQuestion, 0u) << "the automatic new question is on";
            }
        }
    EXPECT_GT(lessons, 0);
}

// The text of a language file's entry (the English file of the program), "" when it has none.
std::string EnglishText(int identifier)
{
    std::ifstream in(std::string(KV_SOURCE_RESOURCES) + "/Language/English.LAN", std::ios::binary);
    const std::string prefix = std::to_string(identifier) + "=";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                line.pop_back();
            return line.substr(prefix.size());
        }
    return {};
}

// Rhythm reading shows the lesson's first rhythm after the introduction and waits: the first reading
// lesson of each course tells the student how to begin it, with the command as the screen names it
// (its Repeat command, "Clap again", F6) and how the next rhythm comes (New question, F5).
TEST(CourseContent, TheFirstReadingLessonSaysHowToBegin)
{
    const std::string begin = EnglishText(1008), next = EnglishText(205);
    ASSERT_EQ(begin, "Clap again");
    ASSERT_FALSE(next.empty());
    for (const char* file : kCourses) {
        const TLessonList& lessons = CompiledCourse(file).Lessons[size_t(NumberOf(TExercise::RhythmReading))];
        ASSERT_FALSE(lessons.empty()) << file;
        const std::string& text = lessons.front()->Text;
        EXPECT_NE(text.find(begin + " (F6)"), std::string::npos) << file << ": " << text;
        EXPECT_NE(text.find(next + " (F5)"), std::string::npos) << file << ": " << text;
    }
}

} // namespace
} // namespace kv
