/*
 * Tests the tone-naming routines. Covered are the circle-of-fifths key tables and the spelling
 * tables, and how AddIntervalToTone and KeySignatureOfTone choose a letter and accidental for a
 * note in a key. Also covered are letter, MIDI, key, solfège and chord-symbol names, chord
 * inversions and voicings from BuildChordInversions, and SpellChordVoices, which turns chord items
 * into spelled, voice-led tones and fills counters with the start of each chord. The fixture
 * resets the name tables and sends naming errors into g_reports through SetNamingReporter,
 * restoring the previous reporter afterwards. Tone accidentals count flats as positive and sharps
 * as negative.
 */
#include "core/tone_naming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/runtime.h"

namespace kv {
namespace {

// Collect has the NamingReporter signature, so its address can be installed as the reporter;
// g_reports is cleared in SetUp.
std::vector<std::string> g_reports;
void Collect(const std::string& m) { g_reports.push_back(m); }

class ToneNaming : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetToneNameTables();
        g_reports.clear();
        previous_ = SetNamingReporter(&Collect);
    }
    void TearDown() override
    {
        SetNamingReporter(previous_);
        ResetToneNameTables();
    }
    NamingReporter previous_ = nullptr;
};

// Builds a question tone from a note, an accidental (flats positive, sharps negative) and the
// scale degree of its written letter in the key.
TQuestionTone Tone(int note, int accidental = 0, int keyStep = 0)
{
    TQuestionTone t;
    t.note = static_cast<int8_t>(note);
    t.accidental = static_cast<int8_t>(accidental);
    t.keyStep = static_cast<uint8_t>(keyStep);
    return t;
}

TEST_F(ToneNaming, KeyTablesFollowTheCircleOfFifths)
{
    // Pitch classes of major tonics i fifths above C. FloorMod wraps negative counts, so -1 gives
    // 5, which is F major.
    const int majorTonic[] = {0, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5};
    for (int f = -12; f <= 12; ++f)
        EXPECT_EQ(MajorTonicPitch(f), majorTonic[FloorMod(f, 12)]) << f;
    EXPECT_EQ(MajorTonicPitch(-1), 5);

    // Letter step of the major tonic, with C as 0 and B as 6, indexed from -6 fifths. For example,
    // -6 is G-flat, whose letter G is step 4. The sequence repeats every seven fifths.
    const int tonicSteps[] = {4, 1, 5, 2, 6, 3, 0, 4, 1, 5, 2, 6, 3, 0, 4, 1, 5, 2, 6};
    for (int f = -6; f <= 12; ++f)
        EXPECT_EQ(TonicSteps(f), tonicSteps[f + 6]) << f;

    // Entry i is i fifths above C.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(FifthsOrder[i], FloorMod(7 * i, 12)) << i;
    // The key-flag index f (0..11 for -6..5 accidentals) finds its tonic at f + 6, as the
    // conversion of older setups uses it: flag 0 is G-flat major, flag 6 C major, flag 11 B major.
    for (int flag = 0; flag < 12; ++flag) {
        const int accidentals = flag - 6;
        EXPECT_EQ(FifthsOrder[flag + 6], MajorTonicPitch(accidentals)) << flag;
        EXPECT_EQ(KeySignatures[FifthsOrder[flag + 6]], accidentals) << flag;
    }
    EXPECT_EQ(FifthsOrder[0 + 6], 6);   // Gb
    EXPECT_EQ(FifthsOrder[11 + 6], 11); // B
    // KeySignatures is the inverse of MajorTonicPitch over -6..5.
    for (int k = -6; k <= 5; ++k)
        EXPECT_EQ(KeySignatures[MajorTonicPitch(k)], k);
}

TEST_F(ToneNaming, SpellingTablesAreExact)
{
    for (int pc = 0; pc < 12; ++pc) {
        // Every pitch class must be reached exactly from its letter. FlatSpelling stores a count
        // that is subtracted from the letter, and SharpSpelling a count that is added.
        // NaturalPitchClasses has a bit set just where the flat spelling needs no accidental.
        EXPECT_EQ(StepSemitones[FlatSpelling[pc].step] - FlatSpelling[pc].accidental, pc) << pc;
        EXPECT_EQ(StepSemitones[SharpSpelling[pc].step] + SharpSpelling[pc].accidental, pc) << pc;
        EXPECT_EQ(bool(NaturalPitchClasses >> pc & 1), FlatSpelling[pc].accidental == 0) << pc;
    }
    // DiatonicSemitones is offset by 14 steps, two octaves, so index 14 is C at 0 and index 0 is
    // 24 semitones lower.
    EXPECT_EQ(DiatonicSemitones[14], 0);
    EXPECT_EQ(DiatonicSemitones[14 + 7], 12);
    EXPECT_EQ(DiatonicSemitones[0], -24);
    EXPECT_EQ(NoteValueTicks[0][2], 672);
    EXPECT_EQ(NoteValueTicks[1][0], 4032);
    EXPECT_EQ(NoteValueTicks[2][5], 56);
    // Only chord types up to 16, plus 23 and 25, have their own suffix, and SuffixChordTypes maps
    // their suffix back to the type. Every other type gets suffix index 0.
    for (int type = 0; type < 120; ++type) {
        const int s = SuffixOfChordType(type);
        if (type <= 16 || type == 23 || type == 25)
            EXPECT_EQ(SuffixChordTypes[s], type);
        else
            EXPECT_EQ(s, 0);
    }
}

