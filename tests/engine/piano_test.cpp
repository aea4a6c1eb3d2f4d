/*
 * Tests the on-screen piano's layout, hit testing, sound panel and drawing. Arrange lays a tPiano
 * out for a given keys width. The layout and hit-test tests then compare white-key counts, note
 * ranges, rectangles and MouseDown results across widths and octave shifts. The PianoPanel fixture
 * swaps in a recording program-change sink and a known channel, drives the arrows and hover
 * through MouseDown, MouseMove and LightTimerTick, and restores the settings and tPiano's static
 * state afterwards. The drawing tests paint onto magenta images so unpainted pixels stand out,
 * sample colours, and keep pictures of whole pianos for inspection.
 */
#include "engine/piano.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "core/settings.h"
#include "engine/guitar_icons.h"
#include "engine/shell_hooks.h"
#include "piano_and_guitar_render.h"
#include "common/test_pictures.h"

namespace kv {
namespace {

// A piano laid out for a keys box of `keys` pixels (the pane is 34 wider) and 200 pixels high.
void Arrange(tPiano& piano, int keys, int shift = 0)
{
    // The pane is given 34 pixels more than the keys box, and the box holds whole 22-pixel white
    // keys. So 486 gives 22 keys, and a 500-pixel pane gives 500 − 34 = 466, which drops to 21 ×
    // 22 = 462.
    piano.ArrangeKeyboard(keys + 34, 200, 0, 0);
    piano.OctaveShift = shift;
}

// Reduces a note to a pitch class in 0..11 even when the note is negative, so -1 gives 11.
bool IsWhite(int note) { return !IsBlackPitchClass(((note % 12) + 12) % 12); }

TEST(PianoLayout, RangesOfTheStatedWidths)
{
    struct Case {
        int keys, whiteKeys, low, high, firstStep;
    };
    // 1144 = 52 × 22 shows the full range of 21..108. Narrower boxes show fewer white keys and end
    // at the stated notes.
    for (const Case c : {Case{1144, 52, 21, 108, 5}, Case{462, 21, 50, 84, 1}, Case{660, 30, 47, 96, 6},
                         Case{520 - 34, 22, 48, 84, 0}}) {
        tPiano piano;
        Arrange(piano, c.keys);
        EXPECT_EQ(piano.WhiteKeyCount, c.whiteKeys) << c.keys;
        EXPECT_EQ(piano.LowNote, c.low) << c.keys;
        EXPECT_EQ(piano.HighNote, c.high) << c.keys;
        EXPECT_EQ(piano.FirstWhiteStep, c.firstStep) << c.keys;
        // The globals PianoLowNote and PianoHighNote follow the piano that was arranged last.
        EXPECT_EQ(PianoLowNote, c.low);
        EXPECT_EQ(PianoHighNote, c.high);
    }
}

TEST(PianoLayout, EveryWidthShowsItsWhiteKeysEndingOnAC)
{
    for (int n = 1; n <= 52; ++n) {
        tPiano piano;
        Arrange(piano, 22 * n);
        int whites = 0;
        for (int note = piano.LowNote; note <= piano.HighNote; ++note)
            whites += IsWhite(note);
        // A width of 22n pixels holds exactly n white keys. The range ends on a C (note % 12 == 0)
        // and never ends below 60.
        EXPECT_EQ(whites, n) << n;
        EXPECT_EQ(piano.HighNote % 12, 0) << n;
        EXPECT_TRUE(IsWhite(piano.LowNote));
        EXPECT_GE(piano.HighNote, 60);
    }
    tPiano wide;
    // The box is clamped to 52 × 22 = 1144 pixels, and the pane to 1144 + 34 = 1178.
    Arrange(wide, 3000); // the keys box never grows beyond 52 keys
    EXPECT_EQ(wide.KeysRect.width(), 1144);
    EXPECT_EQ(wide.PaneWidth, 1178);
}

TEST(PianoLayout, BoxesAndKeyLengthsFollowThePane)
{
    tPiano piano;
    piano.ArrangeKeyboard(500, 214, 40, 8);
    // From the pane at (8, 40), a 14-pixel top frame and a 16-pixel left frame put the keys at
    // (24, 54). The height 214 − 14 − 12 leaves 188, and the width 500 − 34 = 466 drops to 462.
    EXPECT_EQ(piano.KeysRect, QRect(24, 54, 462, 188));
    EXPECT_EQ(piano.TopRect, QRect(8, 40, 501, 14));
    EXPECT_EQ(piano.LeftRect, QRect(8, 54, 16, 188));
    EXPECT_EQ(piano.RightRect, QRect(486, 54, 23, 188));
    EXPECT_EQ(piano.BottomRect, QRect(8, 242, 501, 12));
    EXPECT_EQ(piano.PanelX, 462 - 131);
    // Key lengths are 34 plus a share of the remaining 188 − 34 = 154 pixels: 80, 92 and 148 out
    // of 150.
    EXPECT_EQ(piano.BlackKeyLength, 34 + 154 * 80 / 150);
    EXPECT_EQ(piano.BlackKeyDepth, 34 + 154 * 92 / 150);
    EXPECT_EQ(piano.WhiteKeyLength, 34 + 154 * 148 / 150);
}

// Every shown key, for several widths and shifts: its drawn rectangle gives the note back when
// clicked, and its marker sits over it.
TEST(PianoHitTest, NoteToKeyToNoteRoundTrip)
{
    for (int keys : {462, 660, 1144})
        for (int shift : {0, 12, -12, 24}) {
            tPiano piano;
            Arrange(piano, keys, shift);
            for (int note = piano.LowNote + shift; note <= piano.HighNote + shift; ++note) {
                const QRect r = piano.KeyRect(note);
                ASSERT_FALSE(r.isEmpty()) << note;
                const bool black = !IsWhite(note);
                // A black key is clicked halfway down its rectangle. A white key is clicked 10
                // pixels below the black-key zone, where no black key can catch the click.
                const int y = black ? r.top() + r.height() / 2 : piano.BlackKeyDepth + 10;
                int8_t hit = 0;
                // With shift 24, the top of the widest keyboard reaches 132, past MIDI's 127, and
                // such keys give no note.
                if (note > 127) {
                    EXPECT_FALSE(piano.MouseDown(r.center().x(), y, hit));
                    continue;
                }
                ASSERT_TRUE(piano.MouseDown(r.center().x(), y, hit)) << keys << " " << shift << " " << note;
                EXPECT_EQ(hit, note) << keys << " " << shift;
                const TKeyPosition k = piano.KeyPosition(note);
                // The marker's anchor, 10 pixels right of x, lies inside the key, and its y is 18
                // pixels short of the key's length.
                EXPECT_GE(k.x + 10, r.left()) << note;
                EXPECT_LE(k.x + 10, r.right()) << note;
                EXPECT_EQ(k.y, (black ? piano.BlackKeyLength : piano.WhiteKeyLength) - 18);
            }
            // One note beyond either end has no rectangle.
            EXPECT_TRUE(piano.KeyRect(piano.LowNote + shift - 1).isEmpty());
            EXPECT_TRUE(piano.KeyRect(piano.HighNote + shift + 1).isEmpty());
        }
}

TEST(PianoHitTest, BlackKeyZoneEdgesAndOutsideTheRange)
{
    tPiano piano;
    Arrange(piano, 462);
    int8_t note = 0;
    // The left edge of C sharp's span: black above the zone's depth, white below it.
    ASSERT_TRUE(piano.MouseDown(piano.MiddleCx + 12, piano.BlackKeyDepth, note));
    EXPECT_EQ(note, 61);
    // One pixel below BlackKeyDepth is already white, so the depth itself is the last row of the
    // black zone.
    ASSERT_TRUE(piano.MouseDown(piano.MiddleCx + 12, piano.BlackKeyDepth + 1, note));
    EXPECT_EQ(note, 60);
    ASSERT_TRUE(piano.MouseDown(piano.MiddleCx + 11, 60, note)); // just left of the span
    EXPECT_EQ(note, 60);
    // Left of the keyboard counts as x 0, which is its first key; beyond its right end is no key.
    ASSERT_TRUE(piano.MouseDown(-40, 170, note));
    // 50 is the lowest note of a 462-pixel keyboard.
    EXPECT_EQ(note, 50);
    EXPECT_FALSE(piano.MouseDown(462 + 30, 170, note));
}

TEST(PianoHitTest, ShiftedKeyboardReturnsShiftedNotes)
{
    tPiano piano;
    Arrange(piano, 462, 12);
    int8_t note = 0;
    ASSERT_TRUE(piano.MouseDown(piano.MiddleCx + 5, 170, note));
    // MiddleCx + 5 is on note 60 when unshifted, and the shift of 12 turns it into 72.
    EXPECT_EQ(note, 72);
    // A shift that takes a key beyond MIDI's range gives no note rather than a wrapped one.
    piano.OctaveShift = 48;
    EXPECT_FALSE(piano.MouseDown(462 - 5, 170, note)); // 84 + 48
}

// Settings.PianoSound and tPiano's static sink, arrow and panel state outlive each test, so SetUp
// saves or replaces them and TearDown puts them back. Channel 3 shows up in each recorded pair.
class PianoPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memcpy(&saved_, &Settings.PianoSound, sizeof saved_);
        savedSink_ = tPiano::SendProgramChange;
        tPiano::SendProgramChange = [this](uint8_t program, uint8_t channel) { sent_.push_back({program, channel}); };
        Settings.PianoSound.Channel = 3;
        Arrange(piano_, 462);
    }
    void TearDown() override
    {
        std::memcpy(&Settings.PianoSound, &saved_, sizeof saved_);
        tPiano::SendProgramChange = savedSink_;
        tPiano::PressedArrow = 0;
        tPiano::PanelVisible = false;
    }
    // A click on row 5 lands on the panel, so MouseDown must report no note.
    int8_t Click(int x)
    {
        int8_t note = 0;
        EXPECT_FALSE(piano_.MouseDown(x, 5, note));
        return note;
    }

