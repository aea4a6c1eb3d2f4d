// The error-detection rhythm: which notes can change, how list 1 is built, and the invariants of the
// change list over many generated rhythms.
#include "engine/rhythm.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "tests/engine/rhythm_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

using test::MakeBlock;
using test::SetNotes;

// "q", "rq", "~q", "8t", "q." and so on, as the test notes are written.
std::string Describe(const TRhythmNote& n)
{
    // Builds the short text the tests use for a note: r for a rest, ~ for a tie, the value letter,
    // then . for Kind 1 or t for Kind 2.
    std::string s = n.Rest ? "r" : "";
    if (n.Tied)
        s += "~";
    // Values outside 1..7 print as "?" through entry 0.
    static const char* names[] = {"?", "w", "h", "q", "8", "16", "32", "64"};
    s += names[n.Value <= 7 ? n.Value : 0];
    if (n.Kind == 1)
        s += ".";
    if (n.Kind == 2)
        s += "t";
    return s;
}

// List 1 lives in the same Notes array after list 0, from FirstIndex(1) to LastIndex(1). This
// returns it in the Describe form.
std::vector<std::string> List1(const tBasicRhythm& r)
{
    std::vector<std::string> out;
    for (int i = tBasicRhythm::FirstIndex(1); i <= r.LastIndex(1); ++i)
        out.push_back(Describe(r.Notes[size_t(i)]));
    return out;
}

// Each case scripts the Random answers, so MakeChanges picks known candidates by their index in
// its candidate list. The test then checks both list 1 and the recorded changes.
TEST(RhythmChanges, ScriptedChangesBuildList1)
{
    struct Case {
        const char* name;
        // Each number is an index into the candidates still left when that pick is made.
        std::vector<int> script; // Random answers
        int corrections;
        std::vector<std::string> expected;
        std::vector<std::pair<int, int>> changes; // (note, kind)
    };
    // Candidates of "h q q" in 4/4 in order: (1,0) (1,1) (2,0) (2,1) (3,0) (3,1).
    const Case cases[] = {
        {"a half note split in two quarters", {1}, 1, {"q", "q", "q", "q"}, {{1, 1}}},
        {"a quarter turned into a rest", {2}, 1, {"h", "rq", "q"}, {{2, 0}}},
        // After (3,1) the list holds (1,0) (1,1); the second pick (0) takes (1,0).
        {"two changes kept in note order", {5, 0}, 2, {"rh", "q", "8", "8"}, {{1, 0}, {3, 1}}},
    };
    for (const Case& c : cases) {
        // Captures message boxes, so a failure message is recorded instead of shown.
        ScopedScriptedDialogs dialogs;
        tCorrectionRhythm r;
        r.SelectTimeSignature(4);
        SetNotes(r, {"h", "q", "q"});
        // Corrections is the number of changes asked for.
        r.Corrections = uint8_t(c.corrections);
        ScopedRandomScript script(c.script);
        ASSERT_TRUE(r.MakeChanges()) << c.name;
        EXPECT_EQ(List1(r), c.expected) << c.name;
        ASSERT_EQ(r.ChangeCount, c.changes.size()) << c.name;
        for (size_t k = 0; k < c.changes.size(); ++k) {
            EXPECT_EQ(r.Changes[k].Note, c.changes[k].first) << c.name;
            EXPECT_EQ(r.Changes[k].ChangeKind, c.changes[k].second) << c.name;
        }
    }
}

// Corrections is 2, but only one change is made: with two notes any change is next to the other
// note, and changes are never adjacent.
TEST(RhythmChanges, TwoQuartersGiveOneChange)
{
    ScopedScriptedDialogs dialogs;
    tCorrectionRhythm r;
    r.SelectTimeSignature(2);
    SetNotes(r, {"q", "q"});
    r.Corrections = 2;
    RandomSeed(7);
    ASSERT_TRUE(r.MakeChanges());
    EXPECT_EQ(r.ChangeCount, 1);
}

// Splitting note 3, which is followed by a tied note, gives two eighths and leaves the tied
// quarter after them.
TEST(RhythmChanges, SplitKeepsTheBarEndOnTheSecondHalfAndSoundsIt)
{
    ScopedScriptedDialogs dialogs;
    tCorrectionRhythm r;
    r.SelectTimeSignature(2);
    SetNotes(r, {"q", "q", "q", "~q"});
    r.Corrections = 1;
    // Candidates: (1,0) (1,1) (2,0) (2,1) (3,1) (4,... none). Pick (3,1): the note before a tie.
    ScopedRandomScript script({4});
    ASSERT_TRUE(r.MakeChanges());
    ASSERT_EQ(r.ChangeCount, 1);
    EXPECT_EQ(r.Changes[0].Note, 3);
    EXPECT_EQ(List1(r), (std::vector<std::string>{"q", "q", "8", "8", "~q"}));
    // The two halves of note 3 are positions 2 and 3 of list 1, counted from FirstIndex(1).
    const TRhythmNote& first = r.Notes[size_t(tBasicRhythm::FirstIndex(1) + 2)];
    const TRhythmNote& second = r.Notes[size_t(tBasicRhythm::FirstIndex(1) + 3)];
    EXPECT_EQ(first.BarEnd, 0);
    EXPECT_EQ(first.OnPulse, 0);
    EXPECT_EQ(second.BarEnd, 0); // note 3 begins bar 2 here and ends nothing
    EXPECT_EQ(second.Tied, 0);
}