TEST_F(ToneNaming, AddIntervalToToneSpellsInTheKey)
{
    // The accidental is counted from the natural letter of the tone's step in the key.
    struct Case {
        // keyStep is the 0-based scale degree of the written letter in the key, key counts fifths
        // (negative for flats), mode 0 is major and 1 is minor, and accidental is the expected
        // result.
        int note, keyStep, key, mode, accidental;
        const char* what;
    } cases[] = {
        {61, 1, 0, 0, 1, "C major, step 2: D-flat"},       {61, 0, 0, 0, -1, "C major, step 1: C-sharp"},
        {66, 6, 1, 0, -1, "G major, step 7: F-sharp"},     {70, 3, -1, 0, 1, "F major, step 4: B-flat"},
        {68, 6, 0, 1, -1, "A minor, step 7: G-sharp"},     {55, 4, -3, 1, 0, "C minor, step 5: G"},
        {64, 3, 0, 0, 1, "E written on F: F-flat"},        {72, 6, 0, 0, -1, "C written on B: B-sharp"},
        {62, 2, 0, 0, 2, "D written on E: E double flat"}, {62, 0, 0, 0, -2, "D written on C: C double sharp"},
        {-2, 6, 0, 0, 1, "a negative note: B-flat"},
    };
    // Without respelling, the call only returns the accidental and leaves the degree as given,
    // even when that forces F-flat or a double accidental. For example, note 64 on degree 3 in C
    // major is one below F's 65, so the result is one flat.
    for (const Case& c : cases) {
        TQuestionTone t = Tone(c.note, 0, c.keyStep);
        EXPECT_EQ(AddIntervalToTone(t, c.key, static_cast<uint8_t>(c.mode), false), c.accidental) << c.what;
        EXPECT_EQ(t.keyStep, c.keyStep) << c.what;
    }
}

TEST_F(ToneNaming, DegreeOfATonesLetterInTheKey)
{
    // The result is the 0-based degree of the tone's letter, counted from the tonic letter, and
    // the mode moves the tonic. E is the third letter from C but the fifth from A.
    EXPECT_EQ(KeySignatureOfTone(Tone(64), 0, 0), 2);     // E in C major: third degree
    EXPECT_EQ(KeySignatureOfTone(Tone(64), 0, 1), 4);     // E in A minor: fifth degree
    EXPECT_EQ(KeySignatureOfTone(Tone(68, -1), 0, 1), 6); // G-sharp in A minor: seventh degree
    EXPECT_EQ(KeySignatureOfTone(Tone(61, 1), -5, 0), 0); // D-flat in D-flat major: the tonic
    EXPECT_EQ(KeySignatureOfTone(Tone(66, -1), 6, 0), 0); // F-sharp in F-sharp major
}

TEST_F(ToneNaming, RespellingMovesNaturalTonesToTheirOwnLetter)
{
    struct Case {
        int note, keyStep, newKeyStep;
    } cases[] = {
        {64, 3, 2}, // F-flat -> E, one step down
        {72, 6, 0}, // B-sharp -> C, one step up
        {62, 2, 1}, // E double flat -> D
        {62, 0, 1}, // C double sharp -> D
    };
    for (const Case& c : cases) {
        TQuestionTone t = Tone(c.note, 0, c.keyStep);
        // With respelling on, a white-key note written on another letter moves to its own letter
        // and the accidental becomes 0. The degree moves by one step and wraps from 6 to 0 for
        // B-sharp.
        EXPECT_EQ(AddIntervalToTone(t, 0, 0, true), 0) << c.note;
        EXPECT_EQ(t.keyStep, c.newKeyStep) << c.note;
    }
    // A black key keeps its accidental even with respelling.
    TQuestionTone dflat = Tone(61, 0, 1);
    EXPECT_EQ(AddIntervalToTone(dflat, 0, 0, true), 1);
    EXPECT_EQ(dflat.keyStep, 1);
}

