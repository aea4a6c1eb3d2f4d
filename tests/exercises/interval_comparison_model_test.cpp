// Interval comparison logic: the setup block, generated question pairs over many seeded runs, the
// larger interval and the marks, and the playback sequence on a recording sequencer.
#include "exercises/interval_comparison.h"

#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/settings.h"
#include "core/tone_naming.h"
#include "platform/runtime.h"
#include "pitch_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

using namespace kv;
using namespace kv::pitchtest;

namespace {

TItemExerciseSetup Block(std::initializer_list<int> items)
{
    TItemExerciseSetup b{};
    for (int i : items)
        b.Items[i - 1] = 1;
    b.RangeChoice = 16;
    b.Keys.LowerLimit = 60;
    b.Keys.UpperLimit = 72;
    return b;
}

int Mod12(int n) { return ((n % 12) + 12) % 12; }

} // namespace

TEST(IntervalComparisonSetup, PlayStylesRangeAndIntervals)
{
    const TDefinitionsTable& table = DefaultDefinitions();
    TIntervalComparison m;
    TItemExerciseSetup b = Block({1, 5, 8, 13, 40});
    b.PlayUp = 1;
    b.PlayDown = 1;
    b.Keys.LowerLimit = 50;
    b.Keys.UpperLimit = 70;
    m.ApplySetup(b, table);
    EXPECT_EQ(m.PlayStyleCount, 2);
    EXPECT_EQ(m.PlayStyles[0], PlayUpHeld);
    EXPECT_EQ(m.PlayStyles[1], PlayDownHeld);
    EXPECT_EQ(m.LowestTone, 50);
    EXPECT_EQ(m.ToneSpan, 20);
    ASSERT_EQ(m.IntervalCount, 4); // item flags beyond 37 are not read
    const int sizes[] = {0, 4, 7, 12};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.Intervals[size_t(i)].Count, 2);
        EXPECT_EQ(m.Intervals[size_t(i)].Tones[0].pitch, 0) << "relative to C";
        EXPECT_EQ(m.Intervals[size_t(i)].Tones[1].pitch, sizes[i]);
    }
    EXPECT_EQ(m.Intervals[1].Name, NameText(ItemName(table, DefinitionKind::Intervals, 5)));

    // No style flag: together; no key block: the preset range.
    b.PlayUp = b.PlayDown = 0;
    b.RangeChoice = 1; // two octaves, roots 50..73
    m.ApplySetup(b, table);
    EXPECT_EQ(m.PlayStyleCount, 1);
    EXPECT_EQ(m.PlayStyles[0], PlayTogether);
    EXPECT_EQ(m.LowestTone, 50);
    EXPECT_EQ(m.ToneSpan, 23);

    // A definition without two tones has no size and is left out.
    TDefinitionsTable t = table;
    ItemCount(t, DefinitionKind::Intervals, 5) = 1;
    ItemCount(t, DefinitionKind::Intervals, 8) = 0;
    m.ApplySetup(b, t);
    EXPECT_EQ(m.IntervalCount, 2);
}

TEST(IntervalComparisonGeneration, FewerThanTwoIntervalsMakeNoQuestion)
{
    TIntervalComparison m;
    m.ApplySetup(Block({5}), DefaultDefinitions());
    EXPECT_FALSE(m.Generate());
    m.ApplySetup(Block({}), DefaultDefinitions());
    EXPECT_FALSE(m.Generate());
    EXPECT_EQ(m.CountA, 0);
}

