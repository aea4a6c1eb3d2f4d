// Spelling of generated questions checked against music theory: every built-in chord, inversion,
// scale and progression (and user chords read from a chord file) in all twelve key signatures, in
// major and minor. The expected letters come from this file's own key table and the letter names of
// the definitions, never from the spelling routines under test.
#include "exercises/pitch_question.h"

#include "core/chord_file.h"
#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/tone_naming.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace kv;

namespace {

int Wrap(int a, int n) { return ((a % n) + n) % n; }

// Letters as musicians count them: C D E F G A B are 0..6; their pitch classes.
constexpr int kLetterPitch[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr const char* kLetterNames = "CDEFGAB";

// Major and minor tonics of the key signatures -6 (six flats) .. +5 (five sharps): letter and pitch class.
struct Tonic {
    int letter;
    int pitch;
};
constexpr Tonic kMajorTonics[12] = {{4, 6}, {1, 1}, {5, 8}, {2, 3}, {6, 10}, {3, 5},
                                    {0, 0}, {4, 7}, {1, 2}, {5, 9}, {2, 4},  {6, 11}};
constexpr Tonic kMinorTonics[12] = {{2, 3}, {6, 10}, {3, 5},  {0, 0}, {4, 7}, {1, 2},
                                    {5, 9}, {2, 4},  {6, 11}, {3, 6}, {0, 1}, {4, 8}};
Tonic TonicOf(int key, int minor) { return (minor ? kMinorTonics : kMajorTonics)[key + 6]; }

// The letter a definition tone is written with above C (its pitch plus accidental is a white key).
int DefinitionLetter(const TChordTone& t)
{
    const int pc = Wrap(t.pitch + t.accidental, 12);
    for (int l = 0; l < 7; ++l)
        if (kLetterPitch[l] == pc)
            return l;
    ADD_FAILURE() << "definition tone on a black key: " << int(t.pitch);
    return 0;
}

// The letter a question tone is written with, and its accidental as a signed count (flats positive).
int WrittenLetter(const TQuestionTone& t)
{
    const int pc = Wrap(t.note + t.accidental, 12);
    for (int l = 0; l < 7; ++l)
        if (kLetterPitch[l] == pc)
            return l;
    return -1;
}

std::string Describe(const TQuestionTone& t)
{
    const int l = WrittenLetter(t);
    std::string s(1, l < 0 ? '?' : kLetterNames[l]);
    for (int a = 0; a < t.accidental; ++a)
        s += 'b';
    for (int a = 0; a > t.accidental; --a)
        s += '#';
    return s;
}

// The tone is written on the expected letter with at most a double accidental.
void ExpectLetter(const TQuestionTone& t, int expected, const std::string& where)
{
    EXPECT_EQ(WrittenLetter(t), Wrap(expected, 7))
        << where << ": written " << Describe(t) << ", expected letter " << kLetterNames[Wrap(expected, 7)];
    EXPECT_LE(std::abs(int(t.accidental)), 2) << where << ": " << Describe(t);
}

struct TModel {
    TExerciseSetupRec Setup = DefaultExerciseSetup();
    TDefinitionsTable Table = DefaultDefinitions();
    TPitchQuestion Q;
    explicit TModel(uint8_t kind)
        : Q(kind)
    { }
    TItemExerciseSetup& Block() { return *ItemBlockOf(Setup, PitchKinds[Q.Kind].Exercise); }
    // One item in one key, on the key's tonic, every voicing.
    void Ask(int item, int key, uint8_t rootToneMode = 0, uint8_t inversions = 1, uint8_t position = 4)
    {
        TItemExerciseSetup& b = Block();
        std::fill(std::begin(b.Items), std::end(b.Items), 0);
        b.Items[item - 1] = 1;
        b.PlayTogether = 1;
        b.PlayUp = b.PlayDown = 0;
        b.RangeChoice = 16;
        std::fill(std::begin(b.Keys.KeyFlags), std::end(b.Keys.KeyFlags), 0);
        b.Keys.KeyFlags[key + 6] = 1;
        b.Keys.RootToneMode = rootToneMode;
        b.Keys.Position = position;
        b.Keys.LowerLimit = 48;
        b.Keys.UpperLimit = 72;
        b.Inversions = inversions;
        Q.ApplySetup(Setup, Table);
    }
};

// User chords and a progression over them, laid over the table through a chord file image.
void AddUserItems(TDefinitionsTable& table)
{
    struct UserChord {
        int item;
        const char* name;
        std::vector<TChordTone> tones;
    };
    auto tone = [](int pitch, int accidental = 0) { return TChordTone{int8_t(pitch), int8_t(accidental), 0, 0}; };
    const UserChord chords[] = {
        {32, "13(b9)", {tone(60), tone(64), tone(67), tone(70, 1), tone(73, 1), tone(81)}}, // C E G Bb Db A
        {33, "rootless 9", {tone(64), tone(67), tone(70, 1), tone(74)}},                    // E G Bb D
        {34, "Tristan", {tone(65), tone(71), tone(75, -1), tone(80, -1)}},                  // F B D# G#
        {35, "aug6 over Cb", {tone(59, 1), tone(63, 1), tone(69)}},                         // Cb Eb A
        {36, "mi11", {tone(60), tone(63, 1), tone(67), tone(70, 1), tone(74), tone(77)}},   // C Eb G Bb D F
    };
    std::vector<uint8_t> image;
    for (const UserChord& c : chords) {
        TChordFileRecord r;
        r.kind = 1;
        r.item = uint16_t(c.item);
        r.count = uint8_t(c.tones.size());
        for (size_t i = 0; i < c.tones.size(); ++i)
            r.entry.tones[i] = c.tones[i];
        SetNameText(r.name, c.name);
        StoreChordRecord(image, r);
    }
    // bVI 13(b9) - bII rootless 9 - V Tristan - I mi11, as progression 36.
    TChordFileRecord p;
    p.kind = 10;
    p.item = 36;
    p.count = 4;
    p.entry.tones[0] = TChordTone{68, 1, 31, 0};
    p.entry.tones[1] = TChordTone{61, 1, 32, 0};
    p.entry.tones[2] = TChordTone{67, 0, 33, 0};
    p.entry.tones[3] = TChordTone{60, 0, 35, 0};
    StoreChordRecord(image, p);
    const ChordFileReadResult read = ApplyChordRecords(image.data(), image.size(), table);
    ASSERT_EQ(read.applied, 6);
    ASSERT_FALSE(read.anyBad());
}

// Every tone of a chord, scale or inversion question is written on the tonic's letter plus the
// letter its definition gives it above C, and the question sounds on the key's tonic.
void CheckItems(uint8_t kind, const std::vector<int>& items, const TDefinitionsTable* table = nullptr)
{
    for (int item : items) {
        for (int key = -6; key <= 5; ++key) {
            for (uint8_t rootTone = 0; rootTone <= 1; ++rootTone) {
                TModel m(kind);
                if (table)
                    m.Table = *table;
                m.Ask(item, key, rootTone);
                ASSERT_EQ(m.Q.ItemCount(), 1u);
                std::set<int> voicings;
                const size_t expected = m.Q.Items[item].Voicings.size();
                for (uint64_t seed = 1; seed <= 200 && (seed <= 8 || voicings.size() < expected); ++seed) {
                    RandomSeed(seed);
                    ASSERT_EQ(m.Q.GenerateQuestion(m.Table), TGenerateResult::Ok);
                    const TPitchQuestion& q = m.Q;
                    voicings.insert(q.Inversion);
                    const TChordRecord& v = q.Items[item].Voicings[size_t(q.Inversion)];
                    const Tonic tonic = TonicOf(q.StaffKey, q.StaffMinor);
                    const std::string where = q.Items[item].Name + " voicing " + std::to_string(q.Inversion) + " key "
                        + std::to_string(q.StaffKey) + (q.StaffMinor ? " minor" : "");
                    if (kind == KindChordInvID) {
                        EXPECT_EQ(q.StaffMinor, 0) << where;
                    }
                    if (rootTone == 0) {
                        EXPECT_EQ(q.StaffKey, key);
                    }
                    // The C of the definition sounds on the tonic.
                    EXPECT_EQ(Wrap(q.Root, 12), tonic.pitch) << where;
                    for (int j = 0; j < q.ToneCount; ++j) {
                        const TQuestionTone& t = q.QuestionTones[size_t(q.Descending ? q.ToneCount - 1 - j : j)];
                        ExpectLetter(t, tonic.letter + DefinitionLetter(v.tones[j]),
                                     where + " tone " + std::to_string(j));
                    }
                }
                EXPECT_EQ(voicings.size(), expected) << "item " << item;
            }
        }
    }
}

std::vector<int> Range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

// Every voice of a progression is written on the letter of its chord's degree in the key plus the
// letter its chord definition gives it.
void CheckProgressions(const std::vector<int>& items, const TDefinitionsTable& table)
{
    for (int item : items) {
        for (int key = -6; key <= 5; ++key) {
            for (uint8_t rootTone = 0; rootTone <= 1; ++rootTone) {
                for (uint8_t leading = 0; leading <= 2; ++leading) {
                    TModel m(KindChordProgID);
                    m.Table = table;
                    m.Block().ProgressionInversions = leading;
                    m.Block().ProgressionRootBass = uint8_t(leading == 1);
                    m.Ask(item, key, rootTone);
                    RandomSeed(uint64_t(item * 100 + key + 50));
                    ASSERT_EQ(m.Q.GenerateQuestion(m.Table), TGenerateResult::Ok);
                    const TPitchQuestion& q = m.Q;
                    const TChordEntry& def = table.Progressions.entries[item - 1];
                    const Tonic tonic = TonicOf(q.StaffKey, q.StaffMinor);
                    const std::string where = "progression " + q.Items[item].Name + " key " + std::to_string(q.StaffKey)
                        + (q.StaffMinor ? " minor" : "") + " leading " + std::to_string(leading);
                    EXPECT_EQ(Wrap(q.Root, 12), tonic.pitch) << where;
                    for (int c = 0; c < q.ToneCount; ++c) {
                        const TChordTone& degree = def.tones[c];
                        const int rootLetter = tonic.letter + DefinitionLetter(degree);
                        const std::string chordWhere = where + " chord " + std::to_string(c + 1);
                        ExpectLetter(q.QuestionTones[size_t(c)], rootLetter, chordWhere + " root");
                        const TChordEntry& chord = table.Chords.entries[degree.chord];
                        const int tones = table.Chords.counts[degree.chord];
                        for (int v = q.ChordBoundaries[size_t(c)]; v < q.ChordBoundaries[size_t(c + 1)]; ++v) {
                            const TQuestionTone& voice = q.VoicedQuestion[size_t(v)];
                            // The chord tone this voice sounds (pitch classes of a chord differ).
                            const int pc = Wrap(voice.note - q.Root - (degree.pitch - 60), 12);
                            int found = -1;
                            for (int t = 0; t < tones; ++t)
                                if (Wrap(chord.tones[t].pitch - 60, 12) == pc)
                                    found = t;
                            ASSERT_GE(found, 0) << chordWhere << " voice " << v;
                            ExpectLetter(voice, rootLetter + DefinitionLetter(chord.tones[found]),
                                         chordWhere + " voice " + std::to_string(v));
                        }
                    }
                }
            }
        }
    }
}

} // namespace

TEST(MusicSpelling, ChordsInEveryKey) { CheckItems(KindChordID, Range(1, kFilledChords)); }

TEST(MusicSpelling, InversionsInEveryKey) { CheckItems(KindChordInvID, Range(1, kBuiltInInversions)); }

TEST(MusicSpelling, ScalesInEveryKey) { CheckItems(KindScaleID, Range(1, kBuiltInScales)); }

TEST(MusicSpelling, ProgressionsInEveryKey) { CheckProgressions(Range(1, kFilledProgressions), DefaultDefinitions()); }

TEST(MusicSpelling, UserChordsFromTheChordFile)
{
    TDefinitionsTable table = DefaultDefinitions();
    AddUserItems(table);
    CheckItems(KindChordID, Range(32, 36), &table);
    CheckProgressions({36}, table);
}

// Chords and intervals on every degree of every key, six flats and five sharps included: the root
// is written on the letter of its degree (C-flat, not B, is the fourth of G-flat major and the sixth
// of E-flat minor), every other tone on the letter its definition gives it above the root.
TEST(MusicSpelling, RootsOnEveryDegreeInEveryKey)
{
    constexpr int kMajorScale[7] = {0, 2, 4, 5, 7, 9, 11};
    struct Case {
        uint8_t kind;
        int item;
    };
    const Case cases[] = {{KindChordID, 1}, {KindChordID, 2}, {KindIntervalID, 4}, {KindIntervalID, 5}};
    for (const Case& c : cases) {
        for (int key = -6; key <= 5; ++key) {
            TModel m(c.kind);
            m.Ask(c.item, key, 0, 0, 1); // roots on the degrees of the key
            std::set<int> degrees;
            for (uint64_t seed = 1; seed <= 200 && degrees.size() < 7; ++seed) {
                RandomSeed(seed);
                ASSERT_EQ(m.Q.GenerateQuestion(m.Table), TGenerateResult::Ok);
                const TPitchQuestion& q = m.Q;
                const Tonic major = TonicOf(q.StaffKey, 0);
                int degree = -1;
                for (int d = 0; d < 7; ++d)
                    if (kMajorScale[d] == Wrap(q.Root - major.pitch, 12))
                        degree = d;
                ASSERT_GE(degree, 0) << "root " << int(q.Root) << " outside the key " << key;
                degrees.insert(degree);
                const TChordRecord& v = q.Items[c.item].Voicings[size_t(q.Inversion)];
                const std::string where = q.Items[c.item].Name + " key " + std::to_string(key)
                    + (q.StaffMinor ? " minor" : "") + " degree " + std::to_string(degree + 1);
                for (int j = 0; j < q.ToneCount; ++j) {
                    const TQuestionTone& t = q.QuestionTones[size_t(q.Descending ? q.ToneCount - 1 - j : j)];
                    ExpectLetter(t, major.letter + degree + DefinitionLetter(v.tones[j]),
                                 where + " tone " + std::to_string(j));
                }
            }
            EXPECT_EQ(degrees.size(), 7u) << "item " << c.item << " key " << key;
        }
    }
}

// The C-flat major chord on the fourth degree of G-flat major.
TEST(MusicSpelling, CFlatMajorInGFlatMajor)
{
    TModel m(KindChordID);
    m.Ask(1, -6, 0, 0, 1);
    bool seen = false;
    for (uint64_t seed = 1; seed <= 200 && !seen; ++seed) {
        RandomSeed(seed);
        ASSERT_EQ(m.Q.GenerateQuestion(m.Table), TGenerateResult::Ok);
        if (Wrap(m.Q.Root, 12) != 11)
            continue;
        seen = true;
        std::vector<std::string> written;
        for (int j = 0; j < m.Q.ToneCount; ++j)
            written.push_back(Describe(m.Q.QuestionTones[size_t(j)]));
        EXPECT_EQ(written, (std::vector<std::string>{"Cb", "Eb", "Gb"}));
    }
    EXPECT_TRUE(seen);
}

// The Neapolitan sixth has no C among its tones: in A minor it is D F Bb, the first inversion of Bb.
TEST(MusicSpelling, NeapolitanSixthInAMinor)
{
    TModel m(KindChordID);
    m.Ask(28, 0, 0, 0);
    RandomSeed(3);
    ASSERT_EQ(m.Q.GenerateQuestion(m.Table), TGenerateResult::Ok);
    EXPECT_EQ(m.Q.StaffMinor, 1);
    std::vector<std::string> written;
    for (int j = 0; j < m.Q.ToneCount; ++j)
        written.push_back(Describe(m.Q.QuestionTones[size_t(j)]));
    EXPECT_EQ(written, (std::vector<std::string>{"D", "F", "Bb"}));
}

// Every built-in chord keeps all its pitch classes whatever the voice leading, with and without the
// added bass.
TEST(MusicSpelling, VoiceLeadingKeepsEveryChordTone)
{
    const TDefinitionsTable table = DefaultDefinitions();
    for (int type = 0; type < kFilledChords; ++type) {
        const int count = table.Chords.counts[type];
        std::set<int> expected;
        for (int t = 0; t < count; ++t)
            expected.insert(Wrap(table.Chords.entries[type].tones[t].pitch, 12));
        for (uint8_t leading = 0; leading <= 2; ++leading) {
            for (int bass = 0; bass <= 1; ++bass) {
                for (uint64_t seed = 1; seed <= 12; ++seed) {
                    RandomSeed(seed);
                    // The chord on four roots after a chord that sets the voice-leading reference.
                    std::vector<TQuestionTone> items(5);
                    const int roots[] = {60, 61, 66, 70, 67};
                    for (size_t i = 0; i < items.size(); ++i) {
                        items[i].note = int8_t(roots[i]);
                        items[i].chordIndex = uint8_t(i + 1 == items.size() ? 6 : type);
                    }
                    std::vector<int> counters(items.size() + 1);
                    std::vector<TQuestionTone> out(72);
                    TSpellOptions o;
                    o.voiceLeading = leading;
                    o.addBass = bass != 0;
                    SpellChordVoices(items, counters, out, o, table);
                    for (size_t i = 0; i + 1 < items.size(); ++i) {
                        std::set<int> got;
                        for (int v = counters[i]; v < counters[i + 1]; ++v)
                            got.insert(Wrap(out[size_t(v)].note - roots[i], 12));
                        EXPECT_EQ(got, expected) << NameText(table.Chords.names[type]) << " leading " << int(leading)
                                                 << " bass " << bass << " seed " << seed;
                        const int chordVoices = counters[i + 1] - counters[i] - bass;
                        EXPECT_EQ(chordVoices, count) << NameText(table.Chords.names[type]);
                    }
                }
            }
        }
    }
}

// The minor ninth of 7(b9) stays when voice leading brings the root under it: the root moves an
// octave instead, and no two voices stand a semitone apart.
TEST(MusicSpelling, SevenFlatNineKeepsItsNinthUnderVoiceLeading)
{
    const TDefinitionsTable table = DefaultDefinitions();
    int separated = 0;
    for (int reference = 48; reference <= 84; ++reference) {
        std::vector<TQuestionTone> items(1);
        items[0].note = 60;
        items[0].chordIndex = 23;
        std::vector<int> counters(2);
        std::vector<TQuestionTone> out(12);
        TSpellOptions o;
        o.voiceLeading = 1;
        o.referencePitch = reference;
        ASSERT_EQ(SpellChordVoices(items, counters, out, o, table), 5) << reference;
        std::vector<int> notes;
        for (int v = 0; v < 5; ++v)
            notes.push_back(out[size_t(v)].note);
        EXPECT_TRUE(std::is_sorted(notes.begin(), notes.end()));
        for (size_t v = 0; v + 1 < notes.size(); ++v)
            EXPECT_GE(notes[v + 1] - notes[v], 2) << "reference " << reference;
        // Db (the ninth) is written as a D-flat, never respelled.
        for (int v = 0; v < 5; ++v)
            if (Wrap(out[size_t(v)].note, 12) == 1) {
                EXPECT_EQ(Describe(out[size_t(v)]), "Db");
                ++separated;
            }
    }
    EXPECT_EQ(separated, 84 - 48 + 1);
}