TEST_F(ToneNaming, LetterNamesWithTheOneWordBFlat)
{
    LetterNames[10] = "B"; // as a language with B and H names them
    LetterNames[11] = "H";
    // On the B-flat pitch class, one flat uses LetterNames[10] alone. Pitch 9 with two flats uses
    // that name plus a single flat sign, so the one-word name takes up one of the flats.
    EXPECT_EQ(LetterToneName(10, 1), "B"); // B-flat: the one-word name alone
    EXPECT_EQ(LetterToneName(9, 2), "Bb"); // B double flat: the B-flat name and one flat
    EXPECT_EQ(LetterToneName(11, 0), "H");
    EXPECT_EQ(LetterToneName(1, -1), "C#");
    EXPECT_EQ(LetterToneName(3, 1), "Eb");
    // LetterNames is shared, so it is restored here even though TearDown resets it again.
    ResetToneNameTables();
}

TEST_F(ToneNaming, LetterToneNameTable)
{
    struct Case {
        int pitch, accidental;
        const char* text;
    } cases[] = {
        {60, 0, "C"},  {61, -1, "C#"}, {61, 1, "Db"}, {70, 1, "Bb"}, {71, 0, "B"},   {69, 2, "Bbb"},  {62, -2, "C##"},
        {64, 1, "Fb"}, {72, -1, "B#"}, {-1, 0, "B"},  {-2, 1, "Bb"}, {60, 3, "???"}, {60, -3, "???"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LetterToneName(c.pitch, c.accidental), c.text) << c.pitch << "/" << c.accidental;
}

TEST_F(ToneNaming, MidiNoteNames)
{
    struct Case {
        int note;
        bool sharp;
        const char* text;
    } cases[] = {
        {60, true, "C3"},  {61, true, "C#3"}, {61, false, "Db3"},   {70, false, "Bb3"},    {0, true, "C-2"},
        {127, true, "G8"}, {-1, true, "B-3"}, {-11, false, "Db-3"}, {-128, false, "E-13"}, {21, true, "A-1"},
    };
    // Note 60 is in octave 3, so note 0 is C-2, and octaves keep falling below zero. For -128,
    // floor(-128/12) is -11, and -11 - 2 gives octave -13 with pitch class 4, E. The flag chooses
    // C# over Db for black keys.
    for (const Case& c : cases)
        EXPECT_EQ(MidiNoteName(c.note, c.sharp), c.text) << c.note;
}

TEST_F(ToneNaming, KeyNames)
{
    struct Case {
        int fifths;
        bool minor;
        const char* text;
    } cases[] = {
        {0, false, "C"}, {0, true, "A"},   {-6, false, "Gb"}, {-6, true, "Eb"}, {-3, true, "C"},
        {1, true, "E"},  {6, false, "F#"}, {6, true, "D#"},   {7, false, "C#"}, {-2, false, "Bb"},
        {-1, true, "D"}, {5, false, "B"},  {2, true, "B"},
    };
    // Positive fifths are sharp keys. A minor key is named from its relative minor, three
    // semitones below the major tonic: -6 is G-flat major or E-flat minor.
    for (const Case& c : cases)
        EXPECT_EQ(KeyName(c.fifths, c.minor), c.text) << c.fifths << " " << c.minor;
}

TEST_F(ToneNaming, SolfegeNames)
{
    // With key 0 the syllables are fixed-do with chromatic forms: di for 61 written sharp and ra
    // for 61 written flat. With key 1 the do moves to G, and -5 is folded by floor modulo to 7,
    // also G.
    EXPECT_EQ(SolfegeName(60, 0, 0), "do");
    EXPECT_EQ(SolfegeName(61, -1, 0), "di");
    EXPECT_EQ(SolfegeName(61, 1, 0), "ra");
    EXPECT_EQ(SolfegeName(67, 0, 1), "do"); // movable do in G
    EXPECT_EQ(SolfegeName(66, -1, 1), "ti");
    EXPECT_EQ(SolfegeName(-5, 0, 1), "do"); // negative pitch: floor modulo
    EXPECT_EQ(SolfegeName(60, 3, 0), "???");

    TQuestionTone g = Tone(67);
    EXPECT_EQ(ToneNameBySystem(g, 1, 1, 0), "G");
    EXPECT_EQ(ToneNameBySystem(g, 1, 1, 1), "sol");
    EXPECT_EQ(ToneNameBySystem(g, 1, 1, 2), "do");
    EXPECT_EQ(ToneNameBySystem(g, 1, 0, 2), "sol");
    EXPECT_EQ(ToneNameBySystem(g, 1, 1, 7), "???");
}

TEST_F(ToneNaming, ChordSymbolsAndProgressionNames)
{
    // Numerals count from C, so 67 is V. A flat on the root puts b before the numeral. A type with
    // no suffix, or one outside the table, shows the numeral alone with no trailing blank, and a
    // negative root is folded by floor modulo.
    EXPECT_EQ(ChordSymbolText(TChordTone{67, 0, 6, 0}), "V7");
    EXPECT_EQ(ChordSymbolText(TChordTone{62, 0, 7, 0}), "IImi7");
    EXPECT_EQ(ChordSymbolText(TChordTone{60, 0, 0, 0}), "I"); // no trailing blank
    EXPECT_EQ(ChordSymbolText(TChordTone{70, 1, 0, 0}), "bVII");
    EXPECT_EQ(ChordSymbolText(TChordTone{67, 0, 23, 0}), "V7(b9)");
    EXPECT_EQ(ChordSymbolText(TChordTone{67, 0, 24, 0}), "V");  // a type without suffix
    EXPECT_EQ(ChordSymbolText(TChordTone{67, 0, 200, 0}), "V"); // not a chord type
    EXPECT_EQ(ChordSymbolText(TChordTone{-5, 0, 0, 0}), "V");
    // ChordDegreeSymbol counts the degree from the given tonic instead, so A over a tonic of D is
    // V.
    EXPECT_EQ(ChordDegreeSymbol(TChordTone{69, 0, 1, 0}, 62), "Vmi");

    TChordEntry e{};
    e.tones[0] = {60, 0, 0, 0};
    e.tones[1] = {65, 0, 0, 0};
    e.tones[2] = {67, 0, 6, 0};
    // Chords are joined with " - ". A count of zero or less gives an empty text, and a count above
    // 12 is cut to 12.
    EXPECT_EQ(ChordToneList(e, 3), "I - IV - V7");
    EXPECT_EQ(ChordToneList(e, 1), "I");
    EXPECT_EQ(ChordToneList(e, 0), "");
    EXPECT_EQ(ChordToneList(e, -1), "");
    EXPECT_EQ(ChordToneList(e, 200).substr(0, 13), "I - IV - V7 -"); // clamped to 12 chords
}

TEST_F(ToneNaming, IntervalNamesUpAndDown)
{
    const TDefinitionsTable& t = DefaultDefinitions();
    // Index 1 is the unison, which has no direction. Indices 2 to 13 name upward intervals and 26
    // to 37 the same intervals downward. Index 0 and 145 give an empty name.
    EXPECT_EQ(GetIntervalName(t, 1, "%s up", "%s down"), "1");
    EXPECT_EQ(GetIntervalName(t, 2, "%s up", "%s down"), "2- up");
    EXPECT_EQ(GetIntervalName(t, 13, "%s up", "%s down"), "8 up");
    EXPECT_EQ(GetIntervalName(t, 26, "%s up", "%s down"), "2- down");
    EXPECT_EQ(GetIntervalName(t, 37, "%s up", "%s down"), "8 down");
    EXPECT_EQ(GetIntervalName(t, 0, "%s up", "%s down"), "");
    EXPECT_EQ(GetIntervalName(t, 145, "%s up", "%s down"), "");
    // When the direction text cannot take a string argument, only the bare interval name is
    // returned.
    EXPECT_EQ(GetIntervalName(t, 3, "%d up", "%s down"), "2"); // a damaged language text
}

TEST_F(ToneNaming, ToneStepReportsBlackKeyLetters)
{
    // A black key written without an accidental has no letter of its own. ToneStep still returns
    // step 1 but sends one error message through the installed reporter.
    EXPECT_EQ(ToneStep(61, 1), 1);
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(ToneStep(61, 0), 1); // C#/Db written without accidental
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "Error in tone definition");
}

