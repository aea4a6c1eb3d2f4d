#include "core/conversion.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kv;

namespace {

// Builds version-4 bytes field by field over the empty 670-byte form.
struct V4Builder {
    QByteArray b = QByteArray(670, '\0');
    V4Builder()
    {
        b[0] = 13;
        std::memcpy(b.data() + 1, "Kvintaris 4.0", 13);
    }
    void Set(int offset, uint8_t v) { b[offset] = static_cast<char>(v); }
    TExerciseSetupRecV4 Rec() const
    {
        TExerciseSetupRecV4 r;
        std::memcpy(&r, b.constData(), sizeof r);
        return r;
    }
};

constexpr int kChordsV4 = 16, kInversionsV4 = 98, kIntervalsV4 = 180, kComparisonV4 = 262, kScalesV4 = 344,
              kImitationV4 = 426, kReadingV4 = 470, kErrorsV4 = 514, kMelodyV4 = 558, kProgressionsV4 = 587;

TItemExerciseSetup ItemFromV4(int exercise, const uint8_t* v)
{
    TExerciseSetupRec s = DefaultExerciseSetup();
    TItemExerciseSetup b = *ItemBlockOf(s, exercise);
    ItemBlockFromV4(exercise, v, b);
    return b;
}

} // namespace

TEST(ConversionSetup, TemplateV4)
{
    const TExerciseSetupRecV4& t = SetupTemplateV4();
    const auto* raw = reinterpret_cast<const uint8_t*>(&t);
    EXPECT_TRUE(LengthPrefixedIs(t.Tag, 15, "Kvintaris 4.0"));
    for (int i = 16; i < 670; ++i) {
        const bool rhythm35 = i == kImitationV4 + 35 || i == kReadingV4 + 35;
        EXPECT_EQ(raw[i], rhythm35 ? 208 : 0) << i;
    }
}

TEST(ConversionSetup, PermissionsToV4Flags)
{
    TAnswerPermissions p = DefaultAnswerPermissions();
    TV4AnswerFlags f = PermissionsToV4Flags(p);
    EXPECT_EQ(f.Devices, 0);
    EXPECT_EQ(f.PlayTone, 1);
    EXPECT_EQ(f.FirstTone, 1);
    EXPECT_EQ(f.KeySignature, 1);
    EXPECT_EQ(f.AutoAnswer, 0);

    p.UserChoice = 0x1 | 0x8; // buttons and staff chosen by the user, piano and guitar not
    p.Forced = 0x2 | 0x100;   // piano forced on, key signature forced on
    p.AutoAnswer = 2;
    f = PermissionsToV4Flags(p);
    EXPECT_EQ(f.Devices, 0x80 | 0x1 | 0x2 | 0x8);
    EXPECT_EQ(f.PlayTone, 0);
    EXPECT_EQ(f.FirstTone, 0);
    EXPECT_EQ(f.KeySignature, 1);
    EXPECT_EQ(f.AutoAnswer, 1);
    p.AutoAnswer = 1;
    EXPECT_EQ(PermissionsToV4Flags(p).AutoAnswer, 0);
}

TEST(ConversionSetup, V4FlagsToPermissions)
{
    TAnswerPermissions p = DefaultAnswerPermissions();
    p.AutoNewDelay = 7;
    p.Reserved = 5;
    V4FlagsToPermissions({0x82, 1, 0, 1, 1}, p);
    EXPECT_EQ(p.UserChoice, (0x30u | 0x7E03E00u) & ~0x800000u);
    EXPECT_EQ(p.Forced, 0x30u | 0x2u | 0x40u | 0x100u);
    EXPECT_EQ(p.AutoAnswer, 2);
    EXPECT_EQ(p.ToneNaming, 3);
    EXPECT_EQ(p.NoteIdentification, 3);
    EXPECT_EQ(p.AutoRepeatDelay, 10);
    EXPECT_EQ(p.AutoNewDelay, 7); // kept
    EXPECT_EQ(p.Reserved, 5);     // kept

    V4FlagsToPermissions({0x05, 0, 1, 0, 0}, p); // devices below 128: the user chooses
    EXPECT_EQ(p.UserChoice, 0x3Fu | 0x7E03E00u);
    EXPECT_EQ(p.Forced, 0x3Fu | 0x80u);
    EXPECT_EQ(p.AutoAnswer, 0);

    // Through version 4 and back, the devices, the three fixed options and auto answer survive.
    TAnswerPermissions q = DefaultAnswerPermissions();
    q.UserChoice = 0xFFFFFFFFu & ~(0x4u | 0x800000u | 0x40u);
    q.Forced = 0x2u;
    q.AutoAnswer = 2;
    TAnswerPermissions back = DefaultAnswerPermissions();
    V4FlagsToPermissions(PermissionsToV4Flags(q), back);
    EXPECT_EQ(back.UserChoice & 0xF, 0u);
    EXPECT_EQ(back.Forced & 0xF, 0xBu); // buttons, piano, staff; no guitar
    EXPECT_EQ(back.Forced & 0x40, 0u);
    EXPECT_EQ(back.Forced & 0x80, 0x80u);
    EXPECT_EQ(back.AutoAnswer, 2);
}

