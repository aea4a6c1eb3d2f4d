// The pitch screens' question model: the kind table, item and key lists from the setup blocks, the
// question bag and generation (items, keys, range, spelling) over many seeded runs.
#include "exercises/pitch_question.h"

#include "core/exercise_numbers.h"

#include "core/definitions.h"
#include "core/exercise_setup.h"
#include "core/tone_naming.h"
#include "platform/runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace kv;
using ::testing::ElementsAre;

namespace {

struct TModel {
    TExerciseSetupRec Setup = DefaultExerciseSetup();
    TDefinitionsTable Table = DefaultDefinitions();
    TPitchQuestion Q;
    explicit TModel(uint8_t kind)
        : Q(kind)
    { }
    TItemExerciseSetup& Block()
    {
        TItemExerciseSetup* b = ItemBlockOf(Setup, PitchKinds[Q.Kind].Exercise);
        if (!b)
            throw std::logic_error("no item block");
        return *b;
    }
    void Apply() { Q.ApplySetup(Setup, Table); }
};

// A block asking every built-in item of the kind in all keys, with the key block in force.
void AskEverything(TItemExerciseSetup& b, int items, uint8_t position, uint8_t low = 48, uint8_t high = 72)
{
    std::fill(std::begin(b.Items), std::end(b.Items), 0);
    std::fill(b.Items, b.Items + items, 1);
    b.PlayTogether = b.PlayUp = b.PlayDown = 1;
    b.RangeChoice = 16;
    std::fill(std::begin(b.Keys.KeyFlags), std::end(b.Keys.KeyFlags), 1);
    b.Keys.KeyOrder = 0;
    b.Keys.RootToneMode = 0;
    b.Keys.Position = position;
    b.Keys.LowerLimit = low;
    b.Keys.UpperLimit = high;
}

// The written letter of a question tone agrees with its key step, and its accidental is at most double.
void ExpectSpelled(const TQuestionTone& t, int key, int minor, const std::string& where)
{
    const int letter = (TonicSteps(key + 3 * minor) + t.keyStep) % 7;
    EXPECT_EQ(((t.note + t.accidental) % 12 + 12) % 12, StepSemitones[size_t(letter)]) << where;
    EXPECT_LE(std::abs(int(t.accidental)), 2) << where;
}

} // namespace

TEST(PitchKinds, EachPitchScreenHasItsOwnKind)
{
    for (int e = -1; e <= 13; ++e) {
        SCOPED_TRACE(e);
        const int k = PitchKindOfExercise(e);
        EXPECT_EQ(k >= 0, IsPitchScreen(e));
        if (k >= 0) {
            EXPECT_EQ(PitchKinds[size_t(k)].Exercise, e);
            EXPECT_EQ(PitchKinds[size_t(k)].Kind, k);
        }
    }
}

TEST(PitchKinds, BuiltInItemsAreTheCatalogues)
{
    // The catalogue a student is offered: 27 chords, 26 inversions, 37 intervals, 31 scales; the
    // progressions are all the user's own.
    EXPECT_EQ(TPitchQuestion(KindChordID).FixedItemCount, 27);
    EXPECT_EQ(TPitchQuestion(KindChordInvID).FixedItemCount, 26);
    EXPECT_EQ(TPitchQuestion(KindIntervalID).FixedItemCount, 37);
    EXPECT_EQ(TPitchQuestion(KindScaleID).FixedItemCount, 31);
    EXPECT_EQ(TPitchQuestion(KindChordProgID).FixedItemCount, 0);
    for (uint8_t k = 0; k < PitchKindCount; ++k) {
        const TPitchQuestion q(k);
        EXPECT_EQ(q.QuestionTones.size(), size_t(q.ToneCapacity)) << int(k);
    }
}

