/*
 * Tests the definitions table: its byte layout in the file format, the mapping between exercise
 * numbers and item kinds, and the built-in chords, intervals, scales, inversions and progressions.
 * They also cover the language identifiers of item names and the inversion names and chord
 * suffixes derived from chord names. The fixture resets the global tone name tables and sends
 * naming reports to g_reports, so a test can check that spelling tones raised no complaint. Item
 * numbers in the table functions start at 1, while the arrays inside the blocks are indexed from
 * 0.
 */
#include "core/definitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/tone_naming.h"
#include "platform/runtime.h"

namespace kv {
namespace {

// Filled by Collect while the fixture's reporter is installed, and emptied in every SetUp.
std::vector<std::string> g_reports;
void Collect(const std::string& m) { g_reports.push_back(m); }

class DefaultDefinitionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetToneNameTables();
        g_reports.clear();
        // The previous reporter is kept so that TearDown restores it for tests outside this
        // fixture.
        previous_ = SetNamingReporter(&Collect);
    }
    void TearDown() override { SetNamingReporter(previous_); }
    // Bound once at fixture construction to the built-in table, which the tests only read.
    const TDefinitionsTable& t = DefaultDefinitions();
    NamingReporter previous_ = nullptr;
};

std::vector<int> PitchesOf(const TChordEntry& e, int count)
{
    std::vector<int> v;
    for (int i = 0; i < count; ++i)
        v.push_back(e.tones[i].pitch);
    return v;
}

// Joins letter names with single spaces; pitch 60 with no accidental gives "C".
std::string Spelled(const TChordEntry& e, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += (i ? " " : "") + LetterToneName(e.tones[i].pitch, e.tones[i].accidental);
    return s;
}

TEST(DefinitionsLayout, OffsetsOfTheFileFormat)
{
    // The table is at least 54240 bytes, so it is static rather than on the stack, and it is
    // zero-initialised. Only addresses are used.
    static TDefinitionsTable table{};
    const auto* base = reinterpret_cast<const uint8_t*>(&table);
    auto offset = [&](const void* p) { return static_cast<const uint8_t*>(p) - base; };
    EXPECT_EQ(offset(&ItemEntry(table, DefinitionKind::Chords, 1)), 0);
    // Each kind's block takes 12120 bytes: 120 entries of 48 bytes (5760), then 120 count bytes,
    // then 120 names of 52 bytes (6240). Chords start at 0, Inversions at 12120, Intervals at
    // 24240, Scales at 36360 and Progressions at 48480.
    EXPECT_EQ(offset(&ItemEntry(table, DefinitionKind::Inversions, 1)), 12120);
    EXPECT_EQ(offset(&ItemEntry(table, DefinitionKind::Intervals, 2)), 24240 + 48);
    EXPECT_EQ(offset(&ItemCount(table, DefinitionKind::Scales, 120)), 36360 + 5760 + 119);
    EXPECT_EQ(offset(&ItemName(table, DefinitionKind::Scales, 2)), 36360 + 5880 + 52);
    EXPECT_EQ(offset(&ItemEntry(table, DefinitionKind::Progressions, 120)), 48480 + 119 * 48);
    // Progressions have entries and counts but no names, so their counts begin at 48480 + 5760.
    EXPECT_EQ(offset(&ItemCount(table, DefinitionKind::Progressions, 1)), 54240);
    // Item numbers run from 1 to 120. Asking for a progression name is a different error from a
    // bad item number.
    EXPECT_THROW(ItemEntry(table, DefinitionKind::Chords, 0), std::out_of_range);
    EXPECT_THROW(ItemCount(table, DefinitionKind::Chords, 121), std::out_of_range);
    EXPECT_THROW(ItemName(table, DefinitionKind::Progressions, 1), std::invalid_argument);

    TItemName name;
    // A name holds at most 51 characters, which with its length byte fills the 52-byte slot.
    SetNameText(name, std::string(60, 'x'));
    EXPECT_EQ(name.length, 51);
    EXPECT_EQ(NameText(name), std::string(51, 'x'));
    // NameText clamps a damaged length to 51 rather than reading past the slot.
    name.length = 200; // damaged length byte
    EXPECT_EQ(NameText(name).size(), 51u);
}

