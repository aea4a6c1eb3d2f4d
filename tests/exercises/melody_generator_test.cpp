// The melody generator of melodic dictation: over many seeded runs every melody keeps the rules of
// its setup; a few scripted cases pin down the special situations.
#include "exercises/melody_generator.h"

#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/rhythm_setup.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "engine/rhythm.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>

namespace kv {
namespace {

// Makemelody fills at most the array it is given; MelodyIsCutToTheToneArray checks this cut with
// ten slots.
constexpr int kCapacity = 64; // question tones of the melodic dictation screen

TMelodyExerciseSetup DefaultMelody() { return DefaultExerciseSetup().MelodicDictation; }

// Setting bit 0x10 of RangeChoice makes the block's own limits count; ExpectKeepsRules tests the
// same bit and otherwise uses DefaultExerciseOptions. The limits must fit in 0..255 because of the
// casts.
TMelodyExerciseSetup WithRange(TMelodyExerciseSetup s, int lower, int upper)
{
    s.RangeChoice = 0x10;
    s.Keys.LowerLimit = static_cast<uint8_t>(lower);
    s.Keys.UpperLimit = static_cast<uint8_t>(upper);
    return s;
}

// Gathers what one Makemelody call writes: tones and count, the root it writes, and the key and
// minor flag from the returned TMelodyKey.
struct Melody {
    std::array<TQuestionTone, kCapacity> tones{};
    int16_t count = 0;
    uint8_t root = 0;
    int key = 0;
    uint8_t minor = 0;
};

class MelodyGenerator : public ::testing::Test {
protected:
    // Reseeds before every call, so the same setup, key and seed always give the same melody. The
    // key written back may differ from the one asked for, as whole-tone and chromatic melodies
    // show.
    Melody Make(const TMelodyExerciseSetup& setup, int key, uint64_t seed)
    {
        RandomSeed(seed);
        Melody m;
        const TMelodyKey written = Makemelody(setup, DefaultDefinitions(), m.tones, m.count, m.root, key, rhythm);
        m.key = written.Key;
        m.minor = written.Minor;
        return m;
    }

