/*
 * Maps mouse positions to notes and back for the range picker's three views (a small keyboard, a
 * grand staff and a fretboard), and paints the keyboard and the staff. LimitPickerToneAt turns
 * pixels into a tone for each handler. Mouse-down either starts dragging a limit or moves the
 * nearer limit to the clicked tone, mouse-move drags while keeping MinLimitDistance semitones
 * between the limits, and mouse-up ends the drag. FindLimitStrings runs after each change so that
 * fretboard limits carry a string. LimitPickerPaint stores each head's drawn x and y, and the
 * staff cursor test reads them, so painting must come first.
 */
#include "engine/range_picker.h"

#include <algorithm>
#include <array>

#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QWidget>

#include "core/tone_naming.h"
#include "engine/guitar.h"
#include "platform/runtime.h"

namespace kv {

namespace {

// All keyboard geometry counts semitones from this note; one octave is 77 pixels of seven 11-pixel
// white keys.
constexpr int KeyboardBase = 41; // F2
// The x of each semitone's mark within one octave, before PickerKeyboardMarkX adds 3.
constexpr std::array<int, 12> MarkX = {2, 7, 13, 18, 24, 29, 35, 46, 51, 57, 62, 68};
constexpr std::array<int, 7> WhiteOffsets = {0, 2, 4, 6, 7, 9, 11}; // F G A B C D E
// Black key of each 11-pixel slot from x 5. Slot 3 (between B and C) has no key of its own; the one
// pixel of the C-sharp zone that falls in it belongs to C-sharp.
constexpr std::array<int, 7> BlackSlotOffsets = {1, 3, 5, 8, 8, 10, 12};
constexpr std::array<int, 7> ScaleOffsets = {0, 2, 4, 5, 7, 9, 11};

int FloorDiv(int a, int b) { return (a - FloorMod(a, b)) / b; }

// These are the semitones above F that are black keys: F#, G#, A#, C# and D#.
bool IsBlackRelative(int p) { return p == 1 || p == 3 || p == 5 || p == 8 || p == 10; }

// One step is one diatonic step. For example, d = 37 gives 12 * 5 + 12 + 4 = 76.
int StaffNoteOfStep(int d) { return 12 * FloorDiv(d, 7) + 12 + ScaleOffsets[size_t(FloorMod(d, 7))]; }

// Only the pitch and string are copied; the limit keeps its noteValue and the x and y stored by
// painting.
void TakeTone(TQuestionTone& limit, const TQuestionTone& tone)
{
    limit.note = tone.note;
    limit.accidental = tone.accidental;
    limit.guitarString = tone.guitarString;
}

// The accidental is cleared because a clamped note is written plain.
void SetNote(TQuestionTone& limit, int note)
{
    limit.note = int8_t(std::clamp(note, -128, 127));
    limit.accidental = 0;
}

// The hit box is ±7 pixels across and ±4 pixels down around the head position stored by
// LimitPickerPaint.
bool OverStaffMark(const TQuestionTone& t, int X, int Y) { return std::abs(X - t.x) <= 7 && std::abs(Y - t.y) <= 4; }

// A glyph of the music font scaled to the box's height, its left edge at the box's left.
void DrawGlyphInBox(QPainter& p, char32_t glyph, const QRectF& box, const QColor& colour)
{
    // The glyph is rendered at 100 pixels and then scaled, so its final size depends only on the
    // box. A missing font or glyph (index 0) draws nothing.
    QFont font("Symbola");
    font.setPixelSize(100);
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return;
    const QList<quint32> index = raw.glyphIndexesForString(QString::fromUcs4(&glyph, 1));
    if (index.isEmpty() || index[0] == 0)
        return;
    const QPainterPath path = raw.pathForGlyph(index[0]);
    const QRectF b = path.boundingRect();
    if (b.height() <= 0)
        return;
    // Only the box height sets the uniform scale, so the glyph keeps its aspect ratio and the box
    // width is not used.
    const qreal scale = box.height() / b.height();
    p.save();
    p.translate(box.left(), box.top());
    p.scale(scale, scale);
    p.translate(-b.left(), -b.top());
    p.fillPath(path, colour);
    p.restore();
}

} // namespace

int PickerKeyboardNote(int X, int Y)
{
    // Black keys take the upper 20 pixels of x 5..36 and 48..69 within each octave. For example,
    // (10, 5) gives 42 and (10, 30) gives 41; (40, 5) lies between the zones and gives white key
    // 3, which is 47.
    const int inOctave = FloorMod(X, 77);
    if (Y < 20 && ((inOctave >= 5 && inOctave <= 36) || (inOctave >= 48 && inOctave <= 69))) {
        const int slot = FloorDiv(X - 5, 11);
        return KeyboardBase + 12 * FloorDiv(slot, 7) + BlackSlotOffsets[size_t(FloorMod(slot, 7))];
    }
    const int i = FloorDiv(X, 11);
    return KeyboardBase + 12 * FloorDiv(i, 7) + WhiteOffsets[size_t(FloorMod(i, 7))];
}

int PickerKeyboardMarkX(int note)
{
    const int rel = note - KeyboardBase;
    // For example, note 60 gives rel 19, so 77 + MarkX[7] 46 + 3 = 126.
    return FloorDiv(rel, 12) * 77 + MarkX[size_t(FloorMod(rel, 12))] + 3;
}

int PickerKeyboardMarkY(int note) { return IsBlackRelative(FloorMod(note - KeyboardBase, 12)) ? 17 : 29; }

// Each 4 pixels is one diatonic step. For example, Y 100 is in the bass region and gives
// FloorDiv(87, 4) = 21, which is 48; Y 41 is in the treble region and gives 35, which is 72.
int PickerStaffNote(int Y)
{
    Y = std::max(Y, 5);
    if (Y >= 70)
        return std::clamp(StaffNoteOfStep(FloorDiv(187 - Y, 4)), 41, 59);
    return std::clamp(StaffNoteOfStep(std::max(0, FloorDiv(183 - Y, 4))), 60, 108);
}

// The accidental is added first, so a flat (+1) puts the head on the step of the note above,
// matching the staff drag in LimitPickerToneAt. The two bases, 181 and 185, mirror those in
// PickerStaffNote.
int PickerStaffY(int note, int accidental)
{
    const int written = note + accidental;
    const int d = 7 * (FloorDiv(written, 12) - 1) + FlatSpelling[size_t(FloorMod(written, 12))].step;
    return written >= 60 ? 181 - 4 * d : 185 - 4 * d;
}

void TRangePicker::Repaint()
{
    if (LimitPickerBox)
        LimitPickerBox->update();
}

std::pair<int, int> TRangePicker::Bounds(int mode) const
{
    // The fretboard's range is shifted by OctaveShift, which is the same shift applied to its
    // tones; the other modes use the keyboard's span.
    if (mode == LimitModeGuitar && LimitPickerGuitar)
        return {LimitPickerGuitar->LowNote + LimitPickerGuitar->OctaveShift,
                LimitPickerGuitar->HighNote + LimitPickerGuitar->OctaveShift};
    return {41, 88};
}

// Strings for limits that were not picked on the fretboard, so that the board can show them.
void TRangePicker::FindLimitStrings(int mode)
{
    if (mode != LimitModeGuitar || !LimitPickerGuitar)
        return;
    for (TQuestionTone* t : {&LowerLimit, &UpperLimit})
        if (LimitPickerGuitar->FretOf(t->note, t->guitarString) < 0)
            FindGuitarString(*t, LimitPickerGuitar->OctaveShift);
}

bool TRangePicker::LimitPickerToneAt(int X, int Y, int mode, TQuestionTone& tone)
{
    // Resetting the tone stops fields from an earlier use carrying over.
    tone = TQuestionTone{};
    tone.noteValue = 1;
    switch (mode) {
    case LimitModePiano:
        tone.note = int8_t(PickerKeyboardNote(X, Y));
        return true;
    case LimitModeGuitar: {
        if (!LimitPickerGuitar || !LimitPickerGuitar->MouseDown(X, Y, tone))
            return false;
        // The fretboard reports notes in its own pitch, and OctaveShift brings them to range
        // pitch. noteValue is set again after MouseDown fills the tone.
        tone.note = int8_t(std::clamp(tone.note + LimitPickerGuitar->OctaveShift, -128, 127));
        tone.noteValue = 1;
        return true;
    }
    default: {
        int note = PickerStaffNote(Y);
        // The anchor follows the mouse once it goes more than 80 pixels right, so a later move
        // left of anchor - 20 reaches the flat without retracing the whole drag.
        int dx = X - LimitDragAnchor;
        if (dx > 80) {
            LimitDragAnchor = X - 80;
            dx = 80;
        }
        // For example, Y giving 64 and a drag 30 pixels left gives note 63 with accidental +1,
        // which is written as E-flat on 64's step.
        LimitAccidentalDrag = dx < -20 ? -1 : dx < 21 ? 0 : 1;
        note += LimitAccidentalDrag;
        tone.note = int8_t(note);
        tone.accidental = int8_t(-LimitAccidentalDrag); // lower: a flat (+1); higher: a sharp (-1)
        return true;
    }
    }
}

void TRangePicker::SetLimitPickerRange(int lower, int upper, int mode)
{
    for (TQuestionTone* t : {&LowerLimit, &UpperLimit}) {
        // Accidentals are reset so that both limits are written plain.
        t->accidental = 0;
        t->noteValue = 1;
    }
    LowerLimit.note = int8_t(std::clamp(lower, -128, 127));
    UpperLimit.note = int8_t(std::clamp(upper, -128, 127));
    // The order matters. Raise lower to the bottom bound, push upper up for the distance, cap
    // upper at the top bound, then pull lower down. For example, with bounds 41..88 and distance
    // 1, lower 90 and upper 30 become 87 and 88.
    auto [low, high] = Bounds(mode);
    if (LowerLimit.note < low)
        SetNote(LowerLimit, low);
    if (UpperLimit.note < LowerLimit.note + MinLimitDistance)
        SetNote(UpperLimit, LowerLimit.note + MinLimitDistance);
    if (UpperLimit.note > high)
        SetNote(UpperLimit, high);
    if (LowerLimit.note > UpperLimit.note - MinLimitDistance)
        SetNote(LowerLimit, UpperLimit.note - MinLimitDistance);
    FindLimitStrings(mode);
    Repaint();
}

void TRangePicker::LimitPickerMouseDown(int X, int Y, Qt::MouseButton button, int mode)
{
    if (button != Qt::LeftButton)
        return;
    if (mode == LimitModeStaff) {
        LimitDragAnchor = X;
        LimitAccidentalDrag = 0;
    }
    TQuestionTone tone;
    if (!LimitPickerToneAt(X, Y, mode, tone))
        return;
    // Clicking a limit starts its drag. When both limits sit on the clicked note, a note below 60
    // drags the upper one. Any other click moves the nearer limit without starting a drag: with
    // limits 48 and 72 the midpoint is 60, so 60 moves the lower limit and 61 moves the upper.
    const bool lower = tone.note == LowerLimit.note, upper = tone.note == UpperLimit.note;
    if (lower && upper)
        DraggedLimit = tone.note < 60 ? 2 : 1;
    else if (lower)
        DraggedLimit = 1;
    else if (upper)
        DraggedLimit = 2;
    else if (tone.note <= LowerLimit.note + (UpperLimit.note - LowerLimit.note) / 2) {
        TakeTone(LowerLimit, tone);
        // A moved limit that breaks the distance is pulled back from the other limit rather than
        // pushing it.
        if (UpperLimit.note - MinLimitDistance < LowerLimit.note)
            SetNote(LowerLimit, UpperLimit.note - MinLimitDistance);
    } else {
        TakeTone(UpperLimit, tone);
        if (LowerLimit.note + MinLimitDistance > UpperLimit.note)
            SetNote(UpperLimit, LowerLimit.note + MinLimitDistance);
    }
    FindLimitStrings(mode);
}

Qt::CursorShape TRangePicker::LimitPickerCursorAt(int X, int Y, int mode) const
{
    switch (mode) {
    case LimitModePiano: {
        const int note = PickerKeyboardNote(X, Y);
        return note == LowerLimit.note || note == UpperLimit.note ? Qt::SizeHorCursor : Qt::ArrowCursor;
    }
    case LimitModeGuitar: {
        TQuestionTone tone;
        // The same OctaveShift as in LimitPickerToneAt is applied so the comparison uses range
        // pitch.
        if (LimitPickerGuitar && LimitPickerGuitar->MouseDown(X, Y, tone)) {
            const int note = tone.note + LimitPickerGuitar->OctaveShift;
            if (note == LowerLimit.note || note == UpperLimit.note)
                return Qt::SizeAllCursor;
        }
        return Qt::ArrowCursor;
    }
    default:
        return OverStaffMark(LowerLimit, X, Y) || OverStaffMark(UpperLimit, X, Y) ? Qt::SizeVerCursor : Qt::ArrowCursor;
    }
}

void TRangePicker::LimitPickerMouseMove(int X, int Y, int mode)
{
    // While nothing is dragged, the mouse only updates the cursor.
    if (DraggedLimit == 0) {
        if (LimitPickerBox)
            LimitPickerBox->setCursor(LimitPickerCursorAt(X, Y, mode));
        return;
    }
    TQuestionTone tone;
    if (!LimitPickerToneAt(X, Y, mode, tone))
        return;
    TQuestionTone& limit = DraggedLimit == 1 ? LowerLimit : UpperLimit;
    // An unchanged tone returns before FindLimitStrings and the repaint.
    if (tone.note == limit.note && tone.accidental == limit.accidental)
        return;
    // A move that would break MinLimitDistance is ignored, so the limit stays at its last valid
    // tone.
    if (DraggedLimit == 1 && tone.note + MinLimitDistance <= UpperLimit.note)
        TakeTone(LowerLimit, tone);
    else if (DraggedLimit == 2 && tone.note - MinLimitDistance >= LowerLimit.note)
        TakeTone(UpperLimit, tone);
    FindLimitStrings(mode);
    Repaint();
}

void TRangePicker::LimitPickerMouseUp(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        DraggedLimit = 0;
}

// ---------------------------------------------------------------- painting

void DrawPickerKeyboard(QPainter& p)
{
    p.save();
    const int W = PickerKeyboardWidth, H = PickerKeyboardHeight;
    QLinearGradient g(0, 0, 0, H);
    g.setColorAt(0, QColor(0xF0, 0xF0, 0xEC));
    g.setColorAt(0.9, Qt::white);
    g.setColorAt(1, QColor(0xDA, 0xDA, 0xD4));
    p.fillRect(0, 0, W, H, g);
    p.setPen(QColor(0x80, 0x80, 0x80));
    // White key borders fall every 11 pixels, so 308 pixels hold 28 keys.
    for (int x = 0; x <= W; x += 11)
        p.drawLine(x, 0, x, H - 1);
    p.drawLine(0, H - 1, W, H - 1);
    for (int note = KeyboardBase; note <= 88; ++note) {
        if (!IsBlackRelative(FloorMod(note - KeyboardBase, 12)))
            continue;
        const int c = PickerKeyboardMarkX(note);
        QLinearGradient b(c - 4, 0, c + 4, 0);
        b.setColorAt(0, QColor(0x3A, 0x3B, 0x40));
        b.setColorAt(1, QColor(0x12, 0x12, 0x15));
        // Each black key is 8 pixels wide and centred on its mark x, with a lighter strip near its
        // lower end.
        p.fillRect(QRect(c - 4, 0, 8, 21), b);
        p.fillRect(QRect(c - 2, 16, 4, 3), QColor(0x55, 0x56, 0x5D));
    }
    p.restore();
}

void TRangePicker::LimitPickerPaintMarks(QPainter& p) const
{
    DrawPickerKeyboard(p);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const int lx = PickerKeyboardMarkX(LowerLimit.note), ux = PickerKeyboardMarkX(UpperLimit.note);
    const int W = PickerKeyboardWidth;
    // The spans outside the range are red and the span between the marks is green; std::max stops
    // negative widths when a mark lies off the picture.
    p.fillRect(QRect(0, 1, std::max(lx, 0), 2), QColor(0xFF, 0, 0));
    p.fillRect(QRect(ux, 1, std::max(W - ux, 0), 2), QColor(0xFF, 0, 0));
    p.fillRect(QRect(lx, 1, std::max(ux - lx, 0), 2), QColor(0, 0x80, 0));
    for (const TQuestionTone* t : {&LowerLimit, &UpperLimit}) {
        const int x = PickerKeyboardMarkX(t->note), y = PickerKeyboardMarkY(t->note);
        p.setPen(QPen(QColor(0, 0x80, 0), 1.2));
        p.setBrush(QColor(0, 0xFF, 0));
        p.drawEllipse(QRectF(x - 3, y - 3, 6.5, 6.5));
    }
    p.restore();
}

void TRangePicker::LimitPickerPaint(QPainter& p, int width, int height)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(0, 0, width, height, Qt::white);
    const QColor ink(0x20, 0x20, 0x24);
    p.setPen(QPen(ink, 1));
    const int left = 6, right = width - 6;
    // The two five-line staves are 8 pixels apart: treble at y 29..61 and bass at y 81..113.
    for (int y : {29, 37, 45, 53, 61, 81, 89, 97, 105, 113})
        p.drawLine(left, y, right, y);
    p.setPen(QPen(ink, 1.5));
    p.drawLine(left, 29, left, 113);
    // The right edge is split so that the gap between the staves stays open.
    p.drawLine(right, 29, right, 61);
    p.drawLine(right, 81, right, 113);
    // Clefs from the music font.
    DrawGlyphInBox(p, U'\U0001D11E', QRectF(left + 4, 19, 0, 58), ink);
    DrawGlyphInBox(p, U'\U0001D122', QRectF(left + 5, 80, 0, 27), ink);