TEST(DefinitionsLayout, FirstUserItems)
{
    EXPECT_EQ(FirstUserItem(DefinitionKind::Chords), 28);
    EXPECT_EQ(FirstUserItem(DefinitionKind::Intervals), 38);
    EXPECT_EQ(FirstUserItem(DefinitionKind::Inversions), 27);
    EXPECT_EQ(FirstUserItem(DefinitionKind::Scales), 32);
    EXPECT_EQ(FirstUserItem(DefinitionKind::Progressions), 1);
}

// A kind is numbered by the exercise that asks it ("Chord.da5" stores that number); every other
// exercise that asks items asks intervals, and no other byte is a kind.
TEST(DefinitionsLayout, EachKindIsNumberedByTheExerciseThatAsksIt)
{
    // Each kind's value is itself an item exercise number that maps back to that kind.
    for (DefinitionKind kind : DefinitionKinds) {
        EXPECT_TRUE(IsItemExercise(int(kind))) << int(kind);
        EXPECT_EQ(ItemKindOf(int(kind)), kind);
    }
    // Item exercises that are not kinds map to intervals.
    for (int e = 0; e <= NumberOf(TExercise::IntervalSinging); ++e)
        if (IsItemExercise(e) && !IsKnownKind(e)) {
            EXPECT_EQ(ItemKindOf(e), DefinitionKind::Intervals) << e;
        }
    // All 256 byte values are checked, so IsKnownKind is true exactly for the listed kinds.
    for (int b = 0; b < 256; ++b) {
        const bool listed = std::find(DefinitionKinds.begin(), DefinitionKinds.end(), DefinitionKind(b))
            != DefinitionKinds.end();
        EXPECT_EQ(IsKnownKind(b), listed) << b;
    }
    EXPECT_EQ(FirstOwnUserItem(int(DefinitionKind::Intervals)), 0);
    EXPECT_EQ(FirstOwnUserItem(int(DefinitionKind::Scales)), FirstUserItem(DefinitionKind::Scales));
    EXPECT_EQ(FirstOwnUserItem(3), 0);
}

