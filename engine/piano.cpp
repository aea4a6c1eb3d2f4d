/*
 * Lays out, hit-tests and paints the on-screen piano, and runs the program-stepping panel drawn at
 * its upper right. ArrangeKeyboard must run first: it fixes the white key count, the x of middle
 * C's octave (MiddleCx) and the note range, and KeyPosition, KeyRect, NoteAt and Draw all read
 * those fields. Octave 5, the one holding note 60, starts at MiddleCx, and each octave is 154
 * pixels, seven white keys of 22. A press on the panel steps the program at once, the LightDisplay
 * timer ticks repeat the step while it is held and hide the panel after release, and because the
 * panel state is static every piano shares it.
 */
#include "engine/piano.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "core/code_page.h"
#include "core/midi_out.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "core/tone_naming.h"
#include "engine/frame_painter.h"
#include "engine/guitar_icons.h"
#include "engine/shell_hooks.h"
#include "platform/runtime.h"

namespace kv {

int32_t PianoLowNote = 0;
int32_t PianoHighNote = 0;

int tPiano::PressedArrow = 0;
bool tPiano::PanelVisible = false;
bool tPiano::Released = false;
int tPiano::TickCount = 0;
// The default sender does nothing while there is no MIDI output.
std::function<void(uint8_t, uint8_t)> tPiano::SendProgramChange = [](uint8_t program, uint8_t channel) {
    if (MidiOut)
        MidiOut->ProgramChange(program, channel);
};

namespace {

// Removing the FloorMod remainder first makes the division exact, so negative a rounds down rather
// than toward zero, which notes below note 0 and x left of an octave need.
int FloorDiv(int a, int b) { return (a - FloorMod(a, b)) / b; }

// Black key spans within an octave and their pitch classes.
struct TSpan {
    int left, right, pc;
};
// Hit spans of the black keys in x measured from the left edge of an octave's C (0..153), each
// with its pitch class; NoteAt reads them through BlackKeySpanAt.
constexpr std::array<TSpan, 5> BlackSpans = {{{12, 27, 1}, {39, 53, 3}, {78, 92, 6}, {103, 117, 8}, {128, 142, 10}}};
// Index of each pitch class among the seven white keys of an octave, -1 for a black key;
// IsBlackPitchClass and KeyRect rely on the -1.
constexpr std::array<int, 12> WhiteStepOfPc = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};

const QColor BodyDark(0x1E, 0x1F, 0x23);
const QColor BodyLight(0x3A, 0x3C, 0x43);

} // namespace

bool IsBlackPitchClass(int pitchClass) { return CheckedAt(WhiteStepOfPc, pitchClass) < 0; }

int BlackKeySpanAt(int xInOctave)
{
    // The gaps between spans, such as x 28..38 between the first two black keys, give -1, so a
    // click there falls to a white key.
    for (const TSpan& s : BlackSpans)
        if (xInOctave >= s.left && xInOctave <= s.right)
            return s.pc;
    return -1;
}

std::pair<int, int> WhiteUpperSpan(int pitchClass)
{
    // The x ranges between neighbouring black keys where a white key reaches up to the strip, from
    // the octave's C; black pitch classes get the empty span {0, -1}.
    switch (pitchClass) {
    case 0:
        return {2, 11};
    case 2:
        return {29, 37};
    case 4:
        return {55, 64};
    case 5:
        return {68, 76};
    case 7:
        return {94, 101};
    case 9:
        return {119, 126};
    case 11:
        return {144, 152};
    default:
        return {0, -1};
    }
}

tPiano::tPiano() = default;
tPiano::~tPiano() = default;

