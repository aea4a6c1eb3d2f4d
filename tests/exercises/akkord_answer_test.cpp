// Answer entry and marking of the pitch exercises: insertion rules, undo groups, counting right
// tones in the three note identification modes, identifying items and the verdicts.
#include "exercises/akkord_answer.h"

#include "core/definitions.h"
#include "core/exercise_setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kv;

namespace {

TQuestionTone Tone(int note)
{
    TQuestionTone t;
    t.note = int8_t(note);
    return t;
}

std::vector<int> Notes(const TPitchAnswer& a)
{
    std::vector<int> n;
    for (int i = 0; i < a.Count; ++i)
        n.push_back(a.Tones[size_t(i)].note);
    return n;
}

// A model of a kind over the built-in table with every built-in item asked and a fixed question.
TPitchQuestion Question(uint8_t kind, std::initializer_list<int> notes, uint8_t item)
{
    TExerciseSetupRec setup = DefaultExerciseSetup();
    TPitchQuestion q(kind);
    q.ApplySetup(setup, DefaultDefinitions());
    int i = 0;
    for (int n : notes)
        q.QuestionTones[size_t(i++)] = Tone(n);
    q.ToneCount = uint16_t(i);
    q.CurrentItem = item;
    return q;
}

} // namespace

TEST(PitchAnswer, SameNoteLimitCapacityAndOrder)
{
    TPitchAnswer chord(KindChordID, 12, 1);
    EXPECT_TRUE(chord.Insert(Tone(67), 1));
    EXPECT_TRUE(chord.Insert(Tone(60), 1));
    EXPECT_FALSE(chord.Insert(Tone(60), 1)); // once in chords
    EXPECT_TRUE(chord.Insert(Tone(64), 1));
    EXPECT_THAT(Notes(chord), ::testing::ElementsAre(60, 64, 67)); // kept sorted

    TPitchAnswer interval(KindIntervalID, 12, 2);
    EXPECT_TRUE(interval.Insert(Tone(62), 1));
    EXPECT_TRUE(interval.Insert(Tone(62), 1)); // a unison
    EXPECT_FALSE(interval.Insert(Tone(62), 1));
    EXPECT_EQ(interval.Tones[1].occurrence, 2);

    TPitchAnswer scale(KindScaleID, 3, 1);
    EXPECT_TRUE(scale.Insert(Tone(64), 1));
    EXPECT_TRUE(scale.Insert(Tone(60), 1));
    EXPECT_TRUE(scale.Insert(Tone(62), 1, 1));
    EXPECT_FALSE(scale.Insert(Tone(65), 1));                       // capacity
    EXPECT_THAT(Notes(scale), ::testing::ElementsAre(64, 62, 60)); // order of entry
}

TEST(PitchAnswer, UndoTakesBackAGroupAndTheGivenFirstToneStays)
{
    TPitchAnswer a(KindChordID, 12, 1);
    a.Insert(Tone(60), 1);
    a.Insert(Tone(64), 1); // a MIDI chord: one group
    a.Insert(Tone(67), 2);
    a.Insert(Tone(72), 2);
    EXPECT_EQ(a.UndoDepth(), 4);
    EXPECT_TRUE(a.Undo());
    EXPECT_THAT(Notes(a), ::testing::ElementsAre(60));
    EXPECT_TRUE(a.Undo());
    EXPECT_EQ(a.Count, 0);
    EXPECT_FALSE(a.Undo());

    TPitchAnswer big(KindMelodicDict, 64, 32);
    for (int n = 0; n < 30; ++n)
        big.Insert(Tone(40 + n), 1);
    EXPECT_EQ(big.UndoDepth(), MaxUndoDepth); // the oldest groups went
    while (big.Undo()) { }
    EXPECT_EQ(big.Count, 6);

    TPitchAnswer f(KindIntervalID, 12, 2);
    f.HasFirstTone = true;
    f.FirstTone = Tone(60);
    f.FirstToneState = 2;
    f.Insert(f.FirstTone, 0);
    EXPECT_FALSE(f.Remove(Tone(60), 1)); // the given tone cannot be taken away
    EXPECT_TRUE(f.Insert(Tone(55), 1));  // the student's tone replaces the reference
    EXPECT_EQ(f.FirstToneState, 1);
    EXPECT_THAT(Notes(f), ::testing::ElementsAre(55));
    EXPECT_TRUE(f.Remove(Tone(55), 1));
    EXPECT_EQ(f.FirstToneState, 2); // back when the answer is empty
    EXPECT_THAT(Notes(f), ::testing::ElementsAre(60));
}