TEST(ConversionSetup, KeyChoiceOfASingleKeyAndBack)
{
    TItemExerciseSetup b = DefaultExerciseSetup().ChordIdentification;
    std::memset(b.Keys.KeyFlags, 0, 12);
    b.Keys.KeyFlags[8] = 1; // two sharps
    b.Keys.RootToneMode = 0;
    b.RangeChoice = 16;
    uint8_t v[82] = {};
    ItemBlockToV4(1, b, v);
    EXPECT_EQ(v[71], 33);
    EXPECT_EQ(v[80], 72);
    EXPECT_EQ(v[81], 53);

    const TItemExerciseSetup r = ItemFromV4(1, v);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(r.Keys.KeyFlags[k], k == 8 ? 1 : 0) << k;
    EXPECT_EQ(r.Keys.KeyOrder, 0);
    EXPECT_EQ(r.RangeChoice, 16);
    EXPECT_EQ(r.Keys.RootToneMode, 0);
    EXPECT_EQ(r.Keys.Position, 4);

    // Every single key and every single root tone goes there and back.
    for (int root = 0; root <= 1; ++root)
        for (int k = 0; k < 12; ++k) {
            std::memset(b.Keys.KeyFlags, 0, 12);
            b.Keys.KeyFlags[k] = 1;
            b.Keys.RootToneMode = static_cast<uint8_t>(root);
            uint8_t w[82] = {};
            ItemBlockToV4(1, b, w);
            EXPECT_EQ(w[71], root ? 11 + ((7 * (k - 6)) % 12 + 12) % 12 : 25 + k);
            const TItemExerciseSetup x = ItemFromV4(1, w);
            for (int j = 0; j < 12; ++j)
                EXPECT_EQ(x.Keys.KeyFlags[j], j == k ? 1 : 0) << root << " " << k;
            EXPECT_EQ(x.Keys.RootToneMode, root);
        }

    // No key at all counts as C; several keys are "all keys".
    std::memset(b.Keys.KeyFlags, 0, 12);
    b.Keys.RootToneMode = 0;
    uint8_t w[82] = {};
    ItemBlockToV4(1, b, w);
    EXPECT_EQ(w[71], 31);
    b.Keys.KeyFlags[2] = b.Keys.KeyFlags[3] = 1;
    ItemBlockToV4(1, b, w);
    EXPECT_EQ(w[71], 0);
}

TEST(ConversionSetup, KeyChoicesOfVersionFour)
{
    struct Case {
        int choice;
        std::initializer_list<int> flags;
        int order;
        int reserved;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0, 1},
        {2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0, 1},
        {3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 1, 1},
        {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 2, 1},
        {5, {0, 3, 6, 9}, 2, 0},
        {6, {0, 3, 6, 9}, 1, 0},
        {7, {0, 2, 4, 6, 8, 10}, 1, 0},
        {8, {0, 2, 4, 6, 8, 10}, 2, 0},
    };
    for (const Case& c : cases) {
        uint8_t v[82] = {};
        v[71] = static_cast<uint8_t>(c.choice);
        v[80] = 70;
        v[81] = 50;
        const TItemExerciseSetup r = ItemFromV4(7, v);
        uint8_t expected[12] = {};
        for (int f : c.flags)
            expected[f] = 1;
        EXPECT_EQ(std::memcmp(r.Keys.KeyFlags, expected, 12), 0) << c.choice;
        EXPECT_EQ(r.Keys.KeyOrder, c.order) << c.choice;
        EXPECT_EQ(r.Keys.Reserved, c.reserved) << c.choice;
        EXPECT_EQ(r.Keys.RootToneMode, 0);
        EXPECT_EQ(r.Keys.UpperLimit, 70);
        EXPECT_EQ(r.Keys.LowerLimit, 50);
    }
    // Root tone 2 (D) is the key of two sharps, in root-tone mode.
    uint8_t v[82] = {};
    v[71] = 13;
    TItemExerciseSetup r = ItemFromV4(1, v);
    EXPECT_EQ(r.Keys.KeyFlags[8], 1);
    EXPECT_EQ(r.Keys.RootToneMode, 1);
    // Values that name nothing keep the default key block.
    for (int choice : {9, 10, 23, 24, 37, 255}) {
        v[71] = static_cast<uint8_t>(choice);
        r = ItemFromV4(1, v);
        EXPECT_EQ(std::memcmp(r.Keys.KeyFlags, DefaultExerciseSetup().ChordIdentification.Keys.KeyFlags, 12), 0)
            << choice;
    }
}