void tPiano::ArrangeKeyboard(int paneWidth, int paneHeight, int paneTop, int leftFrameLeft)
{
    PaneWidth = paneWidth;
    PaneHeight = paneHeight;
    PaneTop = paneTop;
    const int W = paneWidth, H = paneHeight, T = paneTop, L = leftFrameLeft;
    // K is the keys width: the pane width less 34, cut down to whole 22-pixel white keys and
    // capped at 1144 (52 keys); a pane 500 wide gives 22 * 21 = 462.
    const int K = std::clamp(WhiteKeyWidth * DivOrZero(W - 34, WhiteKeyWidth), 0, 1144);
    // PaneWidth is rewritten so the parameterless ArrangeKeyboard lays out the same K again.
    PaneWidth = K + 34;
    const int boxH = std::max(H - 26, 0);
    KeysRect = QRect(L + 16, T + 14, K, boxH);
    TopRect = QRect(L, T, K + 39, 14);
    LeftRect = QRect(L, T + 14, 16, boxH);
    RightRect = QRect(KeysRect.x() + K, T + 14, 23, boxH);
    BottomRect = QRect(L, T + H - 12, K + 39, 12);
    PlaceBoxes({{KeysBox, KeysRect},
                {TopFrame, TopRect},
                {LeftFrame, LeftRect},
                {RightFrame, RightRect},
                {BottomFrame, BottomRect}});

    // PanelX is negative when K is below 131; DrawPanel then draws nothing.
    PanelX = K - PianoPanelWidth;
    const int n = std::min(K / WhiteKeyWidth, 52);
    WhiteKeyCount = n;
    KeyboardLeft = 0;
    // f is the white step (0 C .. 6 B) of the lowest key, chosen so n + f - 1 is a multiple of 7
    // and the highest white key is always a C: n 52 gives f 5 (A), o 4, c 23, LowNote 21 and
    // HighNote 108, the 88 keys; n 21 gives f 1 (D), o 1, c 6 and notes 50..84.
    const int f = FloorMod(71 - n, 7);
    FirstWhiteStep = f;
    // o is the number of octaves drawn below middle C's octave, about half of them; c is the index
    // of middle C's white key, so MiddleCx is its left edge.
    const int o = ((n + f) / 7) / 2;
    int c = 7 * o - f;
    // At most 29 white keys from middle C up, so HighNote never passes 108.
    if (n - c > 29)
        c = n - 29;
    MiddleCx = WhiteKeyWidth * c;
    HighNote = 60 + 12 * FloorDiv(n - c - 1, 7) + WhiteStepPc[size_t(FloorMod(n - c - 1, 7))];
    LowNote = 60 - 12 * o + WhiteStepPc[size_t(f)];
    PianoLowNote = LowNote;
    PianoHighNote = HighNote;
    // Key lengths scale with the box height below the strip: a box 184 high gives D 150, black
    // keys 114 long, a black-key depth of 126 and white keys 182 long.
    const int D = boxH - KeyStripHeight;
    BlackKeyLength = KeyStripHeight + D * 80 / 150;
    BlackKeyDepth = KeyStripHeight + D * 92 / 150;
    WhiteKeyLength = KeyStripHeight + D * 148 / 150;
}

void tPiano::ArrangeKeyboard() { ArrangeKeyboard(PaneWidth, PaneHeight, PaneTop, LeftFrame ? LeftFrame->x() : 0); }

void tPiano::HookPaintHandlers()
{
    // The returned object lives in framePainter_, so it goes when this piano does.
    framePainter_ = PaintFramesOf(*this, {TopFrame, LeftFrame, RightFrame, BottomFrame});
}

TKeyPosition tPiano::KeyPosition(int note) const
{
    // d is the unshifted note; x is the left of a 20-wide marker centred on KeyCentre, so note 61
    // with no shift gives MiddleCx + 19 - 9.
    const int d = note - OctaveShift;
    const int pc = FloorMod(d, 12);
    TKeyPosition k;
    k.pitchClass = pc;
    k.x = (FloorDiv(d, 12) - 5) * OctaveWidth + MiddleCx + KeyCentre[size_t(pc)] - 9;
    // The marker sits 18 pixels above the lower end of its key.
    k.y = (IsBlackPitchClass(pc) ? BlackKeyLength : WhiteKeyLength) - 18;
    return k;
}

QRect tPiano::KeyRect(int note) const
{
    const int d = note - OctaveShift;
    if (d < LowNote || d > HighNote)
        return {};
    const int pc = FloorMod(d, 12);
    const int octaveX = (FloorDiv(d, 12) - 5) * OctaveWidth + MiddleCx + KeyboardLeft;
    if (!IsBlackPitchClass(pc))
        return QRect(octaveX + WhiteKeyWidth * WhiteStepOfPc[size_t(pc)], KeyStripHeight, WhiteKeyWidth,
                     KeysRect.height() - KeyStripHeight);
    // A black key is placed from the white key below it: pitch class 1 uses step 0 and
    // BlackKeyOffset 11, with the same size DrawKeys paints.
    const int step = WhiteStepOfPc[size_t(pc - 1)];
    return QRect(octaveX + WhiteKeyWidth * step + BlackKeyOffset[size_t(step)], KeyStripHeight, 18, BlackKeyDepth - 35);
}

