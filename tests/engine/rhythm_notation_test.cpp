// Rhythm dictation entry: bars completed with filler rests, entry and undo sequences, the undo
// stack's limit, triplet groups, and the marking of the entry against the question.
#include "engine/rhythm.h"
#include "platform/dialogs.h"
#include "tests/engine/rhythm_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kv {
namespace {

using test::ParseNote;

// List 1 begins right after list 0's capacity. Prepare marks it empty by setting NoteEnd[1] to
// RhythmListCapacity, and Entry walks it from here to LastIndex(1).
constexpr int kFirst = RhythmListCapacity + 1;

// Builds the same short text ParseNote reads: "r" for a rest, "~" for a tie, the value, "." for
// Kind 1 and "t" for Kind 2. Values above 6, and 0, print "?", so a bad value shows in the failure
// message.
std::string Describe(const TRhythmNote& n)
{
    std::string s = n.Rest ? "r" : "";
    if (n.Tied)
        s += "~";
    static const char* names[] = {"?", "w", "h", "q", "8", "16", "32"};
    s += names[n.Value <= 6 ? n.Value : 0];
    if (n.Kind == 1)
        s += ".";
    if (n.Kind == 2)
        s += "t";
    return s;
}

std::vector<std::string> Entry(const tNotationRhythm& r)
{
    std::vector<std::string> out;
    for (int i = kFirst; i <= r.LastIndex(1); ++i)
        out.push_back(Describe(r.Notes[size_t(i)]));
    return out;
}

// What the screen does after each edit.
void Settle(tNotationRhythm& r)
{
    // RebuildBars redoes the filler rests before UpdateEntry runs.
    r.RebuildBars();
    r.UpdateEntry();
}

// A fresh entry as the dictation screen prepares it: one whole filler rest per bar.
void Prepare(tNotationRhythm& r, int bars)
{
    // An end equal to the capacity leaves list 1 holding no notes before the rests are appended.
    r.NoteEnd[1] = RhythmListCapacity;
    for (int b = 1; b <= bars; ++b) {
        // Filler marks the rest as one that RebuildBars may replace. The last bar's rest gets
        // BarEnd 2 and earlier ones 1, as SetNotes does for the final note.
        TRhythmNote rest = ParseNote("rw");
        rest.Filler = 1;
        rest.Bar = uint8_t(b);
        rest.BarEnd = b == bars ? 2 : 1;
        // Position 0 appends, and action 0 records no undo step, so these rests cannot be undone
        // (see EntryAndUndoSequence).
        r.InsertNote(0, rest, 0);
    }
}

// Enters a note into bar b after its last written note (in place of the bar's filler rests).
void Enter(tNotationRhythm& r, int bar, const char* text)
{
    // First skip the notes of earlier bars, then the written notes of this bar, stopping at its
    // first filler. Action 1 records one undo step that starts a new user action.
    int at = kFirst;
    while (at <= r.LastIndex(1) && r.Notes[size_t(at)].Bar < bar)
        ++at;
    while (at <= r.LastIndex(1) && r.Notes[size_t(at)].Bar == bar && !r.Notes[size_t(at)].Filler)
        ++at;
    TRhythmNote note = ParseNote(text);
    note.Bar = uint8_t(bar);
    r.InsertNote(at, note, 1);
    Settle(r);
}

// Example, 4/4 after a quarter: 672 ticks are written, a quarter rest reaches the half bar at
// 1344, and a half rest ends the bar at 2688. In 6/8 an eighth is followed by a quarter rest to
// 1008 (the first beat), then a dotted quarter rest for the second beat. The check below asks only
// that the total is a whole number of bars, and that the last note ends the entry with BarEnd 2.
TEST(RhythmNotation, RebuildBarsFillsEachBar)
{
    struct Case {
        const char* name;
        int signature;
        int bars;
        std::vector<std::pair<int, const char*>> entered; // (bar, note), settled after each
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"an empty 4/4 bar keeps its whole rest", 4, 1, {}, {"rw"}},
        {"an empty 3/4 bar is one whole rest", 3, 1, {}, {"rw"}},
        {"4/4 quarter: a quarter rest to the half, then a half rest", 4, 1, {{1, "q"}}, {"q", "rq", "rh"}},
        {"4/4 quarter and eighth", 4, 1, {{1, "q"}, {1, "8"}}, {"q", "8", "r8", "rh"}},
        {"3/4 quarter", 3, 1, {{1, "q"}}, {"q", "rh"}},
        {"3/4 eighth", 3, 1, {{1, "8"}}, {"8", "r8", "rh"}},
        {"6/8 eighth: the first beat, then the second", 6, 1, {{1, "8"}}, {"8", "rq", "rq."}},
        {"9/8 eighth", 10, 1, {{1, "8"}}, {"8", "rq", "rq.", "rq."}},
        {"an empty 6/8 bar is one whole rest", 6, 1, {}, {"rw"}},
        {"2/4: an empty bar is a whole rest", 2, 2, {{2, "q"}}, {"rw", "q", "rq"}},
        {"a full bar needs no rests", 4, 2, {{1, "h"}, {1, "h"}}, {"h", "h", "rw"}},
    };
    for (const Case& c : cases) {
        ScopedScriptedDialogs dialogs;
        tNotationRhythm r;
        r.SelectTimeSignature(c.signature);
        Prepare(r, c.bars);
        Settle(r);
        // Each entered note is settled before the next, so fillers are rebuilt between entries.
        for (const auto& [bar, text] : c.entered)
            Enter(r, bar, text);
        EXPECT_EQ(Entry(r), c.expected) << c.name;
        EXPECT_TRUE(dialogs.shown().empty()) << c.name;
        int ticks = 0;
        for (int i = kFirst; i <= r.LastIndex(1); ++i)
            ticks += r.Notes[size_t(i)].Ticks;
        EXPECT_EQ(ticks % r.BarTicks, 0) << c.name;
        EXPECT_EQ(r.Notes[size_t(r.LastIndex(1))].BarEnd, 2) << c.name;
    }
}

