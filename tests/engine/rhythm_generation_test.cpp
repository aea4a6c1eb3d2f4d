// Rhythm generation, beaming and swing: invariants over many seeded rhythms, and scripted cases.
#include "rhythm_test_support.h"

#include "platform/dialogs.h"
#include "platform/runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace kv {
namespace {

using test::MakeBlock;
using test::SetNotes;

// Copies one member of every note in list List, from FirstIndex(List) through LastIndex(List),
// into ints, so that bool and small unsigned fields compare directly with std::vector<int>
// expectations.
template <class T> std::vector<int> Field(const tBasicRhythm& r, int List, T TRhythmNote::*field)
{
    std::vector<int> out;
    for (int i = tBasicRhythm::FirstIndex(List); i <= r.LastIndex(List); ++i)
        out.push_back(int(r.Notes[size_t(i)].*field));
    return out;
}

// A random block: some time signatures, some values reconciled with them as the options dialog does.
TRhythmExerciseSetup RandomBlock()
{
    // Value-initialised, so every time signature, value, pattern and option flag starts off.
    TRhythmExerciseSetup b{};
    // Draws one to three signatures. A repeated draw sets the same flag again, so fewer distinct
    // signatures can result.
    const int signatures = 1 + Random(3);
    for (int i = 0; i < signatures; ++i)
        b.TimeSignatures[Random(TimeSignatureCount)] = 1;
    TRhythmValueSet values = 0;
    // Value bits start at 1 + Random(...), so bit 0 is never set. Repeated draws merge into one
    // bit.
    const int count = 1 + Random(6);
    for (int i = 0; i < count; ++i)
        values |= 1u << (1 + Random(NoteValueEntryCount));
    // Reconciles the value set with the chosen signatures before it is stored, as the options
    // dialog does; the last argument is drawn at random so that both branches get exercised.
    PrepareRhythmSetup(values, TimeSignatureSetOfBlock(b), Random(2) == 0);
    StoreRhythmValueSet(values, b);
    b.Bars = uint8_t(1 + Random(12));
    b.Rests = uint8_t(Random(2));
    b.Ties = uint8_t(Random(2));
    b.Swing = uint8_t(Random(2));
    // The second swing bit is added only when PlainValues[4] (value 5, the sixteenth) is enabled.
    if (b.PlainValues[4] && Random(2) == 0)
        b.Swing |= 2;
    return b;
}

// A plain value counts as allowed either when it is enabled directly or when it occurs in one of
// the enabled special patterns. Patterns is indexed 0..7, while SpecialPatterns is indexed 1..8.
bool PlainValueAllowed(const TRhythmExerciseSetup& b, int value)
{
    if (b.PlainValues[value - 1])
        return true;
    for (int s = 1; s <= 8; ++s)
        if (b.Patterns[s - 1])
            for (int i = 0; i < SpecialPatterns[size_t(s)].Count; ++i)
                if (SpecialPatterns[size_t(s)].Values[i] == value)
                    return true;
    return false;
}

// Checks every rule a generated rhythm keeps; returns the first broken one. A rhythm cut short
// (complete false) is checked up to its last complete bar.
std::string BrokenRule(const tBasicRhythm& r, const TRhythmExerciseSetup& b, bool complete)
{
    // Only list 0 is checked. An empty list fails a complete rhythm but passes a cut-short one.
    const int last = r.NoteEnd[0];
    if (last < 1)
        return complete ? "no notes" : "";
    std::map<int, int> barSums;
    std::map<int, std::set<int>> groupBars; // beam group -> bars
    std::map<int, int> groupSizes;
    // p is the tick position where the current note starts, counted from the start of the rhythm.
    // written and played accumulate the notated and swung lengths.
    int p = 0, written = 0, played = 0;
    for (int i = 1; i <= last; ++i) {
        const TRhythmNote& n = r.Notes[size_t(i)];
        const std::string at = " (note " + std::to_string(i) + ")";
        if (n.Ticks != RhythmNoteTicks(n.Value, n.Kind))
            return "ticks" + at;
        if (n.Kind == 0 && !PlainValueAllowed(b, n.Value))
            return "plain value not allowed" + at;
        if (n.Kind == 1 && (n.Value > 5 || !b.Dotted[n.Value - 1]))
            return "dotted value not allowed" + at;
        if (n.Kind == 2) {
            if (n.Value < 2 || n.Value > 5 || !b.Triplets[n.Value - 2])
                return "triplet not allowed" + at;
            // A note at position 1 needs no predecessor. Later positions must follow the previous
            // note's position by one, so 1, 2, 3 is the only accepted run.
            const int expected = n.TripletPos == 1 ? 0 : r.Notes[size_t(i - 1)].TripletPos;
            if (n.TripletPos < 1 || n.TripletPos > 3 || (n.TripletPos > 1 && expected != n.TripletPos - 1))
                return "triplet positions" + at;
            // A triplet group must start on a multiple of its own three-note span within the bar.
            // For example, an eighth triplet of 224 ticks spans 672, so it may start at 0, 672,
            // 1344 or 2016.
            if (n.TripletPos == 1 && (p % r.BarTicks) % (3 * n.Ticks) != 0)
                return "triplet off its grid" + at;
        }
        // The bar number comes from the position before the note. In 4/4 (BarTicks 2688), a note
        // starting at tick 2688 belongs to bar 2.
        if (n.Bar != p / r.BarTicks + 1)
            return "bar number" + at;
        if (n.Rest && i > 1 && r.Notes[size_t(i - 1)].Rest)
            return "two rests in a row" + at;
        // A tie may not fall on the first note, on a rest, or after a rest, and the tied note must
        // start on a beat group's start.
        if (n.Tied && (i == 1 || n.Rest || r.Notes[size_t(i - 1)].Rest || !r.IsGroupStart(p)))
            return "tie" + at;
        if (n.Accent > 3)
            return "accent" + at;
        // Beam groups are checked per note here and per group after the loop: a group may hold
        // only sounding notes of value 4 or shorter, and no member after the first may start on a
        // beat group's start.
        if (n.BeamGroup != 0) {
            if (n.Rest || n.Value < 4)
                return "beamed rest or long note" + at;
            // A beam ends where a note or rest ends on a beat group's start.
            if (groupSizes[n.BeamGroup] > 0 && r.IsGroupStart(p))
                return "beam goes on over a beat group's start" + at;
            groupBars[n.BeamGroup].insert(n.Bar);
            ++groupSizes[n.BeamGroup];
        }
        // Swing may shorten a note but never remove it, so every played length must stay positive.
        if (n.PlayedTicks <= 0)
            return "played length" + at;
        barSums[n.Bar] += n.Ticks;
        p += n.Ticks;
        written += n.Ticks;
        played += n.PlayedTicks;
        // The expected BarEnd is 2 on the last note, 1 where a bar line falls after the note, and
        // 0 otherwise. Four quarters per bar over two bars give 0,0,0,1,0,0,0,2.
        const int barEnd = i == last ? 2 : (p % r.BarTicks == 0 ? 1 : 0);
        if (n.BarEnd != barEnd)
            return "bar end" + at;
    }
    // A single-note rhythm, or one set up without rests, may contain no rest at all.
    if (b.Rests == 0 || last == 1)
        for (int i = 1; i <= last; ++i)
            if (r.Notes[size_t(i)].Rest)
                return "rest where none may be";
    // Only a complete rhythm must have exactly the configured number of bars. A cut-short rhythm
    // also skips the sum check on its last, partial bar.
    if (complete && int(barSums.size()) != r.Bars)
        return "bar count";
    for (const auto& [bar, sum] : barSums)
        if (sum != r.BarTicks && (complete || bar != r.Notes[size_t(last)].Bar))
            return "bar " + std::to_string(bar) + " sums to " + std::to_string(sum);
    // Swing only moves time between notes, so the totals must match.
    if (played != written)
        return "swing changes the total length";
    for (const auto& [group, bars] : groupBars) {
        if (bars.size() != 1)
            return "beam group " + std::to_string(group) + " crosses a bar line";
        if (groupSizes[group] < 2)
            return "beam group " + std::to_string(group) + " of one note";
    }
    // The flag must agree with the first note being a rest that fills a whole bar.
    const bool barRest = r.Notes[1].Rest && r.Notes[1].Ticks == r.BarTicks;
    if (bool(r.StartsWithBarRest) != barRest)
        return "StartsWithBarRest";
    return {};
}

// Each seed builds its own random setup, so a failure can be reproduced from the seed reported in
// the message.
TEST(RhythmGeneration, ManySeededRhythmsKeepEveryRule)
{
    // Random setups, reconciled as the options dialog does. Generation places pattern after pattern
    // without going back, so a few odd setups run into a place no pattern fits: that is reported
    // once and the rhythm stays short.
    int cutShort = 0;
    std::set<int> signaturesSeen;
    for (uint64_t seed = 1; seed <= 1500; ++seed) {
        RandomSeed(seed);
        const TRhythmExerciseSetup block = RandomBlock();
        tBasicRhythm r;
        r.ApplySetup(block);
        // The scripted dialogs are in place before GenerateRhythm, so a report of an unfitting
        // place is recorded instead of being shown.
        ScopedScriptedDialogs dialogs;
        r.GenerateRhythm();
        // Completion is judged only by whether any message appeared.
        const bool complete = dialogs.shown().empty();
        if (!complete) {
            ++cutShort;
            ASSERT_EQ(dialogs.shown().size(), 1u) << "seed " << seed;
            // The only message allowed is text 942. Anything else fails the seed.
            ASSERT_EQ(dialogs.shown()[0].text, RhythmText(942)) << "seed " << seed;
        }
        const std::string broken = BrokenRule(r, block, complete);
        ASSERT_EQ(broken, "") << "seed " << seed << ", time signature " << int(r.CurrentTimeSignature);
        signaturesSeen.insert(r.CurrentTimeSignature);
    }
    // 75 of 1500 seeds is the 5 % bound.
    EXPECT_LT(cutShort, 75); // under 5 %
    // The random setups must reach each of the 14 time signatures at least once.
    EXPECT_EQ(signaturesSeen.size(), 14u);
}

TEST(RhythmGeneration, UsualSetupsFillEveryTimeSignature)
{
    const test::TBlockSpec setups[] = {
        {.Plain = {3, 4}, .Bars = 12, .Rests = true, .Ties = true, .Swing = 1},
        {.Plain = {1, 2, 3, 4, 5, 6}, .Bars = 12, .Rests = true, .Ties = true, .Swing = 3},
        {.Plain = {3, 4}, .Triplets = {4}, .Dotted = {3}, .Patterns = {1, 8}, .Bars = 12, .Rests = true},
        {.Plain = {3, 4, 5}, .Triplets = {5}, .Dotted = {3, 4}, .Patterns = {3, 5}, .Bars = 12, .Ties = true},
    };
    // Every setup is run against every time signature with 25 seeds each. Unlike the random
    // blocks, none of these may be cut short.
    for (const test::TBlockSpec& setup : setups)
        for (int signature = 1; signature <= TimeSignatureCount; ++signature)
            for (uint64_t seed = 1; seed <= 25; ++seed) {
                RandomSeed(seed);
                test::TBlockSpec shape = setup;
                shape.TimeSignatures = {signature};
                TRhythmExerciseSetup block = MakeBlock(shape);
                // The values go through the same reconciliation as the dialog, with the last
                // argument fixed to true.
                TRhythmValueSet values = RhythmValueSetOfBlock(block);
                PrepareRhythmSetup(values, TimeSignatureSetOfBlock(block), true);
                StoreRhythmValueSet(values, block);
                tBasicRhythm r;
                r.ApplySetup(block);
                ScopedScriptedDialogs dialogs;
                r.GenerateRhythm();
                ASSERT_TRUE(dialogs.shown().empty())
                    << "setup " << (&setup - setups) << ", signature " << signature << ", seed " << seed;
                ASSERT_EQ(BrokenRule(r, block, true), "") << "signature " << signature << ", seed " << seed;
            }
}

// Compound time is read in its groups of three beat notes (the dotted quarters of 6/8): a note lies
// inside one group, or starts and ends on a group's start; never "eighth, eighth, half" in 6/8.
TEST(RhythmGeneration, CompoundTimeKeepsItsGroupsOfThree)
{
    for (int signature : {6, 10, 11}) { // 6/8, 9/8, 12/8
        for (uint64_t seed = 1; seed <= 150; ++seed) {
            RandomSeed(seed);
            tBasicRhythm r;
            r.ApplySetup(MakeBlock({.TimeSignatures = {signature}, .Plain = {2, 3, 4}, .Dotted = {2, 3}, .Bars = 4}));
            ScopedScriptedDialogs dialogs;
            r.GenerateRhythm();
            ASSERT_TRUE(dialogs.shown().empty());
            // A group is three beat notes, e.g. 1008 ticks when the beat note is a 336-tick
            // eighth.
            const int group = 3 * r.BeatTicks;
            int p = 0;
            for (int i = 1; i <= r.LastIndex(0); ++i) {
                const int start = p % r.BarTicks, end = start + r.Notes[size_t(i)].Ticks;
                p += r.Notes[size_t(i)].Ticks;
                // end is exclusive, hence end - 1. An eighth at 0 and another at 336, then a half
                // from 672 to 2016: 672 / 1008 = 0 but 2015 / 1008 = 1, and 672 is not a group
                // start, so the half fails.
                const bool inside = start / group == (end - 1) / group;
                const bool onGroups = start % group == 0 && end % group == 0;
                ASSERT_TRUE(inside || onGroups) << "signature " << signature << ", seed " << seed << ", note " << i
                                                << " from " << start << " to " << end;
            }
        }
    }
}

TEST(RhythmGeneration, QuartersInFourFour)
{
    tBasicRhythm r;
    r.ApplySetup(MakeBlock({.TimeSignatures = {4}, .Plain = {3}, .Bars = 2}));
    r.GenerateRhythm();
    ASSERT_EQ(r.NoteEnd[0], 8);
    // Bar starts get accent 3 and the other quarters 2. Quarters are never beamed, and each one
    // lands on a pulse.
    EXPECT_EQ(Field(r, 0, &TRhythmNote::Accent), (std::vector<int>{3, 2, 2, 2, 3, 2, 2, 2}));
    EXPECT_EQ(Field(r, 0, &TRhythmNote::BeamGroup), std::vector<int>(8, 0));
    EXPECT_EQ(Field(r, 0, &TRhythmNote::BarEnd), (std::vector<int>{0, 0, 0, 1, 0, 0, 0, 2}));
    EXPECT_EQ(Field(r, 0, &TRhythmNote::OnPulse), std::vector<int>(8, 1));
}

// Starting positions in the bar of the first notes of the patterns whose first note is a triplet.
std::set<int> TripletStarts(const tBasicRhythm& r)
{
    // p % BarTicks gives each start relative to its own bar, so starts from different bars
    // collapse into one set.
    std::set<int> out;
    int p = 0;
    for (int i = 1; i <= r.NoteEnd[0]; ++i) {
        if (r.Notes[size_t(i)].TripletPos == 1)
            out.insert(p % r.BarTicks);
        p += r.Notes[size_t(i)].Ticks;
    }
    return out;
}

TEST(RhythmGeneration, EighthTripletsBeginOnQuarters)
{
    int triplets = 0;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        RandomSeed(seed);
        tBasicRhythm r;
        r.ApplySetup(MakeBlock({.TimeSignatures = {2}, .Plain = {4}, .Triplets = {4}, .Bars = 4}));
        r.GenerateRhythm();
        for (int start : TripletStarts(r)) {
            // In 2/4 a quarter is 672 ticks, so every triplet group must start on a quarter.
            EXPECT_EQ(start % 672, 0) << "seed " << seed;
            ++triplets;
        }
    }
    // Guards against the loop passing simply because no triplet was ever generated.
    EXPECT_GT(triplets, 0);
}

