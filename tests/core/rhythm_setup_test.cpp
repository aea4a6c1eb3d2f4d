/*
 * Checks the rhythm exercise tables and the routines that read, store, normalise and clamp a
 * rhythm setup. Note values and time signatures travel as bit sets in which bit n stands for
 * catalogue entry or signature n, and the two helpers below build them. Lengths are counted in
 * 32nds, so a catalogue entry or a bar can be compared directly with a sum of note values. The
 * setup tests work on whole TRhythmExerciseSetup blocks and compare single fields or raw bytes
 * afterwards.
 */
#include "core/rhythm_setup.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kv;

namespace {

// Bit x stands for entry x: for {1, 8} the set is (1 << 1) | (1 << 8) = 0x102.
TRhythmValueSet Entries(std::initializer_list<int> e)
{
    TRhythmValueSet s = 0;
    for (int x : e)
        s |= 1u << x;
    return s;
}

// Time signatures use the same one-bit-per-index encoding as note values.
TTimeSignatureSet Signatures(std::initializer_list<int> e) { return Entries(e); }

} // namespace

TEST(RhythmSetup, CatalogueLengthsAndTernaryEntries)
{
    // Expected length of each entry in 32nds, index 0 unused: entry 1 is 32 and entry 11 is 48.
    const int lengths[24] = {0, 32, 16, 8, 4, 2, 1, 32, 16, 8, 4, 48, 24, 12, 6, 3, 8, 12, 4, 6, 8, 2, 4, 16};
    for (int e = 1; e <= NoteValueEntryCount; ++e) {
        EXPECT_EQ(NoteValueCatalogue[e].Length32, lengths[e]) << e;
        // Only entries 11 to 15 and the pattern entries 17 and 19 are ternary; 0 and 24 lie
        // outside the catalogue.
        const bool ternary = (e >= 11 && e <= 15) || e == 17 || e == 19;
        EXPECT_EQ(IsTernaryEntry(e), ternary) << e;
    }
    EXPECT_FALSE(IsTernaryEntry(0));
    EXPECT_FALSE(IsTernaryEntry(24));
    // Special patterns are as long as their notes say.
    for (int p = 1; p <= 8; ++p) {
        int len = 0;
        for (int i = 0; i < SpecialPatterns[p].Count; ++i)
            len += 32 >> (SpecialPatterns[p].Values[i] - 1);
        EXPECT_EQ(len, NoteValueCatalogue[15 + p].Length32) << p;
    }
}

TEST(RhythmSetup, NoteTicks)
{
    // Ticks run at 84 per 32nd: value 1 is 32 × 84 = 2688 and value 6 is 1 × 84 = 84; a value or
    // modifier out of range gives 0.
    EXPECT_EQ(RhythmNoteTicks(1, 0), 2688);
    EXPECT_EQ(RhythmNoteTicks(3, 0), 672);
    EXPECT_EQ(RhythmNoteTicks(6, 0), 84);
    // Modifier 1 scales by 3/2 (672 becomes 1008) and modifier 2 by 2/3 (value 4, 336 becomes
    // 224).
    EXPECT_EQ(RhythmNoteTicks(3, 1), 1008);
    EXPECT_EQ(RhythmNoteTicks(4, 2), 224);
    EXPECT_EQ(RhythmNoteTicks(0, 0), 0);
    EXPECT_EQ(RhythmNoteTicks(7, 0), 0);
    EXPECT_EQ(RhythmNoteTicks(3, 3), 0);
}

TEST(RhythmSetup, TimeSignatureTable)
{
    // Bar length in 32nds for each signature index; indices 0 and 15 are outside the table and
    // give 0.
    const int bars[15] = {0, 32, 16, 24, 32, 12, 24, 48, 64, 28, 36, 48, 40, 16, 20};
    for (int i = 1; i <= TimeSignatureCount; ++i) {
        EXPECT_EQ(TimeSignatureBar32(i), bars[i]) << i;
        const TTimeSignatureDef& d = TimeSignatureDefs[i];
        EXPECT_GE(d.GroupCount, 1);
        EXPECT_LE(d.GroupCount, 4);
        EXPECT_EQ(d.HalfNote, (i == 1 || i == 7 || i == 8) ? 1 : 0) << i;
    }
    EXPECT_EQ(TimeSignatureBar32(0), 0);
    EXPECT_EQ(TimeSignatureBar32(15), 0);
    // 7/8 is grouped 2 + 2 + 3 eighths.
    EXPECT_EQ(TimeSignatureDefs[9].GroupCount, 3);
    EXPECT_EQ(TimeSignatureDefs[9].Groups[2].Beats, 3);
    // BeatNoteValue maps a denominator d to the value v with 32 >> (v - 1) equal to 32 / d: 4
    // gives 8 32nds, which is value 3.
    EXPECT_EQ(BeatNoteValue(2), 2);
    EXPECT_EQ(BeatNoteValue(4), 3);
    EXPECT_EQ(BeatNoteValue(8), 4);
}