// ---------------------------------------------------------------- inversions and voicings

TChordRecord Chord(std::initializer_list<int> pitches)
{
    // Appends one tone per pitch and raises count for each; accidental, type and the fourth field
    // stay zero.
    TChordRecord r{};
    for (int p : pitches)
        r.tones[r.count++].pitch = static_cast<int8_t>(p);
    return r;
}

std::vector<int> Pitches(const TChordRecord& r)
{
    std::vector<int> v;
    for (int i = 0; i < r.count; ++i)
        v.push_back(r.tones[i].pitch);
    return v;
}

// Mode 1 appends each inversion after the original chord. Triads get two inversions and four-tone
// chords get three, and in each the lowest tone is raised an octave and the tones are sorted
// again.
TEST_F(ToneNaming, InversionsOfTriadsAndSeventhChords)
{
    struct Case {
        std::vector<int> chord;
        std::vector<std::vector<int>> inversions;
    } cases[] = {
        {{0, 4, 7}, {{4, 7, 12}, {7, 12, 16}}},
        {{0, 4, 7, 10}, {{4, 7, 10, 12}, {7, 10, 12, 16}, {-2, 0, 4, 7}}},
        {{0, 4, 7, 11}, {{4, 7, 11, 12}, {7, 11, 12, 16}, {-1, 0, 4, 7}}},
        {{0, 3, 6}, {{3, 6, 12}, {6, 12, 15}}},
        {{0, 4, 7, 9}, {{4, 7, 9, 12}, {7, 9, 12, 16}, {-3, 0, 4, 7}}},
        // Wider than an octave: raised tones still sort into place.
        {{0, 4, 19}, {{4, 12, 19}, {0, 4, 7}}},
    };
    for (const Case& c : cases) {
        // The record starts empty and is filled with the case's chord; BuildChordInversions then
        // appends to the same vector.
        std::vector<TChordRecord> chords{Chord({})};
        for (int p : c.chord)
            chords[0].tones[chords[0].count++].pitch = static_cast<int8_t>(p);
        BuildChordInversions(chords, 1);
        ASSERT_EQ(chords.size(), c.inversions.size() + 1);
        for (size_t i = 0; i < c.inversions.size(); ++i)
            EXPECT_EQ(Pitches(chords[i + 1]), c.inversions[i]) << "inversion " << i + 1;
    }
}

