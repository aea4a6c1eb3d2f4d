// The rhythm object's setup: patterns, combinations, time-signature queries, tick arithmetic and the
// exchange of notes with the melody generator.
#include "rhythm_test_support.h"

#include "platform/dialogs.h"
#include "platform/sequencer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kv {
namespace {

using test::MakeBlock;
using ::testing::ElementsAre;

// Patterns are numbered from 1, so slot 0 of PatternTicks is skipped and the loop runs up to
// PatternCount inclusive.
std::vector<int> PatternLengths(const tBasicRhythm& r)
{
    std::vector<int> out;
    for (int g = 1; g <= r.PatternCount; ++g)
        out.push_back(r.PatternTicks[size_t(g)]);
    return out;
}

// Only the first CombinationCount entries are copied, so whatever lies in the slots past the count
// never reaches a comparison.
std::vector<int> CombinationList(const tBasicRhythm& r)
{
    return {r.Combinations.begin(), r.Combinations.begin() + r.CombinationCount};
}

// With an empty time-signature list, setup falls back to a single allowed signature, number 4.
// That gives a 2688-tick bar of four 672-tick beats, and the bar count still comes from the block.
TEST(RhythmSetup, NoTimeSignatureMeansFourFourOnly)
{
    tBasicRhythm r;
    r.ApplySetup(MakeBlock({.TimeSignatures = {}, .Plain = {3}, .Bars = 2}));
    EXPECT_EQ(r.TimeSignatureCountAllowed, 1);
    EXPECT_EQ(r.TimeSignatures[0], 4);
    EXPECT_EQ(r.CurrentTimeSignature, 4);
    EXPECT_EQ(r.BarTicks, 2688);
    EXPECT_EQ(r.BeatTicks, 672);
    EXPECT_EQ(r.Bars, 2);
    // Setup leaves the question list (list 0) empty.
    EXPECT_EQ(r.NoteEnd[0], 0);
    EXPECT_EQ(r.NoteEnd[1], 770);
}

// One pattern is made per allowed value or special pattern, in the order plain, triplet, dotted,
// special. PatternEnds holds running counts of setup items, which are numbered from 1: pattern 2
// covers items 2 to 4 (three triplet eighths) and pattern 5 covers items 8 to 10.
TEST(RhythmSetup, PatternsInOrderWithTheSyncopationBit)
{
    tBasicRhythm r;
    // quarter, eighth triplet, dotted quarter, pattern 1 (two eighths), pattern 8 (the syncopation)
    r.ApplySetup(MakeBlock({.TimeSignatures = {4}, .Plain = {3}, .Triplets = {4}, .Dotted = {3}, .Patterns = {1, 8}}));
    ASSERT_EQ(r.PatternCount, 5);
    // Lengths are pattern totals: three triplet eighths make 672, two eighths make 672, and the
    // syncopation is 336 + 672 + 336 = 1344.
    EXPECT_THAT(PatternLengths(r), ElementsAre(672, 672, 1008, 672, 1344));
    EXPECT_THAT(std::vector<int>(r.PatternEnds.begin(), r.PatternEnds.begin() + 6), ElementsAre(0, 1, 4, 5, 7, 10));
    // The syncopation is the fifth pattern, and only its bit, 1 << 4, is set.
    EXPECT_EQ(r.SyncopationPatterns, 1u << 4);
    EXPECT_EQ(r.SetupItems[2].Value, 4);
    EXPECT_EQ(r.SetupItems[2].Kind, 2);
    EXPECT_EQ(r.SetupItems[9].Value, 3); // the quarter in the middle of the syncopation
}

// A table row holds a label for failure messages, the allowed values without a time signature (the
// loop adds 4/4) and the expected Combinations in stored order.
struct TCombinationCase {
    const char* name;
    test::TBlockSpec shape;
    std::vector<int> expected;
};

// The last row shows that the list keeps its generation order rather than being sorted (924 comes
// before 588). The triplet row shows that values sharing one grid yield a single length.
TEST(RhythmSetup, CombinationsOfTheTwoShortestLengths)
{
    const TCombinationCase cases[] = {
        {"quarter and dotted quarter", {.Plain = {3}, .Dotted = {3}}, {672, 1008}},
        {"dotted eighth and quarter", {.Plain = {3}, .Dotted = {4}}, {504, 672, 1176}},
        {"eighth and its triplets share one grid", {.Plain = {4}, .Triplets = {4}}, {336}},
        {"sixteenth and dotted sixteenth", {.Plain = {5}, .Dotted = {5}}, {168, 252, 420, 924, 588, 1092}},
    };
    for (const auto& c : cases) {
        tBasicRhythm r;
        // The row is copied so the loop can set the time signature without touching the const
        // table.
        test::TBlockSpec shape = c.shape;
        shape.TimeSignatures = {4};
        r.ApplySetup(MakeBlock(shape));
        EXPECT_EQ(CombinationList(r), c.expected) << c.name;
    }
}

// In 3/4 with quarter and dotted quarter, the combinations are 672 and 1008. Negative distances
// fail, while 0 and a whole bar pass. A distance equal to the sum of two listed lengths is not
// reachable on that account alone.
TEST(RhythmSetup, Reachability)
{
    tBasicRhythm r;
    r.ApplySetup(MakeBlock({.TimeSignatures = {3}, .Plain = {3}, .Dotted = {3}}));
    EXPECT_FALSE(r.IsReachable(-672));
    EXPECT_TRUE(r.IsReachable(0));
    EXPECT_TRUE(r.IsReachable(r.BarTicks));
    EXPECT_TRUE(r.IsReachable(1344));
    EXPECT_TRUE(r.IsReachable(1008));
    EXPECT_FALSE(r.IsReachable(336));
    EXPECT_FALSE(r.IsReachable(1680)); // 672 + 1008 is not in the list
}

// A position case holds the signature number, a tick position, and the four answers expected
// there.
struct TPositionCase {
    int signature;
    int p;
    bool onPulse, groupStart;
    int groupTicks, toGroupEnd;
};

// Traces for the remaining-ticks column: 7/8 at 2016 lies in the third group, which starts at 1344
// and lasts 1008, so 2352 - 2016 = 336 ticks remain. 5/8 at 1344 lies in the group from 1008 to
// 1680, so 336 remain.
TEST(RhythmSetup, PositionQueriesFollowTheGroupsOfTheTimeSignature)
{
    const TPositionCase cases[] = {
        {4, 0, true, true, 672, 672}, // 4/4: every quarter is a group
        {4, 336, false, false, 672, 336},
        {4, 2688 + 672, true, true, 672, 672}, // positions are taken within the bar
        {6, 336, false, false, 1008, 672},     // 6/8: two dotted-quarter groups of one pulse
        {6, 1008, true, true, 1008, 1008},
        {7, 672, true, false, 1344, 672}, // 3/2: half-note groups of two quarter pulses
        {7, 1344, true, true, 1344, 1344},
        {9, 672, true, true, 672, 672}, // 7/8: 2 + 2 + 3 eighths
        {9, 1344, true, true, 1008, 1008},
        {9, 2016, false, false, 1008, 336},
        {14, 1008, true, true, 672, 672}, // 5/8: 3 + 2 eighths
        {14, 1344, false, false, 672, 336},
        {13, 336, false, false, 672, 336}, // 4/8: two groups of a quarter
    };
    for (const auto& c : cases) {
        tBasicRhythm r;
        // A fresh object per case keeps one signature's state out of the next. SelectTimeSignature
        // alone sets the group lengths, with no ApplySetup.
        r.SelectTimeSignature(c.signature);
        SCOPED_TRACE(testing::Message() << "signature " << c.signature << " at " << c.p);
        EXPECT_EQ(r.IsOnPulse(c.p), c.onPulse);
        EXPECT_EQ(r.IsGroupStart(c.p), c.groupStart);
        EXPECT_EQ(r.GroupTicksAt(c.p), c.groupTicks);
        EXPECT_EQ(r.TicksToGroupEnd(c.p), c.toGroupEnd);
    }
}

// A 7/8 beat is an eighth, 336 ticks, so its bar is 7 × 336 = 2352. Only three of the four
// GroupTicks slots are used, and the fourth stays 0.
TEST(RhythmSetup, TimeSignatureSetsBeatBarAndGroupLengths)
{
    tBasicRhythm r;
    r.SelectTimeSignature(9); // 7/8
    EXPECT_EQ(r.BeatTicks, 336);
    EXPECT_EQ(r.BarTicks, 2352);
    EXPECT_THAT(r.GroupTicks, ElementsAre(672, 672, 1008, 0));
    // Reusing the object checks that a new signature overwrites all four slots, including the one
    // 7/8 left at 0.
    r.SelectTimeSignature(8); // 4/2
    EXPECT_EQ(r.BarTicks, 5376);
    EXPECT_THAT(r.GroupTicks, ElementsAre(1344, 1344, 1344, 1344));
}

// The cases fit ms = ticks × 90 / tempo rounded down, for example 168 × 90 / 110 = 137.4 → 137.
// Tempo 0 behaves as tempo 1: 672 × 90 = 60480.
TEST(RhythmTime, TicksAndMilliseconds)
{
    struct {
        int ticks, tempo, ms;
    } cases[] = {{672, 120, 504}, {672, 60, 1008}, {2688, 90, 2688}, {168, 110, 137}, {1, 300, 0}, {672, 0, 60480}};
    for (const auto& c : cases) {
        EXPECT_EQ(RhythmTicksToMs(c.ticks, c.tempo), c.ms) << c.ticks << " ticks at " << c.tempo;
        // The sequencer's function is given only positive tempos. Only the rhythm function is
        // tried with tempo 0.
        if (c.tempo > 0) {
            EXPECT_EQ(RhythmTicksToMs(c.ticks, c.tempo), TicksToMs(c.ticks, c.tempo)); // as the sequencer counts
        }
    }
    // The inverse maps 504 ms at 120 back to 672 ticks. At tempo 90 ticks and milliseconds are
    // equal, and negative values pass through unchanged.
    EXPECT_EQ(RhythmMsToTicks(504, 120), 672);
    EXPECT_EQ(RhythmMsToTicks(500, 90), 500);
    EXPECT_EQ(RhythmMsToTicks(-100, 90), -100);
    EXPECT_EQ(RhythmMsToTicks(137, 110), MsToTicks(137, 110));
}

// A quarter gets narrower as the spacing setting rises (84, 45, 29). At spacing 3 a whole note
// (2688 ticks) and a 32nd (84 ticks) both get 17.
TEST(RhythmSetup, NoteWidthBySpacing)
{
    EXPECT_EQ(NoteWidth(672, 0), 84);
    EXPECT_EQ(NoteWidth(672, 1), 45);
    EXPECT_EQ(NoteWidth(672, 2), 29);
    EXPECT_EQ(NoteWidth(2688, 3), 17);
    EXPECT_EQ(NoteWidth(84, 3), 17);
}

// Tones are copied into list 0 from index 1, so tone k lands in Notes[k + 1]. Value 3 becomes 672
// ticks and value 4 becomes 336, and tone 1's beamFlag shows up as note 2's BeamBreak.
TEST(RhythmSetup, MelodyNotesGoBothWays)
{
    tBasicRhythm r;
    TQuestionTone tones[3];
    tones[0].noteValue = 3;
    tones[0].accent = 3;
    tones[0].barEnd = 0;
    tones[0].beamGroup = 0;
    tones[1].noteValue = 4;
    tones[1].accent = 1;
    tones[1].beamGroup = 1;
    tones[1].beamFlag = 1;
    tones[2].noteValue = 4;
    tones[2].accent = 2;
    tones[2].barEnd = 2;
    tones[2].beamGroup = 1;
    // The stale Kind checks that loading overwrites the slot rather than keeping what was there.
    r.Notes[2].Kind = 2; // left over from an earlier rhythm
    r.LoadMelodyNotes(tones, 3);
    ASSERT_EQ(r.NoteEnd[0], 3);
    EXPECT_EQ(r.Notes[1].Ticks, 672);
    EXPECT_EQ(r.Notes[2].Ticks, 336);
    EXPECT_EQ(r.Notes[2].Kind, 0);
    EXPECT_EQ(r.Notes[2].BeamBreak, 1);
    EXPECT_EQ(r.Notes[3].BarEnd, 2);
    EXPECT_EQ(r.Notes[1].Accent, 3);

    // Swing lengthens the first eighth of the pair and shortens the second (448 + 224 = 672). The
    // stored durations carry that swing, while bar ends, beam groups and accents come back
    // unchanged.
    r.Swing = 1;
    r.ApplySwing(0);
    TQuestionTone back[3];
    r.StoreMelodyNotes(back, 2);
    EXPECT_EQ(back[0].duration, 672);
    EXPECT_EQ(back[1].duration, 448); // the off-beat swing moves time from the second eighth to the first
    EXPECT_EQ(back[2].duration, 224);
    EXPECT_EQ(back[2].barEnd, 2);
    EXPECT_EQ(back[1].beamGroup, 1);
    EXPECT_EQ(back[0].accent, 3);
}

// A fake glyph source. Every note value gets an 8×8 monochrome image, success is reported from Ok,
// and each time-signature image is as wide as its number so a test can tell which one a slot
// received.
class TFakeGlyphs : public IRhythmGlyphSource {
public:
    bool Ok = true;
    bool NoteValueGlyphs(std::array<QImage, 6>& glyphs) override
    {
        for (auto& g : glyphs)
            g = QImage(8, 8, QImage::Format_Mono);
        return Ok;
    }
    QImage TimeSignatureGlyph(int number) override { return QImage(number, 4, QImage::Format_Mono); }
};

// The fake is installed globally for both blocks, and each block records its own dialogs.
// Construction reads the pictures: slot 5 holds a note glyph and slot 14 the picture of signature
// 14.
TEST(RhythmSetup, NotePicturesComeFromTheGlyphSource)
{
    TFakeGlyphs glyphs;
    IRhythmGlyphSource* previous = SetRhythmGlyphSource(&glyphs);
    {
        ScopedScriptedDialogs dialogs;
        tBasicRhythm r;
        EXPECT_TRUE(dialogs.shown().empty());
        EXPECT_EQ(r.NoteValueGlyphs[5].width(), 8);
        EXPECT_EQ(r.TimeSignatureGlyphs[14].width(), 14);
        EXPECT_NE(r.StaffFrame, nullptr); // its own frame; the second one comes from the screen
        EXPECT_EQ(r.SecondFrame, nullptr);
    }
    {
        ScopedScriptedDialogs dialogs;
        // Ok must be cleared before the rhythm is built, because the failing read and its dialog
        // happen inside the constructor.
        glyphs.Ok = false;
        tClapRhythm r; // goes on without the pictures
        ASSERT_EQ(dialogs.shown().size(), 1u);
        EXPECT_EQ(dialogs.shown()[0].text, "error reading noteimages");
        EXPECT_EQ(r.BarTicks, 2688);
    }
    // Restoring the previous source keeps later tests away from the fake, which dies with this
    // function.
    SetRhythmGlyphSource(previous);
}

} // namespace
} // namespace kv