TEST(ConversionSetup, ItemBlockDetails)
{
    TItemExerciseSetup b = DefaultExerciseSetup().ChordProgressions;
    b.Tonic = 0x31; // root chord, on
    b.ProgressionInversions = 2;
    b.ProgressionRootBass = 1;
    b.PlayTogether = 1;
    b.PlayUp = 0;
    b.PlayDown = 1;
    uint8_t v[82] = {};
    ItemBlockToV4(10, b, v);
    EXPECT_EQ(v[70], 0x11); // base tones instead
    EXPECT_EQ(v[72], 18);
    EXPECT_EQ(v[60], 1);
    EXPECT_EQ(v[61], 0);
    EXPECT_EQ(v[62], 1);
    const TItemExerciseSetup r = ItemFromV4(10, v);
    EXPECT_EQ(r.ProgressionInversions, 2);
    EXPECT_EQ(r.ProgressionRootBass, 1);
    EXPECT_EQ(r.RemoveFifth, 0);
    EXPECT_EQ(r.Tonic, 0x11);

    // Exercise 3 keeps its same-root flag at byte 63; the key signature counts as clear.
    TItemExerciseSetup c = DefaultExerciseSetup().IntervalComparison;
    c.SameRoot = 1;
    uint8_t w[82] = {};
    ItemBlockToV4(3, c, w);
    EXPECT_EQ(w[63], 1);
    const TItemExerciseSetup cr = ItemFromV4(3, w);
    EXPECT_EQ(cr.SameRoot, 1);
    EXPECT_EQ(cr.Permissions.Forced & 0x100, 0u);
    // Elsewhere byte 63 is the key-signature flag.
    const TItemExerciseSetup sr = ItemFromV4(8, w);
    EXPECT_EQ(sr.SameRoot, 0);
    EXPECT_EQ(sr.Permissions.Forced & 0x100, 0x100u);

    // Exercise 2: diatonic intervals only.
    TItemExerciseSetup d = DefaultExerciseSetup().IntervalIdentification;
    d.Keys.Position = 3;
    uint8_t x[82] = {};
    ItemBlockToV4(2, d, x);
    EXPECT_EQ(x[72], 1);
    EXPECT_EQ(ItemFromV4(2, x).Keys.Position, 3);
    x[72] = 0;
    EXPECT_EQ(ItemFromV4(2, x).Keys.Position, 4);

    // Without bit 4 the preset's range and all keys are written.
    d.RangeChoice = 2;
    ItemBlockToV4(2, d, x);
    EXPECT_EQ(x[71], 0);
    EXPECT_EQ(x[80], 83);
    EXPECT_EQ(x[81], 48);
    EXPECT_EQ(x[72], 0);
}