TEST(RhythmGeneration, SyncopationStartsOnAHalfNote)
{
    // With only the syncopation allowed the whole bar is made of it: on beats 1 and 3.
    tBasicRhythm r;
    r.ApplySetup(MakeBlock({.TimeSignatures = {4}, .Patterns = {8}, .Bars = 2}));
    ScopedScriptedDialogs dialogs;
    r.GenerateRhythm();
    EXPECT_TRUE(dialogs.shown().empty());
    // The pattern's values 4, 3, 4 fill a half bar, so two bars hold it four times.
    EXPECT_EQ(Field(r, 0, &TRhythmNote::Value), (std::vector<int>{4, 3, 4, 4, 3, 4, 4, 3, 4, 4, 3, 4}));
}

TEST(RhythmGeneration, ForcedLastValueEndsTheRhythm)
{
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        RandomSeed(seed);
        tBasicRhythm r;
        r.ApplySetup(MakeBlock({.TimeSignatures = {4}, .Plain = {2, 3, 4}, .Dotted = {3}, .Bars = 2}));
        r.ForcedLastValue = 2;
        ScopedScriptedDialogs dialogs;
        r.GenerateRhythm();
        // Whatever came before, the last note is of the forced value once a half note is left.
        int p = 0;
        for (int i = 1; i <= r.NoteEnd[0]; ++i) {
            // 2 × 2688 − 1344 = 4032 is where exactly a half note remains; the note starting there
            // must be the forced half.
            if (p == 2 * 2688 - 1344) {
                EXPECT_EQ(r.Notes[size_t(i)].Value, 2) << "seed " << seed;
            }
            p += r.Notes[size_t(i)].Ticks;
        }
        // Two full 4/4 bars total 5376 ticks for every seed.
        EXPECT_EQ(p, 2 * 2688);
    }
}