    RecordingShellHooks hooks_; // holds the LightDisplaytime timer's state
    tPiano piano_;
    TMidiSound saved_;
    std::function<void(uint8_t, uint8_t)> savedSink_;
    std::vector<std::pair<int, int>> sent_;
};

TEST_F(PianoPanel, HoldingAnArrowStepsAtOnceThenRepeatsAfterThreeTicks)
{
    Settings.PianoSound.Program = 10;
    // Pressing the up arrow steps at once and starts the light timer that drives the repeat.
    Click(piano_.PanelX + 120); // the up arrow
    EXPECT_EQ(int(Settings.PianoSound.Program), 11);
    EXPECT_TRUE(piano_.LightTimerActive());
    piano_.LightTimerTick();
    piano_.LightTimerTick();
    EXPECT_EQ(int(Settings.PianoSound.Program), 11); // 300 ms: still waiting
    // The third tick starts the repeat, one step per tick, and each step sends the program to
    // channel 3.
    piano_.LightTimerTick();
    EXPECT_EQ(int(Settings.PianoSound.Program), 12);
    piano_.LightTimerTick();
    EXPECT_EQ(int(Settings.PianoSound.Program), 13);
    // Releasing the button stops the stepping. The timer then goes idle within 15 further ticks.
    piano_.MouseUp();
    piano_.LightTimerTick();
    EXPECT_EQ(int(Settings.PianoSound.Program), 13);
    EXPECT_EQ(sent_, (std::vector<std::pair<int, int>>{{11, 3}, {12, 3}, {13, 3}}));
    for (int i = 0; i < 15; ++i)
        piano_.LightTimerTick();
    EXPECT_FALSE(piano_.LightTimerActive());
}