TEST(ConversionSetup, RhythmBlocks)
{
    // A version-4 block with tempo 90 and the dotted flag: dotted values mirror the plain ones.
    V4Builder f;
    f.Set(kImitationV4 + 2, 1);  // 3/4
    f.Set(kImitationV4 + 5, 1);  // 6/8
    f.Set(kImitationV4 + 21, 1); // half
    f.Set(kImitationV4 + 22, 1); // quarter
    f.Set(kImitationV4 + 23, 1); // eighth
    f.Set(kImitationV4 + 26, 90);
    f.Set(kImitationV4 + 27, 3);
    f.Set(kImitationV4 + 28, 1);
    f.Set(kImitationV4 + 30, 2);
    f.Set(kImitationV4 + 32, 1);
    f.Set(kImitationV4 + 34, 1);
    f.Set(kImitationV4 + 38, 0x04 | 0x01); // quarter triplets (bit 2) and bit 0
    TExerciseSetupRec s;
    ConvertSetupV4ToV5(f.Rec(), s);
    const TRhythmExerciseSetup& r = s.RhythmImitation;
    EXPECT_EQ(int(r.Tempo), 90);
    EXPECT_EQ(r.Bars, 3);
    EXPECT_EQ(r.Rests, 1);
    EXPECT_EQ(r.Strictness, 2);
    EXPECT_EQ(r.Ties, 1);
    EXPECT_EQ(std::memcmp(r.Dotted, r.PlainValues, 5), 0);
    EXPECT_EQ(r.Dotted[1], 1);
    EXPECT_EQ(r.Triplets[1], 1);
    EXPECT_EQ(r.Gap1, 1); // bit 0 of the triplet byte
    EXPECT_EQ(r.Swing, 0);
    for (uint8_t p : r.Patterns)
        EXPECT_EQ(p, 0);

    // Without the dotted flag there are no dotted values; a block without values gets eighths.
    V4Builder g;
    g.Set(kReadingV4 + 3, 1); // 4/4
    g.Set(kReadingV4 + 26, 0);
    ConvertSetupV4ToV5(g.Rec(), s);
    EXPECT_EQ(s.RhythmReading.PlainValues[3], 1);
    EXPECT_EQ(int(s.RhythmReading.Tempo), RhythmTempoMin); // tempo 0 is clamped
    for (uint8_t d : s.RhythmReading.Dotted)
        EXPECT_EQ(d, 0);

    // Current -> version 4.
    TRhythmExerciseSetup b = DefaultExerciseSetup().RhythmErrorDetection;
    b.Tempo = 300;
    b.Dotted[2] = 1;
    b.Triplets[0] = b.Triplets[3] = 1;
    b.Strictness = 2;
    b.Changes = 4;
    uint8_t v[44] = {};
    RhythmBlockToV4(b, v, {1, 0});
    EXPECT_EQ(v[26], 250);
    EXPECT_EQ(v[27], b.Bars);
    EXPECT_EQ(v[29], 4);
    EXPECT_EQ(v[30], 2);
    EXPECT_EQ(v[31], 0);
    EXPECT_EQ(v[34], 1);
    EXPECT_EQ(v[36], 1);
    EXPECT_EQ(v[37], 0);
    EXPECT_EQ(v[38], 0x02 | 0x10);
    EXPECT_EQ(std::memcmp(v, &b, 26), 0);
}

TEST(ConversionSetup, MelodyBlocks)
{
    TMelodyExerciseSetup m = DefaultExerciseSetup().MelodicDictation;
    struct Case {
        int scale;
        int v4;
    };
    for (Case c : {Case{0, 0}, {10, 10}, {11, 0}, {30, 0}, {50, 11}, {55, 16}}) {
        m.Scale = static_cast<uint8_t>(c.scale);
        uint8_t v[29] = {};
        MelodyBlockToV4(m, v);
        EXPECT_EQ(v[3], c.v4) << c.scale;
    }
    // Range preset 0 without the key block: the built-in keys with one octave.
    uint8_t v[29] = {};
    m.Scale = 5;
    MelodyBlockToV4(m, v);
    EXPECT_EQ(v[27], 66);
    EXPECT_EQ(v[28], 55);
    EXPECT_EQ(v[16], 1);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(v[4 + k], 1);
    EXPECT_EQ(v[18], 17);
    EXPECT_EQ(v[19], 1); // play tone
    EXPECT_EQ(v[20], 0); // devices left to the user

    V4Builder f;
    f.Set(kMelodyV4 + 0, 9);
    f.Set(kMelodyV4 + 1, 3);
    f.Set(kMelodyV4 + 2, 5);
    f.Set(kMelodyV4 + 3, 13); // a progression
    f.Set(kMelodyV4 + 10, 1); // key flag 6
    f.Set(kMelodyV4 + 18, 0x21);
    f.Set(kMelodyV4 + 20, 0x81); // fixed: buttons
    f.Set(kMelodyV4 + 24, 1);
    f.Set(kMelodyV4 + 27, 77);
    f.Set(kMelodyV4 + 28, 44);
    TExerciseSetupRec s;
    ConvertSetupV4ToV5(f.Rec(), s);
    const TMelodyExerciseSetup& r = s.MelodicDictation;
    EXPECT_EQ(r.ToneCount, 9);
    EXPECT_EQ(r.Scale, 52);
    EXPECT_EQ(r.RangeChoice, 16);
    EXPECT_EQ(r.Keys.KeyFlags[6], 1);
    EXPECT_EQ(r.Keys.Position, 0);
    EXPECT_EQ(r.Keys.UpperLimit, 77);
    EXPECT_EQ(r.Keys.LowerLimit, 44);
    EXPECT_EQ(r.Tonic, 0x21);
    EXPECT_EQ(r.Rhythm, 1);
    EXPECT_EQ(r.Bars, 3); // 9 div 4 + 1
    EXPECT_EQ(r.NoteValues[0], 1);
    EXPECT_EQ(r.NoteValues[2], 1);
    EXPECT_EQ(r.NoteValues[3], 0);
    EXPECT_EQ(r.Permissions.Forced & 0xF, 1u);
    EXPECT_EQ(r.Permissions.UserChoice & 0xF, 0u);
}