TEST(PitchSetup, DefaultSetupsOfTheKinds)
{
    TModel chords(KindChordID);
    chords.Apply();
    EXPECT_THAT(chords.Q.ItemList, ElementsAre(1, 2));
    EXPECT_THAT(chords.Q.KeyList, ElementsAre(-1, 0, 1));
    EXPECT_EQ(chords.Q.PlayStyleCount, 2);
    EXPECT_EQ(chords.Q.PlayStyles[0], 5); // up and down become held styles
    EXPECT_EQ(chords.Q.PlayStyles[1], 6);
    EXPECT_EQ(chords.Q.LowestTone, 53);
    EXPECT_EQ(chords.Q.ToneSpan, 19);
    EXPECT_EQ(chords.Q.BagFill, 4);

    TModel scales(KindScaleID);
    scales.Block().PlayUp = 1;
    scales.Block().Keys.Position = 1;
    scales.Block().RangeChoice = 16;
    scales.Apply();
    EXPECT_EQ(scales.Q.PositionMode, 4); // always the root of the key
    for (int i = 0; i < scales.Q.PlayStyleCount; ++i)
        EXPECT_LE(scales.Q.PlayStyles[size_t(i)], 2); // not remapped

    TModel sing(KindIntervalSing);
    AskEverything(sing.Block(), kSungIntervalItems, 0);
    sing.Apply();
    EXPECT_EQ(sing.Q.ItemCount(), size_t(kSungIntervalItems));
    EXPECT_EQ(sing.Q.PlayStyleCount, 2);
    EXPECT_EQ(sing.Q.PlayStyles[0], 1);
    EXPECT_EQ(sing.Q.PlayStyles[1], 2);
    for (int i = kSungIntervals + 1; i <= kSungIntervalItems; ++i)
        EXPECT_EQ(sing.Q.Items[size_t(i)].Name, NameText(sing.Table.Intervals.names[SungIntervalDefinition(i) - 1]))
            << i;

    TModel intervals(KindIntervalID);
    AskEverything(intervals.Block(), 120, 0);
    intervals.Apply();
    EXPECT_EQ(intervals.Q.ItemCount(), 37u); // only the first 37 are read
}

TEST(PitchSetup, BlockRules)
{
    // Position 3 acts as 5 in chords and inversions; root-tone mode forces 4; the inversion byte is
    // cleared in the current setup by the kinds that do not use it.
    TModel chords(KindChordID);
    AskEverything(chords.Block(), 3, 3);
    chords.Apply();
    EXPECT_EQ(chords.Q.PositionMode, 5);
    chords.Block().Keys.RootToneMode = 1;
    chords.Block().Keys.Position = 1;
    chords.Apply();
    EXPECT_EQ(chords.Q.PositionMode, 4);

    TModel inv(KindChordInvID);
    inv.Block().Inversions = 2;
    inv.Apply();
    EXPECT_EQ(inv.Setup.ChordInversions.Inversions, 0);
    EXPECT_EQ(inv.Q.InversionMode, 0);

    // Bit 4 of the range choice clear: all keys, random order, position 3 and the preset's range.
    TModel bare(KindChordID);
    AskEverything(bare.Block(), 2, 0);
    bare.Block().RangeChoice = 1;
    bare.Block().PlayTogether = bare.Block().PlayUp = bare.Block().PlayDown = 0;
    bare.Apply();
    EXPECT_EQ(bare.Q.KeyCount(), 12);
    EXPECT_EQ(bare.Q.KeyOrder, 0);
    EXPECT_EQ(bare.Q.PositionMode, 5);
    EXPECT_EQ(bare.Q.LowestTone, 50);
    EXPECT_EQ(bare.Q.ToneSpan, 23);
    EXPECT_EQ(bare.Q.PlayStyleCount, 1); // no style flag: together
    EXPECT_EQ(bare.Q.PlayStyles[0], 0);

    // Items without tones are never offered; a block of only such items gives no question.
    TModel empty(KindChordID);
    AskEverything(empty.Block(), 0, 0);
    empty.Block().Items[100] = 1;
    empty.Apply();
    EXPECT_EQ(empty.Q.ItemCount(), 0u);
    EXPECT_EQ(empty.Q.GenerateQuestion(empty.Table), TGenerateResult::NoItems);
}