TEST_F(PianoPanel, ProgramStopsAtItsLimitsAndSendsNothingThen)
{
    Settings.PianoSound.Program = 127;
    Click(piano_.PanelX + 120);
    // At 127 the up arrow does nothing, and at 0 the down arrow does nothing. When nothing
    // changes, no program change is sent.
    EXPECT_EQ(int(Settings.PianoSound.Program), 127);
    Settings.PianoSound.Program = 0;
    Click(piano_.PanelX + 5); // the down arrow
    EXPECT_EQ(int(Settings.PianoSound.Program), 0);
    Click(piano_.PanelX + 60); // the name: no step
    EXPECT_TRUE(sent_.empty());
}

TEST_F(PianoPanel, HoveringShowsThePanelUntilTheMouseHasBeenAwayLongEnough)
{
    piano_.MouseMove(piano_.PanelX + 60, 5);
    EXPECT_TRUE(tPiano::PanelVisible);
    // The panel stays through fifteen ticks. The sixteenth tick hides it and stops the timer.
    for (int i = 0; i < 15; ++i)
        piano_.LightTimerTick();
    EXPECT_TRUE(tPiano::PanelVisible);
    piano_.LightTimerTick();
    EXPECT_FALSE(tPiano::PanelVisible);
    EXPECT_FALSE(piano_.LightTimerActive());
}