bool tPiano::NoteAt(int X, int Y, int& note) const
{
    // x left of the keys counts as the left edge.
    X = std::max(X, 0);
    // 770 is 5 * 154: it moves the origin from middle C's octave to the C of note 0, so the octave
    // of k is the octave of the note.
    const int d = X - MiddleCx + 770;
    const int n = WhiteKeyCount;
    int result;
    // A black key wins only above BlackKeyDepth, inside its span, and not beyond the first or last
    // white key.
    if (Y <= BlackKeyDepth && BlackKeySpanAt(FloorMod(d, OctaveWidth)) >= 0 && X >= KeyboardLeft + 11
        && X <= KeyboardLeft + WhiteKeyWidth * (n - 1) + 11) {
        // Shifting by 11 puts each black span inside the white key it follows: x 12..27 in an
        // octave gives k 0 there, and BlackKeyAfterStep[0] is 1.
        const int k = FloorDiv(d - 11, WhiteKeyWidth);
        result = 12 * FloorDiv(k, 7) + BlackKeyAfterStep[size_t(FloorMod(k, 7))];
    } else {
        const int k = FloorDiv(d, WhiteKeyWidth);
        result = 12 * FloorDiv(k, 7) + WhiteStepPc[size_t(FloorMod(k, 7))];
    }
    if (result < LowNote || result > HighNote)
        return false;
    note = result;
    return true;
}

bool tPiano::OverPanel(int X, int Y) const { return Y < 15 && X > PanelX && X < PanelX + PianoPanelWidth; }

bool tPiano::MouseDown(int X, int Y, int8_t& note)
{
    if (OverPanel(X, Y)) {
        // The left 18 pixels step the program down, x beyond 113 steps it up, and a press between
        // changes nothing.
        PressedArrow = X < PanelX + 18 ? 1 : X > PanelX + 113 ? 2 : 0;
        Released = false;
        TickCount = 0;
        // One step at once; LightTimerTick repeats it while Released stays false.
        ProgramStep();
        return false;
    }
    int n = 0;
    if (!NoteAt(X, Y, n))
        return false;
    n += OctaveShift;
    if (n < -128 || n > 127)
        return false; // the shift took the key outside the MIDI range: no key there
    note = int8_t(n);
    return true;
}

void tPiano::ProgramStep()
{
    // The settings record is packed: its fields are read and written by name, never bound to references.
    const int before = Settings.PianoSound.Program;
    int program = before;
    // The program stays within the MIDI range 0..127.
    if (PressedArrow == 1 && program > 0)
        --program;
    else if (PressedArrow == 2 && program < 127)
        ++program;
    Settings.PianoSound.Program = uint16_t(program);
    const int channel = Settings.PianoSound.Channel;
    // Only a real change is sent, so holding an arrow at 0 or 127 sends nothing more.
    if (program != before && program < 256 && channel < 256 && SendProgramChange)
        SendProgramChange(uint8_t(program), uint8_t(channel));
    SetTimer(true);
    Repaint();
}

void tPiano::MouseMove(int X, int Y)
{
    if (!OverPanel(X, Y))
        return;
    const int arrow = X < PanelX + 18 ? 1 : X > PanelX + 113 ? 2 : 0;
    // Staying over the held arrow keeps the repeat going; anywhere else on the panel ends it and
    // restarts the countdown that hides the panel.
    if (PressedArrow != 0 && arrow == PressedArrow)
        return;
    const bool wasVisible = PanelVisible;
    PanelVisible = true;
    if (!wasVisible)
        Repaint();
    Released = true;
    TickCount = 0;
    SetTimer(true);
}

void tPiano::MouseUp()
{
    // A release that did not start on a panel arrow leaves the countdown alone.
    if (PressedArrow == 0)
        return;
    TickCount = 0;
    Released = true;
    PressedArrow = 0;
}

void tPiano::LightTimerTick()
{
    ++TickCount;
    // ProgramStep does not reset TickCount, so while held the third tick and every later one step
    // again; after release the sixteenth tick stops the timer and hides the panel.
    if (!Released && TickCount > 2) {
        ProgramStep();
    } else if (Released && TickCount > 15) {
        SetTimer(false);
        PanelVisible = false;
        Repaint();
    }
}

// The ticks come from the main window's LightDisplaytime timer, which hands them to the piano of the
// screen in front.
bool tPiano::LightTimerActive() const { return Shell().TimerEnabled(ShellTimer::LightDisplay); }