TEST(RhythmGeneration, NoPatternFitsIsReportedAndTheRhythmStaysShort)
{
    // Quarters only, but the melody wants a half note last: the rhythm stops a half note short.
    tBasicRhythm r;
    // A single bar with quarters only: the two quarters before the forced half are placed, and
    // then no pattern can give the half.
    r.ApplySetup(MakeBlock({.TimeSignatures = {4}, .Plain = {3}, .Bars = 1}));
    r.ForcedLastValue = 2;
    ScopedScriptedDialogs dialogs;
    r.GenerateRhythm();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, RhythmText(942));
    ASSERT_EQ(r.NoteEnd[0], 2);
    // The cut-short rhythm still marks its last note as the end.
    EXPECT_EQ(r.Notes[2].BarEnd, 2);
}

TEST(RhythmGeneration, RestsAndTiesFromTheScript)
{
    tBasicRhythm r;
    r.ApplySetup(MakeBlock({.TimeSignatures = {4}, .Plain = {4}, .Bars = 1, .Rests = true, .Ties = true}));
    // Random calls: the time signature; then per note the pattern, the rest (of 8) and, for a note
    // on a beat after a sounding note, the tie (of 2).
    ScopedRandomScript script({0, /*1*/ 0, 0, /*2*/ 0, 0, /*3*/ 0, 3, 0, /*4*/ 0, 3, /*5*/ 0, 3, 1,
                               /*6*/ 0, 0, /*7*/ 0, 3, /*8*/ 0, 3});
    // Tracing the script: a draw of 0 makes a rest or a tie. Note 1 becomes a rest. Note 2 draws 0
    // too, but a second rest is refused. Note 3, on a beat after a sounding note, draws 0 for its
    // tie. Note 5 draws 1 and stays untied. Note 7, after the rest at note 6, gets no tie draw.
    r.GenerateRhythm();
    ASSERT_EQ(r.NoteEnd[0], 8);
    // Exactly 19 draws must be consumed, which shows that off-beat notes and notes after a rest
    // skip the tie draw.
    EXPECT_EQ(script.calls(), 19);
    // The second rest in a row is refused; a note after a rest is never tied.
    EXPECT_EQ(Field(r, 0, &TRhythmNote::Rest), (std::vector<int>{1, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(Field(r, 0, &TRhythmNote::Tied), (std::vector<int>{0, 0, 1, 0, 0, 0, 0, 0}));
}

TEST(RhythmGeneration, SwingShiftsOffBeatEighths)
{
    struct {
        const char* name;
        int swing;
        std::initializer_list<const char*> notes;
        std::vector<int> played;
    } cases[] = {
        {"eighths", 1, {"8", "8", "h."}, {448, 224, 2016}},
        {"eighths with sixteenths", 3, {"8", "8", "h."}, {504, 168, 2016}},
        {"sixteenths only", 2, {"16", "16", "16", "16", "h."}, {224, 112, 224, 112, 2016}},
        {"no swing", 0, {"8", "8", "h."}, {336, 336, 2016}},
        {"triplets are not swung", 1, {"8t", "8t", "8t", "h."}, {224, 224, 224, 2016}},
        {"a sixteenth on the beat before an eighth", 1, {"16", "8.", "h."}, {224, 448, 2016}},
        {"a sixteenth on the last sixteenth after an eighth", 1, {"8.", "16", "h."}, {448, 224, 2016}},
    };
    for (const auto& c : cases) {
        tBasicRhythm r;
        r.Swing = uint8_t(c.swing);
        SetNotes(r, c.notes);
        // Swing 1 turns an even pair 336 + 336 into 448 + 224, and swing 3 into 504 + 168. The
        // triplets and the cases starting with a sixteenth and a dotted eighth keep their notated
        // lengths.
        EXPECT_EQ(Field(r, 0, &TRhythmNote::PlayedTicks), c.played) << c.name;
    }
}

TEST(RhythmGeneration, BeamsByBeat)
{
    struct {
        const char* name;
        int signature;
        std::initializer_list<const char*> notes;
        std::vector<int> groups;
        std::vector<int> breaks;
    } cases[] = {
        {"eighths pair per beat", 4, {"8", "8", "8", "8", "h"}, {1, 1, 2, 2, 0}, {1, 0, 1, 0, 0}},
        {"a lone eighth is not beamed", 4, {"8", "q", "8", "h"}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"a rest inside a beat", 4, {"16", "r16", "8", "h."}, {1, 0, 1, 0}, {1, 0, 0, 0}},
        {"sixteenths break at the eighth", 4, {"16", "16", "16", "16", "h."}, {1, 1, 1, 1, 0}, {1, 0, 1, 0, 0}},
        {"6/8 beams three eighths", 6, {"8", "8", "8", "8", "8", "8"}, {1, 1, 1, 2, 2, 2}, {1, 1, 1, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        tBasicRhythm r;
        r.SelectTimeSignature(c.signature);
        SetNotes(r, c.notes);
        // BeamBreak marks the notes where the inner beams stop, e.g. after each pair of sixteenths
        // in 4/4.
        EXPECT_EQ(Field(r, 0, &TRhythmNote::BeamGroup), c.groups) << c.name;
        EXPECT_EQ(Field(r, 0, &TRhythmNote::BeamBreak), c.breaks) << c.name;
    }
}

TEST(RhythmGeneration, BeamingAFullFirstListLeavesTheSecondAlone)
{
    tBasicRhythm r;
    // Fills list 0 to capacity with 32nds, 32 to a bar, so every bar can be beamed.
    for (int i = 1; i <= RhythmListCapacity; ++i) {
        TRhythmNote n = test::ParseNote("32");
        n.Bar = uint8_t((i - 1) / 32 + 1);
        n.BarEnd = i % 32 == 0;
        r.Notes[size_t(i)] = n;
    }
    r.NoteEnd[0] = RhythmListCapacity;
    // The two slots just past the first list belong to the second list. Their preset group 7 shows
    // whether GroupBeams(0) writes beyond its own list.
    r.Notes[RhythmListCapacity + 1].BeamGroup = 7;
    r.Notes[RhythmListCapacity + 2].BeamGroup = 7;
    r.GroupBeams(0);
    EXPECT_EQ(r.Notes[RhythmListCapacity + 1].BeamGroup, 7);
    EXPECT_EQ(r.Notes[RhythmListCapacity + 2].BeamGroup, 7);
    // The second list, full, stays inside the notes.
    r.NoteEnd[1] = 2 * RhythmListCapacity;
    r.GroupBeams(1);
    r.ApplySwing(1);
}

} // namespace
} // namespace kv