    tBasicRhythm rhythm;
    // Captures message boxes so the generator cannot block; tests read shown() to see what was
    // reported.
    ScopedScriptedDialogs dialogs;
};

// Pitch classes (relative to the melody root) of a scale item, and of its degrees 1, 3 and 5.
std::set<int> ScaleClasses(int item, bool onlyTriad)
{
    // Scale items count from 1, so item n is entry n - 1 of the definition table.
    const TDefinitionsTable& d = DefaultDefinitions();
    const TChordEntry& e = d.Scales.entries[item - 1];
    int n = d.Scales.counts[item - 1];
    // A stored scale may end on the octave of its first tone. That tone is dropped so it is not
    // counted as a degree: tones from 60 to 72 with n = 8 become n = 7.
    if (n > 1 && e.tones[n - 1].pitch - e.tones[0].pitch == 12)
        --n;
    std::set<int> out;
    for (int i = 0; i < n; ++i)
        if (!onlyTriad || i == 0 || i == 2 || i == 4)
            out.insert(FloorMod(e.tones[i].pitch - 60, 12));
    return out;
}

// Scale bytes below 50 are items counted from 0, so byte 5 is item 6. The progression bytes 50 to
// 55 fall back to item 1, or item 6 for 54 and 55, as the scale their tones are checked against.
int ScaleItemOf(uint8_t scaleByte)
{
    if (scaleByte < 50)
        return scaleByte + 1;
    return (scaleByte == 54 || scaleByte == 55) ? 6 : 1; // the two minor progressions end on a minor chord
}

// A chord tone's class is the root plus the chord's offset in the progression plus the tone's
// offset in the chord, both taken from 60. Root 62 with a progression pitch of 65 and a chord tone
// of 64 gives 62 + 5 + 4 = 71, class 11.
std::set<int> ChordClasses(int progressionItem, int chord, int root)
{
    const TDefinitionsTable& d = DefaultDefinitions();
    const TChordTone& c = d.Progressions.entries[progressionItem - 1].tones[chord - 1];
    std::set<int> out;
    for (int t = 0; t < d.Chords.counts[c.chord]; ++t)
        out.insert(FloorMod(root + c.pitch - 60 + d.Chords.entries[c.chord].tones[t].pitch - 60, 12));
    return out;
}

std::set<int> AllowedValues(const TMelodyExerciseSetup& s)
{
    // NoteValues[i] allows value i + 1. Each enabled special pattern (patterns counted from 1)
    // adds every value it contains.
    std::set<int> v;
    for (int i = 0; i < 5; ++i)
        if (s.NoteValues[i])
            v.insert(i + 1);
    for (int p = 1; p <= 8; ++p)
        if (s.RhythmPatterns[p - 1])
            for (int i = 0; i < SpecialPatterns[p].Count; ++i)
                v.insert(SpecialPatterns[p].Values[i]);
    return v;
}

// Every rule a generated melody keeps.
void ExpectKeepsRules(const TMelodyExerciseSetup& s, const Melody& m, const std::string& where)
{
    SCOPED_TRACE(where);
    // Both limits come from the block only when bit 0x10 is set, matching WithRange.
    const int lower = (s.RangeChoice & 0x10) ? s.Keys.LowerLimit : DefaultExerciseOptions.LowerTone;
    const int upper = (s.RangeChoice & 0x10) ? s.Keys.UpperLimit : DefaultExerciseOptions.UpperTone;
    // Interval codes are offset by 14 into DiatonicSemitones to give semitones for the largest
    // step and for the ambit.
    const int largest = DiatonicSemitones[14 + s.LargestInterval];
    const int ambit = DiatonicSemitones[14 + s.Ambit];
    // Scale bytes 9 and 10 carry no key signature, so they are spared the key and final-degree
    // checks.
    const bool plain = s.Scale == 9 || s.Scale == 10;
    const int item = ScaleItemOf(s.Scale);

    ASSERT_GT(m.count, 0);
    // Without rhythm the tone count is fixed. With rhythm every value must be allowed, a bar end
    // must fall exactly where the running tick sum reaches a whole bar, and the sum must fill all
    // Bars.
    if (s.Rhythm != 1) {
        EXPECT_EQ(m.count, s.ToneCount);
    } else {
        const std::set<int> allowed = AllowedValues(s);
        int sum = 0;
        for (int i = 0; i < m.count; ++i) {
            const TQuestionTone& t = m.tones[i];
            EXPECT_TRUE(allowed.count(t.noteValue)) << "value " << int(t.noteValue) << " at " << i;
            sum += RhythmNoteTicks(t.noteValue, 0);
            EXPECT_EQ(t.barEnd != 0, sum % RhythmTicksPerWhole == 0) << "bar end at " << i;
            EXPECT_GT(t.duration, 0);
        }
        EXPECT_EQ(sum, s.Bars * RhythmTicksPerWhole);
    }
    // The last tone closes a bar in every mode, also without rhythm.
    EXPECT_EQ(m.tones[m.count - 1].barEnd, 1);
    EXPECT_EQ(m.minor, MelodyScaleIsMinor(s.Scale) ? 1 : 0);
    if (plain) {
        EXPECT_EQ(m.key, 0);
    } else {
        // For a minor melody the root is the major tonic three semitones lower. With key 0 this
        // gives class 9, which the Aeolian test confirms.
        EXPECT_EQ(FloorMod(m.root, 12), FloorMod(MajorTonicPitch(m.key) - 3 * m.minor, 12));
    }

    const std::set<int> classes = ScaleClasses(item, false);
    int lo = 127, hi = 0;
    for (int i = 0; i < m.count; ++i) {
        const TQuestionTone& t = m.tones[i];
        SCOPED_TRACE("tone " + std::to_string(i));
        EXPECT_GE(t.note, lower);
        EXPECT_LE(t.note, upper);
        EXPECT_TRUE(classes.count(FloorMod(t.note - m.root, 12))) << int(t.note) << " root " << int(m.root);
        // Every generated tone carries mark 2.
        EXPECT_EQ(t.mark, 2);
        if (i + 1 < m.count) {
            EXPECT_LE(std::abs(t.note - m.tones[i + 1].note), largest);
        }
        // Three equal tones in a row are rejected for every scale but byte 10 (chromatic).
        if (s.Scale != 10 && i + 2 < m.count) {
            EXPECT_FALSE(t.note == m.tones[i + 1].note && t.note == m.tones[i + 2].note);
        }
        // Spelled in the key: the written letter is the key step counted from the tonic's letter.
        const int written = FloorMod(t.note + t.accidental, 12);
        ASSERT_TRUE(NaturalPitchClasses >> written & 1);
        EXPECT_EQ(FlatSpelling[written].step, FloorMod(TonicSteps(m.key + 3 * m.minor) + t.keyStep, 7));
        // A copy is passed because AddIntervalToTone takes the tone by reference; its result must
        // equal the stored accidental.
        TQuestionTone copy = t;
        EXPECT_EQ(t.accidental, AddIntervalToTone(copy, m.key, m.minor, false));
        lo = std::min<int>(lo, t.note);
        hi = std::max<int>(hi, t.note);
    }
    // The distance from the lowest to the highest tone must stay within the ambit.
    EXPECT_LE(hi - lo, ambit);

    const int lastClass = FloorMod(m.tones[m.count - 1].note - m.root, 12);
    // Bytes 50 to 55 select progression items 8, 9, 11, 33, 34 and 35. The final tone must belong
    // to the last chord, and chordIndex 11 marks such a chord tone.
    if (s.Scale >= 50) {
        static constexpr int items[] = {8, 9, 11, 33, 34, 35};
        const int p = items[s.Scale - 50];
        const int chords = DefaultDefinitions().Progressions.counts[p - 1];
        EXPECT_TRUE(ChordClasses(p, chords, m.root).count(FloorMod(m.tones[m.count - 1].note, 12)));
        EXPECT_EQ(m.tones[m.count - 1].chordIndex, 11);
    } else if (!plain && m.count > 1) {
        EXPECT_TRUE(ScaleClasses(item, true).count(lastClass)) << "ends on " << lastClass;
    }
}

// The five flags are whole, half, quarter, eighth and sixteenth, in that order (values 1 to 5).
TMelodyExerciseSetup RhythmMelody(TMelodyExerciseSetup s, std::array<uint8_t, 5> values, int bars)
{
    s.Rhythm = 1;
    s.Bars = static_cast<uint8_t>(bars);
    std::copy(values.begin(), values.end(), s.NoteValues);
    return s;
}

TEST_F(MelodyGenerator, ManySeededMelodiesKeepTheirSetup)
{
    struct Case {
        const char* name;
        TMelodyExerciseSetup setup;
    };
    TMelodyExerciseSetup wide = WithRange(DefaultMelody(), 48, 79);
    wide.LargestInterval = 7;
    wide.Ambit = 7;
    TMelodyExerciseSetup narrow = DefaultMelody();
    narrow.LargestInterval = 1;
    narrow.Ambit = 2;
    narrow.ToneCount = 11;
    auto scale = [](TMelodyExerciseSetup s, int byte) {
        s.Scale = static_cast<uint8_t>(byte);
        return s;
    };
    TMelodyExerciseSetup withPatterns = RhythmMelody(wide, {0, 1, 1, 0, 0}, 3);
    // Patterns 1, 5 and 8 are added to the half and quarter notes.
    withPatterns.RhythmPatterns[0] = withPatterns.RhythmPatterns[4] = withPatterns.RhythmPatterns[7] = 1;
    const Case cases[] = {
        {"shipped default", DefaultMelody()},
        {"narrow, eleven tones", narrow},
        {"wide range, octave steps", wide},
        {"Dorian", scale(wide, 1)},
        {"Aeolian", scale(wide, 5)},
        {"harmonic minor with rhythm", RhythmMelody(scale(wide, 7), {0, 1, 1, 1, 0}, 2)},
        {"minor pentatonic", scale(wide, 12)},
        {"minor bebop", scale(wide, 15)},
        {"whole-tone", scale(wide, 9)},
        {"chromatic with sixteenths", RhythmMelody(scale(wide, 10), {0, 0, 1, 1, 1}, 2)},
        {"shipped rhythm, four bars", RhythmMelody(DefaultMelody(), {0, 1, 1, 1, 0}, 4)},
        {"patterns", withPatterns},
        {"progression 8", RhythmMelody(scale(wide, 50), {1, 1, 1, 1, 0}, 4)},
        {"progression 9", RhythmMelody(scale(wide, 51), {0, 1, 1, 0, 0}, 2)},
        {"progression 11", scale(wide, 52)},
        {"progression 33", RhythmMelody(scale(wide, 53), {0, 0, 1, 1, 0}, 4)},
        {"progression 34", RhythmMelody(scale(wide, 54), {0, 1, 1, 0, 0}, 3)},
        {"progression 35", RhythmMelody(scale(wide, 55), {0, 1, 1, 1, 1}, 4)},
        // eighths weigh their steps most: over chords and lines they once overfilled the candidate list
        {"eighths over progression 8", RhythmMelody(scale(wide, 50), {0, 0, 0, 1, 0}, 4)},
        {"eighths over progression 34", RhythmMelody(scale(wide, 54), {0, 0, 0, 1, 0}, 4)},
    };
    const int keys[] = {-6, -3, -1, 0, 1, 2, 5};
    for (const Case& c : cases)
        for (uint64_t seed = 1; seed <= 140; ++seed) {
            // Seven keys cycle by seed, so each key sees 20 of the 140 seeds, among them flat and
            // sharp keys and C.
            const int key = keys[seed % std::size(keys)];
            const Melody m = Make(c.setup, key, seed);
            ExpectKeepsRules(c.setup, m,
                             std::string(c.name) + " key " + std::to_string(key) + " seed " + std::to_string(seed));
            // Stops at the first failing melody so one broken rule does not flood the log with
            // thousands of failures.
            if (::testing::Test::HasFailure())
                return;
        }
    // The streamed message is built only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(dialogs.shown().empty()) << dialogs.shown().front().text;
}

TEST_F(MelodyGenerator, MinorMelodiesLieInTheRelativeMinorOfTheKeySignature)
{
    // Aeolian: in C (no accidentals) an A minor melody with no accidental at all; in G (one sharp)
    // an E minor melody whose tones all belong to the key signature.
    TMelodyExerciseSetup s = WithRange(DefaultMelody(), 48, 79);
    s.Scale = 5;
    s.ToneCount = 11;
    // The pitch classes of G major, the only classes an E minor melody may use.
    const std::set<int> gMajor = {7, 9, 11, 0, 2, 4, 6};
    for (uint64_t seed = 1; seed <= 50; ++seed) {
        const Melody c = Make(s, 0, seed);
        EXPECT_EQ(c.minor, 1);
        EXPECT_EQ(FloorMod(c.root, 12), 9); // A
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(c.tones[i].accidental, 0) << "seed " << seed << " tone " << i;
        // An A minor melody in C must end on A, C or E, the tonic triad.
        EXPECT_TRUE(std::set<int>({9, 0, 4}).count(FloorMod(c.tones[c.count - 1].note, 12)));

        const Melody g = Make(s, 1, seed);
        EXPECT_EQ(FloorMod(g.root, 12), 4); // E
        for (int i = 0; i < g.count; ++i)
            EXPECT_TRUE(gMajor.count(FloorMod(g.tones[i].note, 12))) << "seed " << seed << " tone " << i;
        // In G the relative minor is E, and the melody ends on E, G or B.
        EXPECT_TRUE(std::set<int>({4, 7, 11}).count(FloorMod(g.tones[g.count - 1].note, 12)));
    }
}

TEST_F(MelodyGenerator, MinorScaleSet)
{
    // The scale bytes count from 0: 15 is the minor bebop scale, 16 the Ionian (#5), a major mode.
    for (int b = 0; b < 56; ++b)
        EXPECT_EQ(MelodyScaleIsMinor(static_cast<uint8_t>(b)),
                  b == 5 || b == 7 || b == 8 || b == 12 || b == 15 || b == 54 || b == 55)
            << b;
    // A scale byte indexes the name table directly, because byte b is item b + 1 stored at entry
    // b.
    EXPECT_EQ(NameText(DefaultDefinitions().Scales.names[15]), "Minor bebop");
}

TEST_F(MelodyGenerator, OneToneMelodyMayEndOnAnyDegreeLongerOnesOnOneThreeFive)
{
    TMelodyExerciseSetup s = WithRange(DefaultMelody(), 48, 79);
    std::set<int> single, longer;
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        // 300 seeds must reach every class of item 1 for one-tone melodies, while four-tone
        // melodies of the same seeds only end on 0, 4 and 7.
        s.ToneCount = 1;
        Melody m = Make(s, 0, seed);
        ASSERT_EQ(m.count, 1);
        single.insert(FloorMod(m.tones[0].note - m.root, 12));
        s.ToneCount = 4;
        m = Make(s, 0, seed);
        longer.insert(FloorMod(m.tones[3].note - m.root, 12));
    }
    EXPECT_EQ(single, ScaleClasses(1, false));
    EXPECT_EQ(longer, (std::set<int>{0, 4, 7}));
}

TEST_F(MelodyGenerator, ProgressionWithoutRhythmKeepsTheLastChordForAllTones)
{
    TMelodyExerciseSetup s = WithRange(DefaultMelody(), 48, 79);
    s.Scale = 50; // I - IV - V 7 - I
    s.ToneCount = 8;
    s.LargestInterval = 5;
    s.Ambit = 7;
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        const Melody m = Make(s, 2, seed);
        // Without rhythm every tone is set over the last chord, so chordIndex 11 must match
        // membership in chord 4 of progression 8, for every tone.
        const std::set<int> tonicChord = ChordClasses(8, 4, m.root);
        for (int i = 0; i < m.count; ++i)
            EXPECT_EQ(m.tones[i].chordIndex == 11, tonicChord.count(FloorMod(m.tones[i].note, 12)) == 1)
                << "seed " << seed << " tone " << i;
    }
}