TEST_F(DefaultDefinitionsTest, ChordsHaveTheGivenTonesAndSpelling)
{
    struct Case {
        std::vector<int> pitches;
        const char* spelled;
        const char* name;
    } cases[] = {
        {{60, 64, 67}, "C E G", "Major"},
        {{60, 63, 67}, "C Eb G", "Minor"},
        {{60, 63, 66}, "C Eb Gb", "mb5"},
        {{60, 64, 68}, "C E G#", "+"},
        {{60, 62, 67}, "C D G", "sus2"},
        {{60, 65, 67}, "C F G", "sus4"},
        {{60, 64, 67, 70}, "C E G Bb", "7"},
        {{60, 63, 67, 70}, "C Eb G Bb", "mi7"},
        {{60, 64, 67, 71}, "C E G B", "maj7"},
        {{60, 63, 67, 71}, "C Eb G B", "mi,maj7"},
        {{60, 63, 66, 69}, "C Eb Gb Bbb", "dim7"},
        {{60, 64, 66, 70}, "C E Gb Bb", "7(b5)"},
        {{60, 63, 66, 70}, "C Eb Gb Bb", "mi7(b5)"},
        {{60, 64, 68, 70}, "C E G# Bb", "7(#5)"},
        {{60, 65, 67, 70}, "C F G Bb", "sus4,7"},
        {{60, 64, 67, 69}, "C E G A", "6"},
        {{60, 63, 67, 69}, "C Eb G A", "mi6"},
        {{60, 64, 67, 69, 71}, "C E G A B", "maj7(13)"},
        {{60, 64, 67, 71, 74}, "C E G B D", "maj9"},
        {{60, 64, 67, 69, 71, 74}, "C E G A B D", "maj13"},
        {{60, 63, 67, 69, 74}, "C Eb G A D", "mi6/9"},
        {{60, 63, 67, 71, 74}, "C Eb G B D", "mi,maj9"},
        {{60, 63, 67, 69, 71, 74}, "C Eb G A B D", "mi,maj13"},
        {{60, 64, 67, 70, 73}, "C E G Bb Db", "7(b9)"},
        {{60, 64, 67, 70, 74}, "C E G Bb D", "9"},
        {{60, 64, 67, 70, 75}, "C E G Bb D#", "7(#9)"},
        {{60, 63, 67, 70, 74}, "C Eb G Bb D", "mi9"},
        {{65, 68, 73}, "F Ab Db", "Neapolitan sixth"},
        {{56, 60, 66}, "Ab C F#", "Italian sixth"},
        {{56, 60, 63, 66}, "Ab C Eb F#", "German sixth"},
        {{56, 60, 62, 66}, "Ab C D F#", "French sixth"},
    };
    // Case i is chord item i + 1; the loop below relies on exactly 31 cases.
    ASSERT_EQ(std::size(cases), 31u);
    for (int i = 0; i < 31; ++i) {
        const int n = t.Chords.counts[i];
        EXPECT_EQ(PitchesOf(t.Chords.entries[i], n), cases[i].pitches) << "chord " << i + 1;
        EXPECT_EQ(Spelled(t.Chords.entries[i], n), cases[i].spelled) << "chord " << i + 1;
        EXPECT_EQ(NameText(t.Chords.names[i]), cases[i].name) << "chord " << i + 1;
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(t.Chords.entries[i].tones[k].chord, 0);
    }
    // Items 32 to 120 are empty.
    for (int i = 31; i < 120; ++i)
        EXPECT_EQ(t.Chords.counts[i], 0);
    // Chords with a suffix of their own carry exactly that suffix as their name (the language
    // loader derives the progression suffixes from these names).
    for (int s = 2; s < kChordSuffixCount; ++s)
        EXPECT_EQ(NameText(t.Chords.names[SuffixChordTypes[s]]), BuiltInChordSuffixes[s]);
}