// The filler rests after any opening of a bar never cross a beat: a rest lies within one beat, or
// starts and ends on beats without crossing the bar's strong division (the half bar of 4/4, every
// beat of compound time, every group of 5/8 and 7/8). An empty bar keeps one rest.
TEST(RhythmNotation, FillerRestsNeverCrossABeat)
{
    struct Signature {
        const char* name;
        int number;
        std::vector<int> beats;  // beat lengths in eighths
        std::vector<int> strong; // boundaries no rest may cross, in eighths from the bar start
    };
    const Signature signatures[] = {
        {"2/4", 2, {2, 2}, {}},
        {"3/4", 3, {2, 2, 2}, {}},
        {"4/4", 4, {2, 2, 2, 2}, {4}},
        {"3/8", 5, {1, 1, 1}, {}},
        {"6/8", 6, {3, 3}, {3}},
        {"9/8", 10, {3, 3, 3}, {3, 6}},
        {"12/8", 11, {3, 3, 3, 3}, {3, 6, 9}},
        {"5/8", 14, {3, 2}, {3}},
        {"7/8", 9, {2, 2, 3}, {2, 4}},
    };
    // Each opening is tried in every signature. A note that would fill or overrun the bar stops
    // the opening, so the bar always keeps a filler. For example, a half note (1344) is never
    // entered in 3/8 (1008), which leaves the empty bar's whole rest.
    const std::vector<std::vector<const char*>> openings = {
        {"16"},      {"8"},       {"8."},           {"q"},      {"q."},
        {"16", "8"}, {"8", "16"}, {"q", "8"},       {"8", "q"}, {"8", "8", "8", "16"},
        {"q.", "8"}, {"h"},       {"q", "q", "16"},
    };
    constexpr int eighth = 336;
    for (const Signature& sig : signatures) {
        // These are the beat boundaries in ticks; 7/8 gives 0, 672, 1344, 2352.
        std::vector<int> bounds{0};
        for (int b : sig.beats)
            bounds.push_back(bounds.back() + b * eighth);
        for (const auto& opening : openings) {
            ScopedScriptedDialogs dialogs;
            tNotationRhythm r;
            r.SelectTimeSignature(sig.number);
            // ASSERT returns from the whole test, so a table row whose beats do not add up to the
            // bar stops every later signature too.
            ASSERT_EQ(r.BarTicks, bounds.back()) << sig.name;
            Prepare(r, 1);
            Settle(r);
            std::string where = std::string(sig.name) + " after";
            int written = 0;
            for (const char* text : opening) {
                if (written + ParseNote(text).Ticks >= r.BarTicks)
                    break;
                written += ParseNote(text).Ticks;
                where += std::string(" ") + text;
                Enter(r, 1, text);
            }
            EXPECT_TRUE(dialogs.shown().empty()) << where;
            int p = 0;
            for (int i = kFirst; i <= r.LastIndex(1); ++i) {
                const TRhythmNote& n = r.Notes[size_t(i)];
                const int start = p, end = p + n.Ticks;
                p = end;
                // Notes are not checked. A rest spanning the entire bar is the empty-bar case,
                // which the rule allows.
                if (!n.Rest || (start == 0 && end == r.BarTicks))
                    continue;
                const std::string rest = where + ": rest " + Describe(n) + " at " + std::to_string(start);
                // upper_bound finds the first boundary past t, and one step back is t's beat. In
                // 6/8 (0, 1008, 2016), t = 1008 gives index 2 - 1 = beat 1. Testing end - 1 lets a
                // rest that ends exactly on a boundary count as inside the beat it finishes.
                const auto beatOf = [&](int t) {
                    return int(std::upper_bound(bounds.begin(), bounds.end(), t) - bounds.begin()) - 1;
                };
                const bool withinBeat = beatOf(start) == beatOf(end - 1);
                // The boundaries are distinct, so a count of 1 means the tick lies exactly on one.
                const bool onBeats = std::count(bounds.begin(), bounds.end(), start) == 1
                    && std::count(bounds.begin(), bounds.end(), end) == 1;
                EXPECT_TRUE(withinBeat || onBeats) << rest;
                // This applies even to rests that start and end on beats. A 4/4 half rest from 672
                // to 2016 lies on beats but crosses 1344 and fails.
                for (int s : sig.strong)
                    EXPECT_FALSE(start < s * eighth && end > s * eighth) << rest;
            }
            // Notes and rests together must fill exactly one bar.
            EXPECT_EQ(p, r.BarTicks) << where;
        }
    }
}