TEST_F(MelodyGenerator, WholeBarsOverAProgressionTakeOneChordEach)
{
    // Four whole notes over I - IV - V 7 - I: walking back, each bar line steps to the chord before.
    TMelodyExerciseSetup s = RhythmMelody(WithRange(DefaultMelody(), 48, 79), {1, 0, 0, 0, 0}, 4);
    s.Scale = 50;
    s.LargestInterval = 7;
    s.Ambit = 7;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        const Melody m = Make(s, -1, seed);
        ASSERT_EQ(m.count, 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(m.tones[i].noteValue, 1);
            const std::set<int> chord = ChordClasses(8, i + 1, m.root);
            // Tone i of the four whole notes is checked against chord i + 1.
            EXPECT_EQ(m.tones[i].chordIndex == 11, chord.count(FloorMod(m.tones[i].note, 12)) == 1)
                << "seed " << seed << " tone " << i;
        }
    }
}

TEST_F(MelodyGenerator, NoteValuesWithoutRhythm)
{
    TMelodyExerciseSetup s = DefaultMelody();
    s.ToneCount = 6;
    const Melody m = Make(s, 0, 3);
    // Without rhythm each tone is a whole note; with seed 3 the six tones carry accents 2, 1, 0,
    // 1, 2, 2.
    const uint8_t accents[] = {2, 1, 0, 1, 2, 2};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m.tones[i].noteValue, 1);
        EXPECT_EQ(m.tones[i].accent, accents[i]) << i;
        EXPECT_EQ(m.tones[i].barEnd, i == 5 ? 1 : 0);
    }
}