QImage RenderPiano(tPiano& piano, std::vector<TQuestionTone>& tones, int8_t lit, int tonic, bool numbered)
{
    // Magenta marks any pixel Draw leaves unpainted. Tones are drawn from index 0 to the last, in
    // major.
    QImage keys(piano.KeysRect.size(), QImage::Format_ARGB32);
    keys.fill(Qt::magenta);
    QPainter p(&keys);
    piano.Draw(p, tones, 0, int(tones.size()) - 1, lit, tonic, numbered, 0, 0, false);
    return keys;
}

// The keys box inside its four frames, as the owner shows them.
QImage WholePiano(const tPiano& piano, const QImage& keys)
{
    // The top and bottom frames span the full width, left frame included, so their union with the
    // right frame covers the whole piano.
    const QRect all = piano.TopRect.united(piano.BottomRect).united(piano.RightRect);
    QImage img(all.size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const QRect frames[] = {piano.TopRect, piano.LeftRect, piano.RightRect, piano.BottomRect};
    for (int i = 0; i < 4; ++i) {
        p.save();
        p.translate(frames[i].topLeft() - all.topLeft());
        piano.PaintFrame(p, i, frames[i].width(), frames[i].height());
        p.restore();
    }
    p.drawImage(piano.KeysRect.topLeft() - all.topLeft(), keys);
    return img;
}

TEST(PianoDrawing, MarkersStackOnRepeatedNotesAndShowTheirMark)
{
    tPiano piano;
    Arrange(piano, 660);
    // Note 60 appears three times, so its markers stack. Note 70 carries an accidental.
    std::vector<TQuestionTone> tones(6);
    const int notes[] = {60, 64, 67, 60, 60, 70};
    const int marks[] = {0, 0, 1, 2, 3, 3};
    for (size_t i = 0; i < tones.size(); ++i) {
        tones[i].note = int8_t(notes[i]);
        tones[i].mark = uint8_t(marks[i]);
        tones[i].accidental = notes[i] == 70 ? 1 : 0;
    }
    QImage keys = RenderPiano(piano, tones, 62, 0, false);
    // Draw sets each tone's occurrence to the number of earlier tones on the same note.
    EXPECT_EQ(tones[0].occurrence, 0);
    EXPECT_EQ(tones[3].occurrence, 1);
    EXPECT_EQ(tones[4].occurrence, 2);
    // Samples inside the marker, moving 11 pixels up for each stacked occurrence.
    auto markerColour = [&](int note, int stacked) {
        const TKeyPosition k = piano.KeyPosition(note);
        return keys.pixelColor(k.x - 1 + 10 + 6, k.y - 11 * stacked + 9);
    };
    // Marks 0, 2 and 3 on the stacked Cs and mark 1 on G give these four fills.
    EXPECT_TRUE(testing::Near(markerColour(60, 0), MarkerFill(IconReference), 45));
    EXPECT_TRUE(testing::Near(markerColour(60, 1), MarkerFill(IconRight), 45));
    EXPECT_TRUE(testing::Near(markerColour(60, 2), MarkerFill(IconWrong), 45));
    EXPECT_TRUE(testing::Near(markerColour(67, 0), MarkerFill(IconEntered), 45));
    // The lit key (D) is filled in the lit colour below the black keys.
    const TKeyPosition d = piano.KeyPosition(62);
    EXPECT_TRUE(testing::Near(keys.pixelColor(d.x + 10, piano.BlackKeyDepth + 4), QColor(0xA6, 0xCA, 0xF0), 8));
    // Nothing was left unpainted.
    for (int y = 0; y < keys.height(); y += 7)
        for (int x = 0; x < keys.width(); x += 5)
            ASSERT_NE(keys.pixelColor(x, y), QColor(Qt::magenta)) << x << "," << y;
    test::KeepPicture(WholePiano(piano, keys), "piano_markers.png");

    Arrange(piano, 1144, 0);
    std::vector<TQuestionTone> numbered = tones;
    // Degrees are numbered against tonic D on the widest keyboard. This drawing is only kept as a
    // picture.
    QImage wide = RenderPiano(piano, numbered, 0, 62, true);
    test::KeepPicture(WholePiano(piano, wide), "piano_degrees_numbered.png");
}

// The degree labels of the black keys stay on their keys: drawn over a keyboard without them, they
// change no pixel above the white keys' labels outside the black keys, for every tonic in major
// and in minor (VII of G major on F sharp, bIII, bVI and bVII of C minor, ...).
TEST(PianoDrawing, ADegreeOnABlackKeyStaysOnItsKey)
{
    tPiano piano;
    Arrange(piano, 1144);
    std::vector<TQuestionTone> none;
    // Drawn with tonic 0 and no tones, which serves here as the keyboard without degree labels.
    const QImage plain = RenderPiano(piano, none, 0, 0, false);
    std::vector<QRect> blackKeys;
    for (int note = piano.LowNote; note <= piano.HighNote; ++note)
        if (!IsWhite(note))
            blackKeys.push_back(piano.KeyRect(note).adjusted(2, 0, -2, 0)); // the key without its shadow
    for (bool minor : {false, true})
        for (int tonic = 48; tonic < 60; ++tonic) {
            QImage keys(piano.KeysRect.size(), QImage::Format_ARGB32);
            keys.fill(Qt::magenta);
            QPainter p(&keys);
            piano.Draw(p, none, 0, -1, 0, tonic, false, 0, 0, minor);
            p.end();
            int outside = 0;
            // Only the rows above BlackKeyDepth are compared, since that is where a black key's
            // label could spill onto white keys.
            for (int y = 0; y < piano.BlackKeyDepth; ++y)
                for (int x = 0; x < keys.width(); ++x)
                    if (keys.pixel(x, y) != plain.pixel(x, y)
                        && std::none_of(blackKeys.begin(), blackKeys.end(),
                                        [&](const QRect& k) { return k.contains(x, y); }))
                        ++outside;
            EXPECT_EQ(outside, 0) << "tonic " << tonic << (minor ? " minor" : " major");
            if (tonic == 55 && !minor)
                test::KeepPicture(WholePiano(piano, keys), "piano_degrees_on_black_keys.png");
        }
}

TEST(PianoDrawing, FramesPaintTheirBoxes)
{
    tPiano piano;
    Arrange(piano, 462);
    // Each of the four frame indices must paint at least the centre of its box.
    for (int frame = 0; frame < 4; ++frame) {
        QImage img(30, 30, QImage::Format_ARGB32);
        img.fill(Qt::magenta);
        QPainter p(&img);
        piano.PaintFrame(p, frame, 30, 30);
        p.end();
        EXPECT_NE(img.pixelColor(15, 15), QColor(Qt::magenta));
    }
}

} // namespace
} // namespace kv