TEST_F(DefaultDefinitionsTest, EveryToneIsWrittenOnALetter)
{
    // ToneStep is called only for its reports: a tone that cannot be placed on a letter would add
    // to g_reports.
    for (const TDefinitionsBlock* block : {&t.Chords, &t.Inversions, &t.Intervals, &t.Scales})
        for (int i = 0; i < 120; ++i)
            for (int k = 0; k < block->counts[i]; ++k)
                ToneStep(block->entries[i].tones[k]);
    // Progressions are a different block type, so they are walked on their own.
    for (int i = 0; i < 120; ++i)
        for (int k = 0; k < t.Progressions.counts[i]; ++k)
            ToneStep(t.Progressions.entries[i].tones[k]);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(DefaultDefinitionsTest, IntervalsUpToThreeOctaves)
{
    const char* names[] = {"1",  "2-", "2", "3-", "3", "4",   "5-", "5",  "6-",  "6",
                           "7-", "7",  "8", "9-", "9", "10-", "10", "11", "12-", "12"};
    // The 37 intervals cover 0 to 36 semitones above 60, that is three octaves.
    for (int n = 0; n < 37; ++n) {
        ASSERT_EQ(t.Intervals.counts[n], 2) << n;
        EXPECT_EQ(t.Intervals.entries[n].tones[0].pitch, 60);
        EXPECT_EQ(t.Intervals.entries[n].tones[1].pitch, 60 + n);
        // Only the first 20 intervals carry built-in names; the rest start empty.
        EXPECT_EQ(NameText(t.Intervals.names[n]), n < 20 ? names[n] : "") << n;
        // Minor and diminished intervals are written with a flat.
        EXPECT_EQ(t.Intervals.entries[n].tones[1].accidental, FlatSpelling[n % 12].accidental) << n;
    }
    EXPECT_EQ(t.Intervals.counts[37], 0);
}

// Differences between neighbouring pitches; C E G (60, 64, 67) gives {4, 3}.
std::vector<int> Steps(const TChordEntry& e, int n)
{
    std::vector<int> v;
    for (int i = 1; i < n; ++i)
        v.push_back(e.tones[i].pitch - e.tones[i - 1].pitch);
    return v;
}

TEST_F(DefaultDefinitionsTest, ScalesByTheirStepPatterns)
{
    struct Case {
        const char* name;
        std::vector<int> steps;
    } cases[] = {
        {"Ionian (major)", {2, 2, 1, 2, 2, 2, 1}},
        {"Dorian", {2, 1, 2, 2, 2, 1, 2}},
        {"Phrygian", {1, 2, 2, 2, 1, 2, 2}},
        {"Lydian", {2, 2, 2, 1, 2, 2, 1}},
        {"Mixolydian", {2, 2, 1, 2, 2, 1, 2}},
        {"Aeolian (minor)", {2, 1, 2, 2, 1, 2, 2}},
        {"Locrian", {1, 2, 2, 1, 2, 2, 2}},
        {"Harmonic minor", {2, 1, 2, 2, 1, 3, 1}},
        {"Melodic minor", {2, 1, 2, 2, 2, 2, 1}},
        {"Wholetone", {2, 2, 2, 2, 2, 2}},
        {"Chromatic", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"Major pentatonic", {2, 2, 3, 2, 3}},
        {"Minor pentatonic", {3, 2, 2, 3, 2}},
        {"Blues", {3, 2, 1, 1, 3, 2}},
        {"Major bebop", {2, 2, 1, 2, 1, 1, 2, 1}},
        {"Minor bebop", {2, 1, 1, 1, 2, 2, 1, 2}},
        {"Ionian (#5)", {2, 2, 1, 3, 1, 2, 1}},
        {"Dorian (b2)", {1, 2, 2, 2, 2, 1, 2}},
        {"Dorian (#4)", {2, 1, 3, 1, 2, 1, 2}},
        {"Lydian (#2)", {3, 1, 2, 1, 2, 2, 1}},
        {"Lydian (#5)", {2, 2, 2, 2, 1, 2, 1}},
        {"Lydian (b7)", {2, 2, 2, 1, 2, 1, 2}},
        {"Locrian (#2)", {2, 1, 2, 1, 2, 2, 2}},
        {"Locrian (#6)", {1, 2, 2, 1, 3, 1, 2}},
        {"Dim (1-\xBD)", {2, 1, 2, 1, 2, 1, 2, 1}},
        {"Dim (\xBD-1)", {1, 2, 1, 2, 1, 2, 1, 2}},
        {"Phrygian (#3)", {1, 3, 1, 2, 1, 2, 2}},
        {"Mixolydian (b6)", {2, 2, 1, 2, 1, 2, 2}},
        {"Altered", {1, 2, 1, 2, 2, 2, 2}},
        {"Dominant bebop", {2, 2, 1, 2, 2, 1, 1, 1}},
        {"Hungarian minor", {2, 1, 3, 1, 1, 3, 1}},
    };
    ASSERT_EQ(std::size(cases), 31u);
    for (int i = 0; i < 31; ++i) {
        const int n = t.Scales.counts[i];
        // Counts include the closing octave, so a seven-tone scale has 8 entries and the chromatic
        // scale has 12.
        EXPECT_GE(n, 6) << i + 1;
        EXPECT_LE(n, 12) << i + 1;
        EXPECT_EQ(NameText(t.Scales.names[i]), cases[i].name) << i + 1;
        EXPECT_EQ(Steps(t.Scales.entries[i], n), cases[i].steps) << cases[i].name;
        EXPECT_EQ(t.Scales.entries[i].tones[0].pitch, 60) << cases[i].name;
        // Seven-tone scales use every letter once (the octave ends them).
        if (n == 8) {
            std::set<int> letters;
            for (int k = 0; k < 7; ++k)
                letters.insert(ToneStep(t.Scales.entries[i].tones[k]));
            EXPECT_EQ(letters.size(), 7u) << cases[i].name;
        }
    }
    EXPECT_EQ(t.Scales.counts[31], 0);
    // Index 28 is the Altered scale, item 29, which needs Fb for its fourth tone.
    EXPECT_EQ(Spelled(t.Scales.entries[28], 8), "C Db Eb Fb Gb Ab Bb C"); // altered
    // Index 9 is the whole-tone scale: six tones plus the octave, spelled with sharps.
    EXPECT_EQ(Spelled(t.Scales.entries[9], 7), "C D E F# G# A# C");       // whole-tone
}

TEST_F(DefaultDefinitionsTest, InversionsAreTheirChordsInversions)
{
    struct Case {
        int chordItem, inversion;
        const char* name;
    } cases[] = {
        {1, 0, "Major (root position)"},    {1, 1, "Major (1st inversion)"},    {1, 2, "Major (2nd inversion)"},
        {2, 0, "Minor (root position)"},    {2, 1, "Minor (1st inversion)"},    {2, 2, "Minor (2nd inversion)"},
        {3, 0, "mb5 (root position)"},      {3, 1, "mb5 (1st inversion)"},      {3, 2, "mb5 (2nd inversion)"},
        {9, 0, "maj7 (root position)"},     {9, 1, "maj7 (1st inversion)"},     {9, 2, "maj7 (2nd inversion)"},
        {9, 3, "maj7 (3rd inversion)"},     {7, 0, "7 (root position)"},        {7, 1, "7 (1st inversion)"},
        {7, 2, "7 (2nd inversion)"},        {7, 3, "7 (3rd inversion)"},        {8, 0, "mi7 (root position)"},
        {8, 1, "mi7 (1st inversion)"},      {8, 2, "mi7 (2nd inversion)"},      {8, 3, "mi7 (3rd inversion)"},
        {13, 0, "mi7(b5) (root position)"}, {13, 1, "mi7(b5) (1st inversion)"}, {13, 2, "mi7(b5) (2nd inversion)"},
        {13, 3, "mi7(b5) (3rd inversion)"}, {4, 0, "+ (root position)"},
    };
    ASSERT_EQ(std::size(cases), 26u);
    for (int i = 0; i < 26; ++i) {
        const Case& c = cases[i];
        const TChordEntry& e = t.Inversions.entries[i];
        const int n = t.Inversions.counts[i];
        // The chord is rebuilt relative to 0 by subtracting 60, the form BuildChordInversions
        // takes. It appends the inversions, so chords[k] is the k-th inversion and the stored
        // pitches are 60 higher.
        std::vector<TChordRecord> chords(1);
        chords[0].count = t.Chords.counts[c.chordItem - 1];
        for (int k = 0; k < chords[0].count; ++k) {
            chords[0].tones[k] = t.Chords.entries[c.chordItem - 1].tones[k];
            chords[0].tones[k].pitch = static_cast<int8_t>(chords[0].tones[k].pitch - 60);
        }
        BuildChordInversions(chords, 1);
        ASSERT_LT(c.inversion, static_cast<int>(chords.size()));
        const TChordRecord& expected = chords[c.inversion];
        ASSERT_EQ(n, expected.count) << i + 1;
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(e.tones[k].pitch, expected.tones[k].pitch + 60) << i + 1;
            EXPECT_EQ(e.tones[k].accidental, expected.tones[k].accidental) << i + 1;
        }
        // The inversion entry keeps the zero-based chord index in its first tone and the inversion
        // number in its second.
        EXPECT_EQ(e.tones[0].chord, c.chordItem - 1) << i + 1;
        EXPECT_EQ(e.tones[1].chord, c.inversion) << i + 1;
        EXPECT_EQ(NameText(t.Inversions.names[i]), c.name);
        // The generator finds the chord root as tone (count - inversion) mod count.
        const TChordTone& root = e.tones[(n - c.inversion) % n];
        EXPECT_EQ(FloorMod(root.pitch, 12), 0) << i + 1;
    }
}