void tPiano::SetTimer(bool on) { Shell().SetTimerEnabled(ShellTimer::LightDisplay, on); }

void tPiano::Repaint()
{
    // The panel is drawn inside the keys box, so repainting that box is enough.
    if (KeysBox)
        KeysBox->update();
}

// ---------------------------------------------------------------- drawing

void tPiano::PaintFrame(QPainter& p, int frame, int width, int height) const
{
    p.save();
    const QRect r(0, 0, width, height);
    QLinearGradient g;
    // Frames 0 and 3 shade downward, 1 and 2 across, and only the top and left frames get the
    // faint light edge.
    if (frame == 0 || frame == 3) {
        g = QLinearGradient(0, 0, 0, height);
        g.setColorAt(0, frame == 0 ? BodyLight : BodyDark);
        g.setColorAt(1, frame == 0 ? BodyDark : QColor(0x12, 0x13, 0x15));
    } else {
        g = QLinearGradient(0, 0, width, 0);
        g.setColorAt(0, frame == 1 ? BodyLight : BodyDark);
        g.setColorAt(1, frame == 1 ? BodyDark : QColor(0x12, 0x13, 0x15));
    }
    p.fillRect(r, g);
    p.setPen(QColor(255, 255, 255, 40));
    if (frame == 0)
        p.drawLine(0, 0, width, 0);
    if (frame == 1)
        p.drawLine(0, 0, 0, height);
    p.restore();
}

void tPiano::DrawStrip(QPainter& p) const
{
    const int K = KeysRect.width();
    QLinearGradient g(0, 0, 0, KeyStripHeight);
    g.setColorAt(0, QColor(0x2A, 0x2B, 0x30));
    g.setColorAt(1, BodyDark);
    p.fillRect(0, 0, K, KeyStripHeight, g);
    // The felt strip the keys rest against.
    QLinearGradient felt(0, KeyStripHeight - 4, 0, KeyStripHeight);
    felt.setColorAt(0, QColor(0x8E, 0x24, 0x2C));
    felt.setColorAt(1, QColor(0x5C, 0x14, 0x1A));
    p.fillRect(0, KeyStripHeight - 4, K, 4, felt);
}