TEST(IntervalComparisonGeneration, SeededRunsObeyTheSetup)
{
    struct Case {
        bool sameRoot;
        std::vector<int> items;
        uint8_t low, high;
    };
    const Case cases[] = {
        {false, {1, 5, 8, 13}, 60, 72}, {true, {2, 3, 4, 10, 20, 37}, 48, 83}, {false, {1, 37}, 55, 56}};
    for (const Case& c : cases) {
        TItemExerciseSetup b{};
        for (int i : c.items)
            b.Items[i - 1] = 1;
        b.RangeChoice = 16;
        b.Keys.LowerLimit = c.low;
        b.Keys.UpperLimit = c.high;
        b.PlayTogether = b.PlayUp = b.PlayDown = 1;
        b.SameRoot = c.sameRoot;
        TIntervalComparison m;
        m.ApplySetup(b, DefaultDefinitions());
        std::set<int> seenA, seenB, styles;
        for (int seed = 1; seed <= 400; ++seed) {
            RandomSeed(uint64_t(seed));
            ASSERT_TRUE(m.Generate());
            SCOPED_TRACE(seed);
            ASSERT_NE(m.IndexA, m.IndexB);
            ASSERT_GE(m.IndexA, 1);
            ASSERT_LE(m.IndexA, m.IntervalCount);
            ASSERT_GE(m.IndexB, 1);
            ASSERT_LE(m.IndexB, m.IntervalCount);
            seenA.insert(m.IndexA);
            seenB.insert(m.IndexB);
            styles.insert(m.PlayStyle);
            const int rootA = m.TonesA[0].note, rootB = m.TonesB[0].note;
            for (int root : {rootA, rootB}) {
                EXPECT_GE(root, c.low);
                EXPECT_LT(root, std::max<int>(c.high, c.low + 1));
            }
            if (c.sameRoot) {
                EXPECT_EQ(rootA, rootB);
            }
            EXPECT_EQ(m.SizeA(), m.Intervals[m.IndexA - 1].Tones[1].pitch);
            EXPECT_EQ(m.SizeB(), m.Intervals[m.IndexB - 1].Tones[1].pitch);
            EXPECT_EQ(m.RangeLow, std::min(rootA, rootB));
            EXPECT_EQ(m.RangeHigh, std::max<int>(m.TonesA[1].note, m.TonesB[1].note));
            // Every tone is spelled: its letter plus its accidental gives its pitch.
            for (const auto* tones : {m.TonesA.data(), m.TonesB.data()})
                for (int i = 0; i < 2; ++i) {
                    const TQuestionTone& t = tones[i];
                    EXPECT_EQ(Mod12(t.note + t.accidental), StepSemitones[t.keyStep]);
                    EXPECT_EQ(t.noteValue, 1);
                    EXPECT_EQ(t.barEnd, i == 1 ? 1 : 0);
                    if (t.note >= 64) { // above the lowest open string of any tuning
                        EXPECT_NE(t.guitarString, 0) << int(t.note);
                    }
                }
        }
        EXPECT_EQ(seenA.size(), c.items.size());
        EXPECT_EQ(seenB.size(), c.items.size());
        EXPECT_EQ(styles, (std::set<int>{PlayTogether, PlayUpHeld, PlayDownHeld}));
    }
}

// Over a black key the root takes the name that leaves the interval the fewer accidentals, the flat
// one on a tie; each interval of a pair that shares its root is read on its own.
TEST(IntervalComparisonGeneration, SpellingReadsTheRootByItsInterval)
{
    TIntervalComparison m;
    TItemExerciseSetup b = Block({4, 5}); // minor and major third
    b.SameRoot = 1;
    m.ApplySetup(b, DefaultDefinitions());
    ScopedRandomScript script({1, 0, 0, 1}); // root 61, style, A = item 4, B = item 5
    ASSERT_TRUE(m.Generate());
    EXPECT_EQ(m.TonesA[0].note, 61);
    EXPECT_EQ(m.TonesA[0].accidental, -1); // C sharp
    EXPECT_EQ(m.TonesA[1].note, 64);
    EXPECT_EQ(m.TonesA[1].accidental, 0); // E
    EXPECT_EQ(m.TonesB[0].accidental, 1); // D flat
    EXPECT_EQ(m.TonesB[1].note, 65);
    EXPECT_EQ(m.TonesB[1].accidental, 0); // F
    EXPECT_EQ(m.TonesB[1].keyStep, 3);
}