TEST_F(DefaultDefinitionsTest, SuggestedGuitarStringsArePlayable)
{
    // Open-string pitches by string number 1 to 6; index 0 is a placeholder.
    const int open[7] = {0, 76, 71, 67, 62, 57, 52};
    for (const TDefinitionsBlock* block : {&t.Chords, &t.Inversions}) {
        for (int i = 0; i < 120; ++i) {
            const int n = block->counts[i];
            if (n == 0)
                continue;
            const TChordEntry& e = block->entries[i];
            std::set<int> strings;
            for (int k = 0; k < n; ++k) {
                const int s = e.tones[k].guitarString;
                ASSERT_GE(s, 1);
                ASSERT_LE(s, 6);
                strings.insert(s);
                // A tone raised an octave must not lie below its string's open pitch; a C at 60 on
                // string 5 gives 72 ≥ 57.
                EXPECT_GE(e.tones[k].pitch + 12, open[s]) << "item " << i + 1;
                // Chords with fewer than six tones go from lower to higher strings as the pitch
                // rises, each on a distinct string. Six-tone chords are exempt from both checks.
                if (k > 0 && n < 6) {
                    EXPECT_LT(s, e.tones[k - 1].guitarString) << "item " << i + 1 << " tone " << k;
                }
            }
            if (n < 6) {
                EXPECT_EQ(static_cast<int>(strings.size()), n) << "item " << i + 1;
            }
        }
    }
    // The open C chord shape: C on string 5, E on 4, G on 3.
    EXPECT_EQ(t.Chords.entries[0].tones[0].guitarString, 5);
    EXPECT_EQ(t.Chords.entries[0].tones[1].guitarString, 4);
    EXPECT_EQ(t.Chords.entries[0].tones[2].guitarString, 3);
    // Intervals and scales carry no string suggestions, in every slot, unused slots included.
    for (const TDefinitionsBlock* block : {&t.Intervals, &t.Scales})
        for (int i = 0; i < 120; ++i)
            for (const TChordTone& tone : block->entries[i].tones)
                EXPECT_EQ(tone.guitarString, 0);
}