// From five tones up, the root stays in the bass and the next tone above it goes up an octave: 0 4
// 7 10 14 becomes 0 7 10 14 16. This gives two fewer inversions than there are tones.
TEST_F(ToneNaming, InversionsOfFiveAndSixToneChordsKeepTheRootInTheBass)
{
    std::vector<TChordRecord> chords{Chord({0, 4, 7, 10, 14})};
    BuildChordInversions(chords, 1);
    ASSERT_EQ(chords.size(), 4u);
    EXPECT_EQ(Pitches(chords[1]), (std::vector<int>{0, 7, 10, 14, 16}));
    EXPECT_EQ(Pitches(chords[2]), (std::vector<int>{0, 10, 14, 16, 19}));
    EXPECT_EQ(Pitches(chords[3]), (std::vector<int>{0, 14, 16, 19, 22}));

    std::vector<TChordRecord> six{Chord({0, 4, 7, 9, 11, 14})};
    BuildChordInversions(six, 1);
    ASSERT_EQ(six.size(), 5u);
    for (size_t i = 1; i < six.size(); ++i) {
        EXPECT_EQ(six[i].tones[0].pitch, 0) << i;
        EXPECT_TRUE(std::is_sorted(six[i].tones, six[i].tones + 6,
                                   [](const TChordTone& a, const TChordTone& b) { return a.pitch < b.pitch; }));
    }
}

// A whole TChordTone moves with its pitch: the raised root keeps its accidental, type and fourth
// field, and only its pitch changes from 0 to 12.
TEST_F(ToneNaming, InversionsMoveWholeTones)
{
    TChordRecord r{};
    r.count = 3;
    r.tones[0] = {0, 0, 7, 5};
    r.tones[1] = {3, 1, 0, 4};
    r.tones[2] = {7, 0, 0, 3};
    std::vector<TChordRecord> chords{r};
    BuildChordInversions(chords, 1);
    EXPECT_EQ(chords[1].tones[0], (TChordTone{3, 1, 0, 4}));
    EXPECT_EQ(chords[1].tones[2], (TChordTone{12, 0, 7, 5}));
}

// Rows for 3, 4 and 5 tones follow each other in VoicingPermutations, starting at VoicingStart[p].
// Each row holds 1-based positions padded with zeros. There are 3 + 20 + 115 = 138 rows in all.
TEST_F(ToneNaming, VoicingPermutationTable)
{
    EXPECT_EQ(VoicingStart[3] + VoicingCounts[3], VoicingStart[4]);
    EXPECT_EQ(VoicingStart[4] + VoicingCounts[4], VoicingStart[5]);
    EXPECT_EQ(VoicingStart[5] + VoicingCounts[5], 138);
    // p = 3: 1 3 2, 2 1 3, 3 2 1
    EXPECT_EQ(VoicingPermutations[0], (std::array<uint8_t, 5>{1, 3, 2, 0, 0}));
    EXPECT_EQ(VoicingPermutations[1], (std::array<uint8_t, 5>{2, 1, 3, 0, 0}));
    EXPECT_EQ(VoicingPermutations[2], (std::array<uint8_t, 5>{3, 2, 1, 0, 0}));
    // Each row for p tones must be a permutation of 1..p that is neither the identity nor a
    // rotation. That leaves p! - p rows: 3, 20 and 115. Rows are strictly ascending, so none
    // repeats.
    for (int p = 3; p <= 5; ++p) {
        std::set<std::vector<int>> rows;
        for (int r = VoicingStart[p]; r < VoicingStart[p] + VoicingCounts[p]; ++r) {
            std::vector<int> row(VoicingPermutations[r].begin(), VoicingPermutations[r].begin() + p);
            std::vector<int> sorted = row;
            std::sort(sorted.begin(), sorted.end());
            for (int i = 0; i < p; ++i)
                EXPECT_EQ(sorted[i], i + 1);
            for (int rot = 0; rot < p; ++rot) {
                bool isRotation = true;
                for (int i = 0; i < p; ++i)
                    isRotation &= row[i] == (i + rot) % p + 1;
                EXPECT_FALSE(isRotation) << "row " << r;
            }
            if (!rows.empty()) {
                EXPECT_LT(*rows.rbegin(), row); // lexicographic order
            }
            rows.insert(row);
        }
        EXPECT_EQ(static_cast<int>(rows.size()), VoicingCounts[p]);
    }
}