TEST(PitchSetup, TutorBagHoldsEachItemForTheLesson)
{
    TModel m(KindChordID);
    AskEverything(m.Block(), 3, 0);
    m.Q.LessonQuestionCount = 10;
    m.Apply();
    EXPECT_EQ(m.Q.BagFill, 12);
    std::map<int, int> n;
    for (uint8_t i : m.Q.QuestionBag)
        ++n[i];
    EXPECT_EQ(n[1], 4);
    EXPECT_EQ(n[3], 4);
}

TEST(PitchGeneration, BagKeepsTheItemsEven)
{
    TModel m(KindChordID);
    AskEverything(m.Block(), 5, 0);
    m.Apply();
    RandomSeed(7);
    std::map<int, int> asked;
    for (int i = 0; i < 300; ++i) {
        const uint8_t item = m.Q.DrawFromBag();
        ASSERT_GE(item, 1);
        ASSERT_LE(item, 5);
        // Refilled with every item once it holds no more than the items.
        ASSERT_GT(m.Q.BagFill, 5);
        ASSERT_LE(m.Q.BagFill, 10);
        ++asked[item];
    }
    for (int k = 1; k <= 5; ++k)
        EXPECT_GT(asked[k], 40) << k;
}

// Per kind and position mode, over many seeded runs: the item is selected, the key is in the list,
// the reference tone in range, the tones are spelled in the key, the tone count is the item's.
TEST(PitchGeneration, QuestionsStayInItemsKeysAndRange)
{
    struct Case {
        uint8_t kind;
        int items;
        uint8_t position;
        uint8_t inversions;
    };
    const Case cases[] = {
        {KindChordID, 27, 0, 0},
        {KindChordID, 27, 3, 1},
        {KindChordID, 27, 1, 2},
        {KindChordInvID, 26, 3, 0},
        {KindIntervalID, 37, 1, 0},
        {KindIntervalID, 37, 2, 0},
        {KindIntervalID, 37, 3, 0},
        {KindScaleID, 31, 0, 0},
        {KindChordProgID, 35, 0, 0},
        {KindIntervalSing, kSungIntervalItems, 0, 0},
        {KindIntervalSing, kSungIntervalItems, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " position " << int(c.position));
        TModel m(c.kind);
        AskEverything(m.Block(), c.items, c.position);
        m.Block().Inversions = c.inversions;
        m.Apply();
        ASSERT_GT(m.Q.ItemCount(), 0u);
        const std::set<int> keys(m.Q.KeyList.begin(), m.Q.KeyList.end());
        int made = 0;
        for (uint64_t seed = 1; seed <= 40; ++seed) {
            RandomSeed(seed);
            for (int n = 0; n < 5; ++n) {
                const TGenerateResult r = m.Q.GenerateQuestion(m.Table);
                if (r == TGenerateResult::NoRootCandidate)
                    continue; // a narrow item in a key whose scale cannot hold it
                ASSERT_EQ(r, TGenerateResult::Ok);
                ++made;
                const TPitchQuestion& q = m.Q;
                ASSERT_TRUE(std::binary_search(q.ItemList.begin(), q.ItemList.end(), q.CurrentItem));
                const TChordRecord& v = q.Items[q.CurrentItem].Voicings[size_t(q.Inversion)];
                EXPECT_EQ(q.ToneCount, v.count);
                if (c.kind != KindChordProgID) {
                    EXPECT_TRUE(keys.count(q.StaffKey)) << q.StaffKey;
                }
                if (c.inversions == 2 && q.Items[q.CurrentItem].Voicings.size() > 1) {
                    EXPECT_NE(q.Inversion, 0);
                }
                const int ref = std::max(q.ReferenceTone, 0);
                const int refNote = c.kind == KindChordID || c.kind == KindChordProgID ? q.Root
                                                                                       : q.Root + v.tones[ref].pitch;
                EXPECT_GE(refNote, q.LowestTone);
                EXPECT_LE(refNote, q.LowestTone + q.ToneSpan);
                const std::string where = "item " + std::to_string(q.CurrentItem) + " key "
                    + std::to_string(q.StaffKey);
                for (int i = 0; i < q.ToneCount; ++i) {
                    const TQuestionTone& t = q.QuestionTones[size_t(i)];
                    if (c.kind == KindChordProgID) {
                        EXPECT_EQ(t.note, q.Root + v.tones[i].pitch);
                        EXPECT_EQ(t.barEnd, 1);
                    } else {
                        const int j = q.Descending ? q.ToneCount - 1 - i : i;
                        EXPECT_EQ(t.note, q.Root + v.tones[j].pitch) << where;
                        EXPECT_EQ(t.mark, 2);
                        ExpectSpelled(t, q.StaffKey, q.StaffMinor, where + " tone " + std::to_string(i));
                    }
                }
                // The scale positions hold for the reference tone.
                const int T = q.TonicPitch();
                const int d = ((refNote - T + 3 * q.StaffMinor) % 12 + 12) % 12;
                if (c.position == 1 || c.position == 3) {
                    EXPECT_TRUE((NaturalPitchClasses >> ((refNote - T + 24) % 12)) & 1) << where;
                }
                if (c.position == 2) {
                    EXPECT_TRUE(d == 0 || d == 5 || d == 7) << where;
                }
                if (c.kind == KindScaleID || c.kind == KindChordProgID) { // position 4
                    EXPECT_EQ(d, 0) << where;
                }
            }
        }
        EXPECT_GT(made, 100);
    }
}