// Every interval over every root of the octave: the tones stand on the root's letter and the
// letter the definition gives them above it; over a black key the root is the sharp or the flat
// name, whichever leaves the fewer accidentals, the flat on a tie (Bb-Db, never A#-C#).
TEST(IntervalComparisonGeneration, EveryIntervalOverEveryRoot)
{
    constexpr int kLetterPitch[7] = {0, 2, 4, 5, 7, 9, 11};
    auto letterOf = [&](int pc) {
        for (int l = 0; l < 7; ++l)
            if (kLetterPitch[l] == Mod12(pc))
                return l;
        return -1;
    };
    // Accidental of a note written on letter l (flats positive).
    auto accidentalOn = [&](int note, int l) {
        int a = Mod12(kLetterPitch[l] - note);
        return a > 6 ? a - 12 : a;
    };
    const TDefinitionsTable& table = DefaultDefinitions();
    std::vector<int> all;
    for (int i = 1; i <= 37; ++i)
        all.push_back(i);
    TIntervalComparison m;
    TItemExerciseSetup b{};
    for (int i : all)
        b.Items[i - 1] = 1;
    b.RangeChoice = 16;
    b.Keys.LowerLimit = 60;
    b.Keys.UpperLimit = 72;
    b.SameRoot = 1;
    m.ApplySetup(b, table);
    ASSERT_GT(m.IntervalCount, 20);
    int flats = 0, sharps = 0;
    for (int root = 0; root < 12; ++root) {
        for (int i = 0; i < m.IntervalCount; ++i) {
            ScopedRandomScript script({root, 0, i, (i + 1) % m.IntervalCount});
            ASSERT_TRUE(m.Generate());
            ASSERT_EQ(m.TonesA[0].note, 60 + root);
            const TIntervalEntry& e = m.Intervals[size_t(i)];
            // The two readings of the root, and the accidentals each leaves.
            const int natural = letterOf(root);
            const int flatLetter = natural >= 0 ? natural : letterOf(root + 1);
            const int sharpLetter = natural >= 0 ? natural : letterOf(root - 1);
            auto cost = [&](int rootLetter) {
                int sum = 0;
                for (int t = 0; t < e.Count; ++t) {
                    const int defLetter = letterOf(e.Tones[size_t(t)].pitch + e.Tones[size_t(t)].accidental);
                    sum += std::abs(accidentalOn(60 + root + e.Tones[size_t(t)].pitch, (rootLetter + defLetter) % 7));
                }
                return sum;
            };
            const int expected = cost(sharpLetter) < cost(flatLetter) ? sharpLetter : flatLetter;
            if (natural < 0)
                ++(expected == flatLetter ? flats : sharps);
            for (int t = 0; t < e.Count; ++t) {
                const TQuestionTone& q = m.TonesA[size_t(t)];
                const int defLetter = letterOf(e.Tones[size_t(t)].pitch + e.Tones[size_t(t)].accidental);
                const int letter = (expected + defLetter) % 7;
                EXPECT_EQ(letterOf(q.note + q.accidental), letter) << e.Name << " over " << root << " tone " << t;
                EXPECT_EQ(q.accidental, accidentalOn(q.note, letter)) << e.Name << " over " << root << " tone " << t;
            }
        }
    }
    EXPECT_GT(flats, 0);
    EXPECT_GT(sharps, 0);

    // The minor third over B-flat.
    TItemExerciseSetup thirds = Block({4, 5});
    thirds.SameRoot = 1;
    m.ApplySetup(thirds, table);
    ScopedRandomScript script({10, 0, 0, 1});
    ASSERT_TRUE(m.Generate());
    EXPECT_EQ(m.TonesA[0].accidental, 1); // B flat
    EXPECT_EQ(m.TonesA[1].note, 73);
    EXPECT_EQ(m.TonesA[1].accidental, 1); // D flat
}

TEST(IntervalComparisonGeneration, HighRootsStayMidiNotes)
{
    TIntervalComparison m;
    TItemExerciseSetup b = Block({1, 37});
    b.Keys.LowerLimit = 110;
    b.Keys.UpperLimit = 127;
    m.ApplySetup(b, DefaultDefinitions());
    for (int seed = 1; seed <= 50; ++seed) {
        RandomSeed(uint64_t(seed));
        ASSERT_TRUE(m.Generate());
        for (int i = 0; i < 2; ++i) {
            EXPECT_GT(m.TonesA[size_t(i)].note, 0);
            EXPECT_GT(m.TonesB[size_t(i)].note, 0);
        }
    }
}