// The vote of the question generator that decides whether a progression is shown in minor.
bool VotesMinor(const TChordEntry& e, int count)
{
    // The chord types whose votes count as minor.
    auto minorLike = [](int c) { return c == 1 || c == 2 || c == 7 || c == 9 || c == 10 || c == 12 || c == 16; };
    auto vote = [&](const TChordTone& t) {
        // The chord root relative to 60 decides the vote: roots 2, 4 and 9 favour minor when their
        // chord is minor-like, and roots 0 and 3 favour it when the chord is not.
        const int r = t.pitch - 60;
        if (r == 2 || r == 4 || r == 9)
            return minorLike(t.chord) ? 1 : -1;
        if (r == 0 || r == 3)
            return minorLike(t.chord) ? -1 : 1;
        return 0;
    };
    // Starting at 10, the sum marks the progression as minor only if it ends below 10.
    int v = 10;
    for (int i = 0; i < count; ++i)
        v += vote(e.tones[i]);
    if (count > 0 && e.tones[count - 1].pitch == 60)
        v += vote(e.tones[count - 1]);
    return v < 10;
}

TEST_F(DefaultDefinitionsTest, ProgressionsAsOtherPartsOfTheProgramUseThem)
{
    // The progression numbers that must vote minor.
    const std::set<int> minor = {28, 29, 30, 31, 32, 34, 35};
    for (int p = 1; p <= 35; ++p) {
        const TChordEntry& e = t.Progressions.entries[p - 1];
        const int n = t.Progressions.counts[p - 1];
        EXPECT_GE(n, 2) << p;
        EXPECT_LE(n, 5) << p;
        for (int k = 0; k < n; ++k) {
            const TChordTone& c = e.tones[k];
            // Roots lie within the octave 60 to 71 and are spelled as FlatSpelling spells that
            // pitch.
            EXPECT_GE(c.pitch, 60);
            EXPECT_LE(c.pitch, 71);
            EXPECT_EQ(c.accidental, FlatSpelling[c.pitch - 60].accidental) << p;
            // Only chord types the progression editor offers.
            EXPECT_NE(std::find(SuffixChordTypes.begin(), SuffixChordTypes.end(), c.chord), SuffixChordTypes.end())
                << p;
        }
        EXPECT_EQ(VotesMinor(e, n), minor.count(p) == 1) << "progression " << p << ": " << ChordToneList(e, n);
    }
    // Item 36 is empty, so exactly 35 progressions are built in.
    EXPECT_EQ(t.Progressions.counts[35], 0);

    struct Named {
        int item;
        const char* chords;
    } named[] = {
        {1, "V - I"},                               // default setup
        {2, "IV - I"},                              // default setup
        {8, "I - IV - V7 - I"},                     // melodic dictation
        {9, "I - IImi - V7 - I"},                   // melodic dictation
        {11, "IImi7 - V7 - Imaj7"},                 // melodic dictation, sound test
        {13, "Imaj7 - VImi7 - IImi7 - V7 - Imaj7"}, // sound test
        {15, "IImi7(b5) - V7(b9) - Imaj7"},         // sound test
        {33, "I - VImi - IImi - V7 - I"},           // melodic dictation
        {34, "Imi - IVmi - V7 - Imi"},              // melodic dictation, minor
        {35, "Imi - bVI - IImi7(b5) - V7 - Imi"},   // melodic dictation, minor
    };
    // ChordToneList renders each chord as a numeral with its suffix, joined by " - ".
    for (const Named& c : named)
        EXPECT_EQ(ChordToneList(t.Progressions.entries[c.item - 1], t.Progressions.counts[c.item - 1]), c.chords)
            << c.item;

    // The melody generator takes the Aeolian scale when the last chord's type is 1, 3 or 6, else
    // Ionian: its minor progressions 34 and 35 must get Aeolian, 8, 9, 11 and 33 Ionian.
    for (int p : {8, 9, 11, 33, 34, 35}) {
        const TChordEntry& e = t.Progressions.entries[p - 1];
        // Chord types are zero-based indices into the chord block.
        const int last = e.tones[t.Progressions.counts[p - 1] - 1].chord;
        const bool aeolian = last == 1 || last == 3 || last == 6;
        EXPECT_EQ(aeolian, p == 34 || p == 35) << p;
    }
    // The major ones stay in the major scale: every chord tone is a tone of C major.
    for (int p : {8, 9, 11, 33}) {
        const TChordEntry& e = t.Progressions.entries[p - 1];
        for (int k = 0; k < t.Progressions.counts[p - 1]; ++k) {
            const int type = e.tones[k].chord;
            for (int j = 0; j < t.Chords.counts[type]; ++j) {
                // Root and chord tone are both relative to 60, so 120 is subtracted. A root of 67
                // with a chord tone of 70 gives 17, pitch class 5. The bit for that class in
                // NaturalPitchClasses must be set.
                const int pc = FloorMod(e.tones[k].pitch + t.Chords.entries[type].tones[j].pitch - 120, 12);
                EXPECT_TRUE(NaturalPitchClasses >> pc & 1) << "progression " << p << " chord " << k;
            }
        }
    }
    // The examples the definition of the table gives are built in.
    auto has = [&](const char* text) {
        // Only the 35 built-in items are searched.
        for (int p = 0; p < 35; ++p)
            if (ChordToneList(t.Progressions.entries[p], t.Progressions.counts[p]) == text)
                return true;
        return false;
    };
    EXPECT_TRUE(has("V - I"));
    EXPECT_TRUE(has("IImi7 - V7 - Imaj7"));
    EXPECT_TRUE(has("IImi7(b5) - V7(b9) - Imaj7"));
}