void tPiano::DrawPanel(QPainter& p) const
{
    // The panel would start left of the keys, so it is left out.
    if (PanelX < 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(PanelX + 0.5, 1.5, PianoPanelWidth - 1, 13);
    p.setPen(QPen(PanelVisible ? QColor(0x5F, 0xB6, 0xE8) : QColor(0x4A, 0x4C, 0x55), 1));
    p.setBrush(PanelVisible ? QColor(0x12, 0x2C, 0x3C) : QColor(0x17, 0x18, 0x1B));
    p.drawRoundedRect(r, 4, 4);
    const QColor arrow = PanelVisible ? QColor(0x9A, 0xD8, 0xFF) : QColor(0x8A, 0x8C, 0x94);
    p.setPen(Qt::NoPen);
    p.setBrush(arrow);
    const qreal cy = 8;
    QPolygonF left({QPointF(PanelX + 6, cy), QPointF(PanelX + 12, cy - 4), QPointF(PanelX + 12, cy + 4)});
    QPolygonF right({QPointF(PanelX + 125, cy), QPointF(PanelX + 119, cy - 4), QPointF(PanelX + 119, cy + 4)});
    p.drawPolygon(left);
    p.drawPolygon(right);
    const int program = Settings.PianoSound.Program;
    QString name;
    // The shown name is the text after the first '-' less one more character, or the whole name
    // without a dash; a program outside 0..127 leaves it empty.
    if (program >= 0 && program <= 127) {
        const std::string& full = InstrumentNames[program];
        const size_t dash = full.find('-');
        name = LanguageToDisplay(dash == std::string::npos
                                     ? std::string_view(full)
                                     : std::string_view(full).substr(std::min(dash + 2, full.size())));
    }
    p.setFont(LabelFont(10, true));
    p.setPen(PanelVisible ? QColor(0xE6, 0xF5, 0xFF) : QColor(0xC8, 0xCA, 0xD0));
    p.drawText(QRect(PanelX + 18, 1, PianoPanelWidth - 36, 14), Qt::AlignCenter, name);
    p.restore();
}

void tPiano::DrawKeys(QPainter& p) const
{
    const int boxH = KeysRect.height();
    const int n = WhiteKeyCount;
    p.save();
    for (int i = 0; i < n; ++i) {
        const QRectF key(KeyboardLeft + WhiteKeyWidth * i, KeyStripHeight, WhiteKeyWidth, boxH - KeyStripHeight);
        QLinearGradient g(0, key.top(), 0, key.bottom());
        g.setColorAt(0, QColor(0xEC, 0xEC, 0xE8));
        g.setColorAt(0.12, QColor(0xFB, 0xFB, 0xF8));
        g.setColorAt(0.93, QColor(0xFF, 0xFF, 0xFF));
        g.setColorAt(1, QColor(0xD6, 0xD6, 0xD0));
        p.fillRect(key, g);
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawLine(QPointF(key.left(), key.top()), QPointF(key.left(), key.bottom()));
    }
    // The shadow of the key cover.
    QLinearGradient shade(0, KeyStripHeight, 0, KeyStripHeight + 7);
    shade.setColorAt(0, QColor(0, 0, 0, 90));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRect(0, KeyStripHeight, WhiteKeyWidth * n, 7), shade);

    p.setRenderHint(QPainter::Antialiasing);
    // i + 1 < n leaves out a black key after the last white key; steps count from FirstWhiteStep,
    // so with f 5 the first key is an A and its black key sits 16 pixels in.
    for (int i = 0; i + 1 < n; ++i) {
        const int step = (FirstWhiteStep + i) % 7;
        if (BlackKeyOffset[size_t(step)] < 0)
            continue;
        // The key picture is 18 pixels wide; the key itself takes its middle 14, with a shadow.
        const QRectF slot(KeyboardLeft + WhiteKeyWidth * i + BlackKeyOffset[size_t(step)], KeyStripHeight, 18,
                          BlackKeyDepth - 35);
        const QRectF key = slot.adjusted(2, 0, -2, 0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 45));
        // The shadow is offset right and down from the key.
        p.drawRoundedRect(key.adjusted(1.5, 0, 2.5, 2), 2.5, 2.5);
        QPainterPath body;
        // The body reaches 3 pixels up behind the felt so its top corners are not rounded into
        // view.
        body.addRoundedRect(key.adjusted(0, -3, 0, 0), 2.5, 2.5);
        p.setPen(QPen(QColor(0x08, 0x08, 0x0A), 1));
        QLinearGradient g(key.left(), 0, key.right(), 0);
        g.setColorAt(0, QColor(0x30, 0x31, 0x36));
        g.setColorAt(0.5, QColor(0x1A, 0x1B, 0x1F));
        g.setColorAt(1, QColor(0x0E, 0x0E, 0x11));
        p.setBrush(g);
        p.drawPath(body);
        // The lighter front face.
        const QRectF face(key.left() + 2.5, key.bottom() - 8, key.width() - 5, 6);
        QLinearGradient fg(0, face.top(), 0, face.bottom());
        fg.setColorAt(0, QColor(0x3C, 0x3D, 0x44));
        fg.setColorAt(1, QColor(0x5A, 0x5B, 0x63));
        p.setPen(Qt::NoPen);
        p.setBrush(fg);
        p.drawRoundedRect(face, 1.5, 1.5);
        p.setPen(QPen(QColor(255, 255, 255, 45), 1));
        p.drawLine(QPointF(key.left() + 3, key.top() + 2), QPointF(key.left() + 3, face.top() - 2));
    }
    p.restore();
}