// The key and the root of questions in a row, with the random numbers scripted: the key is drawn once
// per question; an item asked again loses only the root it had from its candidates, so it may come
// on that root an octave away, and on the same root when that is its only candidate; no candidate is
// an error that keeps the previous question; the cycling key orders start one step past the first key.
TEST(PitchGeneration, KeysAndRootsOfQuestionsInARow)
{
    struct Question {
        TGenerateResult result;
        int key;
        int root;
    };
    constexpr auto Ok = TGenerateResult::Ok;
    constexpr auto None = TGenerateResult::NoRootCandidate;
    struct Case {
        const char* what;
        std::vector<int> keys; // signatures, -6..5
        uint8_t order;
        uint8_t position;
        uint8_t low, high;
        std::vector<int> script; // every Random(n) takes the next of these, modulo n
        std::vector<Question> questions;
    };
    // One item, the unison (its root is its only tone), played together: Random draws the key (order
    // 0), the item from the bag, the play style and the root, in that order.
    const Case cases[] = {
        {"steps 1, 4 and 5 of C: the root it had is dropped, its octave stays",
         {0},
         0,
         2,
         60,
         72,
         {0},
         {{Ok, 0, 60}, {Ok, 0, 72}, {Ok, 0, 60}, {Ok, 0, 72}}},
        {"the draw falls where the last root was: the last candidate took its place",
         {0},
         0,
         2,
         60,
         72,
         {0, 0, 0, 1},
         {{Ok, 0, 65}, {Ok, 0, 72}, {Ok, 0, 65}, {Ok, 0, 72}}},
        {"the one root of the key drawn comes again; the key is not drawn anew",
         {0, 1},
         0,
         4,
         60,
         67,
         {0},
         {{Ok, 0, 60}, {Ok, 0, 60}, {Ok, 0, 60}}},
        {"each key drawn gives its one root",
         {0, 1},
         0,
         4,
         60,
         67,
         {1, 0, 0, 0, 0, 0, 0, 0},
         {{Ok, 1, 67}, {Ok, 0, 60}}},
        {"a range of two semitones without the tonic of E: no root",
         {4},
         0,
         4,
         60,
         62,
         {0},
         {{None, 0, 60}, {None, 0, 60}}},
        {"after a question, no root in the key drawn keeps that question",
         {0, 4},
         0,
         4,
         60,
         62,
         {0, 0, 0, 0, 1},
         {{Ok, 0, 60}, {None, 0, 60}, {Ok, 0, 60}}},
        {"key order 1 over B flat, F and C",
         {-2, -1, 0},
         1,
         0,
         60,
         72,
         {0},
         {{Ok, -1, 60}, {Ok, 0, 72}, {Ok, -2, 60}, {Ok, -1, 72}}},
        {"key order 2 over B flat, F and C",
         {-2, -1, 0},
         2,
         0,
         60,
         72,
         {0},
         {{Ok, 0, 60}, {Ok, -1, 72}, {Ok, -2, 60}, {Ok, 0, 72}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TModel m(KindIntervalID);
        AskEverything(m.Block(), 1, c.position, c.low, c.high);
        m.Block().PlayUp = m.Block().PlayDown = 0;
        std::fill(std::begin(m.Block().Keys.KeyFlags), std::end(m.Block().Keys.KeyFlags), 0);
        for (int k : c.keys)
            m.Block().Keys.KeyFlags[k + 6] = 1;
        m.Block().Keys.KeyOrder = c.order;
        m.Apply();
        ScopedRandomScript script(c.script);
        // A question that found no root leaves the one before it (none at first) on the staff.
        std::vector<std::string> asked, expected;
        int shown = 0;
        for (const Question& q : c.questions) {
            const TGenerateResult r = m.Q.GenerateQuestion(m.Table);
            asked.push_back((r == Ok ? "key " : "none, key ") + std::to_string(m.Q.StaffKey) + " root "
                            + std::to_string(m.Q.Root) + " tone " + std::to_string(m.Q.QuestionTones[0].note));
            if (q.result == Ok)
                shown = q.root;
            expected.push_back((q.result == Ok ? "key " : "none, key ") + std::to_string(q.key) + " root "
                               + std::to_string(q.root) + " tone " + std::to_string(shown));
        }
        EXPECT_EQ(asked, expected);
    }
}

TEST(PitchGeneration, NoRootCandidateKeepsThePreviousQuestion)
{
    TModel m(KindIntervalID);
    AskEverything(m.Block(), 2, 4, 60, 62);
    std::fill(std::begin(m.Block().Keys.KeyFlags), std::end(m.Block().Keys.KeyFlags), 0);
    m.Block().Keys.KeyFlags[6] = 1; // C: tonic 60 inside
    m.Apply();
    ASSERT_EQ(m.Q.GenerateQuestion(m.Table), TGenerateResult::Ok);
    const uint8_t item = m.Q.CurrentItem;
    const int8_t first = m.Q.QuestionTones[0].note;
    const int fill = m.Q.BagFill;
    m.Q.KeyList = {2}; // D: tonic 62 inside
    m.Q.LowestTone = 63;
    m.Q.ToneSpan = 2; // 63..65: no D
    EXPECT_EQ(m.Q.GenerateQuestion(m.Table), TGenerateResult::NoRootCandidate);
    EXPECT_EQ(m.Q.CurrentItem, item);
    EXPECT_EQ(m.Q.QuestionTones[0].note, first);
    EXPECT_EQ(m.Q.BagFill, fill);
    EXPECT_EQ(m.Q.StaffKey, 0);
}

TEST(PitchGeneration, RepeatedItemChangesRootWhenItCan)
{
    TModel m(KindIntervalID);
    AskEverything(m.Block(), 1, 0, 60, 61); // one item, two roots
    m.Apply();
    RandomSeed(11);
    ASSERT_EQ(m.Q.GenerateQuestion(m.Table), TGenerateResult::Ok);
    for (int i = 0; i < 30; ++i) {
        const int before = m.Q.Root;
        ASSERT_EQ(m.Q.GenerateQuestion(m.Table), TGenerateResult::Ok);
        EXPECT_NE(m.Q.Root, before);
    }
    m.Q.ToneSpan = 0; // one candidate: the same root again
    ASSERT_EQ(m.Q.GenerateQuestion(m.Table), TGenerateResult::Ok);
    ASSERT_EQ(m.Q.GenerateQuestion(m.Table), TGenerateResult::Ok);
    EXPECT_EQ(m.Q.Root, 60);
}

TEST(PitchGeneration, DescendingIntervalsStartFromTheUpperTone)
{
    TModel m(KindIntervalSing);
    AskEverything(m.Block(), 49, 0, 60, 64);
    m.Apply();
    RandomSeed(5);
    int downs = 0;
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(m.Q.GenerateQuestion(m.Table), TGenerateResult::Ok);
        const TPitchQuestion& q = m.Q;
        if (q.CurrentItem > 25) {
            ++downs;
            EXPECT_EQ(q.PlayStyle, 2);
            EXPECT_EQ(q.ReferenceTone, 1);
            EXPECT_GE(q.QuestionTones[1].note, 60);
            EXPECT_LE(q.QuestionTones[1].note, 64);
        } else {
            EXPECT_EQ(q.PlayStyle, 1);
            EXPECT_EQ(q.ReferenceTone, 0);
            EXPECT_GE(q.QuestionTones[0].note, 60);
            EXPECT_LE(q.QuestionTones[0].note, 64);
        }
    }
    EXPECT_GT(downs, 50);
}

TEST(PitchGeneration, ProgressionVoteChoosesMinor)
{
    TModel m(KindChordProgID);
    AskEverything(m.Block(), 1, 4, 48, 72);
    std::fill(std::begin(m.Block().Keys.KeyFlags), std::end(m.Block().Keys.KeyFlags), 0);
    m.Block().Keys.KeyFlags[6] = 1;
    // i - iv - V - i: roots 0, 5, 7, 0 with minor chords (type 1) on 0.
    TChordEntry& e = m.Table.Progressions.entries[0];
    e = TChordEntry{};
    const int roots[] = {60, 65, 67, 60};
    const uint8_t types[] = {1, 1, 0, 1};
    for (int i = 0; i < 4; ++i)
        e.tones[i] = TChordTone{int8_t(roots[i]), 0, types[i], 0};
    m.Table.Progressions.counts[0] = 4;
    m.Apply();
    RandomSeed(2);
    ASSERT_EQ(m.Q.GenerateQuestion(m.Table), TGenerateResult::Ok);
    EXPECT_EQ(m.Q.StaffMinor, 1);
    EXPECT_EQ(m.Q.ToneCount, 4);
    EXPECT_EQ(((m.Q.Root - 9) % 12 + 12) % 12, 0); // a minor tonic in C's signature
    EXPECT_EQ(m.Q.ChordBoundaries[0], 0);
    EXPECT_GT(m.Q.ChordBoundaries[4], 8); // the voices of four chords
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m.Q.QuestionTones[size_t(i)].chordIndex, types[i]);
    EXPECT_TRUE(m.Q.ItemFitsQuestion(0));
}