TEST_F(MelodyGenerator, RhythmEndsOnTheLongestAllowedValue)
{
    // Halves, quarters and eighths: a note that starts a half before the end is a half note.
    TMelodyExerciseSetup s = RhythmMelody(DefaultMelody(), {0, 1, 1, 1, 0}, 2);
    int checked = 0;
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        const Melody m = Make(s, 0, seed);
        int start = 0;
        for (int i = 0; i < m.count; ++i) {
            // A tone that starts one half note before the end of two bars must be a half note.
            if (start == 2 * RhythmTicksPerWhole - RhythmNoteTicks(2, 0)) {
                EXPECT_EQ(m.tones[i].noteValue, 2) << seed;
                ++checked;
            }
            start += RhythmNoteTicks(m.tones[i].noteValue, 0);
        }
    }
    // Ensures the check above actually fired across the seeds rather than passing with no tone
    // checked.
    EXPECT_GT(checked, 10);
    // Nothing allowed at all: quarter notes rather than an empty melody.
    s = RhythmMelody(DefaultMelody(), {0, 0, 0, 0, 0}, 2);
    // With every value off, the generator falls back to quarter notes: two bars give eight of
    // them.
    const Melody q = Make(s, 0, 1);
    ASSERT_EQ(q.count, 8);
    for (int i = 0; i < q.count; ++i)
        EXPECT_EQ(q.tones[i].noteValue, 3);
}