TEST_F(DefaultDefinitionsTest, TheCurrentTableStartsAsTheBuiltInOne)
{
    // The comparison is byte by byte over the whole table, names and unused slots included.
    EXPECT_EQ(std::memcmp(&Definitions, &t, sizeof t), 0);
}

TEST_F(DefaultDefinitionsTest, LanguageTargetsOfItemNames)
{
    // A zeroed static table; only slot addresses are compared, not contents.
    static TDefinitionsTable table{};
    struct Case {
        int id;
        const TItemName* target;
    } cases[] = {
        {3000, &table.Chords.names[0]},
        {3007, &table.Chords.names[4]},
        {3012, &table.Chords.names[15]},
        {3032, &table.Chords.names[27]},
        {3058, &table.Chords.names[22]},
        {3100, &table.Intervals.names[0]},
        {3148, &table.Intervals.names[24]},
        {3149, &table.Intervals.names[25]},
        {3160, &table.Intervals.names[36]},
        {3300, &table.Scales.names[0]},
        {3320, &table.Scales.names[10]},
        {3322, &table.Scales.names[13]},
        {3324, &table.Scales.names[11]},
        {3326, &table.Scales.names[12]},
        {3328, &table.Scales.names[14]},
        {3329, &table.Scales.names[15]},
        {3330, &table.Scales.names[16]},
        {3358, &table.Scales.names[30]},
        {3001, nullptr},
        {3099, nullptr},
        {3161, nullptr},
        {3331, nullptr},
        {3360, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefinitionNameTarget(table, c.id), c.target) << c.id;
    // Every chord, interval and scale name has exactly one identifier.
    std::set<const TItemName*> targets;
    // The scan covers every identifier from 2990 to 3399. No slot may be reached twice, and 99 =
    // 31 chords + 37 intervals + 31 scales.
    for (int id = 2990; id < 3400; ++id)
        if (TItemName* p = DefinitionNameTarget(table, id)) {
            EXPECT_TRUE(targets.insert(p).second) << id;
        }
    EXPECT_EQ(targets.size(), 31u + 37u + 31u);
}

TEST_F(DefaultDefinitionsTest, DerivedInversionNamesAndSuffixes)
{
    static TDefinitionsTable table;
    // A static copy of the built-in table, so the renames leave the original untouched.
    table = t;
    SetNameText(table.Chords.names[0], "Dur");
    SetNameText(table.Chords.names[6], "7");
    SetNameText(table.Chords.names[23], "7/b9");
    // The first four texts label the inversions. Each inversion name is the chord name followed by
    // its label in parentheses: index 1 is Major in 1st inversion, and index 16 is chord 7 in 3rd
    // inversion.
    DeriveDefinitionsTexts(table, {"grundstellung", "1. umkehrung", "2. umkehrung", "3. umkehrung", "x", "y"});
    EXPECT_EQ(NameText(table.Inversions.names[1]), "Dur (1. umkehrung)");
    EXPECT_EQ(NameText(table.Inversions.names[16]), "7 (3. umkehrung)");
    // Suffixes are taken from the current chord names, so the renamed chord index 23 sets suffix
    // 17, and the unchanged "mb5" stays.
    EXPECT_EQ(ChordSuffixes[17], "7/b9");
    EXPECT_EQ(ChordSuffixes[2], "mb5");
    EXPECT_EQ(ChordSuffixes[1], "mi"); // from its own identifier, not derived
    // The derivation wrote the global ChordSuffixes, which this call resets for the tests that
    // follow.
    ResetToneNameTables();
}

} // namespace
} // namespace kv