TEST_F(ToneNaming, OtherVoicingsOfAFourToneChord)
{
    std::vector<TChordRecord> chords{Chord({0, 4, 7, 10})};
    // Mode 2 appends one voicing per four-tone row, 20 in all, after the original chord.
    BuildChordInversions(chords, 2);
    ASSERT_EQ(chords.size(), 21u);

    std::vector<TChordRecord> inversions{Chord({0, 4, 7, 10})};
    BuildChordInversions(inversions, 1);
    // shape compares chords by the gaps between neighbouring tones, so a voicing that is only a
    // transposed inversion still matches that inversion.
    auto shape = [](const TChordRecord& r) {
        std::vector<int> v;
        for (int i = 1; i < r.count; ++i)
            v.push_back(r.tones[i].pitch - r.tones[i - 1].pitch);
        return v;
    };
    std::set<std::vector<int>> plain;
    for (const TChordRecord& r : inversions)
        plain.insert(shape(r));
    std::set<std::vector<int>> seen;
    for (size_t i = 1; i < chords.size(); ++i) {
        const TChordRecord& r = chords[i];
        EXPECT_TRUE(std::is_sorted(r.tones, r.tones + 4, [](const TChordTone& a, const TChordTone& b) {
            return a.pitch < b.pitch;
        })) << i;
        EXPECT_FALSE(plain.count(shape(r))) << "voicing " << i << " is a plain inversion";
        std::set<int> classes;
        for (int k = 0; k < 4; ++k)
            classes.insert(FloorMod(r.tones[k].pitch, 12));
        EXPECT_EQ(classes, (std::set<int>{0, 4, 7, 10}));
        // The bass of each voicing stays below 9; a higher bass is brought down an octave.
        EXPECT_LT(r.tones[0].pitch, 9) << i;
        seen.insert(shape(r));
    }
    EXPECT_EQ(seen.size(), 20u);
}

TEST_F(ToneNaming, OtherVoicingsOfLargerChordsKeepTheRootLowest)
{
    // Five-tone chords permute their upper four tones, giving 1 + 20 records. Six-tone chords
    // permute their upper five, giving 1 + 115.
    std::vector<TChordRecord> five{Chord({0, 4, 7, 10, 14})};
    BuildChordInversions(five, 2);
    EXPECT_EQ(five.size(), 21u); // the upper four tones permuted
    for (size_t i = 1; i < five.size(); ++i) {
        const TChordRecord& r = five[i];
        EXPECT_EQ(FloorMod(r.tones[0].pitch, 12), 0) << i; // the root, perhaps an octave down
        for (int k = 1; k < r.count; ++k)
            EXPECT_LT(r.tones[0].pitch, r.tones[k].pitch) << i;
    }

    std::vector<TChordRecord> six{Chord({0, 4, 7, 9, 11, 14})};
    BuildChordInversions(six, 2);
    EXPECT_EQ(six.size(), 116u);

    std::vector<TChordRecord> seven{Chord({0, 2, 4, 5, 7, 9, 11})};
    BuildChordInversions(seven, 2);
    // Seven-tone and two-tone chords have no permutation rows, and mode 3 is not handled, so in
    // all three cases the list keeps only the original.
    EXPECT_EQ(seven.size(), 1u);
    std::vector<TChordRecord> two{Chord({0, 7})};
    BuildChordInversions(two, 2);
    EXPECT_EQ(two.size(), 1u);
    std::vector<TChordRecord> other{Chord({0, 4, 7})};
    BuildChordInversions(other, 3);
    EXPECT_EQ(other.size(), 1u);
}

TEST_F(ToneNaming, WideVoicingsComeDownByTheirHalfSpan)
{
    // Row 3 2 1 of a triad 0 4 19: 19, 4 -> 28, 0 -> 36; span 17, half 8: no lowering; 19 >= 9: -12.
    std::vector<TChordRecord> chords{Chord({0, 4, 19})};
    BuildChordInversions(chords, 2);
    ASSERT_EQ(chords.size(), 4u);
    EXPECT_EQ(Pitches(chords[3]), (std::vector<int>{7, 16, 24}));
    // Row 1 3 2 of 0 4 31: 0, 31, 4 -> 40; span 40, half 20: down 12.
    std::vector<TChordRecord> wide{Chord({0, 4, 31})};
    BuildChordInversions(wide, 2);
    EXPECT_EQ(Pitches(wide[1]), (std::vector<int>{-12, 19, 28}));
}