TEST(PitchGeneration, MelodicDictationNeedsTheMelodyGenerator)
{
    TModel m(KindMelodicDict);
    m.Apply();
    const TMelodyGenerator previous = SetMelodyGenerator({});
    EXPECT_EQ(m.Q.GenerateQuestion(m.Table, &m.Setup.MelodicDictation), TGenerateResult::NoMelodyGenerator);
    SetMelodyGenerator([](const TMelodyExerciseSetup&, const TDefinitionsTable&, std::vector<TQuestionTone>& tones,
                          uint16_t& count, uint8_t& root, int32_t& key, uint8_t& minor) {
        const int notes[] = {62, 64, 66, 67};
        for (int i = 0; i < 4; ++i) {
            tones[size_t(i)].note = int8_t(notes[i]);
            tones[size_t(i)].keyStep = uint8_t(i);
            tones[size_t(i)].noteValue = 3;
        }
        count = 4;
        root = 62;
        key = 2;
        minor = 0;
    });
    EXPECT_EQ(m.Q.GenerateQuestion(m.Table, &m.Setup.MelodicDictation), TGenerateResult::Ok);
    EXPECT_EQ(m.Q.ToneCount, 4);
    EXPECT_EQ(m.Q.QuestionHigh, 67);
    EXPECT_EQ(m.Q.QuestionLow, 62);
    EXPECT_EQ(m.Q.QuestionTones[2].accidental, -1); // F sharp in D
    SetMelodyGenerator(previous);
}