// UndoCount counts steps: two one-step entries plus the three-step split make 5. One Undo removes
// the whole split, leaving 2. Prepare's rests were recorded with action 0, so two more undos empty
// the stack and the fourth Undo returns false.
TEST(RhythmNotation, EntryAndUndoSequence)
{
    ScopedScriptedDialogs dialogs;
    tNotationRhythm r;
    r.SelectTimeSignature(4);
    Prepare(r, 1);
    Settle(r);

    Enter(r, 1, "q");
    EXPECT_EQ(Entry(r), (std::vector<std::string>{"q", "rq", "rh"}));

    Enter(r, 1, "8");
    EXPECT_EQ(Entry(r), (std::vector<std::string>{"q", "8", "r8", "rh"}));

    // One user action of three steps: the eighth becomes two sixteenths.
    TRhythmNote sixteenth = ParseNote("16");
    sixteenth.Bar = 1;
    // Action 1 on the delete starts the user action, and action 2 on the two inserts continues it.
    // The second insert goes one slot further to follow the first sixteenth.
    r.DeleteNote(kFirst + 1, 1);
    r.InsertNote(kFirst + 1, sixteenth, 2);
    r.InsertNote(kFirst + 2, sixteenth, 2);
    Settle(r);
    EXPECT_EQ(Entry(r), (std::vector<std::string>{"q", "16", "16", "r8", "rh"}));
    EXPECT_EQ(r.UndoCount, 5);

    ASSERT_TRUE(r.Undo());
    Settle(r);
    EXPECT_EQ(Entry(r), (std::vector<std::string>{"q", "8", "r8", "rh"}));
    EXPECT_EQ(r.UndoCount, 2);

    ASSERT_TRUE(r.Undo());
    Settle(r);
    EXPECT_EQ(Entry(r), (std::vector<std::string>{"q", "rq", "rh"}));

    ASSERT_TRUE(r.Undo());
    Settle(r);
    EXPECT_EQ(Entry(r), (std::vector<std::string>{"rw"}));
    EXPECT_FALSE(r.Undo());
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST(RhythmNotation, FullUndoStackDropsWholeActions)
{
    tNotationRhythm r;
    auto push = [&](int position, bool group) { r.PushUndo(0, position, group, ParseNote("q")); };
    // Actions of five steps each (starts at 0, 5, 10, 15, 20).
    for (int i = 0; i < RhythmUndoCapacity; ++i)
        push(i, i % 5 == 0);
    // After the filling loop the count reads 24, made of actions that start at 0, 5, 10, 15 and
    // 20. Pushing one more drops the oldest whole action (steps 0–4), leaving 19 old steps plus
    // the new one. The first survivor, at position 5, starts its action.
    ASSERT_EQ(r.UndoCount, 24);
    push(100, true);
    EXPECT_EQ(r.UndoCount, 20);
    EXPECT_EQ(r.UndoSteps[0].Position, 5);
    EXPECT_EQ(r.UndoSteps[0].GroupStart, 1);
    EXPECT_EQ(r.UndoSteps[19].Position, 100);

    // One action filling the whole stack leaves only the new step.
    tNotationRhythm s;
    for (int i = 0; i < RhythmUndoCapacity; ++i)
        s.PushUndo(0, i, i == 0, ParseNote("q"));
    // The only action is as large as the stack, so all of it goes and just the new step remains,
    // at index 0, even though it is not a group start.
    s.PushUndo(1, 77, false, ParseNote("8"));
    EXPECT_EQ(s.UndoCount, 1);
    EXPECT_EQ(s.UndoSteps[0].Position, 77);
    EXPECT_EQ(s.UndoSteps[0].Action, 1);
}

// TripletPos counts 1 to 3 within a group. A triplet inserted after another continues its group
// until the third note, and the fourth starts again at 1. Appending with position 0 starts a new
// group even right after a position-1 triplet, and the note inserted after it continues at 2.
TEST(RhythmNotation, TripletsContinueTheGroupBeforeThem)
{
    tNotationRhythm r;
    r.SelectTimeSignature(4);
    r.InsertNote(0, ParseNote("8t"), 1);
    r.InsertNote(kFirst + 1, ParseNote("8t"), 1);
    r.InsertNote(kFirst + 2, ParseNote("8t"), 1);
    r.InsertNote(kFirst + 3, ParseNote("8t"), 1); // after a third note: a new group
    r.InsertNote(0, ParseNote("16t"), 1);         // appended: always a new group
    r.InsertNote(kFirst + 5, ParseNote("16t"), 1);
    std::vector<int> positions;
    for (int i = kFirst; i <= r.LastIndex(1); ++i)
        positions.push_back(r.Notes[size_t(i)].TripletPos);
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 1, 1, 2}));
}