    const int x0 = std::max(72, width / 2);
    int previousY = -1000;
    for (TQuestionTone* t : {&LowerLimit, &UpperLimit}) {
        const int y = PickerStaffY(t->note, t->accidental);
        // When both heads fall within 8 pixels vertically, the upper limit is shifted 14 pixels
        // right so the heads do not overlap.
        const int x = std::abs(y - previousY) < 8 ? x0 + 14 : x0;
        previousY = y;
        t->x = x;
        t->y = y;
        // Ledger lines.
        const int written = t->note + t->accidental;
        const int d = 7 * (FloorDiv(written, 12) - 1) + FlatSpelling[size_t(FloorMod(written, 12))].step;
        p.setPen(QPen(ink, 1));
        auto ledger = [&](int ly) { p.drawLine(x - 9, ly, x + 9, ly); };
        if (written >= 60) {
            for (int l = 28; l >= d; l -= 2)
                ledger(181 - 4 * l);
            for (int l = 40; l <= d; l += 2)
                ledger(181 - 4 * l);
        } else {
            for (int l = 16; l >= d; l -= 2)
                ledger(185 - 4 * l);
            for (int l = 28; l <= d; l += 2)
                ledger(185 - 4 * l);
        }
        // The head, and its accidental.
        p.save();
        p.translate(x, y);
        // The head is an oval tilted by 20 degrees.
        p.rotate(-20);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1D, 0x5A, 0x9E));
        p.drawEllipse(QRectF(-5.2, -3.8, 10.4, 7.6));
        p.restore();
        if (t->accidental != 0) {
            QFont f("DejaVu Sans");
            f.setPixelSize(15);
            p.setFont(f);
            p.setPen(ink);
            // Accidental +1 draws a flat and -1 draws a sharp, the opposite of the semitone shift
            // stored in the note.
            const QString sign = QString::fromUcs4(t->accidental > 0 ? U"\u266D" : U"\u266F");
            p.drawText(QRect(x - 20, y - 10, 12, 18), Qt::AlignCenter, sign);
        }
    }
    p.restore();
}

} // namespace kv
