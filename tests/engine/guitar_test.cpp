/*
 * Tests the fretboard model: where frets fall, how many frets the width allows, how pane height
 * snaps to the strings, and how a click maps back to a string and fret. It also covers left-handed
 * mirroring, table and custom tunings, choosing strings for single notes and chords, the micro
 * fretboard's size and octave shift, and what the board draws. Tuning, hand and dot display are
 * globals read by every tGuitar, so the fixture resets them before and after each test to keep the
 * tests independent. Several tests also keep rendered pictures for inspection.
 */
#include "engine/guitar.h"

#include <vector>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "engine/guitar_icons.h"
#include "engine/tunings.h"
#include "piano_and_guitar_render.h"
#include "common/test_pictures.h"
#include "platform/runtime.h"

namespace kv {
namespace {

// Every test starts from standard tuning, right-handed, with dots, and leaves it so.
class Fretboard : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // SetGuitarTuning(0) is standard tuning, whose open notes run from 52 up to 76.
    static void Reset()
    {
        SetGuitarTuning(0);
        LeftHanded = false;
        ShowDots = true;
    }
    // A full-size fretboard whose usable width is u.
    static void Arrange(tGuitar& g, int u, int height = 150) { g.ArrangeFretboard(0, u + 45 + 9, height, 0); }
};

TEST_F(Fretboard, FretPositionsOfTwelveFretsOverFiveHundredPixels)
{
    tGuitarBase g;
    g.FretCount = 12;
    // Twelve frets over 500 pixels start 56 apart, and the gaps narrow to 29 at the last fret,
    // which lands at 499, just inside the width.
    g.ArrangeFrets(500, 0);
    const std::vector<int> expected = {56, 109, 159, 206, 250, 292, 332, 370, 405, 438, 470, 499};
    for (int f = 1; f <= 12; ++f)
        EXPECT_EQ(g.FretX[size_t(f)], expected[size_t(f - 1)]) << f;
    EXPECT_EQ(g.FretX[0], 0);
    EXPECT_GT(g.FretX[13], 500); // frets beyond the count lie outside the drawing
    EXPECT_EQ(g.LowNote, 52);
    // The range runs from the lowest open string to the highest open string plus the fret count.
    EXPECT_EQ(g.HighNote, 76 + 12);
}

TEST_F(Fretboard, FretCountFollowsTheWidthUnlessFixed)
{
    struct Case {
        int u, frets;
    };
    // The usable width picks the fret count: below 610 gives 12, 610 to 819 gives 16, 820 to 1049
    // gives 20, and 1050 or more gives 24. The last fret lands within 3 pixels of 35 plus the
    // width.
    for (const Case c : {Case{609, 12}, Case{610, 16}, Case{819, 16}, Case{820, 20}, Case{1049, 20}, Case{1050, 24}}) {
        tGuitar g;
        Arrange(g, c.u);
        EXPECT_EQ(g.FretCount, c.frets) << c.u;
        EXPECT_EQ(g.BoardWidth - 45, c.u);
        EXPECT_GE(g.FretX[size_t(c.frets)], 35 + c.u - 3);
        EXPECT_LE(g.FretX[size_t(c.frets)], 35 + c.u);
    }
    tGuitar fixed;
    // A fixed count overrides the count chosen from the width, even on a wide board.
    fixed.FixedFretCount = 5;
    Arrange(fixed, 1200);
    EXPECT_EQ(fixed.FretCount, 5);
}

TEST_F(Fretboard, PaneHeightRoundsToTheStrings)
{
    tGuitar g;
    g.ArrangeFretboard(20, 600, 150, 4);
    // Of a height of 150, 137 remains, snapped down to 11 rows of 12 plus 3, which is 135. The
    // pane adds the 10-pixel bottom frame, giving 145. The box, right frame and bottom frame
    // follow from a left edge of 4 and a width of 604.
    EXPECT_EQ(g.BoardHeight, (137 / 12) * 12 + 3); // 135
    EXPECT_EQ(g.AdjustedPaneHeight, 145);
    EXPECT_EQ(g.BoxRect, QRect(7, 20, 591, 135));
    EXPECT_EQ(g.RightRect, QRect(598, 20, 10, 135));
    EXPECT_EQ(g.BottomRect, QRect(4, 155, 604, 10));
    // The tested strings sit at 11 times (2s minus 1) plus 3, 22 pixels apart from 14.
    EXPECT_EQ(g.StringY[1], 11 * 1 + 3);
    EXPECT_EQ(g.StringY[6], 11 * 11 + 3);
}

// Every string at every fret of every tuning, both hands: the position's centre is hit as that string
// and fret.
TEST_F(Fretboard, EveryPositionOfEveryTuningHitsItself)
{
    for (int tuning = 0; tuning < GuitarTuningCount; ++tuning)
        for (bool left : {false, true}) {
            SetGuitarTuning(tuning);
            LeftHanded = left;
            tGuitar g;
            // The height grows with the string count so that every string of the tuning has room.
            Arrange(g, 700, 26 * GuitarTuning.StringCount + 13);
            for (int s = 1; s <= GuitarTuning.StringCount; ++s)
                for (int f = 0; f <= g.FretCount; ++f) {
                    const QPoint c = g.PositionCentre(s, f);
                    TQuestionTone tone;
                    // A centre that misses reports a failure, and the test stops here since the
                    // tone would be meaningless.
                    ASSERT_TRUE(g.MouseDown(c.x(), c.y(), tone)) << tuning << " " << left << " " << s << " " << f;
                    EXPECT_EQ(tone.guitarString, s) << tuning << " " << left << " fret " << f;
                    EXPECT_EQ(tone.note, GuitarTuning.OpenNote[size_t(s)] + f) << tuning << " " << left << " " << s;
                    EXPECT_EQ(tone.accidental, 0);
                    // FretOf must invert the hit, giving back the fret from the note and string.
                    EXPECT_EQ(g.FretOf(tone.note, s), f);
                }
        }
}

TEST_F(Fretboard, LeftHandedBoardIsTheMirrorImage)
{
    tGuitar right;
    Arrange(right, 700);
    LeftHanded = true;
    tGuitar left;
    Arrange(left, 700);
    for (int f = 0; f <= 24; ++f)
        EXPECT_EQ(left.FretX[size_t(f)], left.BoardWidth - right.FretX[size_t(f)]) << f;
    // MirrorX negates x only while LeftHanded is set.
    EXPECT_EQ(MirrorX(17), -17);
    LeftHanded = false;
    EXPECT_EQ(MirrorX(17), 17);
}

TEST_F(Fretboard, ClicksBesideTheNutAndBeyondTheLastFret)
{
    tGuitar g;
    Arrange(g, 500);
    TQuestionTone tone;
    // A click left of the nut gives the open note of that string, 76 for string 1.
    ASSERT_TRUE(g.MouseDown(3, g.StringY[1], tone)); // left of the nut: the open string
    EXPECT_EQ(tone.note, 76);
    EXPECT_EQ(tone.guitarString, 1);
    // Coordinates outside the board are clamped, so the top-left corner still hits string 1, open.
    ASSERT_TRUE(g.MouseDown(-50, -50, tone)); // clamped into the board
    EXPECT_EQ(tone.note, 76);
    // With 500 pixels there are 12 frets, and the space past the last one maps to no position.
    EXPECT_FALSE(g.MouseDown(g.BoardWidth - 2, g.StringY[1], tone)); // past fret 12
    tGuitar unarranged;
    // A board never arranged reports no hit.
    EXPECT_FALSE(unarranged.MouseDown(10, 10, tone));
}

TEST_F(Fretboard, TuningsSetTheirStringsFretLinesAndTexts)
{
    // Tuning 8 has four strings and no frets; its fret lines are drawn only at 2, 4, 5 and 7, one
    // bit per fret.
    SetGuitarTuning(8); // violin
    EXPECT_EQ(GuitarTuning.StringCount, 4);
    EXPECT_EQ(GuitarTuning.OpenNote[4], 55);
    EXPECT_TRUE(FretlessBoard);
    EXPECT_EQ(FretLines, (1u << 2) | (1u << 4) | (1u << 5) | (1u << 7));
    // An index outside the table leaves the current tuning in place.
    SetGuitarTuning(13); // no such entry: nothing changes
    EXPECT_EQ(GuitarTuning.StringCount, 4);
    SetGuitarTuning(7);
    EXPECT_FALSE(FretlessBoard);
    // Tuning 7 has a line at every fret from 1 to 24.
    EXPECT_EQ(FretLines & 0x1FFFFFEu, 0x1FFFFFEu);
    EXPECT_EQ(StringKinds[6], 4);

    EXPECT_EQ(GuitarTuningText(0), "x6 string xGuitar - xStandard (EBGDAE)");
    EXPECT_EQ(GuitarTuningText(3), "x7 string xGuitar - xJazz/Drop A (EBGDAEA)");
    EXPECT_EQ(GuitarTuningText(8), "xViolin - xStandard (EADG)");
    EXPECT_EQ(GuitarTuningText(11), "xBanjo - xPlectrum (EBGD)");
    EXPECT_EQ(GuitarTuningText(12), "xCustom...");
    // Indexes outside 0 to 12 throw RangeError rather than returning text.
    EXPECT_THROW(GuitarTuningText(13), RangeError);
    EXPECT_THROW(GuitarTuningText(-1), RangeError);

    // Whether a fret has a dot depends on the first argument: fret 9 has one for 1 but not for 2,
    // fret 10 has one for 2, and 0 gives no dot even at fret 12.
    EXPECT_TRUE(FretHasDot(1, 9));
    EXPECT_FALSE(FretHasDot(2, 9));
    EXPECT_TRUE(FretHasDot(2, 10));
    EXPECT_TRUE(FretHasDot(1, 24));
    EXPECT_FALSE(FretHasDot(0, 12));
}

TEST_F(Fretboard, CustomTuningTakesTheStoredStrings)
{
    // Slot 12 holds the custom tuning and is shared, so it is saved and restored.
    const auto saved = GuitarTunings[12];
    const uint8_t custom[9] = {7, 74, 69, 65, 62, 57, 50, 43, 200};
    // The first byte is the string count and the rest are open notes by string; the 200 in slot 8
    // is stored as 127.
    TakeCustomTuning(custom);
    SetGuitarTuning(12);
    EXPECT_EQ(GuitarTuning.StringCount, 7);
    EXPECT_EQ(GuitarTuning.OpenNote[7], 43);
    EXPECT_EQ(GuitarTuning.OpenNote[8], 127); // notes stay in the MIDI range
    const uint8_t none[9] = {0};
    // A count of 0 still yields one string.
    TakeCustomTuning(none);
    EXPECT_EQ(GuitarTunings[12].StringCount, 1);
    GuitarTunings[12] = saved;
}

// Puts each note on a string on its own, with no shift, the way a single tone is placed.
std::vector<TQuestionTone> Tones(std::initializer_list<int> notes)
{
    std::vector<TQuestionTone> tones;
    for (int n : notes) {
        TQuestionTone t;
        t.note = int8_t(n);
        FindGuitarString(t, 0);
        tones.push_back(t);
    }
    return tones;
}

std::vector<int> Strings(const std::vector<TQuestionTone>& tones)
{
    std::vector<int> s;
    for (const auto& t : tones)
        s.push_back(t.guitarString);
    return s;
}

TEST_F(Fretboard, StringsForChords)
{
    tGuitar g;
    Arrange(g, 500);
    struct Case {
        std::vector<int> notes, found, spread;
    };
    // Each case gives the strings found for each note alone and the strings after spreading. Notes
    // sharing a string are moved to lower strings, as in 5, 4, 4 becoming 6, 5, 4. A note below
    // the lowest open string gets string 0, and nothing goes past string 6.
    const std::vector<Case> cases = {
        {{60, 64, 67}, {5, 4, 3}, {5, 4, 3}}, // already on separate strings
        {{60, 62, 64}, {5, 4, 4}, {6, 5, 4}}, // a cluster spreads downwards
        {{52, 59, 64, 68, 71, 76}, {6, 5, 4, 3, 2, 1}, {6, 5, 4, 3, 2, 1}},
        {{67, 69, 71}, {3, 3, 2}, {4, 3, 2}},
        {{48, 53}, {0, 6}, {0, 6}}, // below the lowest string: stays without a string
        {{48, 60}, {0, 5}, {0, 5}}, // and is not put on a string below its note
        {{53, 54}, {6, 6}, {6, 6}}, // never past the lowest string
    };
    for (const Case& c : cases) {
        std::vector<TQuestionTone> tones;
        for (int n : c.notes) {
            TQuestionTone t;
            t.note = int8_t(n);
            FindGuitarString(t, 0);
            tones.push_back(t);
        }
        EXPECT_EQ(Strings(tones), c.found);
        SpreadGuitarStrings(g, tones, int(tones.size()));
        EXPECT_EQ(Strings(tones), c.spread);

        std::vector<TChordTone> chord;
        for (int n : c.notes)
            chord.push_back(TChordTone{int8_t(n), 0, 0, 0});
        // Assigning strings to a chord must give the same strings as finding and then spreading.
        AssignGuitarStrings(g, chord, int(chord.size()));
        std::vector<int> assigned;
        for (const auto& t : chord)
            assigned.push_back(t.guitarString);
        EXPECT_EQ(assigned, c.spread);
    }
    // The shift is taken off before the strings are chosen.
    TQuestionTone high;
    high.note = 88;
    // The shift is subtracted first: 88 minus 12 is 76, which is on string 1, and 40 plus 12 is
    // 52, which is on string 6.
    FindGuitarString(high, 12);
    EXPECT_EQ(high.guitarString, 1);
    high.note = 40;
    FindGuitarString(high, -12);
    EXPECT_EQ(high.guitarString, 6);
}

TEST_F(Fretboard, BassStringsStayOnTheTwoLowestStrings)
{
    struct Case {
        int tuning, note, string;
    };
    // Bass notes go only to the lowest or second-lowest string of the tuning, strings 6 and 5 in
    // standard tuning. In tuning 1, 57 goes to 5 and the other notes to 6. The four-string tuning
    // 4 gives 4, and the violin gives 3.
    for (const Case c : {Case{0, 52, 6}, Case{0, 64, 6}, Case{0, 45, 5}, Case{0, 50, 5}, Case{0, 55, 6}, Case{1, 62, 6},
                         Case{1, 38, 6}, Case{1, 64, 6}, Case{1, 57, 5}, Case{4, 43, 4}, Case{8, 62, 3}}) {
        SetGuitarTuning(c.tuning);
        TQuestionTone t;
        t.note = int8_t(c.note);
        AssignBassString(t);
        EXPECT_EQ(t.guitarString, c.string) << c.tuning << " " << c.note;
    }
}

TEST_F(Fretboard, MicroFretboardSizesAndShiftsItself)
{
    tMicroGuitar m;
    // A 20-pixel string gap and six strings give a height of 36, and the nut sits at x 8.
    m.ArrangeFretboard(0, 308, 20);
    EXPECT_EQ(m.BoardHeight, 36);
    EXPECT_EQ(m.FretX[0], 8);
    EXPECT_EQ(m.OctaveShift, 0); // 52..96 already reaches 84
    SetGuitarTuning(4);          // bass: 40..55 + 20
    m.ArrangeFretboard(0, 308, 20);
    // Four strings give a height of 24, and the range ending at 75 is shifted up an octave.
    EXPECT_EQ(m.BoardHeight, 24);
    EXPECT_EQ(m.OctaveShift, 12);
    SetGuitarTuning(8); // violin: 55..96
    m.ArrangeFretboard(40, 308, 20);
    EXPECT_EQ(m.BoardHeight, 40);
    // The high range is shifted down an octave.
    EXPECT_EQ(m.OctaveShift, -12);
    // With AutoShift off, arranging keeps the shift it was given.
    m.AutoShift = false;
    m.OctaveShift = 0;
    m.ArrangeFretboard(40, 308, 20);
    EXPECT_EQ(m.OctaveShift, 0);
}

// Magenta marks pixels the board never painted; all tones from the first to the last are drawn.
QImage RenderGuitar(const tGuitar& g, std::vector<TQuestionTone>& tones, const TQuestionTone* lit, int tonic,
                    bool numbered)
{
    QImage img(g.BoardWidth, g.BoardHeight, QImage::Format_ARGB32);
    img.fill(Qt::magenta);
    QPainter p(&img);
    g.Draw(p, tones, 0, int(tones.size()) - 1, lit, tonic, numbered, 0, 0, false);
    return img;
}

// The board inside its frames, as the owner shows it.
QImage WholeGuitar(const tGuitar& g, const QImage& board)
{
    // The frames are painted as numbers 1 to 3, for left, right and bottom, each at its offset
    // within their union, and the board is placed at its box.
    const QRect all = g.LeftRect.united(g.BottomRect).united(g.RightRect);
    QImage img(all.size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const QRect frames[] = {g.LeftRect, g.RightRect, g.BottomRect};
    for (int i = 0; i < 3; ++i) {
        p.save();
        p.translate(frames[i].topLeft() - all.topLeft());
        g.PaintFrame(p, i + 1, frames[i].width(), frames[i].height());
        p.restore();
    }
    p.drawImage(g.BoxRect.topLeft() - all.topLeft(), board);
    return img;
}

TEST_F(Fretboard, MarkersSitOnTheirStringAndFret)
{
    tGuitar g;
    Arrange(g, 700, 170);
    std::vector<TQuestionTone> tones = Tones({60, 64, 67, 72});
    const int marks[] = {0, 1, 2, 3};
    for (size_t i = 0; i < tones.size(); ++i)
        tones[i].mark = uint8_t(marks[i]);
    TQuestionTone lit;
    lit.note = 69;
    lit.guitarString = 2;
    QImage board = RenderGuitar(g, tones, &lit, 0, false);
    for (const TQuestionTone& t : tones) {
        const QPoint c = g.PositionCentre(t.guitarString, g.FretOf(t.note, t.guitarString));
        // The pixel 6 to the right of each marker's centre must be near the fill for that tone's
        // mark, which checks that the marker sits on its string and fret.
        EXPECT_TRUE(testing::Near(board.pixelColor(c + QPoint(6, 0)), MarkerFill(MarkerIconOfMark(t.mark)), 45))
            << int(t.note);
    }
    // Every fifth pixel is sampled, and no magenta may remain anywhere on the board.
    for (int y = 0; y < board.height(); y += 5)
        for (int x = 0; x < board.width(); x += 5)
            ASSERT_NE(board.pixelColor(x, y), QColor(Qt::magenta)) << x << "," << y;
    test::KeepPicture(WholeGuitar(g, board), "guitar_markers.png");

    LeftHanded = true;
    Arrange(g, 1100, 170);
    std::vector<TQuestionTone> numbered = Tones({52, 59, 64, 68, 71, 76});
    QImage left = RenderGuitar(g, numbered, nullptr, 57, true);
    const QPoint open = g.PositionCentre(1, 0);
    // When left-handed, open strings are placed to the right of the nut.
    EXPECT_GT(open.x(), g.FretX[0]); // open strings lie right of the nut
    test::KeepPicture(WholeGuitar(g, left), "guitar_left_degrees.png");

    LeftHanded = false;
    // Tuning 9 has no frets and lines at 2, 4, 5 and 7.
    SetGuitarTuning(9); // cello: fretless, lines at 2, 4, 5, 7
    Arrange(g, 600, 120);
    std::vector<TQuestionTone> cello = Tones({36, 43, 55, 62});
    test::KeepPicture(WholeGuitar(g, RenderGuitar(g, cello, nullptr, 0, false)), "guitar_cello.png");
}

TEST_F(Fretboard, MicroFretboardDrawsChordDots)
{
    tMicroGuitar m;
    m.ArrangeFretboard(0, 207, 16);
    std::vector<TChordTone> chord = {{60, 0, 0, 5}, {64, 0, 0, 4}, {67, 0, 0, 3}, {72, 0, 0, 2}, {76, 0, 0, 1}};
    // Four extra rows are allowed below the board for the drawing.
    QImage img(m.BoardWidth, m.BoardHeight + 4, QImage::Format_ARGB32);
    img.fill(Qt::magenta);
    QPainter p(&img);
    m.Draw(p, std::span<const TChordTone>(chord));
    p.end();
    // Note 64 on string 4 is fret 2, and the centre of that position must show the dot colour.
    ASSERT_EQ(m.FretOf(64, 4), 2);
    const QPoint c = m.PositionCentre(4, 2);
    EXPECT_TRUE(testing::Near(img.pixelColor(c), m.DotColour, 30));
    test::KeepPicture(img.scaled(img.size() * 3), "guitar_micro_chord.png");
}

} // namespace
} // namespace kv