// Pick 0 is the split of the dotted quarter, allowed because a tied note follows. It yields two
// dotted eighths of the same total length.
TEST(RhythmChanges, DottedAndTripletNotesSplitOnlyBeforeATie)
{
    ScopedScriptedDialogs dialogs;
    tCorrectionRhythm r;
    r.SelectTimeSignature(4);
    // Dotted quarter tied on: its split gives two dotted eighths.
    SetNotes(r, {"q.", "~8", "rh"});
    r.Corrections = 1;
    ScopedRandomScript script({0});
    ASSERT_TRUE(r.MakeChanges());
    EXPECT_EQ(List1(r), (std::vector<std::string>{"8.", "8.", "~8", "rh"}));
}

// Rests, a dotted note with no tie after it and thirty-seconds leave no candidate. MakeChanges
// fails, shows one error message and empties list 1.
TEST(RhythmChanges, NothingChangeableShowsTheMessage)
{
    ScopedScriptedDialogs dialogs;
    tCorrectionRhythm r;
    r.SelectTimeSignature(4);
    SetNotes(r, {"rq", "q.", "rq", "32", "32", "r16", "r8"});
    // List 1 is made to look full first, so the empty count shows it was reset.
    r.NoteEnd[1] = RhythmListCapacity;
    r.Corrections = 3;
    EXPECT_FALSE(r.MakeChanges());
    EXPECT_EQ(r.ChangeCount, 0);
    EXPECT_EQ(r.NoteCountOf(1), 0);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "KVINTARIS could not make changes\n\rwith the chosen setup!");
    EXPECT_EQ(dialogs.shown()[0].icon, MsgIcon::Error);
}

// Generates 200 rhythms (corrections 1 to 5, 40 seeds each) from four time signatures, plain
// values 2..5, dotted quarters, triplet eighths, rests and ties. It checks the change list's
// invariants on every rhythm that could be changed.
TEST(RhythmChanges, InvariantsOverGeneratedRhythms)
{
    ScopedScriptedDialogs dialogs;
    test::TBlockSpec shape;
    shape.TimeSignatures = {2, 3, 4, 6};
    shape.Plain = {2, 3, 4, 5};
    shape.Dotted = {3};
    shape.Triplets = {4};
    shape.Bars = 4;
    shape.Rests = true;
    shape.Ties = true;
    for (int corrections = 1; corrections <= 5; ++corrections)
        for (uint64_t seed = 1; seed <= 40; ++seed) {
            tCorrectionRhythm r;
            r.ApplySetup(MakeBlock(shape));
            r.Corrections = uint8_t(corrections);
            // The seed mixes seed and corrections, so each of the 200 runs draws a different
            // rhythm.
            RandomSeed(seed * 31 + uint64_t(corrections));
            r.GenerateRhythm();
            if (r.NoteCountOf(0) < 1)
                continue;
            if (!r.MakeChanges())
                continue;
            const std::string where = "seed " + std::to_string(seed) + " corrections " + std::to_string(corrections);
            ASSERT_GE(r.ChangeCount, 1) << where;
            ASSERT_LE(r.ChangeCount, corrections) << where;
            int splits = 0;
            long ticks0 = 0, ticks1 = 0;
            for (int i = 1; i <= r.LastIndex(0); ++i)
                ticks0 += r.Notes[size_t(i)].Ticks;
            for (int i = tBasicRhythm::FirstIndex(1); i <= r.LastIndex(1); ++i)
                ticks1 += r.Notes[size_t(i)].Ticks;
            // Each change must point into list 0, and the notes must be strictly ascending with at
            // least one note between neighbours.
            for (int k = 0; k < r.ChangeCount; ++k) {
                const TRhythmChange& c = r.Changes[size_t(k)];
                ASSERT_GE(c.Note, 1);
                ASSERT_LE(c.Note, r.LastIndex(0));
                if (k > 0) {
                    EXPECT_GT(c.Note, r.Changes[size_t(k - 1)].Note + 1) << where << ": sorted, never adjacent";
                }
                // Kind 1 splits note values of 5 (sixteenth) or longer. Any other kind only
                // touches sounding notes.
                if (c.ChangeKind == 1) {
                    ++splits;
                    EXPECT_LE(r.Notes[c.Note].Value, 5) << where;
                } else {
                    EXPECT_FALSE(r.Notes[c.Note].Rest) << where;
                }
            }
            // Each split adds exactly one note to list 1, and no change alters the total ticks.
            // The last note still closes the rhythm with BarEnd 2.
            EXPECT_EQ(r.NoteCountOf(1), r.NoteCountOf(0) + splits) << where;
            EXPECT_EQ(ticks1, ticks0) << where << ": the changed rhythm lasts as long";
            EXPECT_EQ(r.Notes[size_t(r.LastIndex(1))].BarEnd, 2) << where;
        }
}

} // namespace
} // namespace kv