void tPiano::Draw(QPainter& p, std::span<TQuestionTone> tones, int first, int last, int8_t litNote, int degreeTonic,
                  bool numbered, uint8_t relative, int keyFifths, bool minor)
{
    p.save();
    DrawStrip(p);
    DrawPanel(p);
    DrawKeys(p);

    // The lit key and its name.
    if (litNote > 0 && litNote - OctaveShift >= LowNote && litNote - OctaveShift <= HighNote) {
        const TKeyPosition k = KeyPosition(litNote);
        const int centre = k.x + 9;
        const QColor lit(0xA6, 0xCA, 0xF0);
        if (IsBlackPitchClass(k.pitchClass)) {
            p.fillRect(QRect(centre - 4, 39, 9, BlackKeyLength - 39), lit);
        } else {
            // A white key is lit in two parts: the full 16-pixel lower part below the black keys
            // and, above it, only the gap between its black neighbours.
            p.fillRect(QRect(centre - 7 + 1, BlackKeyDepth, 16, WhiteKeyLength - BlackKeyDepth), lit);
            const int octaveX = centre - KeyCentre[size_t(k.pitchClass)];
            auto [left, right] = WhiteUpperSpan(k.pitchClass);
            int l = octaveX + left + 1, r = octaveX + right - 1;
            // The lowest and highest keys have no black neighbour past the edge, so on that side
            // the upper part takes the lower part's edge.
            if (litNote - OctaveShift == LowNote)
                l = centre - 7 + 1;
            if (litNote - OctaveShift == HighNote)
                r = centre + 9;
            p.fillRect(QRect(l, 35, r - l + 1, BlackKeyDepth - 35), lit);
        }
        TQuestionTone t;
        t.note = litNote;
        // A black key is named with accidental 1 when keyFifths is negative, else -1; white keys
        // get none.
        t.accidental = IsBlackPitchClass(k.pitchClass) ? (keyFifths < 0 ? 1 : -1) : 0;
        p.setFont(LabelFont(12, true));
        p.setPen(Qt::white);
        p.drawText(QRect(centre - 30, 15, 60, 16), Qt::AlignCenter,
                   LanguageToDisplay(ToneNameBySystem(t, keyFifths, relative)));
    }

    // Middle C.
    {
        // The dot follows the shift: a shift of 12 moves it 154 pixels left, one octave.
        const int x = MiddleCx + 4 - (OctaveShift * OctaveWidth) / 12;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x90, 0x90, 0x96));
        p.drawEllipse(QPointF(x + 7.5, WhiteKeyLength - 8), 2.6, 2.6);
        p.restore();
    }

    // Degree labels.
    if (degreeTonic > 0) {
        static constexpr std::array<int, 7> Major = {0, 2, 4, 5, 7, 9, 11};
        static constexpr std::array<int, 7> Minor = {0, 2, 3, 5, 7, 8, 10};
        // Each degree is the tonic plus its interval; RomanDegrees is indexed by that interval,
        // and degrees off the keyboard are skipped.
        for (int pc : minor ? Minor : Major) {
            const int note = degreeTonic + pc;
            if (note - OctaveShift < LowNote || note - OctaveShift > HighNote)
                continue;
            const TKeyPosition k = KeyPosition(note);
            const QString label = QString::fromLatin1(RomanDegrees[size_t(pc)].data(),
                                                      qsizetype(RomanDegrees[size_t(pc)].size()));
            if (IsBlackPitchClass(k.pitchClass)) {
                // Labels longer than two characters get a smaller font to fit the key.
                p.setFont(DegreeFont(label.size() > 2 ? 9 : 11));
                DrawOutlinedText(p, QRect(k.x - 11, 37, 42, 14), label, Qt::white, Qt::black, BlackKeyFaceWidth);
            } else {
                p.setFont(DegreeFont(label.size() > 2 ? 10 : 11));
                p.setPen(Qt::black);
                p.drawText(QRect(k.x - 11, BlackKeyDepth, 42, 14), Qt::AlignHCenter | Qt::AlignTop, label);
            }
        }
    }

    // Tone markers.
    const int end = std::min(last, int(tones.size()) - 1);
    int number = 0;
    for (int i = std::max(first, 0); i <= end; ++i) {
        TQuestionTone& t = tones[size_t(i)];
        // number counts runs of equal marks, so marks A A B A are numbered 1 2 1 1; it advances
        // even for tones skipped below.
        number = (i > first && t.mark == tones[size_t(i - 1)].mark) ? number + 1 : 1;
        if (t.note - OctaveShift < LowNote || t.note - OctaveShift > HighNote)
            continue;
        // Earlier tones from first with the same note each raise this marker 11 pixels, so repeats
        // stack upward, and the count is kept in occurrence.
        int same = 0;
        for (int j = std::max(first, 0); j < i; ++j)
            same += tones[size_t(j)].note == t.note;
        t.occurrence = uint8_t(same);
        const int icon = MarkerIconOfMark(t.mark);
        // A mark without an icon keeps its occurrence but draws nothing.
        if (icon < 0)
            continue;
        TKeyPosition k = KeyPosition(t.note);
        k.y -= 11 * same;
        DrawGuitarIcon(p, icon, k.x - 1, k.y);
        QString label;
        if (numbered)
            label = number < 10 ? QString::number(number) : QString();
        else
            label = LanguageToDisplay(ToneNameBySystem(t, keyFifths, relative));
        DrawMarkerLabel(p, k.x - 1, k.y, label);
    }
    p.restore();
}

} // namespace kv
