// Clap timing and marking: claps against the question rhythm, placed on the staff and scored.
#include "rhythm_test_support.h"

#include "engine/shell_hooks.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kv {
namespace {

using ::testing::HasSubstr;

// Clap times are passed as Reference plus milliseconds, so a press offset of 0 falls on the first
// note.
constexpr int64_t Reference = 10000; // clock time at which the rhythm starts

// One clap as offsets from the first note. It is held for 60 ms unless a case says otherwise.
struct TClap {
    int press; // ms from the first note
    int held = 60;
};

// A rhythm at tempo 120 (a quarter lasts 504 ms) with timing started and the claps recorded.
class TClapFixture {
public:
    // Sets up the rhythm at tempo 120, then starts timing at Reference with UpdateClapTiming(true,
    // ...), so later claps are timed from there.
    TClapFixture(int signature, std::initializer_list<const char*> notes, int strictness, bool evaluateLength = false)
    {
        r.SelectTimeSignature(signature);
        test::SetNotes(r, notes);
        r.Evaluation = uint8_t(strictness);
        r.EvaluateLength = evaluateLength;
        r.TempoSet = 120;
        r.UpdateClapTiming(true, Reference);
    }
    // A clap is a press followed by a release after held ms, both as clock times.
    void Clap(TClap c)
    {
        r.UpdateClapTiming(false, Reference + c.press);
        r.ReleaseClap(Reference + c.press + c.held);
    }
    // Reads TimingMark for notes 1 to NoteEnd[0], in note order.
    std::vector<int> Marks() const
    {
        std::vector<int> out;
        for (int i = 1; i <= r.NoteEnd[0]; ++i)
            out.push_back(r.Notes[size_t(i)].TimingMark);
        return out;
    }
    test::TScopedRhythmSettings settings;
    tClapRhythm r;
};

struct TMarkCase {
    const char* name;
    std::initializer_list<const char*> notes;
    int strictness;
    std::vector<TClap> claps;
    int score;
    std::vector<int> marks; // 0 late, 1 early, 2 missed, 3 on time, 4 not marked
    const char* text;
};

const char* const Perfect = "Excellent! The rhythm is perfect.";
const char* const Almost = "Very good! Almost perfect.";
const char* const Timing = "Good. Watch the timing.";
const char* const NoneMatched = "None of the claps matched. Try again.";

// Each case claps against a fresh 4/4 rhythm, then checks the score, each note's mark and the
// result text.
TEST(RhythmClaps, MarkingTable)
{
    const TMarkCase cases[] = {
        {"perfect", {"q", "q", "q", "q"}, 1, {{0}, {504}, {1008}, {1512}}, 100, {3, 3, 3, 3}, Perfect},
        {"40 ms late is within the grace", {"q"}, 1, {{40}}, 100, {3}, Perfect},
        {"146 ms late costs 100 of 280", {"q"}, 1, {{146}}, 64, {0}, Timing},
        {"60 ms early when strict", {"q", "q", "q", "q"}, 2, {{0}, {444}, {1008}, {1512}}, 91, {3, 1, 3, 3}, Timing},
        {"lenient forgives 100 ms", {"q", "q"}, 0, {{100}, {504}}, 100, {3, 3}, Perfect},
        {"an extra clap costs 1,250",
         {"q", "q", "q", "q"},
         1,
         {{0}, {250}, {504}, {1008}, {1512}},
         87,
         {3, 3, 3, 3},
         Timing},
        {"a missing clap", {"q", "q", "q", "q"}, 1, {{0}, {504}, {1512}}, 75, {3, 3, 2, 3}, "3 of 4 notes correct."},
        {"beyond the tolerance is missed", {"q"}, 1, {{400}}, 0, {2}, NoneMatched},
        {"halfway goes to the earlier note", {"q", "q"}, 1, {{252}}, 13, {0, 2}, "1 of 2 notes correct."},
        {"rests and tied notes are not marked", {"q", "~q", "rq", "q"}, 1, {{0}, {1512}}, 100, {3, 4, 4, 3}, Perfect},
        {"a later clap takes over the last note", {"q", "q"}, 1, {{0}, {504}, {600}}, 91, {3, 0}, Timing},
    };
    for (const auto& c : cases) {
        TClapFixture f(4, c.notes, c.strictness);
        for (const TClap& clap : c.claps)
            f.Clap(clap);
        std::string text = "unchanged";
        const int score = f.r.CalculateResult(text);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(score, c.score);
        EXPECT_EQ(f.Marks(), c.marks);
        EXPECT_EQ(text, c.text);
        // ClapsShown is back to 0 after CalculateResult.
        EXPECT_EQ(f.r.ClapsShown, 0);
    }
}

// The third clap, 10 ms after note 4, is linked both ways: the note keeps the clap index and the
// clap keeps the note. The skipped note 3 keeps NoClapDeviation.
TEST(RhythmClaps, ResultTextsAndDeviations)
{
    TClapFixture f(4, {"q", "q", "q", "q"}, 1);
    f.Clap({0});
    f.Clap({504});
    f.Clap({1512 + 10});
    std::string text;
    f.r.CalculateResult(text);
    EXPECT_EQ(text, "3 of 4 notes correct.");
    EXPECT_EQ(f.r.Notes[4].Deviation, 10);
    EXPECT_EQ(f.r.Notes[3].Deviation, NoClapDeviation);
    EXPECT_EQ(f.r.Notes[4].ClapIndex, 3);
    EXPECT_EQ(f.r.Claps[3].MatchedNote, 4);

    // A clap given up as too far off stays unmatched (drawn red).
    TClapFixture g(4, {"q"}, 1);
    // A press 400 ms after the only note is beyond the tolerance, so its MatchedNote stays 0.
    g.Clap({400});
    g.r.CalculateResult(text);
    EXPECT_EQ(g.r.Claps[1].MatchedNote, 0);
}

// With no claps the score is 0 and the text is left as it was. Sounding notes are marked missed,
// and rests and tied continuations are not marked.
TEST(RhythmClaps, NoClapsMarksEveryNoteMissed)
{
    TClapFixture f(4, {"q", "rq", "h", "~w"}, 1);
    std::string text = "unchanged";
    EXPECT_EQ(f.r.CalculateResult(text), 0);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(f.Marks(), (std::vector<int>{2, 4, 2, 4})); // rests and tied continuations are not marked
}

struct TLengthCase {
    int strictness;
    int releaseBeforeEnd;
    int mark;
};

// The first quarter is released early or late, and the second is held to its end. Only the first
// note's length mark varies with strictness and release time.
TEST(RhythmClaps, NoteLengthsWhenEvaluated)
{
    // A quarter followed by another note, released 250 ms before its end: the lower limit is
    // -100 - 3g - 50 ms.
    const TLengthCase cases[] = {{0, 250, LengthRight},
                                 {1, 250, LengthRight},
                                 {2, 250, LengthTooShort},
                                 {1, -100, LengthTooLong},
                                 {1, -60, LengthRight}};
    for (const auto& c : cases) {
        TClapFixture f(4, {"q", "q"}, c.strictness, true);
        f.Clap({0, 504 - c.releaseBeforeEnd});
        f.Clap({504, 504}); // the last note, held to its end
        std::string text;
        const int score = f.r.CalculateResult(text);
        SCOPED_TRACE(testing::Message() << "strictness " << c.strictness << ", released " << c.releaseBeforeEnd);
        EXPECT_EQ(f.r.Notes[1].LengthMark, c.mark);
        EXPECT_EQ(f.r.Notes[2].LengthMark, LengthRight);
        if (c.mark == LengthRight) {
            EXPECT_EQ(score, 100);
        } else {
            // One wrong length takes the score from 100 to 85.
            EXPECT_EQ(score, 85); // Q = 5,000 weighs 3 in 10
            EXPECT_EQ(text, "All notes clapped, but 1 were held too long or too short.");
        }
    }
}

// The clock is set so the press lands on the first note. The clap is never released, so
// CalculateResult releases it at the clock's time, 504 ms, on note 1.
TEST(RhythmClaps, ALastClapStillHeldIsReleasedByTheEvaluation)
{
    VirtualClock clock;
    clock.Advance(Reference);
    TClapFixture f(4, {"q"}, 1, true);
    f.r.UpdateClapTiming(false, 0); // now: on the note
    clock.Advance(504);
    std::string text;
    EXPECT_EQ(f.r.CalculateResult(text), 100);
    EXPECT_EQ(f.r.Claps[1].ReleaseMs, 504);
    EXPECT_EQ(f.r.Claps[1].ReleaseNote, 1);
}

// 128 sixteenths at tempo 110 are written straight into Notes, without SelectTimeSignature.
TEST(RhythmClaps, StartTimesDoNotDriftOverALongRhythm)
{
    tClapRhythm r;
    std::initializer_list<const char*> bar = {"16", "16", "16", "16", "16", "16", "16", "16",
                                              "16", "16", "16", "16", "16", "16", "16", "16"};
    std::vector<const char*> notes;
    for (int b = 0; b < 8; ++b)
        notes.insert(notes.end(), bar.begin(), bar.end());
    for (size_t i = 0; i < notes.size(); ++i)
        r.Notes[i + 1] = test::ParseNote(notes[i]);
    r.NoteEnd[0] = uint16_t(notes.size());
    r.TempoSet = 110; // a sixteenth lasts 137.45 ms
    r.UpdateClapTiming(true, Reference);
    for (int n = 1; n <= 129; ++n)
        ASSERT_EQ(r.Notes[size_t(n)].StartMs, RhythmTicksToMs((n - 1) * 168, 110)) << n;
    EXPECT_EQ(r.Notes[129].StartMs, 17594); // the end: 128 x 137 would be 58 ms early
}

// A press made while TimingPending is set keeps the raw clock time. Once timing starts at 50100,
// it is rebased to -100 ms before note 1, with x -16 and MatchedNote -1.
TEST(RhythmClaps, TimingPendingClapsArePlacedWhenTimingStarts)
{
    TClapFixture f(4, {"q", "q"}, 1);
    f.r.ClapCount = 0;
    f.r.TimingPending = 1;
    f.r.UpdateClapTiming(false, 50000); // raw clock time
    EXPECT_EQ(f.r.Claps[1].PressMs, 50000);
    f.r.TimingPending = 0;
    f.r.UpdateClapTiming(true, 50100);
    EXPECT_EQ(f.r.Claps[1].PressMs, -100);
    EXPECT_EQ(f.r.Claps[1].PressNote, 1);
    EXPECT_EQ(f.r.Claps[1].PressX, -16); // -100 x 84 div 504
    EXPECT_EQ(f.r.Claps[1].MatchedNote, -1);
}

// With a whole-bar rest at the start, the reference in Claps[0] moves back by one 4/4 bar (4 x 504
// = 2016 ms). A press at Reference then falls exactly on note 2.
TEST(RhythmClaps, AWholeBarRestMovesTheReferenceABarEarlier)
{
    tClapRhythm r;
    r.SelectTimeSignature(4);
    test::SetNotes(r, {"rw", "q", "q", "h"});
    r.StartsWithBarRest = 1;
    r.TempoSet = 120;
    r.Evaluation = 1;
    r.UpdateClapTiming(true, Reference);
    EXPECT_EQ(r.Claps[0].PressMs, Reference - 2016);
    r.UpdateClapTiming(false, Reference); // on the first sounding note
    std::string text;
    // Three notes are counted and one is matched, so the score is 33.
    EXPECT_EQ(r.CalculateResult(text), 33); // the rest is not counted; the last two notes are missed
    EXPECT_EQ(r.Notes[2].Deviation, 0);
    EXPECT_EQ(r.Notes[1].TimingMark, MarkNone);
}

// In 2/4, a press 904 ms in falls 400 ms into note 2. A press at 984 ms, 24 ms before note 3,
// snaps forward onto note 3 at x -5.
TEST(RhythmClaps, ClapsSnapOverTheBarLine)
{
    test::TScopedRhythmSettings settings;
    tClapRhythm r;
    r.SelectTimeSignature(2); // 2/4: note 2 ends bar 1
    test::SetNotes(r, {"q", "q", "q", "q"});
    r.TempoSet = 120;
    r.UpdateClapTiming(true, Reference);
    r.UpdateClapTiming(false, Reference + 904);
    EXPECT_EQ(r.Claps[1].PressNote, 2);
    EXPECT_EQ(r.Claps[1].PressX, 76); // 400 x (84 + 13) div 504
    r.UpdateClapTiming(false, Reference + 984);
    EXPECT_EQ(r.Claps[2].PressNote, 3); // within 9 pixels of the bar line: the next note's start
    EXPECT_EQ(r.Claps[2].PressX, -5);
}

// Only the first press after an evaluation disables the question time limit timer. OnClapChanged
// receives each new clap's index.
TEST(RhythmClaps, FirstPressAfterAnEvaluationStopsTheAnswerTimeLimit)
{
    RecordingShellHooks shell;
    TClapFixture f(4, {"q", "q"}, 1);
    std::vector<int> changed;
    f.r.OnClapChanged = [&](int k) { changed.push_back(k); };
    shell.timerEnabled[size_t(ShellTimer::QuestionTimeLimit)] = true;
    f.Clap({0});
    EXPECT_FALSE(shell.TimerEnabled(ShellTimer::QuestionTimeLimit));
    shell.timerEnabled[size_t(ShellTimer::QuestionTimeLimit)] = true;
    f.Clap({504});
    EXPECT_TRUE(shell.TimerEnabled(ShellTimer::QuestionTimeLimit)); // only the first press stops it
    EXPECT_EQ(changed, (std::vector<int>{1, 2}));
    std::string text;
    f.r.CalculateResult(text);
    // Clearing ClapCount after the evaluation makes the next press the first again, and it stops
    // the timer once more.
    f.r.ClapCount = 0;
    f.Clap({0});
    EXPECT_FALSE(shell.TimerEnabled(ShellTimer::QuestionTimeLimit));
}

// Presses beyond RhythmMaxClaps are not stored. CalculateResult still returns a score.
TEST(RhythmClaps, AFullClapListStillEvaluates)
{
    TClapFixture f(4, {"q", "q", "q", "q"}, 1);
    for (int k = 0; k < RhythmMaxClaps + 5; ++k)
        f.r.UpdateClapTiming(false, Reference + k);
    EXPECT_EQ(f.r.ClapCount, RhythmMaxClaps);
    std::string text;
    EXPECT_EQ(f.r.CalculateResult(text), 0);
}

} // namespace
} // namespace kv