TEST(IntervalComparisonMarking, LargerIsRightEqualSizesMakeBRight)
{
    TIntervalComparison m;
    m.ApplySetup(Block({5, 8}), DefaultDefinitions());
    for (int seed = 1; seed <= 40; ++seed) {
        RandomSeed(uint64_t(seed));
        m.Generate();
        const uint8_t larger = m.SizeA() > m.SizeB() ? 1 : 2;
        EXPECT_EQ(m.LargerInterval(), larger);
    }

    // Two definitions of one size: B is always right.
    TDefinitionsTable t = DefaultDefinitions();
    ItemEntry(t, DefinitionKind::Intervals, 2) = ItemEntry(t, DefinitionKind::Intervals, 3);
    m.ApplySetup(Block({2, 3}), t);
    for (int seed = 1; seed <= 20; ++seed) {
        RandomSeed(uint64_t(seed));
        m.Generate();
        EXPECT_EQ(m.SizeA(), m.SizeB());
        EXPECT_EQ(m.LargerInterval(), 2);
    }
    EXPECT_TRUE(m.Mark(2));
    EXPECT_FALSE(m.Mark(1));
    EXPECT_FALSE(m.Mark(0)); // a time-out is always wrong
}

TEST(IntervalComparisonMarking, MarksAndBBehindA)
{
    TIntervalComparison m;
    m.ApplySetup(Block({5, 8}), DefaultDefinitions());
    ScopedRandomScript script({0, 2, 0, 1, 0}); // roots 60 and 62, A = fifth, B = third
    ASSERT_TRUE(m.Generate());
    ASSERT_EQ(m.SizeA(), 7);
    EXPECT_FALSE(m.Mark(2));
    EXPECT_EQ(m.CorrectAnswer, 1);
    EXPECT_EQ(m.TonesA[0].mark, 2);
    EXPECT_EQ(m.TonesA[1].mark, 2);
    EXPECT_EQ(m.TonesA[2].note, 62);
    EXPECT_EQ(m.TonesA[3].note, 66);
    EXPECT_EQ(m.TonesA[2].mark, 3);
    EXPECT_EQ(m.TonesA[3].mark, 3);
}

TEST(IntervalComparisonPlayback, QuestionAndSingleReplaysAsEvents)
{
    TPitchPlayback pb(ExIntervalComparison);
    Settings.Tempo = 90; // a tick lasts one millisecond
    TIntervalComparison m;
    m.ApplySetup(Block({1, 5, 8}), DefaultDefinitions());
    ScopedRandomScript script({0, 2, 0, 1, 2}); // roots 60, 62; together; A third, B fifth
    ASSERT_TRUE(m.Generate());
    const std::vector<std::string> a = {"on 0 60 70", "on 0 64 70", "wait 1344", "off 0 60 0", "off 0 64 0"};
    const std::vector<std::string> b = {"on 0 62 70", "on 0 69 70", "wait 1344", "off 0 62 0", "off 0 69 0"};
    auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };

    m.QueueQuestion(*pb.Out, pb.Seq, NewQuestionPauseMs, Settings.Tempo, false);
    EXPECT_EQ(pb.Seq.Calls.front(), "stop");
    EXPECT_EQ(pb.Seq.Track(1), join({a, {"wait 400", "cue 41"}, b, {"cue 42", "cue 45"}}));
    EXPECT_TRUE(pb.Seq.Track(2).empty());

    // A repeat pauses 800 ms; with a time limit cue 47 comes before the end.
    pb.Seq.Calls.clear();
    m.QueueQuestion(*pb.Out, pb.Seq, RepeatPauseMs, Settings.Tempo, true);
    EXPECT_EQ(pb.Seq.Track(1), join({a, {"wait 800", "cue 41"}, b, {"cue 42", "cue 47", "cue 45"}}));

    // The pause lasts its milliseconds at any tempo.
    pb.Seq.Calls.clear();
    m.QueueQuestion(*pb.Out, pb.Seq, NewQuestionPauseMs, 180, false);
    EXPECT_EQ(pb.Seq.Track(1)[5], "wait 800");

    pb.Seq.Calls.clear();
    m.QueueSingle(*pb.Out, 2);
    EXPECT_EQ(pb.Seq.Track(1), join({b, {"cue 45"}}));

    // Held styles: up with both tones held and released together.
    m.PlayStyle = PlayUpHeld;
    pb.Seq.Calls.clear();
    m.QueueSingle(*pb.Out, 1);
    EXPECT_THAT(pb.Seq.Track(1),
                ::testing::ElementsAre("on 0 60 70", "wait 622", "on 0 64 70", "wait 622", "wait 622", "off 0 60 0",
                                       "off 0 64 0", "cue 45"));
}