TEST(ConversionSetup, LessonBlockConvertsOneExerciseOnly)
{
    V4Builder f;
    f.Set(kScalesV4 + 4, 1);
    f.Set(kChordsV4 + 0, 1);
    const TExerciseSetupRecV4 rec = f.Rec();
    for (int n : {0, 11, 12, 13, -1}) {
        TExerciseSetupRec s = DefaultExerciseSetup();
        s.IntervalSinging.Items[9] = 1;
        const TExerciseSetupRec before = s;
        ConvertLessonBlockV4(n, rec, s);
        EXPECT_FALSE(ExerciseSetupChanged(before, s)) << n;
    }
    TExerciseSetupRec s = DefaultExerciseSetup();
    s.ScaleIdentification.Items[40] = 1; // replaced: the block starts from the default
    s.ChordIdentification.Items[40] = 1; // another exercise: untouched
    ConvertLessonBlockV4(8, rec, s);
    EXPECT_EQ(s.ScaleIdentification.Items[4], 1);
    EXPECT_EQ(s.ScaleIdentification.Items[40], 0);
    EXPECT_EQ(s.ScaleIdentification.Items[0], 0);
    EXPECT_EQ(s.ChordIdentification.Items[40], 1);
}

TEST(ConversionSetup, CurrentToVersionFourAndBack)
{
    TExerciseSetupRec s = DefaultExerciseSetup();
    s.ChordIdentification.Items[70] = 1;
    s.RhythmDictation.Bars = 5;
    s.IntervalSinging.Items[20] = 1;
    TExerciseSetupRecV4 v4;
    ConvertSetupV5ToV4(s, v4, {});
    EXPECT_TRUE(LengthPrefixedIs(v4.Tag, 15, "Kvintaris 4.0"));
    EXPECT_EQ(v4.Unused, 0);
    EXPECT_EQ(v4.RhythmImitation[35], 208); // a byte no step sets keeps the template's value
    TExerciseSetupRec r;
    ConvertSetupV4ToV5(v4, r);
    EXPECT_EQ(r.ChordIdentification.Items[70], 0);
    EXPECT_EQ(r.ChordIdentification.Items[0], 1);
    EXPECT_EQ(std::memcmp(&r.RhythmDictation, &DefaultExerciseSetup().RhythmDictation, 83), 0);
    EXPECT_EQ(std::memcmp(&r.IntervalSinging, &DefaultExerciseSetup().IntervalSinging, 166), 0);
    // Version 4 knows single keys and a few fixed groups only: F, C and G come back as all keys.
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(r.ChordIdentification.Keys.KeyFlags[k], 1);
    // The rhythm blocks survive.
    EXPECT_EQ(std::memcmp(r.RhythmImitation.PlainValues, s.RhythmImitation.PlainValues, 6), 0);
    EXPECT_EQ(int(r.RhythmImitation.Tempo), int(s.RhythmImitation.Tempo));
    EXPECT_EQ(r.RhythmImitation.Bars, s.RhythmImitation.Bars);
}