TEST(PitchAnswer, CountingRightTones)
{
    const TPitchQuestion q = Question(KindChordID, {60, 64, 67}, 1);
    auto count = [&](std::vector<int> notes, int mode) {
        std::vector<TQuestionTone> a;
        for (int n : notes)
            a.push_back(Tone(n));
        return CountCorrectTones(q, a.data(), int(a.size()), mode);
    };
    EXPECT_EQ(count({60, 64, 67}, NoteModeAbsolute), 3);
    EXPECT_EQ(count({72, 76, 79}, NoteModeAbsolute), 0);
    EXPECT_EQ(count({72, 76, 79}, NoteModeAnyOctave), 3);
    EXPECT_EQ(count({67, 71, 74}, NoteModeRelative), 3); // a fifth too high, right intervals
    EXPECT_EQ(count({67, 70, 74}, NoteModeRelative), 2);
    EXPECT_EQ(count({64}, NoteModeAbsolute), 1); // one tone against a chord: at most 1
    EXPECT_EQ(count({76}, NoteModeAnyOctave), 1);
    EXPECT_EQ(count({64}, NoteModeRelative), 0);
}

TEST(PitchAnswer, VerdictsOfButtonsAndTones)
{
    // Interval identification: the right button without tones is right.
    TPitchQuestion q = Question(KindIntervalID, {60, 67}, 8);
    TPitchAnswer a(KindIntervalID, 12, 2);
    TMarkResult r = MarkPitchAnswer(q, a, 8, NoteModeAbsolute, false, false, false);
    EXPECT_TRUE(r.Correct);
    EXPECT_EQ(r.Score, 100);
    EXPECT_EQ(r.LabelText, 230);
    EXPECT_EQ(q.Items[8].ItemResult, (1 << 16) | 1);

    // Entered tones forming another item: named by it (text 235).
    a.Insert(Tone(60), 1);
    a.Insert(Tone(64), 1);
    r = MarkPitchAnswer(q, a, 0, NoteModeAbsolute, false, false, false);
    EXPECT_FALSE(r.Correct);
    EXPECT_EQ(r.LabelText, 235);
    EXPECT_EQ(r.Item, IdentifyItem(q, a.Tones.data(), a.Count));
    EXPECT_GT(r.Item, 0);
    EXPECT_EQ(a.Tones[0].mark, 3);
    EXPECT_EQ(q.Items[8].ItemResult, (1 << 16) | 2);

    // The right tones are right; a single tone never completes a chord.
    TPitchQuestion c = Question(KindChordID, {60, 64, 67}, 1);
    TPitchAnswer ca(KindChordID, 12, 1);
    ca.Insert(Tone(64), 1);
    EXPECT_FALSE(MarkPitchAnswer(c, ca, 0, NoteModeAbsolute, false, false, false).Correct);
    ca.Insert(Tone(60), 1);
    ca.Insert(Tone(67), 1);
    r = MarkPitchAnswer(c, ca, 0, NoteModeAbsolute, false, false, false);
    EXPECT_TRUE(r.Correct);
    EXPECT_EQ(ca.Tones[2].mark, 2);
}