TEST(RhythmSetup, ValueFlagsLiveAtTheirBlockBytes)
{
    // Flag bytes run from 20 to 45 with gaps at 26, 31 and 37; -1 means the entry has no flag.
    const int offsets[24] = {-1, 20, 21, 22, 23, 24, 25, 27, 28, 29, 30, 32,
                             33, 34, 35, 36, 38, 39, 40, 41, 42, 43, 44, 45};
    for (int e = 1; e <= NoteValueEntryCount; ++e)
        EXPECT_EQ(RhythmValueFlagOffset(e), offsets[e]) << e;
    EXPECT_EQ(RhythmValueFlagOffset(0), -1);
    EXPECT_EQ(RhythmValueFlagOffset(24), -1);

    TRhythmExerciseSetup b;
    // With 0xAA in every byte, any byte the store writes, and any it should not touch, can be told
    // apart afterwards.
    std::memset(static_cast<void*>(&b), 0xAA, sizeof b);
    StoreRhythmValueSet(Entries({1, 8, 13, 23}), b);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&b);
    EXPECT_EQ(bytes[20], 1);
    // A cleared entry is written as 0 rather than left at 0xAA.
    EXPECT_EQ(bytes[21], 0);
    EXPECT_EQ(bytes[28], 1);
    EXPECT_EQ(bytes[34], 1);
    EXPECT_EQ(bytes[45], 1);
    // The gaps and the bytes around the flags are left alone.
    EXPECT_EQ(bytes[19], 0xAA);
    EXPECT_EQ(bytes[26], 0xAA);
    EXPECT_EQ(bytes[31], 0xAA);
    EXPECT_EQ(bytes[37], 0xAA);
    EXPECT_EQ(bytes[46], 0xAA);
    EXPECT_EQ(RhythmValueSetOfBlock(b), Entries({1, 8, 13, 23}));
}

TEST(RhythmSetup, PrepareRhythmSetupCases)
{
    struct Case {
        const char* name;
        TRhythmValueSet values;
        TTimeSignatureSet signatures;
        bool removeOdd;
        TRhythmValueSet expected;
    };
    const Case cases[] = {
        {"no value allowed gives eighths", 0, Signatures({4}), true, Entries({4})},
        {"no value and no signature", 0, 0, false, Entries({4})},
        {"dotted quarters in 2/4 keep, eighth added", Entries({13}), Signatures({2}), false, Entries({4, 13})},
        {"dotted quarters in 2/4 removed, eighth added", Entries({13}), Signatures({2}), true, Entries({4})},
        {"values longer than the shortest bar go, 3/8 needs eighths", Entries({1, 2, 3}), Signatures({5, 4}), true,
         Entries({3, 4})},
        {"whole notes alone in 3/8 give eighths", Entries({1}), Signatures({5}), true, Entries({4})},
        {"quarter and dotted quarter fit 3/4", Entries({3, 13}), Signatures({3}), true, Entries({3, 13})},
        {"dotted eighth in 4/4 without RemoveOdd adds sixteenth", Entries({3, 14}), Signatures({4}), false,
         Entries({3, 5, 14})},
        {"dotted eighth in 4/4 with RemoveOdd is dropped", Entries({3, 14}), Signatures({4}), true, Entries({3})},
        {"6/8 with dotted quarter alone fits", Entries({13}), Signatures({6}), true, Entries({13})},
        // 3/4 passes on the dotted sixteenth that 4/8 then removes; the second pass gives 3/4 its eighths.
        {"a value removed later is checked again", Entries({15, 23}), Signatures({3, 11, 13}), true, Entries({4, 23})},
        {"entries outside the catalogue are ignored", 0xFF000000u | Entries({3}), Signatures({4}), true, Entries({3})},
    };
    // PrepareRhythmSetup edits the set in place, so each case works on a copy of its input.
    for (const Case& c : cases) {
        TRhythmValueSet v = c.values;
        PrepareRhythmSetup(v, c.signatures, c.removeOdd);
        EXPECT_EQ(v, c.expected) << c.name;
    }
}

TEST(RhythmSetup, ClampBringsFileValuesIntoRange)
{
    TRhythmExerciseSetup b;
    b.Bars = 0;
    b.Changes = 9;
    b.Strictness = 7;
    b.Tempo = 1000;
    b.Swing = 0xFF;
    b.Ties = 5;
    b.Rests = 3;
    b.TimeSignatures[3] = 9;
    b.PlainValues[2] = 200;
    b.Permissions.ToneNaming = 40;
    TRhythmExerciseSetup c = b;
    // Each field above its range drops to its upper bound (Changes 5, Strictness 2, Swing 3, flag
    // bytes 1, ToneNaming 3, Tempo RhythmTempoMax), and Bars 0 rises to 1.
    ClampRhythmSetup(4, c);
    EXPECT_EQ(c.Bars, 1);
    EXPECT_EQ(c.Changes, 5);
    EXPECT_EQ(c.Strictness, 2);
    EXPECT_EQ(int(c.Tempo), RhythmTempoMax);
    EXPECT_EQ(c.Swing, 3);
    EXPECT_EQ(c.Ties, 1);
    EXPECT_EQ(c.Rests, 1);
    EXPECT_EQ(c.TimeSignatures[3], 1);
    EXPECT_EQ(c.PlainValues[2], 1);
    EXPECT_EQ(c.Permissions.ToneNaming, 3);

    struct BarsCase {
        int exercise;
        int bars;
        int expected;
    };
    // The bar cap depends on the exercise: 6 for exercises 4 and 11, 12 for 5 and 6, and values
    // under the cap stay as they are.
    for (BarsCase bc : {BarsCase{4, 200, 6}, {11, 7, 6}, {5, 200, 12}, {6, 12, 12}, {5, 3, 3}}) {
        TRhythmExerciseSetup r;
        r.Bars = static_cast<uint8_t>(bc.bars);
        ClampRhythmSetup(bc.exercise, r);
        EXPECT_EQ(r.Bars, bc.expected) << bc.exercise;
    }
    TRhythmExerciseSetup e;
    e.Ties = 1;
    e.Tempo = 0;
    // A tempo of 0 lies below the range and rises to RhythmTempoMin.
    ClampRhythmSetup(6, e);
    EXPECT_EQ(e.Ties, 0); // no ties in error detection
    EXPECT_EQ(int(e.Tempo), RhythmTempoMin);
}