TEST_F(MelodyGenerator, WholeToneAndChromaticMelodiesHaveNoKeySignature)
{
    // Key 4 is asked for, yet bytes 9 and 10 write key 0, no minor and only flats or naturals.
    for (uint8_t byte : {uint8_t(9), uint8_t(10)}) {
        TMelodyExerciseSetup s = DefaultMelody();
        s.Scale = byte;
        const Melody m = Make(s, 4, 11);
        EXPECT_EQ(m.key, 0);
        EXPECT_EQ(m.minor, 0);
        for (int i = 0; i < m.count; ++i)
            EXPECT_LE(m.tones[i].accidental, 0) << "spelled with sharps"; // sharps are negative
    }
}

TEST_F(MelodyGenerator, NoLastToneInTheRangeShowsText1945)
{
    const std::string saved = LangText1945;
    LangText1945 = "No tone of the scale lies in the tone range.";
    // The range holds only 61, a tone outside C major, so no last tone can be found. The generator
    // reports it once and still returns ToneCount tones, all with note 0.
    TMelodyExerciseSetup s = WithRange(DefaultMelody(), 61, 61); // only C sharp, not in C major
    const Melody m = Make(s, 0, 5);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, LangText1945);
    EXPECT_EQ(m.count, s.ToneCount);
    for (int i = 0; i < m.count; ++i)
        EXPECT_EQ(m.tones[i].note, 0);
    // Without a language file the box still says something.
    LangText1945.clear();
    // With the language text empty, the box must show some fallback wording.
    Make(s, 0, 5);
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_FALSE(dialogs.shown()[1].text.empty());
    LangText1945 = saved;
}

