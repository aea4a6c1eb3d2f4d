/*
 * Lays out and paints the fretboards. tGuitar sizes its board box and three frames from a pane,
 * picks the fret count from the width, and paints the board in layers from wood up to tone
 * markers. HookPaintHandlers builds the TFramePainter for the frames once the frame widgets are
 * set. tMicroGuitar sizes a small board, may choose an octave shift, and draws a dot per tone.
 * Both read the geometry ArrangeFretboard leaves, so it must run before drawing.
 */
#include "engine/guitar.h"

#include <cmath>

#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

#include "core/code_page.h"
#include "core/tone_naming.h"
#include "engine/frame_painter.h"
#include "engine/guitar_icons.h"
#include "engine/tunings.h"
#include "platform/runtime.h"

namespace kv {

namespace {

QColor Bgr(uint32_t bgr) { return QColor::fromRgb(ArgbFromBgr(bgr)); }

// Rosewood (or ebony for fretless boards) with a quiet grain.
void DrawWood(QPainter& p, int width, int height, bool ebony)
{
    QLinearGradient g(0, 0, 0, height);
    if (ebony) {
        g.setColorAt(0, QColor(0x2C, 0x25, 0x22));
        g.setColorAt(0.5, QColor(0x22, 0x1C, 0x1A));
        g.setColorAt(1, QColor(0x1A, 0x15, 0x13));
    } else {
        g.setColorAt(0, QColor(0x5E, 0x38, 0x22));
        g.setColorAt(0.5, QColor(0x4E, 0x2D, 0x1B));
        g.setColorAt(1, QColor(0x3F, 0x24, 0x16));
    }
    p.fillRect(0, 0, width, height, g);
    // A fixed seed gives the same grain on every repaint.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    // One grain line per three pixels of height, at least four; lines are 40..299 pixels long with
    // alpha 10..31, either dark or a light tone at half that alpha.
    const int lines = std::max(height / 3, 4);
    for (int i = 0; i < lines; ++i) {
        const int y = int(next() % uint32_t(std::max(height, 1)));
        const int x = int(next() % uint32_t(std::max(width, 1)));
        const int len = 40 + int(next() % 260);
        const int alpha = 10 + int(next() % 22);
        p.setPen(QPen(next() % 2 ? QColor(0, 0, 0, alpha) : QColor(255, 220, 180, alpha / 2), 1));
        p.drawLine(x, y, x + len, y + int(next() % 3) - 1);
    }
}

QString ToneName(const TQuestionTone& t, int keyFifths, uint8_t relative)
{
    return LanguageToDisplay(ToneNameBySystem(t, keyFifths, relative));
}

// A natural spelling for open strings; black keys get a sharp.
QString OpenStringName(int note)
{
    // FloorMod keeps pc in 0..11 for negative notes; bit pc of NaturalPitchClasses is set for a
    // natural.
    const int pc = FloorMod(note, 12);
    const bool black = !(NaturalPitchClasses >> pc & 1);
    return LanguageToDisplay(PitchToneName(note, black ? -1 : 0));
}

} // namespace

// ---------------------------------------------------------------- tGuitar

tGuitar::tGuitar() = default;
tGuitar::~tGuitar() = default;

void tGuitar::ArrangeFretboard(int paneTop, int paneWidth, int paneHeight, int leftFrameLeft)
{
    PaneTop = paneTop;
    PaneWidth = paneWidth;
    PaneHeight = paneHeight;
    const int S = GuitarStringCount();
    // The height less 13 is rounded down to a multiple of 2S, plus 3. A pane 200 high with six
    // strings gives 187 / 12 = 15, then 15 * 12 + 3 = 183, and AdjustedPaneHeight 193 with the
    // bottom frame.
    const int h = std::max(((paneHeight - 13) / (2 * S)) * (2 * S) + 3, 3);
    AdjustedPaneHeight = h + 10;
    // Left frame 3 wide, box paneWidth - 9, right frame 10: together paneWidth + 4, the width of
    // the bottom frame below them.
    BoxRect = QRect(leftFrameLeft + 3, paneTop, std::max(paneWidth - 9, 0), h);
    LeftRect = QRect(leftFrameLeft, paneTop, 3, h);
    RightRect = QRect(BoxRect.x() + BoxRect.width(), paneTop, 10, h);
    BottomRect = QRect(leftFrameLeft, paneTop + h, paneWidth + 4, 10);
    PlaceBoxes({{FretboardBox, BoxRect}, {LeftFrame, LeftRect}, {RightFrame, RightRect}, {BottomFrame, BottomRect}});
    BoardWidth = BoxRect.width();
    BoardHeight = h;
    const int u = BoardWidth - 45;
    // The fret area is the board less 45 pixels; without a fixed count, wider boards get more
    // frets: a width of 700 leaves 655, giving 16.
    FretCount = FixedFretCount ? FixedFretCount : u < 610 ? 12 : u < 820 ? 16 : u < 1050 ? 20 : 24;
    // BoardWidth and BoardHeight must be set first, because ArrangeFrets mirrors against
    // BoardWidth and ArrangeStrings spaces by BoardHeight.
    ArrangeFrets(u, 35);
    ArrangeStrings();
}

// Lays out again with the last pane values, keeping the left frame where it stands (0 if there is
// none).
void tGuitar::ArrangeFretboard() { ArrangeFretboard(PaneTop, PaneWidth, PaneHeight, LeftFrame ? LeftFrame->x() : 0); }

void tGuitar::HookPaintHandlers()
{
    // Slot 0 is null so that slots 1..3 match PaintFrame's numbering; replacing the painter
    // destroys the old one, which unhooks its frames.
    framePainter_ = PaintFramesOf(*this, {nullptr, LeftFrame, RightFrame, BottomFrame});
}

void tGuitar::PaintFrame(QPainter& p, int frame, int width, int height) const
{
    p.save();
    // The bottom frame shades from top to bottom; the side frames shade across, each darkest on
    // its outer side.
    if (frame == 3) {
        QLinearGradient g(0, 0, 0, height);
        g.setColorAt(0, QColor(0xC9, 0x9E, 0x6B));
        g.setColorAt(0.35, QColor(0x9A, 0x6E, 0x42));
        g.setColorAt(1, QColor(0x4A, 0x31, 0x1C));
        p.fillRect(0, 0, width, height, g);
    } else {
        QLinearGradient g(0, 0, width, 0);
        g.setColorAt(0, frame == 1 ? QColor(0x3A, 0x22, 0x14) : QColor(0x6E, 0x47, 0x2A));
        g.setColorAt(1, frame == 1 ? QColor(0x5E, 0x38, 0x22) : QColor(0x2E, 0x1C, 0x10));
        p.fillRect(0, 0, width, height, g);
    }
    p.restore();
}

void tGuitar::Draw(QPainter& p, std::span<const TQuestionTone> tones, int first, int last, const TQuestionTone* litTone,
                   int degreeTonic, bool numbered, uint8_t relative, int keyFifths, bool minor) const
{
    const int S = GuitarStringCount();
    const int W = BoardWidth, H = BoardHeight;
    if (W <= 0 || H <= 0)
        return;
    // A copy lays out the strings for the current board height and string count without changing
    // this const guitar.
    tGuitarBase geometry = *this;
    geometry.ArrangeStrings();
    const auto& sy = geometry.StringY;
    p.save();
    // Clipping keeps icons and labels near the edges inside the board.
    p.setClipRect(0, 0, W, H);

    // 1. Wood, and the headstock beyond the nut.
    DrawWood(p, W, H, FretlessBoard);
    {
        // The headstock lies on the far side of the nut from the frets: right of FretX[0] when
        // left-handed, since the fret positions are mirrored.
        const QRect head = LeftHanded ? QRect(FretX[0], 0, W - FretX[0], H) : QRect(0, 0, FretX[0], H);
        QLinearGradient g(0, 0, 0, H);
        g.setColorAt(0, QColor(0x2B, 0x1A, 0x10));
        g.setColorAt(1, QColor(0x1C, 0x11, 0x0A));
        p.fillRect(head, g);
    }

    // 2. Position dots.
    if (ShowDots) {
        for (int f = 1; f <= FretCount; ++f) {
            if (!FretHasDot(GuitarDotPattern, f))
                continue;
            const int x = (FretX[size_t(f - 1)] + FretX[size_t(f)]) / 2;
            // Frets at multiples of 12 get two dots, at one third and two thirds of the height.
            if (f % 12 == 0) {
                DrawGuitarIcon(p, IconPositionDot, x, H / 3);
                DrawGuitarIcon(p, IconPositionDot, x, H - H / 3);
            } else {
                DrawGuitarIcon(p, IconPositionDot, x, H / 2);
            }
        }
    }

    // 3. Frets.
    for (int f = 1; f <= FretCount && f <= 24; ++f) {
        if (!(FretLines >> f & 1))
            continue;
        const int x = FretX[size_t(f)];
        p.fillRect(QRect(x - 2, 1, 1, H - 3), Bgr(0xC9F9FF));
        p.fillRect(QRect(x - 1, 1, 2, H - 3), Bgr(0x86B6CE));
        p.fillRect(QRect(x + 1, 1, 1, H - 3), Bgr(0x0C284B));
    }

    // 4. String shadows, then the nut.
    const int boardLeft = LeftHanded ? 0 : FretX[0];
    const int boardRight = LeftHanded ? FretX[0] : W;
    for (int s = 1; s <= S; ++s) {
        const int kind = std::clamp<int>(StringKinds[size_t(s)], 1, 4);
        // Shadows lie 2 pixels below each string, 3 pixels tall for the heavy kinds 3 and 4, and
        // only over the fretted side of the nut.
        p.fillRect(QRect(boardLeft, sy[size_t(s)] + 2, boardRight - boardLeft, kind > 2 ? 3 : 2), QColor(0, 0, 0, 70));
    }
    {
        const int x = FretX[0];
        p.fillRect(QRect(x - 3, 3, 1, H - 3), Bgr(0xC9F9FF));
        p.fillRect(QRect(x - 2, 3, 5, H - 3), Bgr(0x86B6CE).lighter(125));
        p.fillRect(QRect(x + 3, 3, 1, H - 3), Bgr(0x0C284B));
    }

    // 5. Strings by kind.
    for (int s = 1; s <= S; ++s) {
        const int y = sy[size_t(s)];
        auto line = [&](int dy, uint32_t bgr, int thick = 1) { p.fillRect(QRect(0, y + dy, W, thick), Bgr(bgr)); };
        // Kinds outside 1..4 draw as the nearest kind; heavier kinds add rows above and below the
        // string's line.
        switch (std::clamp<int>(StringKinds[size_t(s)], 1, 4)) {
        case 1:
            line(0, 0xD6D6D6);
            break;
        case 2:
            line(-1, 0xE0E0E0);
            line(0, 0xACACAC);
            break;
        case 3:
            line(-1, 0xEEEEEE);
            line(0, 0xB9B9B9);
            line(1, 0x858585);
            break;
        default:
            line(-1, 0xEEEEEE);
            line(1, 0xB9B9B9, 2);
            line(2, 0x858585);
            break;
        }
    }

    // 6. Degree labels on the bass strings.
    if (degreeTonic > 0) {
        static constexpr std::array<int, 7> Major = {0, 2, 4, 5, 7, 9, 11};
        static constexpr std::array<int, 7> Minor = {0, 2, 3, 5, 7, 8, 10};
        p.setFont(DegreeFont(15));
        // Semitone offsets of the seven degrees of the major or minor scale from the tonic.
        for (int pc : minor ? Minor : Major) {
            TQuestionTone t;
            t.note = int8_t(std::clamp(degreeTonic + pc, -128, 127));
            // AssignBassString puts each degree on one of the two lowest strings.
            AssignBassString(t);
            if (t.guitarString < 1)
                continue;
            // Taken mod 12, so each label sits within the first twelve frets; a label beyond the
            // last fret is skipped.
            const int fret = FloorMod(t.note - OctaveShift - GuitarOpenNote(t.guitarString), 12);
            if (fret > FretCount)
                continue;
            const QPoint c = geometry.PositionCentre(t.guitarString, fret);
            const std::string_view roman = RomanDegrees[size_t(pc)];
            DrawOutlinedText(p, QRect(c.x() - 20, c.y() - 10, 40, 20),
                             QString::fromLatin1(roman.data(), qsizetype(roman.size())), Qt::white, Bgr(0x1D5A9E));
        }
    }

    // 7. The lit tone.
    if (litTone && litTone->note > 0) {
        // FretOf gives -1 when the note has no position on that string within the frets, and then
        // nothing is drawn.
        const int fret = geometry.FretOf(litTone->note, litTone->guitarString);
        if (fret >= 0) {
            const QPoint c = geometry.PositionCentre(litTone->guitarString, fret);
            const int x = c.x() - IconWidth / 2, y = c.y() - IconHeight / 2 - 10;
            DrawGuitarIcon(p, IconLitTone, x, y);
            DrawMarkerLabel(p, x, y, ToneName(*litTone, keyFifths, relative));
        }
    }

    // 8. Open-string names beside the nut, 5 pixels in from the edge and centred where a marker of the
    // open string goes, so that the marker covers the name.
    p.setFont(LabelFont(11, true));
    p.setPen(Bgr(0xC0C0C0));
    for (int s = 1; s <= S; ++s) {
        const int centre = geometry.PositionCentre(s, 0).x();
        // half reaches from the centre to 5 pixels in from the outer edge: with the nut at 35 the
        // open position is 18, half is 13, and the box runs from 5 to 31.
        const int half = LeftHanded ? W - 5 - centre : centre - 5;
        p.drawText(QRect(centre - half, sy[size_t(s)] - 8, 2 * half, 16), Qt::AlignCenter,
                   OpenStringName(GuitarOpenNote(s)));
    }

    // 9. Tone markers.
    const int end = std::min(last, int(tones.size()) - 1);
    int number = 0;
    for (int i = std::max(first, 0); i <= end; ++i) {
        const TQuestionTone& t = tones[size_t(i)];
        // number counts a run of tones with the same mark: marks A, A, B are numbered 1, 2, 1.
        number = (i > first && t.mark == tones[size_t(i - 1)].mark) ? number + 1 : 1;
        const int fret = geometry.FretOf(t.note, t.guitarString);
        const int icon = MarkerIconOfMark(t.mark);
        if (fret < 0 || icon < 0)
            continue;
        const QPoint c = geometry.PositionCentre(t.guitarString, fret);
        const int x = c.x() - IconWidth / 2, y = c.y() - IconHeight / 2;
        DrawGuitarIcon(p, icon, x, y);
        DrawMarkerLabel(
            p, x, y, numbered ? (number < 10 ? QString::number(number) : QString()) : ToneName(t, keyFifths, relative));
    }
    p.restore();
}

// ---------------------------------------------------------------- tMicroGuitar

void tMicroGuitar::ArrangeFretboard(int height, int width, int fretCount)
{
    const int S = GuitarStringCount();
    // Height 0 with six strings gives 36; a height of 50 is rounded down to 48, a multiple of 2S,
    // so the strings are evenly spaced.
    BoardHeight = height == 0 ? std::max(S, 4) * 6 : (height / (2 * S)) * (2 * S);
    BoardWidth = width;
    FretCount = std::clamp(fretCount, 1, 24);
    // Small boards put the nut at 8 and fit the frets into width - 11.
    ArrangeFrets(width - 11, 8);
    ArrangeStrings();
    if (AutoShift) {
        // With HighNote 76 and LowNote 40 the shift is 12 * (13 / 12) = 12; with HighNote 84 or
        // more and LowNote 60 it is -12 * (6 / 12) - 12 = -12.
        if (HighNote < 84)
            OctaveShift = 12 * ((53 - LowNote) / 12);
        else if (LowNote > 53)
            OctaveShift = -12 * ((LowNote - 54) / 12) - 12;
        else
            OctaveShift = 0;
    }
}

void tMicroGuitar::DrawBoard(QPainter& p) const
{
    const int S = GuitarStringCount();
    const int W = BoardWidth, H = BoardHeight + 3;
    p.fillRect(QRect(0, 0, W, H), QColor(0xF6, 0xEE, 0xDF));
    // Fret lines and dots run only between the first and the last string.
    const int top = StringY[1], bottom = StringY[size_t(S)];
    p.setPen(QColor(0xA8, 0x9C, 0x88));
    for (int f = 1; f <= FretCount; ++f)
        if (FretLines >> f & 1)
            p.drawLine(FretX[size_t(f)], top, FretX[size_t(f)], bottom);
    if (ShowDots)
        for (int f = 1; f <= FretCount; ++f)
            if (FretHasDot(GuitarDotPattern, f)) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0xDD, 0xD0, 0xB8));
                p.drawEllipse(QPoint((FretX[size_t(f - 1)] + FretX[size_t(f)]) / 2, (top + bottom) / 2), 2, 2);
            }
    p.fillRect(QRect(FretX[0] - 1, top, 3, bottom - top + 1), QColor(0x3B, 0x2F, 0x24));
    for (int s = 1; s <= S; ++s) {
        const int kind = std::clamp<int>(StringKinds[size_t(s)], 1, 4);
        p.fillRect(QRect(0, StringY[size_t(s)], W, kind > 2 ? 2 : 1),
                   kind > 2 ? QColor(0x6E, 0x6A, 0x64) : QColor(0x8E, 0x8A, 0x84));
    }
}