TEST(ConversionSetup, VersionTwoItemNumbering)
{
    const int chords[29] = {0,  1,  2,  3,  4,  6,  7,  16, 9,  15, 8,  13, 11, 17, 10,
                            28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41};
    const int inversions[29] = {0,  1,  2,  3,  4,  5,  6,  14, 15, 16, 17, 18, 19, 20, 21,
                                27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
    for (int i = 1; i <= 28; ++i) {
        EXPECT_EQ(ItemNumberFromV2(1, i), chords[i]) << i;
        EXPECT_EQ(ItemNumberFromV2(7, i), inversions[i]) << i;
        EXPECT_EQ(ItemNumberFromV2(2, i), i);
        EXPECT_EQ(ItemNumberFromV2(3, i), i);
        EXPECT_EQ(ItemNumberFromV2(8, i), i <= 11 ? i : i + 20);
    }
    EXPECT_EQ(ItemNumberFromV2(1, 0), 0);
    EXPECT_EQ(ItemNumberFromV2(1, 29), 0);
    EXPECT_EQ(ItemNumberFromV2(4, 1), 0);
}

namespace {

// A version-2 file built field by field: tag, five 50-byte item blocks at 16, 66, 116, 166, 216,
// three 30-byte rhythm blocks at 266, 296, 326 and the 29-byte melody block at 356.
QByteArray VersionTwoFile()
{
    QByteArray f(385, '\0');
    auto set = [&](int at, int v) { f[at] = static_cast<char>(v); };
    f[0] = 13;
    std::memcpy(f.data() + 1, "Kvintaris 2.0", 13);
    // Chords: old items 7 and 15; devices fixed, piano; limits.
    set(16 + 6, 1);
    set(16 + 14, 1);
    set(16 + 28, 1);    // -> v4 60: play together
    set(16 + 34, 0x82); // devices
    set(16 + 48, 76);
    set(16 + 49, 52);
    // Scales: old item 12 -> 32.
    set(216 + 11, 1);
    set(216 + 34, 3); // user's choice, guitar number (bit 7 clear)
    // Rhythm imitation: 4/4, quarter and eighth, tempo 100, 2 bars, strictness 1, triplets.
    set(266 + 3, 1);
    set(266 + 8, 1);
    set(266 + 9, 1);
    set(266 + 12, 100);
    set(266 + 13, 2);
    set(266 + 16, 1);
    set(266 + 19, 1);
    // Error detection: 3 changes.
    set(326 + 3, 1);
    set(326 + 8, 1);
    set(326 + 12, 80);
    set(326 + 13, 1);
    set(326 + 15, 3);
    // Melody: 6 tones, interval 2, ambit 4, scale 5, key flag 6, tonic nibble 1, devices piano fixed.
    set(356 + 0, 6);
    set(356 + 1, 2);
    set(356 + 2, 4);
    set(356 + 3, 5);
    set(356 + 4 + 6, 1);
    set(356 + 18, 1);
    set(356 + 20, 0x82);
    set(356 + 27, 79);
    set(356 + 28, 48);
    return f;
}

// The same record in its 388-byte form: a pad byte after each rhythm block.
QByteArray PaddedVersionTwoFile()
{
    const QByteArray f = VersionTwoFile();
    return f.left(296) + '\xEE' + f.mid(296, 30) + '\xEE' + f.mid(326, 30) + '\xEE' + f.mid(356);
}

} // namespace

TEST(ConversionSetup, VersionTwoBlocks)
{
    const QByteArray file = VersionTwoFile();
    TExerciseSetupRecV2 old;
    ASSERT_TRUE(ReadSetupV2(file, file.size(), old));
    TExerciseSetupRecV4 v4;
    ConvertSetupV2ToV4(old, v4);
    EXPECT_TRUE(LengthPrefixedIs(v4.Tag, 15, "Kvintaris 4.0"));
    EXPECT_EQ(v4.ChordIdentification[15], 1); // old item 7 -> 16
    EXPECT_EQ(v4.ChordIdentification[27], 1); // old item 15 -> 28
    EXPECT_EQ(v4.ChordIdentification[6], 0);
    EXPECT_EQ(v4.ChordIdentification[60], 1);
    EXPECT_EQ(v4.ChordIdentification[66], 0x82);
    EXPECT_EQ(v4.ChordIdentification[70], 16);
    EXPECT_EQ(v4.ChordIdentification[80], 76);
    EXPECT_EQ(v4.ChordIdentification[81], 52);
    EXPECT_EQ(v4.ScaleIdentification[31], 1);
    EXPECT_EQ(v4.ScaleIdentification[66], 4); // guitar, the user's choice
    EXPECT_EQ(v4.RhythmImitation[3], 1);
    EXPECT_EQ(v4.RhythmImitation[22], 1);
    EXPECT_EQ(v4.RhythmImitation[23], 1);
    EXPECT_EQ(v4.RhythmImitation[26], 100);
    EXPECT_EQ(v4.RhythmImitation[27], 2);
    EXPECT_EQ(v4.RhythmImitation[30], 1);
    EXPECT_EQ(v4.RhythmImitation[38], 0xFF);
    EXPECT_EQ(v4.RhythmImitation[35], 0); // old byte 21 replaces the template's value
    EXPECT_EQ(v4.RhythmErrorDetection[29], 3);
    EXPECT_EQ(v4.MelodicDictation[18], 17);
    EXPECT_EQ(v4.MelodicDictation[20], 0x82);
    const uint8_t zero[82] = {};
    EXPECT_EQ(std::memcmp(v4.ChordProgressions, zero, 82), 0); // the template's block
}

TEST(ConversionSetup, VersionTwoFileFormsReadAlike)
{
    const QByteArray plain = VersionTwoFile();
    TExerciseSetupRec a, b, c;
    ASSERT_EQ(ParseExerciseSetupFile(plain, a), SetupReadResult::Ok);
    ASSERT_EQ(ParseExerciseSetupFile(plain + '\0', b), SetupReadResult::Ok);
    ASSERT_EQ(ParseExerciseSetupFile(PaddedVersionTwoFile(), c), SetupReadResult::Ok);
    EXPECT_FALSE(ExerciseSetupChanged(a, b));
    EXPECT_FALSE(ExerciseSetupChanged(a, c));
    EXPECT_TRUE(LengthPrefixedIs(a.Tag, 15, "Kvintaris 5.0"));

    EXPECT_EQ(a.ChordIdentification.Items[15], 1);
    EXPECT_EQ(a.ChordIdentification.Items[27], 1);
    EXPECT_EQ(a.ChordIdentification.PlayTogether, 1);
    EXPECT_EQ(a.ChordIdentification.Permissions.Forced & 0xF, 2u); // fixed: piano
    EXPECT_EQ(a.ChordIdentification.Keys.UpperLimit, 76);
    EXPECT_EQ(a.ScaleIdentification.Items[31], 1);
    EXPECT_EQ(a.ScaleIdentification.Permissions.UserChoice & 0xF, 0xFu);
    const TRhythmExerciseSetup& r = a.RhythmImitation;
    EXPECT_EQ(int(r.Tempo), 100);
    EXPECT_EQ(r.Bars, 2);
    EXPECT_EQ(r.Strictness, 1);
    EXPECT_EQ(r.TimeSignatures[3], 1);
    EXPECT_EQ(r.Triplets[0] + r.Triplets[1] + r.Triplets[2] + r.Triplets[3], 4); // all triplets, reconciled
    EXPECT_EQ(a.RhythmErrorDetection.Changes, 3);
    EXPECT_EQ(a.MelodicDictation.ToneCount, 6);
    EXPECT_EQ(a.MelodicDictation.Scale, 5);
    EXPECT_EQ(a.MelodicDictation.Tonic, 17);
    EXPECT_EQ(a.MelodicDictation.Keys.UpperLimit, 79);
    // Exercises without a version-2 block keep the built-in ones (the progression block included).
    EXPECT_EQ(std::memcmp(&a.ChordProgressions, &DefaultExerciseSetup().ChordProgressions, 166), 0);
    EXPECT_EQ(std::memcmp(&a.RhythmDictation, &DefaultExerciseSetup().RhythmDictation, 83), 0);
    EXPECT_EQ(std::memcmp(&a.IntervalSinging, &DefaultExerciseSetup().IntervalSinging, 166), 0);

    // Other sizes are refused: a shorter file as damaged.
    TExerciseSetupRec d = DefaultExerciseSetup();
    for (int size : {384, 387, 389, 400}) {
        QByteArray f = plain.leftJustified(size, '\0', true);
        EXPECT_EQ(ParseExerciseSetupFile(f, d), size < 385 ? SetupReadResult::Damaged : SetupReadResult::Unknown)
            << size;
    }
}