// ---------------------------------------------------------------- SpellChordVoices

TQuestionTone ChordItem(int root, int type, int keyStep = 0)
{
    // chordIndex holds the chord type of the item.
    TQuestionTone t = Tone(root, 0, keyStep);
    t.chordIndex = static_cast<uint8_t>(type);
    return t;
}

std::vector<int> Notes(const std::vector<TQuestionTone>& out, int from, int to)
{
    std::vector<int> v;
    for (int i = from; i < to; ++i)
        v.push_back(out[i].note);
    return v;
}

// counters receives the start index of each chord in out plus one final end index, so it needs one
// more entry than there are items.
TEST_F(ToneNaming, SpellsAChordInTheKey)
{
    const TQuestionTone items[] = {ChordItem(62, 6, 1)}; // D7 in C major: D F# A C
    int counters[2];
    std::vector<TQuestionTone> out(12);
    const int n = SpellChordVoices(items, counters, out, TSpellOptions{}, DefaultDefinitions());
    ASSERT_EQ(n, 4);
    EXPECT_EQ(counters[0], 0);
    EXPECT_EQ(counters[1], 4);
    // D7 is spelled upward from its root in close position. keyStep is the degree in C, so F-sharp
    // is degree 3 with one sharp. barEnd marks the last tone of the chord, and the first tone
    // carries mark 2 and the chord type.
    EXPECT_EQ(Notes(out, 0, 4), (std::vector<int>{62, 66, 69, 72}));
    EXPECT_EQ(out[1].accidental, -1); // F-sharp
    EXPECT_EQ(out[1].keyStep, 3);
    EXPECT_EQ(out[3].keyStep, 0);
    EXPECT_EQ(out[3].barEnd, 1);
    EXPECT_EQ(out[0].barEnd, 0);
    EXPECT_EQ(out[0].mark, 2);
    EXPECT_EQ(out[0].chordIndex, 6);
}

TEST_F(ToneNaming, DiminishedSeventhIsSpelledWithADoubleFlat)
{
    // The seventh of C diminished, pitch 69, is written on the letter B with two flats rather than
    // on A.
    const TQuestionTone items[] = {ChordItem(60, 10, 0)};
    int counters[2];
    std::vector<TQuestionTone> out(12);
    ASSERT_EQ(SpellChordVoices(items, counters, out, TSpellOptions{}, DefaultDefinitions()), 4);
    EXPECT_EQ(out[3].note, 69);
    EXPECT_EQ(out[3].accidental, 2); // B double flat
    EXPECT_EQ(LetterToneName(out[3]), "Bbb");
}

TEST_F(ToneNaming, RestsAndSingleTones)
{
    // Tone(0) is a rest and passes through as note 0. chordIndex 255 marks a single tone, which
    // comes out an octave lower, 55 to 43, and is flagged as a low voice.
    TQuestionTone rest = Tone(0);
    TQuestionTone single = Tone(55, 0, 4);
    single.chordIndex = 255;
    const TQuestionTone items[] = {rest, single};
    int counters[3];
    std::vector<TQuestionTone> out(4);
    TSpellOptions o;
    o.addBass = true;
    ASSERT_EQ(SpellChordVoices(items, counters, out, o, DefaultDefinitions()), 2);
    EXPECT_EQ(out[0].note, 0);
    EXPECT_EQ(out[1].note, 43);
    EXPECT_EQ(out[1].lowVoice, 1); // below 60, and no low voice lies farther above 60
}