void tMicroGuitar::DrawDot(QPainter& p, int note, int string) const
{
    int s = string;
    // A tone without a valid string gets the first string whose open note is at or below it, after
    // the octave shift.
    if (s < 1 || s > GuitarStringCount()) {
        TQuestionTone t;
        t.note = int8_t(std::clamp(note, -128, 127));
        FindGuitarString(t, OctaveShift);
        s = t.guitarString;
    }
    const int fret = FretOf(note, s);
    if (fret < 0)
        return;
    const QPoint c = PositionCentre(s, fret);
    // The radius follows the string spacing and is at least 2: a board height of 36 over six
    // strings gives spacing 6 and radius 2.5.
    const int spacing = std::max(BoardHeight / std::max(GuitarStringCount(), 1), 4);
    const qreal r = std::max(2.0, spacing / 2.0 - 0.5);
    p.setPen(QPen(DotColour.darker(140), 1));
    p.setBrush(DotColour);
    // Open positions sit 17 pixels beyond the nut; moving 12 pixels back (mirrored for left hands)
    // puts the dot 5 pixels from the nut.
    p.drawEllipse(QPointF(c) + QPointF(fret == 0 ? MirrorX(12) : 0, 0), r, r);
}

void tMicroGuitar::Draw(QPainter& p, std::span<const TQuestionTone> tones) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    DrawBoard(p);
    for (const TQuestionTone& t : tones)
        if (t.note > 0)
            DrawDot(p, t.note, t.guitarString);
    p.restore();
}

void tMicroGuitar::Draw(QPainter& p, std::span<const TChordTone> tones) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    DrawBoard(p);
    for (const TChordTone& t : tones)
        if (t.pitch > 0)
            DrawDot(p, t.pitch, t.guitarString);
    p.restore();
}

} // namespace kv