// A first tone given over an entered answer clears it as one undo group; undone, the entered tones
// come back beside the given tone: in note order where the answer is kept sorted, behind it where the
// order of entry counts, and in place of a reference tone.
TEST(PitchAnswer, GivingTheFirstToneIsUndoneAsOneGroup)
{
    struct Case {
        uint8_t kind;
        uint8_t state;
        std::vector<int> undone;
    };
    const Case cases[] = {
        {KindChordID, 0, {58, 64, 65}}, // sorted, the given 64 among them
        {KindChordID, 2, {58, 65}},     // the reference gives way
        {KindScaleID, 0, {64, 58, 65}}, // behind the given tone, in their order
        {KindMelodicDict, 0, {64, 58, 65}}, {KindMelodicDict, 2, {58, 65}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " state " << int(c.state));
        TPitchAnswer a(c.kind, 12, 1);
        a.Insert(Tone(58), 1);
        a.Insert(Tone(65), 1);
        a.GiveFirstTone(Tone(64), c.state);
        EXPECT_THAT(Notes(a), ::testing::ElementsAre(64));
        EXPECT_EQ(a.UndoDepth(), 4);
        EXPECT_TRUE(a.Undo());
        EXPECT_EQ(Notes(a), c.undone);
        // The entries themselves are undone by their notes, and the given tone stays or comes back.
        EXPECT_TRUE(a.Undo());
        EXPECT_TRUE(a.Undo());
        EXPECT_THAT(Notes(a), ::testing::ElementsAre(64));
        EXPECT_FALSE(a.Undo());
    }
}

TEST(PitchAnswer, MelodyScoreAndSungInterval)
{
    TPitchQuestion m = Question(KindMelodicDict, {60, 62, 64, 65, 67}, 0);
    TPitchAnswer a(KindMelodicDict, 64, 32);
    for (int n : {60, 62, 63, 65, 67})
        a.Insert(Tone(n), 1);
    TMarkResult r = MarkPitchAnswer(m, a, 0, NoteModeAbsolute, false, true, false);
    EXPECT_FALSE(r.Correct);
    EXPECT_EQ(r.Score, (4 + 4 - 2) * 100 / 8); // 75: the given first tone earns no score
    EXPECT_EQ(r.LabelText, 1810);
    EXPECT_THAT(r.LabelNumbers, ::testing::ElementsAre(3, 4)); // nor is it counted in the verdict
    // With a rhythm the note lengths are counted alike: 3 of 4 pitches, 2 of 4 lengths.
    TPitchQuestion mr = Question(KindMelodicDict, {60, 62, 64, 65, 67}, 0);
    TPitchAnswer ar(KindMelodicDict, 64, 32);
    for (int n : {60, 62, 63, 65, 67}) {
        TQuestionTone t = Tone(n);
        t.noteValue = n == 65 || n == 67 ? 4 : 3;
        ar.Insert(t, 1);
    }
    for (int i = 0; i < mr.ToneCount; ++i)
        mr.QuestionTones[size_t(i)].noteValue = 3;
    r = MarkPitchAnswer(mr, ar, 0, NoteModeAbsolute, true, true, false);
    EXPECT_EQ(r.Score, (4 + 3 - 2) * 100 / 8);
    EXPECT_EQ(r.LabelText, 238);
    EXPECT_THAT(r.LabelNumbers, ::testing::ElementsAre(3, 4, 2));

    // Interval singing: the starting tone joins the sung one; sung downwards names the down item.
    TPitchQuestion s = Question(KindIntervalSing, {60, 67}, 8);
    s.ReferenceTone = 1;
    TPitchAnswer sa(KindIntervalSing, 12, 2);
    sa.Insert(Tone(60), 1);
    r = MarkPitchAnswer(s, sa, 0, NoteModeAbsolute, false, false, false);
    EXPECT_EQ(sa.Count, 2);
    EXPECT_TRUE(r.Correct);
    TPitchAnswer wrong(KindIntervalSing, 12, 2);
    wrong.Insert(Tone(62), 1);
    r = MarkPitchAnswer(s, wrong, 0, NoteModeAbsolute, false, false, false);
    EXPECT_FALSE(r.Correct);
    EXPECT_GT(r.Item, 25); // a downward item
}