// With voiceLeading 1, chords are handled from last to first. The last chord keeps its close
// voicing, and its top tone, 71, becomes the reference that each other chord's top voice is placed
// nearest to.
TEST_F(ToneNaming, VoiceLeadingKeepsTheTopVoiceNearTheFirstChordHandled)
{
    // IImi7 - V7 - Imaj7 in C, roots 62, 67, 60.
    const TQuestionTone items[] = {ChordItem(62, 7, 1), ChordItem(67, 6, 4), ChordItem(60, 8, 0)};
    int counters[4];
    std::vector<TQuestionTone> out(36);
    TSpellOptions o;
    o.voiceLeading = 1;
    const int n = SpellChordVoices(items, counters, out, o, DefaultDefinitions());
    ASSERT_EQ(n, 12);
    // The last chord (handled first) stays: C E G B, top 71.
    EXPECT_EQ(Notes(out, counters[2], counters[3]), (std::vector<int>{60, 64, 67, 71}));
    for (int chord = 0; chord < 3; ++chord) {
        const int top = out[counters[chord + 1] - 1].note;
        EXPECT_LE(std::abs(top - 71), 6) << chord;
        std::vector<int> notes = Notes(out, counters[chord], counters[chord + 1]);
        EXPECT_TRUE(std::is_sorted(notes.begin(), notes.end())) << chord;
        // Each chord's top voice is its chord tone nearest to 71.
        int nearest = 99;
        for (int v : notes)
            nearest = std::min(nearest, std::abs(FloorMod(v - 71 + 6, 12) - 6));
        EXPECT_EQ(std::abs(top - 71), nearest) << chord;
    }
    // D F A C -> top C 72: A C D F? nearest to B(71) is C (1) -> top 72.
    EXPECT_EQ(Notes(out, counters[0], counters[1]), (std::vector<int>{62, 65, 69, 72}));
    // G B D F -> nearest to 71 is B (0): F G B? voices above B go down: D 62, F 65, G 67, B 71.
    EXPECT_EQ(Notes(out, counters[1], counters[2]), (std::vector<int>{62, 65, 67, 71}));
}

TEST_F(ToneNaming, RandomVoiceLeadingAndAGivenReference)
{
    // With voiceLeading 2 the reference comes from a random voice of the last chord.
    // ScopedRandomScript supplies the scripted draw only inside this block, so the second part of
    // the test uses no script.
    const TQuestionTone items[] = {ChordItem(65, 0, 3), ChordItem(60, 0, 0)};
    int counters[3];
    std::vector<TQuestionTone> out(12);
    TSpellOptions o;
    o.voiceLeading = 2;
    {
        ScopedRandomScript script({1}); // voice 2 of C E G: E 64 is the reference
        ASSERT_EQ(SpellChordVoices(items, counters, out, o, DefaultDefinitions()), 6);
        EXPECT_EQ(Notes(out, 3, 6), (std::vector<int>{55, 60, 64})); // E on top, G below
        EXPECT_EQ(Notes(out, 0, 3), (std::vector<int>{57, 60, 65})); // F nearest to E, on top
    }
    // When referencePitch is set, that pitch is used as the reference instead, so both chords put
    // C 72 on top.
    o.referencePitch = 72;
    ASSERT_EQ(SpellChordVoices(items, counters, out, o, DefaultDefinitions()), 6);
    EXPECT_EQ(out[2].note, 72); // F A C with C on top
    EXPECT_EQ(out[5].note, 72); // E G C
}

TEST_F(ToneNaming, OmittedFifthAddedBassAndTheFlatNinthClash)
{
    TSpellOptions o;
    // omitFifth drops D from G7, and addBass adds the root an octave below, at 55, flagged as a
    // low voice. The three remaining tones stay in order G B F.
    o.omitFifth = true;
    o.addBass = true;
    const TQuestionTone items[] = {ChordItem(67, 6, 4)};
    int counters[2];
    std::vector<TQuestionTone> out(12);
    ASSERT_EQ(SpellChordVoices(items, counters, out, o, DefaultDefinitions()), 4);
    EXPECT_EQ(Notes(out, 0, 4), (std::vector<int>{55, 67, 71, 77})); // bass G, then G B F
    EXPECT_EQ(out[0].lowVoice, 1);

    // V7(b9) led against a reference that brings the ninth next to the root.
    TSpellOptions b9;
    b9.voiceLeading = 1;
    b9.referencePitch = 67;
    const TQuestionTone v7b9[] = {ChordItem(67, 23, 4)};
    const int n = SpellChordVoices(v7b9, counters, out, b9, DefaultDefinitions());
    std::vector<int> notes = Notes(out, 0, n);
    // Whatever voicing results, neighbouring voices must be at least 2 semitones apart, so the
    // flat ninth cannot sit a semitone from the root.
    for (size_t i = 1; i < notes.size(); ++i)
        EXPECT_GE(notes[i] - notes[i - 1], 2) << i;
}

TEST_F(ToneNaming, NothingIsWrittenPastTheVoiceList)
{
    // Eight six-tone chords would need 48 slots, but out holds 36. Spelling stops at the end of
    // the list, the counters end at 36, the last tone still ends its bar, and the overflow is
    // reported.
    std::vector<TQuestionTone> items(8, ChordItem(60, 22, 0)); // six-tone chords
    std::vector<int> counters(9);
    std::vector<TQuestionTone> out(36);
    const int n = SpellChordVoices(items, counters, out, TSpellOptions{}, DefaultDefinitions());
    EXPECT_EQ(n, 36);
    EXPECT_EQ(counters[8], 36);
    EXPECT_EQ(out[35].barEnd, 1);
    EXPECT_FALSE(g_reports.empty());
}

} // namespace
} // namespace kv