TEST_F(MelodyGenerator, CandidateListWeightsAndOverflow)
{
    TMelodyCandidates c;
    // Each call adds the value as many times as its weight, so weight 0 adds nothing and the list
    // holds 7, 7, 9.
    c.AddCandidate(7, 2);
    c.AddCandidate(9, 1);
    c.AddCandidate(5, 0);
    ASSERT_EQ(c.Count(), 3);
    {
        // The scripted random numbers are list positions: 2 draws 9 and 0 draws 7. Drawing does
        // not remove entries, as the later count of 267 shows.
        ScopedRandomScript script({2, 0});
        EXPECT_EQ(c.Draw(), 9);
        EXPECT_EQ(c.Draw(), 7);
    }
    // Large weights (a leading tone of a continuing line on a chord tone weighs 84) never fill the
    // list: every unit of weight is drawn in turn.
    c.AddCandidate(1, 96);
    c.AddCandidate(2, 84);
    c.AddCandidate(3, 84);
    // After the first three entries, value 1 fills positions 3 to 98, value 2 fills 99 to 182 and
    // value 3 fills 183 to 266.
    EXPECT_EQ(c.Count(), 3 + 96 + 84 + 84);
    EXPECT_EQ(c.At(98), 1);
    EXPECT_EQ(c.At(99), 2);
    EXPECT_EQ(c.At(183), 3);
    EXPECT_EQ(c.At(266), 3);
    {
        ScopedRandomScript script({183});
        EXPECT_EQ(c.Draw(), 3);
    }
    c.Clear();
    EXPECT_EQ(c.Count(), 0);
    // Only more distinct candidates than a tone can have are dropped (and reported once).
    for (int v = 0; v < TMelodyCandidates::Capacity + 2; ++v)
        c.AddCandidate(v, 1);
    // Capacity + 2 distinct values of weight 1 leave exactly Capacity entries and a single error
    // box.
    EXPECT_EQ(c.Count(), TMelodyCandidates::Capacity);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "ERROR: PossibleNewStep buffer full");
}

TEST_F(MelodyGenerator, MelodyIsCutToTheToneArray)
{
    // Four bars of sixteenths would be 64 tones. With only ten slots the melody is cut to ten, the
    // last one still closes a bar, and none is left at note 0.
    TMelodyExerciseSetup s = RhythmMelody(DefaultMelody(), {0, 0, 0, 0, 1}, 4); // 64 sixteenths
    std::array<TQuestionTone, 10> tones{};
    int16_t count = 0;
    uint8_t root = 0;
    RandomSeed(4);
    Makemelody(s, DefaultDefinitions(), tones, count, root, 0, rhythm);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(tones[9].barEnd, 1);
    for (const TQuestionTone& t : tones)
        EXPECT_NE(t.note, 0);
}

} // namespace
} // namespace kv
