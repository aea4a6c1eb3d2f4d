// The rhythm options dialog: loading and storing the rhythm block, the rules that tie note values,
// time signatures and swing together, the per-exercise controls and the glyph source it installs.
#include "exercises/rhythm_options.h"

#include "engine/rhythm.h"
#include "common/test_pictures.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include <cstdlib>
#include <cstddef>
#include <cstring>

using namespace kv;

namespace {

// Entry numbers as the dialog's button arrays count them from 1; the same numbers, less one, index
// the block's TimeSignatures and PlainValues arrays.
constexpr int Whole = 1, Half = 2, Quarter = 3, Eighth = 4, Sixteenth = 5, ThirtySecond = 6;
constexpr int DottedHalf = 12, DottedQuarter = 13, DottedEighth = 14, DottedSixteenth = 15;
constexpr int Pattern2 = 17, Pattern6 = 21, Pattern7 = 22, Pattern8 = 23;
constexpr int TS34 = 3, TS44 = 4, TS38 = 5, TS68 = 6, TS54 = 12;

// A full block whose reserved bytes and permissions hold marker values, so a load and store that
// dropped or rewrote any byte would show up in a byte compare.
TRhythmExerciseSetup Block44(int exercise)
{
    TRhythmExerciseSetup b;
    b.TimeSignatures[TS44 - 1] = 1;
    b.TimeSignatures[TS34 - 1] = 1;
    b.PlainValues[Quarter - 1] = 1;
    b.PlainValues[Eighth - 1] = 1;
    b.PlainValues[Half - 1] = 1;
    b.Reserved1[2] = 0x5A;
    b.Reserved2[3] = 0x77;
    b.Reserved4[1] = 0x33;
    b.Bars = 4;
    b.Rests = 1;
    // Exercise 6 disables and clears the ties box, so its block starts with Ties 0 and a load and
    // store can hand it back unchanged.
    b.Ties = exercise == 6 ? 0 : 1;
    b.Changes = 3;
    b.Strictness = 2;
    b.Swing = 1;
    b.Tempo = 96;
    // Permissions are filled byte by byte from their offset, which sets every flag without naming
    // one.
    std::memset(reinterpret_cast<unsigned char*>(&b) + offsetof(TRhythmExerciseSetup, Permissions), 0xA5,
                sizeof b.Permissions);
    return b;
}

// Compares raw bytes, padding and reserved fields included, so "the same" means every byte is the
// same.
bool Same(const TRhythmExerciseSetup& a, const TRhythmExerciseSetup& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct RhythmOptionsTest : ::testing::Test {
    TRytmeOps form;
    void Click(QToolButton* b) { b->click(); }
    // Down, Enabled and TimeDown take the entry number itself as the index, so slot 0 of each
    // button array is never looked at.
    bool Down(int entry) const { return form.ValueButtons[size_t(entry)]->isChecked(); }
    bool Enabled(int entry) const { return form.ValueButtons[size_t(entry)]->isEnabled(); }
    bool TimeDown(int t) const { return form.TimeSignatureButtons[size_t(t)]->isChecked(); }
    // A block with only the given time signatures and values.
    static TRhythmExerciseSetup Only(std::initializer_list<int> times, std::initializer_list<int> values)
    {
        // Swing is cleared and only the listed time signatures are set, so no swing or bar-length
        // rule limits the load. Values become bits at their entry number (Quarter sets bit 3), and
        // StoreRhythmValueSet writes them back into the block.
        TRhythmExerciseSetup b = Block44(4);
        std::memset(b.TimeSignatures, 0, sizeof b.TimeSignatures);
        for (int t : times)
            b.TimeSignatures[t - 1] = 1;
        b.Swing = 0;
        TRhythmValueSet set = 0;
        for (int v : values)
            set |= 1u << v;
        StoreRhythmValueSet(set, b);
        return b;
    }
};

TEST_F(RhythmOptionsTest, LoadThenStoreKeepsAConsistentBlockOfEveryRhythmExercise)
{
    for (int exercise : {4, 5, 6, 11}) {
        SCOPED_TRACE(exercise);
        const TRhythmExerciseSetup original = Block44(exercise);
        form.LoadSetup(exercise, original);
        TRhythmExerciseSetup stored = original;
        form.StoreSetup(exercise, stored);
        // Loading and storing straight back must leave every byte as it was.
        EXPECT_TRUE(Same(stored, original));
        // Storing into a cleared block writes everything the dialog owns, also the permissions.
        TRhythmExerciseSetup fresh;
        form.StoreSetup(exercise, fresh);
        // 14 is the count of time-signature flags, one byte each.
        EXPECT_EQ(0, std::memcmp(fresh.TimeSignatures, original.TimeSignatures, 14));
        EXPECT_EQ(RhythmValueSetOfBlock(fresh), RhythmValueSetOfBlock(original));
        EXPECT_EQ(int(fresh.Tempo), 96);
        EXPECT_EQ(fresh.Bars, 4);
        // A raw 16-byte span starting at byte 67 must come out equal, whichever exercise wrote it.
        EXPECT_EQ(0,
                  std::memcmp(reinterpret_cast<const unsigned char*>(&fresh) + 67,
                              reinterpret_cast<const unsigned char*>(&original) + 67, 16));
        EXPECT_EQ(fresh.Reserved2[3], 0) << "bytes the dialog does not own stay as they were";
    }
}

TEST_F(RhythmOptionsTest, ControlsChangedProgrammaticallyAreStored)
{
    TRhythmExerciseSetup block = Block44(4);
    form.LoadSetup(4, block);
    // Block44 has 3/4 down, so this click releases it and leaves 4/4.
    Click(form.TimeSignatureButtons[TS34]); // release 3/4
    Click(form.ValueButtons[Sixteenth]);
    form.Edit_Bars->setValue(6);
    form.Edit_Tempo->setValue(150);
    form.Checkbox_Rests->setChecked(false);
    form.CheckBox_Ties->setChecked(false);
    // Checking the first evaluation item stores Strictness 0: the item's index is what gets
    // written.
    form.EvaluationItems[0]->setChecked(true);
    form.StoreSetup(4, block);
    EXPECT_EQ(block.TimeSignatures[TS34 - 1], 0);
    EXPECT_EQ(block.TimeSignatures[TS44 - 1], 1);
    EXPECT_EQ(block.PlainValues[Sixteenth - 1], 1);
    EXPECT_EQ(block.Bars, 6);
    EXPECT_EQ(int(block.Tempo), 150);
    EXPECT_EQ(block.Rests, 0);
    EXPECT_EQ(block.Ties, 0);
    EXPECT_EQ(block.Strictness, 0);
    EXPECT_EQ(block.Gap1 | block.Gap2 | block.Gap3, 0);
}

TEST_F(RhythmOptionsTest, ReleasingTheLastValueLeavesAQuarterOrAnEighth)
{
    struct Case {
        int only;
        int left;
    };
    // Each case releases the only value that is down. The fallback is the eighth, unless the
    // eighth itself was released, in which case it is the quarter; the loop checks that no other
    // entry is left down.
    for (Case c : {Case{Eighth, Quarter}, Case{Quarter, Eighth}, Case{Half, Eighth}}) {
        SCOPED_TRACE(c.only);
        form.LoadSetup(4, Only({TS44}, {c.only}));
        ASSERT_TRUE(Down(c.only));
        Click(form.ValueButtons[size_t(c.only)]);
        for (int e = 1; e <= NoteValueEntryCount; ++e)
            EXPECT_EQ(Down(e), e == c.left) << e;
    }
}

TEST_F(RhythmOptionsTest, ShortTimeSignatureDisablesLongerValues)
{
    // 3/8 lasts 12 thirty-seconds by the button tags. Values longer than that, such as the half
    // (16) or entry 11 (48), are disabled, while the dotted quarter (exactly 12) stays enabled.
    form.LoadSetup(4, Only({TS38}, {Eighth, Quarter}));
    for (int e : {Whole, Half, DottedHalf, 11})
        EXPECT_FALSE(Enabled(e)) << e;
    for (int e : {Quarter, Eighth, DottedQuarter, DottedEighth, ThirtySecond, DottedSixteenth})
        EXPECT_TRUE(Enabled(e)) << e;
    // Pressing 4/4 as well keeps the shortest bar (3/8) in charge.
    Click(form.TimeSignatureButtons[TS44]);
    // With 3/8 and 4/4 both down the half stays disabled; it only comes back once 3/8 is released.
    EXPECT_FALSE(Enabled(Half));
    Click(form.TimeSignatureButtons[TS38]);
    EXPECT_TRUE(Enabled(Whole));
    EXPECT_TRUE(Enabled(Half));
}

TEST_F(RhythmOptionsTest, ReleasingEveryTimeSignaturePressesFourFour)
{
    // Releasing the only time signature that is down must not leave an empty set.
    form.LoadSetup(4, Only({TS34}, {Quarter}));
    Click(form.TimeSignatureButtons[TS34]);
    EXPECT_TRUE(TimeDown(TS44));
    EXPECT_FALSE(TimeDown(TS34));
}

TEST_F(RhythmOptionsTest, DottedValueAddsWhatItNeedsPlainValueDropsWhatNoLongerFits)
{
    form.LoadSetup(4, Only({TS44}, {Quarter}));
    // Pressing a value whose group needs a shorter one also presses the shorter one.
    Click(form.ValueButtons[DottedQuarter]);
    EXPECT_TRUE(Down(DottedQuarter));
    EXPECT_TRUE(Down(Eighth)) << "a dotted quarter in 4/4 needs an eighth";
    // Releasing the eighth takes the dotted quarter away again instead of adding it back.
    Click(form.ValueButtons[Eighth]);
    EXPECT_FALSE(Down(Eighth));
    EXPECT_FALSE(Down(DottedQuarter));
    EXPECT_TRUE(Down(Quarter));
}

TEST_F(RhythmOptionsTest, EveryButtonCarriesItsLengthInThirtySecondsAsTag)
{
    // whole .. thirty-second, the triplets, the dotted values, special patterns 1 to 8
    const int values[24] = {0, 32, 16, 8, 4, 2, 1, 32, 16, 8, 4, 48, 24, 12, 6, 3, 8, 12, 4, 6, 8, 2, 4, 16};
    for (int e = 1; e <= NoteValueEntryCount; ++e)
        EXPECT_EQ(form.ValueButtons[size_t(e)]->property("Tag").toInt(), values[e]) << e;
    // 2/2, 2/4, 3/4, 4/4 .. 5/8: the bar's length
    const int bars[15] = {0, 32, 16, 24, 32, 12, 24, 48, 64, 28, 36, 48, 40, 16, 20};
    for (int t = 1; t <= TimeSignatureCount; ++t)
        EXPECT_EQ(form.TimeSignatureButtons[size_t(t)]->property("Tag").toInt(), bars[t]) << t;
}

TEST_F(RhythmOptionsTest, PatternsTwoAndEightShareOneGroup)
{
    form.LoadSetup(4, Only({TS44}, {Quarter, Eighth, Sixteenth}));
    // Pressing pattern 8 releases pattern 2, because at most one of the two may be down.
    Click(form.ValueButtons[Pattern2]);
    Click(form.ValueButtons[Pattern8]);
    EXPECT_TRUE(Down(Pattern8));
    EXPECT_FALSE(Down(Pattern2));
    // A block with both set loads with one of them only.
    form.LoadSetup(4, Only({TS44}, {Quarter, Eighth, Sixteenth, Pattern2, Pattern8}));
    EXPECT_NE(Down(Pattern2), Down(Pattern8));
}

TEST_F(RhythmOptionsTest, SwingReleasesAndDisablesWhatCannotSwing)
{
    form.LoadSetup(4, Only({TS68, TS44}, {Quarter, Eighth, Sixteenth, ThirtySecond, Pattern6}));
    // Swinging eighths releases 6/8 and leaves only 3/4, 4/4 and 5/4 enabled. It disables and
    // releases the thirty-second, the dotted sixteenth and patterns 6 and 7, even though pattern 7
    // was never down.
    form.CheckBox_Swing8->click();
    EXPECT_FALSE(TimeDown(TS68));
    EXPECT_TRUE(TimeDown(TS44));
    for (int t = 1; t <= TimeSignatureCount; ++t)
        EXPECT_EQ(form.TimeSignatureButtons[size_t(t)]->isEnabled(), t == TS34 || t == TS44 || t == TS54) << t;
    for (int e : {ThirtySecond, DottedSixteenth, Pattern6, Pattern7}) {
        EXPECT_FALSE(Enabled(e)) << e;
        EXPECT_FALSE(Down(e)) << e;
    }
    // A time-signature change keeps the swing limits.
    Click(form.TimeSignatureButtons[TS34]);
    EXPECT_FALSE(Enabled(ThirtySecond));
    form.CheckBox_Swing8->click();
    EXPECT_TRUE(Enabled(ThirtySecond));
    EXPECT_TRUE(form.TimeSignatureButtons[TS68]->isEnabled());
}

TEST_F(RhythmOptionsTest, SwingWithOnlySixEightLeavesFourFourOnTheNextTimeSignatureHandling)
{
    form.LoadSetup(4, Only({TS68}, {Quarter, Eighth}));
    // Sixteenth swing releases 6/8 here as well, and with 6/8 the only time signature, no time
    // signature is left down.
    form.CheckBox_Swing16->click();
    EXPECT_FALSE(TimeDown(TS68));
    // The handler is called directly, which is the path that puts 4/4 back when nothing is down.
    form.SpeedButton13Click(TS44); // the 4/4 button handled while nothing is down
    EXPECT_TRUE(TimeDown(TS44));
}

TEST_F(RhythmOptionsTest, SwingSixteenthsIsStoredOnlyWithTheSixteenthDown)
{
    struct Case {
        bool sixteenth;
        uint8_t swing;
    };
    for (Case c : {Case{true, 3}, Case{false, 1}}) {
        SCOPED_TRACE(c.sixteenth);
        TRhythmExerciseSetup b = c.sixteenth ? Only({TS44}, {Quarter, Eighth, Sixteenth})
                                             : Only({TS44}, {Quarter, Eighth});
        // Swing 3 checks the sixteenth-swing box on load, but is stored back only while the
        // sixteenth is down; otherwise 1 is stored.
        b.Swing = 3;
        form.LoadSetup(11, b);
        EXPECT_TRUE(form.CheckBox_Swing16->isChecked());
        form.StoreSetup(11, b);
        EXPECT_EQ(b.Swing, c.swing);
    }
}

TEST_F(RhythmOptionsTest, ExerciseDecidesBarsChangesTiesAndEvaluation)
{
    struct Case {
        int exercise;
        int barsMax;
        bool changes;
        bool evaluation;
        bool ties;
    };
    // Bars are capped at 6 for exercises 4 and 11 and at 12 for 5 and 6. Only 6 shows corrections,
    // and it also disables and clears ties. Only 4 and 5 show evaluation.
    for (Case c : {Case{4, 6, false, true, true}, Case{5, 12, false, true, true}, Case{6, 12, true, false, false},
                   Case{11, 6, false, false, true}}) {
        SCOPED_TRACE(c.exercise);
        TRhythmExerciseSetup b = Block44(c.exercise);
        b.Bars = 12;
        b.Ties = 1;
        form.LoadSetup(c.exercise, b);
        EXPECT_EQ(form.Edit_Bars->maximum(), c.barsMax);
        // A loaded Bars of 12 is clamped to the cap.
        EXPECT_EQ(form.Edit_Bars->value(), std::min(12, c.barsMax));
        EXPECT_EQ(!form.Edit_Corrections->isHidden(), c.changes);
        EXPECT_EQ(!form.RadioGroup_Evaluation->isHidden(), c.evaluation);
        EXPECT_EQ(form.CheckBox_Ties->isEnabled(), c.ties);
        EXPECT_EQ(form.CheckBox_Ties->isChecked(), c.ties);
        if (c.changes)
            form.Edit_Corrections->setValue(5);
        form.StoreSetup(c.exercise, b);
        EXPECT_EQ(b.Ties, c.ties ? 1 : 0);
        // Where the corrections box is hidden, the block's 3 is kept.
        EXPECT_EQ(b.Changes, c.changes ? 5 : 3);
        EXPECT_EQ(b.Strictness, 2) << "the strictness of a block loaded without its box survives";
    }
}

TEST_F(RhythmOptionsTest, InstallsTheGlyphSourceForTheRhythmObjects)
{
    // SetRhythmGlyphSource returns the source it replaces, so swapping in null and back reads the
    // installed source without changing it.
    IRhythmGlyphSource* installed = SetRhythmGlyphSource(nullptr);
    SetRhythmGlyphSource(installed);
    ASSERT_NE(installed, nullptr);
    std::array<QImage, 6> glyphs;
    // The call fills six images and reports success.
    ASSERT_TRUE(installed->NoteValueGlyphs(glyphs));
    for (const QImage& g : glyphs)
        EXPECT_FALSE(g.isNull());
    EXPECT_FALSE(installed->TimeSignatureGlyph(TS44).isNull());
    for (int e = 1; e <= NoteValueEntryCount; ++e)
        EXPECT_FALSE(form.ValueButtons[size_t(e)]->icon().isNull()) << e;
}

TEST(RhythmOptionsForm, RestoresTheGlyphSourceWhenDestroyedAndRendersOffscreen)
{
    // Null is installed before the form exists, so whatever is current after the form is destroyed
    // shows what the form put back.
    IRhythmGlyphSource* before = SetRhythmGlyphSource(nullptr);
    {
        TRytmeOps form;
        form.LoadSetup(5, TRhythmExerciseSetup{});
        // The form is sized to at least 900 by 520 before it is grabbed offscreen.
        form.resize(form.sizeHint().expandedTo(QSize(900, 520)));
        const QImage shot = form.grab().toImage();
        EXPECT_FALSE(shot.isNull());
        test::KeepPicture(shot, "rhythm_options.png");
    }
    // The form's destructor has put the null back; this call reinstalls the source that was
    // current before the test.
    EXPECT_EQ(SetRhythmGlyphSource(before), nullptr);
}

TEST(RhythmOptionsForm, CreateRytmeOpsMakesTheGlobalFormOnce)
{
    QWidget host;
    // The created form is stored in the global RytmeOps, and a second call hands back the same
    // object instead of building another.
    TRytmeOps* form = CreateRytmeOps(&host);
    EXPECT_EQ(form, RytmeOps);
    EXPECT_EQ(CreateRytmeOps(&host), form);
    EXPECT_EQ(form->parentWidget(), &host);
    // Deleting the form clears the global.
    delete form;
    EXPECT_EQ(RytmeOps, nullptr);
}

} // namespace