// Index 5 lies outside list 1, whose notes start at kFirst, yet the last note (the half) is
// removed. Index 0 removes the last note too, and on an empty list it changes nothing.
TEST(RhythmNotation, DeleteOutsideTheListTakesTheLastNote)
{
    tNotationRhythm r;
    r.InsertNote(0, ParseNote("q"), 0);
    r.InsertNote(0, ParseNote("h"), 0);
    r.DeleteNote(5, 0);
    EXPECT_EQ(Entry(r), (std::vector<std::string>{"q"}));
    r.DeleteNote(0, 0);
    r.DeleteNote(0, 0); // empty: nothing happens
    EXPECT_EQ(r.NoteCountOf(1), 0);
}

// Question notes go straight into list 0 from index 1, and NoteEnd[0] is set to their count.
// Scores are whole percentages of question notes, for example 2 of 3 gives 66. An absorbed rest or
// tie is marked "-". A perfect score yields RhythmText(811); any other text names the question's
// note count.
TEST(RhythmNotation, EvaluateAnswerMarksTheQuestion)
{
    struct Case {
        const char* name;
        bool length;
        std::vector<const char*> question;
        std::vector<const char*> entry;
        int score;
        std::string marks; // per question note: R right, W wrong, - absorbed
    };
    const Case cases[] = {
        {"identical", false, {"q", "q", "q", "q"}, {"q", "q", "q", "q"}, 100, "RRRR"},
        {"an extra note costs one", false, {"q", "q", "h"}, {"q", "q", "q", "q"}, 66, "RRR"},
        {"lengths count", true, {"q", "q", "h"}, {"q", "q", "q", "q"}, 33, "RRW"},
        {"rests merge into the note before", false, {"q", "rq", "h"}, {"q", "r8", "r8", "h"}, 100, "R-R"},
        {"tied notes merge", true, {"h", "~q", "q"}, {"h.", "q"}, 100, "R-R"},
        {"rest against a note", true, {"q", "rq", "h"}, {"q", "q", "h"}, 66, "RWR"},
        {"nothing entered", false, {"q", "q"}, {}, 0, "WW"},
    };
    for (const Case& c : cases) {
        tNotationRhythm r;
        r.SelectTimeSignature(4);
        r.EvaluateLength = c.length;
        int i = 0;
        for (const char* text : c.question) {
            r.Notes[size_t(++i)] = ParseNote(text);
        }
        r.NoteEnd[0] = uint16_t(i);
        for (const char* text : c.entry)
            r.InsertNote(0, ParseNote(text), 0);
        std::string text;
        EXPECT_EQ(r.EvaluateAnswer(text), c.score) << c.name;
        std::string marks;
        for (int n = 1; n <= r.LastIndex(0); ++n) {
            const uint8_t m = r.Notes[size_t(n)].TimingMark;
            // "?" shows any mark outside the three this test expects.
            marks += m == MarkOnTime ? 'R' : m == MarkMissed ? 'W' : m == MarkNone ? '-' : '?';
        }
        EXPECT_EQ(marks, c.marks) << c.name;
        if (c.score == 100)
            EXPECT_EQ(text, RhythmText(811)) << c.name;
        else
            EXPECT_NE(text.find(std::to_string(c.question.size())), std::string::npos) << c.name << ": " << text;
    }
}

} // namespace
} // namespace kv
