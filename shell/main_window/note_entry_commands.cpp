/*
 * Serves the main window's note-entry, staff-option, tempo, metronome and fretboard commands, and
 * draws their toolbar pictures, mouse pointers and small displays. Create must run first. It takes
 * each command from the window's command table by name, throwing when one is missing, connects a
 * handler, gives it an icon and keeps the action in a member field or array. Install then places
 * the toolbars and the answer-bar displays. On each exercise change, ExerciseChanged and
 * ShowItemsOfExercise set checks, enabled and visible states from the permissions, settings and
 * item rules, and UpdateNotationActions narrows the note values with AllowedNoteValues and
 * FitNoteValue. The displays share state through fields of TNoteCommands: setters store a value
 * and ask for a repaint, and the PaintedBox routines read it.
 */
#include "shell/main_window/note_entry_commands.h"

#include "core/answer_permissions.h"
#include "core/code_page.h"
#include "core/exercise_numbers.h"
#include "core/identifier_table.h"
#include "core/settings.h"
#include "core/text_table.h"
#include "engine/later_icon.h"
#include "engine/guitar.h"
#include "engine/microphone_input.h"
#include "engine/music_glyphs.h"
#include "engine/note_entry.h"
#include "engine/rhythm.h"
#include "engine/staff.h"
#include "engine/tunings.h"
#include "exercises/akkord.h"
#include "exercises/rhythm_notate.h"
#include "exercises/rhythm_reading.h"
#include "shell/main_window/exercise_switching.h"
#include "shell/microphone/guitar_tuner.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_bar.h"
#include "shell/microphone/microphone_commands.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace kv {

namespace {

// The note-entry and tempo commands are made with the main window, but their 48 x 48 pictures (and
// the music font they need) only matter once an exercise shows its toolbars or menus.
constexpr QSize EntryIconSize(48, 48);

// A toolbar picture drawn from the music font: the symbol centred on a light rounded tile, or a
// short text for the commands that have no symbol of their own.
QPixmap GlyphPicture(TMusicSymbol symbol, const QString& extra)
{
    // Transparent 48 x 48 canvas, so only the glyph and the optional text show on the toolbar
    // button.
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double space = 9;
    // With extra text the symbol moves left from the centre (x 24 to 19), leaving the upper right
    // (x 26..48) for the text.
    QPointF place(extra.isEmpty() ? 24 : 19, 30);
    // The whole note and the bare note head have no stem, so they are raised to y 24 to sit near
    // the middle of the tile.
    if (symbol == TMusicSymbol::WholeNote || symbol == TMusicSymbol::BlackNoteHead)
        place.setY(24);
    // Glyph drawn with size 9 in near-black; the same routine serves the pointers below with
    // smaller sizes.
    DrawMusicGlyph(p, symbol, place, space, QColor(0x20, 0x20, 0x20));
    if (!extra.isEmpty()) {
        QFont f = p.font();
        f.setPixelSize(16);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0x1D, 0x5A, 0x9E));
        // The extra text, such as "•" for dot or "3" for triplet, goes in a 22 x 22 box in the
        // upper right corner, bold blue at 16 pixels.
        p.drawText(QRect(26, 4, 22, 22), Qt::AlignCenter, extra);
    }
    p.end();
    return pm;
}

// Hands LaterIcon the size and a function that draws the picture; nothing is painted here. The
// lambda keeps its own copies of the symbol and the text.
QIcon GlyphIcon(TMusicSymbol symbol, const QString& extra = {})
{
    return LaterIcon(EntryIconSize, [symbol, extra] { return GlyphPicture(symbol, extra); });
}

// A short text or sign, such as the play-style arrows or the metronome signs, centred on a 48 x 48
// canvas, bold at 30 pixels in the given colour.
QPixmap TextPicture(const QString& text, QColor colour)
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = p.font();
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(pm.rect(), Qt::AlignCenter, text);
    p.end();
    return pm;
}

QIcon TextIcon(const QString& text, QColor colour = QColor(0x20, 0x20, 0x20))
{
    return LaterIcon(EntryIconSize, [text, colour] { return TextPicture(text, colour); });
}

// An eraser seen at a slant: a pink body and a light grey end, both drawn around the canvas centre
// after rotating by -35 degrees.
QPixmap EraserPicture()
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Translating to the centre first makes the rotation turn the eraser about the middle of the
    // picture, not about its corner.
    p.translate(24, 24);
    p.rotate(-35);
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 2));
    p.setBrush(QColor(0xE8, 0x8E, 0x9A));
    p.drawRoundedRect(QRectF(-16, -9, 20, 18), 3, 3);
    p.setBrush(QColor(0xF2, 0xF2, 0xF2));
    p.drawRoundedRect(QRectF(4, -9, 12, 18), 3, 3);
    p.end();
    return pm;
}

QIcon EraserIcon() { return LaterIcon(EntryIconSize, EraserPicture); }

// The mouse pointers of the note-entry tools, by the program's cursor numbers: 5 whole, 6 half,
// 7 quarter, 8 eighth, 9 sixteenth (the note that a click puts on the staff, its head on the hot
// spot), 12 the eraser, 15..20 the small whole to thirty-second notes of rhythm dictation.
QCursor NoteEntryCursor(int number)
{
    // Pointers are 32 x 32, smaller than the toolbar pictures.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Default hot spot, replaced in each branch that draws a pointer.
    QPoint hot(16, 16);
    // One table for both kinds of pointer: numbers 5..9 index it from 5 and numbers 15..20 from
    // 15, so 7 and 17 both draw the quarter note.
    static const TMusicSymbol values[6] = {TMusicSymbol::WholeNote,     TMusicSymbol::HalfNote,
                                           TMusicSymbol::QuarterNote,   TMusicSymbol::EighthNote,
                                           TMusicSymbol::SixteenthNote, TMusicSymbol::ThirtySecondNote};
    // Eraser pointer: the picture scaled into 28 x 28 and the hot spot near its lower left, at (5,
    // 26).
    if (number == 12) {
        p.drawPixmap(QRect(0, 4, 28, 28), EraserPicture());
        hot = QPoint(5, 26);
    } else if (number >= 5 && number <= 9) {
        // The glyph is drawn at the hot spot itself, so the click lands on the note head. Example:
        // number 8 gives values[3], the eighth note, at (9, 24).
        hot = QPoint(9, 24);
        DrawMusicGlyph(p, values[number - 5], hot, 6.5, QColor(0x10, 0x10, 0x10));
    } else if (number >= 15 && number <= 20) {
        hot = QPoint(8, 24);
        // Rhythm-dictation pointers are drawn smaller (size 5 against 6.5) and in blue, with the
        // hot spot at (8, 24).
        DrawMusicGlyph(p, values[number - 15], hot, 5, QColor(0x1D, 0x5A, 0x9E));
    } else {
        // Any other number gives the plain arrow without painting anything.
        return QCursor(Qt::ArrowCursor);
    }
    p.end();
    return QCursor(pm, hot.x(), hot.y());
}

// Two black note heads at x 12 and 36, joined below by a curve from (10, 30) to (38, 30) that bows
// down to about y 37.
QPixmap TiePicture()
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    DrawMusicGlyph(p, TMusicSymbol::BlackNoteHead, QPointF(12, 22), 9, QColor(0x20, 0x20, 0x20));
    DrawMusicGlyph(p, TMusicSymbol::BlackNoteHead, QPointF(36, 22), 9, QColor(0x20, 0x20, 0x20));
    QPainterPath arc;
    arc.moveTo(10, 30);
    arc.cubicTo(18, 40, 30, 40, 38, 30);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 2.5));
    p.drawPath(arc);
    p.end();
    return pm;
}

QIcon TieIcon() { return LaterIcon(EntryIconSize, TiePicture); }

// A display of the tool windows: a fixed-size box painted by a routine of its own.
class PaintedBox : public QWidget {
public:
    using Painter = void (*)(QPainter&, QWidget&, TNoteCommands&);
    // Each display is a fixed size and keeps a reference to the commands object, whose fields its
    // paint routine reads.
    PaintedBox(TNoteCommands& c, QWidget* parent, const char* name, QSize size, Painter paint)
        : QWidget(parent)
        , c_(c)
        , paint_(paint)
    {
        setObjectName(QString::fromLatin1(name));
        setFixedSize(size);
    }

protected:
    // Every repaint goes through the plain function given at construction, so one class serves the
    // metronome, the pitch meter, the level meter and the lamp.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paint_(p, *this, c_);
    }

private:
    TNoteCommands& c_;
    Painter paint_;
};

// The visual metronome: a pendulum swinging between two sides and one box per beat of the bar.
void PaintMetronome(QPainter& p, QWidget& box, TNoteCommands& c)
{
    // MetronomeTag packs three fields: the beat in bits 16..23, the beats of the bar in bits
    // 8..15, and the pendulum side in bits 0..7. MetronomeBeat writes the first two; this routine
    // writes the third.
    uint32_t& tag = c.MetronomeTag;
    const int beat = int((tag >> 16) & 0xFF);
    const int beats = int((tag >> 8) & 0xFF);
    int phase = int(tag & 0xFF);
    // The pendulum: to one side or the other while beats come, upright without a beat.
    const QPointF pivot(30, 40);
    // The pendulum leans 0.45 radians to one side or the other by the stored phase, and stands
    // upright while no beat comes (beat 0).
    const double angle = beat == 0 ? 0.0 : (phase ? 0.45 : -0.45);
    // The phase flips on each paint with a beat, so successive repaints swing the pendulum.
    // Example: tag 0x030401 (beat 3 of 4, phase 1) draws it to the right and stores phase 0. With
    // beat 0 the phase is left alone.
    if (beat != 0) {
        phase ^= 1;
        tag = (tag & ~0xFFu) | uint32_t(phase);
    }
    p.setPen(QPen(QColor(0x5A, 0x3A, 0x1A), 1));
    p.setBrush(QColor(0xC8, 0x9B, 0x5E));
    // The wooden body: a trapezoid 24 pixels wide at the base (y 44) and 10 at the top (y 2).
    const QPointF body[4] = {QPointF(18, 44), QPointF(42, 44), QPointF(35, 2), QPointF(25, 2)};
    p.drawPolygon(body, 4);
    p.setPen(QPen(QColor(0x22, 0x22, 0x22), 2));
    // Rod of length 34 from the pivot at (30, 40), turned by the angle; the weight sits 22 along
    // it.
    const QPointF tip(pivot.x() + 34 * std::sin(angle), pivot.y() - 34 * std::cos(angle));
    p.drawLine(pivot, tip);
    p.setBrush(QColor(0x22, 0x22, 0x22));
    p.drawEllipse(QPointF(pivot.x() + 22 * std::sin(angle), pivot.y() - 22 * std::cos(angle)), 3, 3);
    // The beats of the bar.
    const int n = std::max(beats, 0);
    // A bar with no beats (or a negative count) draws only the pendulum.
    if (n == 0)
        return;
    // Wider margins for fewer boxes keep short bars from stretching over the whole width. Example:
    // 4 beats on the 60-wide box give margin 7 and step (60 - 14) / 4 = 11.5.
    const int margin = n <= 2 ? 16 : n == 3 ? 13 : n <= 5 ? 7 : 1;
    const double step = double(box.width() - 2 * margin) / n;
    for (int i = 0; i < n; ++i) {
        QColor fill(0xC0, 0xC0, 0xC0);
        // Only the current beat is lit: the first beat of the bar in light green, the others in
        // darker green. Beats count from 1.
        if (beat != 0 && i + 1 == beat)
            fill = i == 0 ? QColor(0x64, 0xC7, 0x75) : QColor(0x42, 0x85, 0x4D);
        p.setPen(QPen(QColor(0x22, 0x22, 0x22), 1));
        p.setBrush(fill);
        // Boxes are 9 pixels high along the bottom edge, each at least 2 wide.
        p.drawRoundedRect(QRectF(margin + i * step + 1, box.height() - 10, std::max(2.0, step - 2), 9), 5, 5);
    }
}

// The pitch meter: a dial with a needle at the cents the microphone tone lies off its note.
void PaintPitchMeter(QPainter& p, QWidget&, TNoteCommands& c)
{
    p.setPen(QPen(QColor(0x88, 0x88, 0x88), 1));
    p.setBrush(QColor(0xFA, 0xF7, 0xEC));
    p.drawRoundedRect(QRectF(0.5, 0.5, 71, 49), 5, 5);
    p.setPen(QPen(QColor(0x42, 0x85, 0x4D), 2));
    // Scale arc from 30 to 150 degrees (Qt counts in sixteenths of a degree) of a circle whose
    // centre is near the needle's pivot at (36, 50); the tick at x 36 marks zero.
    p.drawArc(QRectF(-9, 5, 90, 90), 30 * 16, 120 * 16);
    p.setPen(QPen(QColor(0x88, 0x88, 0x88), 1));
    p.drawLine(36, 5, 36, 12);
    // Note numbers below 36 draw only the empty dial, with no text and no needle.
    if (c.PitchMeterNote < 36)
        return;
    QFont f = p.font();
    f.setPointSize(8);
    p.setFont(f);
    p.setPen(Qt::black);
    // Deviation text in the lower left corner, made by CentsDeviationText.
    p.drawText(QRect(3, 0, 66, 47), Qt::AlignLeft | Qt::AlignBottom, CentsDeviationText(c.PitchMeterCents));
    // Cents to radians by factor 0.0157. Example: 50 cents give 0.785 rad, so the tip of the
    // 45-long needle lands at (36 + 32, 50 - 32) = (68, 18). Negative cents lean left.
    const double a = c.PitchMeterCents * 157.0 / 10000.0;
    p.setPen(QPen(QColor(0xC0, 0x30, 0x30), 2));
    p.drawLine(QPointF(36, 50), QPointF(36 + std::round(45 * std::sin(a)), 50 - std::round(45 * std::cos(a))));
}

// The microphone's level meter (0..80 shown) of the answer-input toolbar.
void PaintLevel(QPainter& p, QWidget& box, TNoteCommands& c)
{
    p.setPen(QPen(QColor(0x88, 0x88, 0x88), 1));
    p.setBrush(QColor(0xEE, 0xEE, 0xEE));
    p.drawRoundedRect(QRectF(0.5, 0.5, box.width() - 1, box.height() - 1), 3, 3);
    // The level is clamped to 0..80 and shown as a fraction of the inner width. Example: level 40
    // in the 60-wide box fills (60 - 4) * 0.5 = 28 pixels.
    const double part = std::clamp(c.Level, 0, 80) / 80.0;
    p.setPen(Qt::NoPen);
    // Above 70 the bar turns red.
    p.setBrush(c.Level > 70 ? QColor(0xD0, 0x40, 0x30) : QColor(0x42, 0x85, 0x4D));
    p.drawRoundedRect(QRectF(2, 2, (box.width() - 4) * part, box.height() - 4), 2, 2);
}

// The MIDI lamp: lime for a moment after each message, green otherwise.
void PaintLamp(QPainter& p, QWidget&, TNoteCommands& c)
{
    p.setPen(QPen(QColor(0x22, 0x22, 0x22), 1));
    // MidiLampLit is set by FlashMidiLamp and cleared by its timer.
    p.setBrush(c.MidiLampLit ? QColor(0x00, 0xFF, 0x00) : QColor(0x00, 0x80, 0x00));
    p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
}

} // namespace

// Bit i of the result enables NoteValueActions[i]: bit 0 the eraser, bits 1..6 whole to
// thirty-second. Tied entry disables every value. Only the low 7 bits of the notation options
// count.
uint8_t AllowedNoteValues(uint8_t notationOptions, uint8_t notationMode, bool tied)
{
    if (tied)
        return 0;
    uint8_t s = notationOptions & 0x7F;
    // Mode 1 (dotted, set by the dot toggle) drops the thirty-second, bit 6.
    if (notationMode == 1)
        s &= uint8_t(~(1u << 6));
    // Mode 2 (triplet) drops the thirty-second and the whole note, bits 6 and 1. Example: options
    // 0x7F in mode 2 give 0x3D.
    if (notationMode == 2)
        s &= uint8_t(~((1u << 6) | (1u << 1)));
    return s;
}

// Steps the chosen value down to the next allowed one. With no allowed value it returns the value
// unchanged.
uint8_t FitNoteValue(uint8_t value, uint8_t allowed)
{
    if (allowed == 0)
        return value;
    // The loop stops at 0, the eraser, even when bit 0 is not allowed. Example: value 6 with
    // allowed 0x3D checks bit 6 (clear), then bit 5 (set), and returns 5.
    while (value > 0 && !(allowed & (1u << value)))
        --value;
    return value;
}

// The window is the QObject parent, so Qt deletes this object with the window.
TNoteCommands::TNoteCommands(TKvintarisMain& window)
    : QObject(&window)
    , w_(window)
{ }
// Drops every language target that RegisterLanguageTargets added with this object as owner, so no
// text setter outlives the widgets it writes to.
TNoteCommands::~TNoteCommands() { LanguageIdentifierTable().RemoveOwner(this); }

// Null unless the current exercise is a pitch screen and its screen really is a TAkkord; callers
// use the null result to skip pitch-only work.
TAkkord* TNoteCommands::PitchScreen() const
{
    return IsPitchScreen(w_.CurrentExercise()) ? dynamic_cast<TAkkord*>(w_.CurrentScreen()) : nullptr;
}

void TNoteCommands::Create()
{
    // The window's command table makes these commands, their menus and the note-entry and Speed
    // toolbars; they are taken over here and served.
    auto Command = [&](const char* name, std::function<void()> handler) -> QAction* {
        // A name missing from the command table throws at start-up rather than leaving a command
        // unserved.
        if (!CommandAction(w_, name))
            throw std::logic_error(std::string("note entry: no command ") + name);
        // ConnectCommand also enables the action; the connected commands stay disabled until then.
        return ConnectCommand(w_, name, std::move(handler));
    };
    // The menus must also come from the command table; a missing one throws in the same way.
    auto Menu = [&](const char* name) {
        QMenu* m = CommandMenu(w_, name);
        if (!m)
            throw std::logic_error(std::string("note entry: no menu ") + name);
        return m;
    };
    // Note values.
    static const char* const valueNames[7] = {"Action_Note_Rubber",  "Action_Note_whole",  "Action_Note_half",
                                              "Action_Note_quarter", "Action_Note_eighth", "Action_Note_Sixteenth",
                                              "Action_Note_32th"};
    // Slot 0 is the eraser and gets EraserIcon below, so its entry here is never drawn.
    static const TMusicSymbol valueSymbols[7] = {
        TMusicSymbol::WholeNote,  TMusicSymbol::WholeNote,     TMusicSymbol::HalfNote,        TMusicSymbol::QuarterNote,
        TMusicSymbol::EighthNote, TMusicSymbol::SixteenthNote, TMusicSymbol::ThirtySecondNote};
    for (int i = 0; i < 7; ++i) {
        // The slot index is the tag: NoteValueExecute and AllowedNoteValues use the same 0..6
        // numbering.
        QAction* a = Command(valueNames[i], [this, i] { NoteValueExecute(i); });
        a->setIcon(i == 0 ? EraserIcon() : GlyphIcon(valueSymbols[i]));
        NoteValueActions[size_t(i)] = a;
    }
    Action_Note_RestToggle = Command("Action_Note_RestToggle", [this] { RestToggleExecute(); });
    Action_Note_RestToggle->setIcon(GlyphIcon(TMusicSymbol::QuarterRest));
    // The dot and triplet toggles share the rest toggle's handler: RestToggleExecute reads all
    // three check states each time.
    Action_Note_DotToggle = Command("Action_Note_DotToggle", [this] { RestToggleExecute(); });
    Action_Note_DotToggle->setIcon(GlyphIcon(TMusicSymbol::QuarterNote, QStringLiteral("•")));
    Action_Note_TripletToggle = Command("Action_Note_TripletToggle", [this] { RestToggleExecute(); });
    Action_Note_TripletToggle->setIcon(GlyphIcon(TMusicSymbol::EighthNote, QStringLiteral("3")));
    Action_Note_Tied = Command("Action_Note_Tied", [this] { TiedExecute(); });
    Action_Note_Tied->setIcon(TieIcon());
    // Accidentals (they check themselves in their handler).
    static const char* const accNames[5] = {"Action_Note_Doubleflat", "Action_Note_Flat", "Action_Note_Natural",
                                            "Action_Note_Sharp", "Action_Note_Doublesharp"};
    static const TMusicSymbol accSymbols[5] = {TMusicSymbol::DoubleFlat, TMusicSymbol::Flat, TMusicSymbol::Natural,
                                               TMusicSymbol::Sharp, TMusicSymbol::DoubleSharp};
    for (int i = 0; i < 5; ++i) {
        // The action is fetched before connecting, so its handler can capture it and pass it to
        // AccidentalExecute, which takes the tag from the action's data.
        QAction* a = CommandAction(w_, accNames[i]);
        Command(accNames[i], [this, a] { AccidentalExecute(a); });
        a->setIcon(GlyphIcon(accSymbols[i]));
        AccidentalActions[size_t(i)] = a;
    }
    Action_Note_MouseAccidentals = Command("Action_Note_MouseAccidentals", [this] { MouseAccidentalsExecute(); });
    Action_Note_MouseAccidentals->setChecked(Settings.AccidentalsByMouse != 0);
    Menu_Notation = Menu("Menu_Notation");
    Menu_AddInterval = Menu("Menu_AddInterval");
    // Seventeen interval items, tags 8 down to -8, at index 8 - tag. Negative tags get an "m" in
    // the name. Example: tag -3 is "Menu_AddIntervalm3" at index 11.
    for (int tag = 8; tag >= -8; --tag) {
        const QByteArray name
            = QStringLiteral("Menu_AddInterval%1%2").arg(tag < 0 ? "m" : "").arg(std::abs(tag)).toLatin1();
        AddIntervalItems[size_t(8 - tag)] = Command(name.constData(), [this, tag] { AddIntervalClick(tag); });
    }
    // Tool window 7 must be a QToolBar made by the window; any other type throws.
    Toolwin_Noteinput = qobject_cast<QToolBar*>(w_.ToolWindows()[7]);
    if (!Toolwin_Noteinput)
        throw std::logic_error("note entry: no note-entry toolbar");
    Toolwin_Noteinput->setIconSize(QSize(28, 28));
    Toolwin_Noteinput->hide();

    // Staff and answer options.
    Menub_PlayToneOnClick = Command("Menub_PlayToneOnClick", [this] { PlayToneOnClickClick(true); });
    Menub_ShowKeySignature = Command("Menub_ShowKeySignature", [this] { ShowKeySignatureClick(true); });
    Menub_Showkeyname = Command("Menub_Showkeyname", [this] { ShowkeynameClick(true); });
    Menub_ShowFirstTone = Command("Menub_ShowFirstTone", [this] { ShowFirstToneClick(true); });
    // Makes a three-item radio menu. Each item's handler is a member function that receives the
    // item itself.
    auto radioMenu = [&](QMenu*& menu, const char* name, std::array<QAction*, 3>& items, const char* const names[3],
                         void (TNoteCommands::*handler)(QAction*)) {
        menu = Menu(name);
        for (int i = 0; i < 3; ++i) {
            QAction* a = CommandAction(w_, names[i]);
            Command(names[i], [this, a, handler] { (this->*handler)(a); });
            items[size_t(i)] = a;
        }
    };
    static const char* const autoNames[3] = {"Menub_AutoAnswer_Disabled", "Menub_AutoAnswer_ToneCount",
                                             "Menub_AutoAnswer_CorrectCount"};
    static const char* const namingNames[3] = {"Menub_Tonenaming_Standard", "Menub_Tonenaming_FixedDo",
                                               "Menub_Tonenaming_MovableDo"};
    static const char* const idNames[3] = {"Menub_NoteIDAbsolute", "Menub_NoteIDAnyoctave", "Menub_NoteIDRelative"};
    radioMenu(Menub_Autoanswer, "Menub_Autoanswer", AutoanswerItems, autoNames, &TNoteCommands::AutoanswerClick);
    radioMenu(Menub_Tonenaming, "Menub_Tonenaming", TonenamingItems, namingNames, &TNoteCommands::TonenamingClick);
    radioMenu(Menub_NoteIdentification, "Menub_NoteIdentification", NoteIdentificationItems, idNames,
              &TNoteCommands::Identification1Click);
    // Before the menu opens, its check is set from the current ToneNaming, with values above 2
    // shown as item 2, so the check follows changes made elsewhere.
    connect(Menub_Tonenaming, &QMenu::aboutToShow, this,
            [this] { TonenamingItems[size_t(std::min<int>(ToneNaming, 2))]->setChecked(true); });
    // Note identification follows the window's answer mode in the same way.
    connect(Menub_NoteIdentification, &QMenu::aboutToShow, this,
            [this] { NoteIdentificationItems[size_t(std::min<int>(w_.AnswerMode(), 2))]->setChecked(true); });
    // Automatic answer settings above 2 count as 2, so the index stays within the three items.
    AutoanswerTag = std::min<int>(Settings.AutoAnswer, 2);
    AutoanswerItems[size_t(AutoanswerTag)]->setChecked(true);

    Menu_Clef = Menu("Menu_Clef");
    static const char* const clefNames[6] = {"Action_Clef_Double", "Action_Clef_Single", "Action_Clef_G",
                                             "Action_Clef_F",      "Action_Clef_C",      "Action_Clef_Text"};
    for (int i = 0; i < 6; ++i)
        ClefActions[size_t(i)] = Command(clefNames[i], [this, i] { ClefExecute(i + 1); });
    Menu_PlayTonic = Command("Menu_PlayTonic", [this] { PlayTonicClick(); });

    static const char* const styleNames[3] = {"Action_Playstyle_Harm", "Action_Playstyle_Up", "Action_Playstyle_Down"};
    for (int i = 0; i < 3; ++i) {
        QAction* a = CommandAction(w_, styleNames[i]);
        Command(styleNames[i], [this, a] { PlaystyleExecute(a); });
        PlayStyleActions[size_t(i)] = a;
    }
    PlayStyleActions[0]->setIcon(TextIcon(QStringLiteral("≡")));
    PlayStyleActions[1]->setIcon(TextIcon(QStringLiteral("↗")));
    PlayStyleActions[2]->setIcon(TextIcon(QStringLiteral("↘")));

    // Metronome and tempo.
    Action_MetronomeSound = Command("Action_MetronomeSound", [this] { MetroClick(true); });
    Action_MetronomeSound->setChecked(Settings.PlayMetronome != 0);
    Action_MetronomeSound->setIcon(TextIcon(QStringLiteral("♪"), QColor(0x1D, 0x5A, 0x9E)));
    Action_MetronomeVisible = Command("Action_MetronomeVisible", [this] { MetronomeVisibleClick(true); });
    Action_MetronomeVisible->setChecked(Settings.ShowMetronome != 0);
    Action_MetronomeVisible->setIcon(TextIcon(QStringLiteral("◭"), QColor(0x5A, 0x3A, 0x1A)));
    // Both tempo fields, the one in the Speed menu and the one on the Speed toolbar, are made here
    // and both report to TempoChange.
    auto makeSpin = [&](const char* name, QWidget* parent) {
        auto* spin = new QSpinBox(parent);
        spin->setObjectName(QString::fromLatin1(name));
        spin->setRange(20, 900);
        spin->setSingleStep(5);
        // A saved tempo outside 20..900 starts the field at 90.
        spin->setValue(Settings.Tempo >= 20 && Settings.Tempo <= 900 ? int(Settings.Tempo) : 90);
        // Only a click puts the keyboard into the tempo field: when a question's buttons give up the
        // focus (New question waits while the question plays), the answer keys must not type a tempo.
        spin->setFocusPolicy(Qt::ClickFocus);
        // The spin box's inner line edit takes the keyboard on its own, so it needs the same
        // policy.
        if (auto* edit = spin->findChild<QLineEdit*>())
            edit->setFocusPolicy(Qt::ClickFocus);
        connect(spin, &QSpinBox::valueChanged, this, [this](int v) { TempoChange(v); });
        return spin;
    };
    // The tempo field of the Speed menu: a spin box in the menu.
    Menub_Speed = Menu("Menub_Speed");
    {
        // The spin box sits in a plain widget with a layout whose 28-pixel left margin indents it
        // inside the menu.
        auto* box = new QWidget(Menub_Speed);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(28, 2, 8, 2);
        Menub_SpinEditSpeed = makeSpin("Menub_SpinEditSpeed", box);
        row->addWidget(Menub_SpinEditSpeed);
        auto* act = new QWidgetAction(Menub_Speed);
        act->setDefaultWidget(box);
        Menub_Speed->addAction(act);
    }
    Menub_PlayRhythmwithmetronome = CommandAction(w_, "Menub_PlayRhythmwithmetronome");
    Menub_ClapRhythmWithMetronome = CommandAction(w_, "Menub_ClapRhythmWithMetronome");
    Menub_PlayLeadIn = CommandAction(w_, "Menub_PlayLeadIn");
    Menub_AutoShowRhythm = CommandAction(w_, "Menub_AutoShowRhythm");
    // These four rhythm options share one handler, which receives the item and is connected by the
    // item's own object name.
    for (QAction* a :
         {Menub_PlayRhythmwithmetronome, Menub_ClapRhythmWithMetronome, Menub_PlayLeadIn, Menub_AutoShowRhythm})
        Command(a->objectName().toLatin1().constData(), [this, a] { RhythmOptionClick(a); });
    Menub_PlayRhythmwithmetronome->setChecked(Settings.PlayRhythmWithMetronome != 0);
    Menub_ClapRhythmWithMetronome->setChecked(Settings.ClapRhythmWithMetronome != 0);
    Menub_PlayLeadIn->setChecked(Settings.PlayLeadIn != 0);
    Menub_AutoShowRhythm->setChecked(Settings.AutoShowRhythm != 0);
    Menub_EvaluateNoteLength = Command("Menub_EvaluateNoteLength", [this] { EvaluateNoteLengthClick(true); });
    Menub_EvaluateNoteLength->setChecked(Settings.EvaluateNoteLength != 0);

    // Fretboard.
    Menub_GuitarTunings = Menu("Menub_GuitarTunings");
    for (int i = 0; i < GuitarTuningCount; ++i) {
        const QByteArray name = QStringLiteral("Menub_GuitarTuning%1").arg(i).toLatin1();
        GuitarTuningItems[size_t(i)] = Command(name.constData(), [this, i] { GuitarTuningClick(i); });
    }
    // A saved tuning beyond the list checks the last tuning.
    GuitarTuningItems[size_t(std::min<int>(Settings.GuitarTuning, GuitarTuningCount - 1))]->setChecked(true);
    // The tuning names are set again from the language texts each time the menu opens.
    connect(Menub_GuitarTunings, &QMenu::aboutToShow, this, [this] {
        for (int i = 0; i < GuitarTuningCount; ++i)
            GuitarTuningItems[size_t(i)]->setText(LanguageToDisplay(GuitarTuningText(i)));
    });
    Menub_Guitar_Lefthanded = Command("Menub_Guitar_Lefthanded", [this] { LefthandedClick(); });
    Menub_Guitar_Lefthanded->setChecked(LeftHanded);
    Menub_Guitar_ShowDots = Command("Menub_Guitar_ShowDots", [this] { ShowDotsClick(); });
    Menub_Guitar_ShowDots->setChecked(ShowDots);

    // Tool windows: the tempo spin goes in front of the Speed toolbar's commands.
    ToolWin_Speed = qobject_cast<QToolBar*>(w_.ToolWindows()[5]);
    if (!ToolWin_Speed)
        throw std::logic_error("note entry: no Speed toolbar");
    ToolWin_Speed->setIconSize(QSize(24, 24));
    auto* tempoLabel = new QLabel(ToolWin_Speed);
    tempoLabel->setObjectName(QStringLiteral("Label_Tempo"));
    Toolb_SpinEditSpeed = makeSpin("Toolb_SpinEditSpeed", ToolWin_Speed);
    // Label and tempo field go in front of the toolbar's first action. With no actions, value(0)
    // gives null and both are appended.
    QAction* first = ToolWin_Speed->actions().value(0);
    ToolWin_Speed->insertWidget(first, tempoLabel);
    ToolWin_Speed->insertWidget(first, Toolb_SpinEditSpeed);
    ToolWin_Speed->hide();
    ToolWin_Metronome = new QToolBar(&w_);
    ToolWin_Metronome->setObjectName(QStringLiteral("ToolWin_Metronome"));
    // The metronome and pitch-meter toolbars are made here, not from the table, and handed to the
    // window as tool windows 1 and 2.
    PaintBox_Metronome = new PaintedBox(*this, ToolWin_Metronome, "PaintBox_Metronome", QSize(60, 58), PaintMetronome);
    ToolWin_Metronome->addWidget(PaintBox_Metronome);
    ToolWin_Metronome->hide();
    ToolWin_Pitchtuner = new QToolBar(&w_);
    ToolWin_Pitchtuner->setObjectName(QStringLiteral("ToolWin_Pitchtuner"));
    PaintBox_PitchMeter = new PaintedBox(*this, ToolWin_Pitchtuner, "PaintBox_PitchMeter", QSize(72, 50),
                                         PaintPitchMeter);
    ToolWin_Pitchtuner->addWidget(PaintBox_PitchMeter);
    ToolWin_Pitchtuner->hide();
    // Level meter and MIDI lamp are parented to the window for now; Install moves them into the
    // answer-input toolbar.
    LMDProgressFill1 = new PaintedBox(*this, &w_, "LMDProgressFill1", QSize(60, 14), PaintLevel);
    Shape_MidiInLED = new PaintedBox(*this, &w_, "Shape_MidiInLED", QSize(14, 14), PaintLamp);
    w_.SetToolWindow(1, ToolWin_Metronome);
    w_.SetToolWindow(2, ToolWin_Pitchtuner);
    // Runs last, because its setters write to the toolbars and displays made above.
    RegisterLanguageTargets();
}

void TNoteCommands::Install(QToolBar* answerInputBar)
{
    // Without an answer-input toolbar the lamp and the level meter stay unplaced, and ShowMidiLamp
    // finds no item to show or hide.
    if (answerInputBar) {
        // Separator and lamp item are kept so that ShowMidiLamp can show or hide both together.
        midiLampSeparator_ = answerInputBar->addSeparator();
        midiLampItem_ = answerInputBar->addWidget(Shape_MidiInLED);
        answerInputBar->addWidget(LMDProgressFill1);
    }
    // The note-entry tools get a row of their own, so every value stays in sight.
    w_.addToolBarBreak(Qt::TopToolBarArea);
    w_.addToolBar(Qt::TopToolBarArea, Toolwin_Noteinput);
    w_.addToolBar(Qt::TopToolBarArea, ToolWin_Speed);
    w_.addToolBar(Qt::TopToolBarArea, ToolWin_Metronome);
    w_.addToolBar(Qt::TopToolBarArea, ToolWin_Pitchtuner);
    // All four start hidden; the exercise change shows the ones that apply.
    for (QToolBar* t : {Toolwin_Noteinput, ToolWin_Speed, ToolWin_Metronome, ToolWin_Pitchtuner})
        t->hide();
    // The program starts on the exercise menu.
    ShowItemsOfExercise(0);
}

void TNoteCommands::RegisterLanguageTargets()
{
    // The command table gives the menus and items their texts; here the texts that other places
    // show: the tool windows' titles, the tempo label, the lamp's and the meter's hints, and the
    // names of the tunings.
    TIdentifierTable& table = LanguageIdentifierTable();
    // Wraps a setter of display text into a language target: the language string goes through
    // LanguageToDisplay first.
    auto text = [](auto setter) { return [setter](const LangString& t) { setter(LanguageToDisplay(t)); }; };
    table.Add(LanguageGroupMain, 3439, "TKvintarisMain.Toolwin_Noteinput", text([this](const QString& s) {
                  // The note-entry title drops every "&", so a menu access-key mark does not show
                  // in the title.
                  Toolwin_Noteinput->setWindowTitle(QString(s).remove(QLatin1Char('&')));
              }),
              this);
    table.Add(LanguageGroupMain, 5156, "TKvintarisMain.ToolWin_Metronome",
              text([this](const QString& s) { ToolWin_Metronome->setWindowTitle(s); }), this);
    // The Speed text serves as the toolbar title and, with a trailing space, as the label before
    // the tempo field.
    table.Add(LanguageGroupMain, 62, "TKvintarisMain.ToolWin_Speed", text([this](const QString& s) {
                  ToolWin_Speed->setWindowTitle(s);
                  if (auto* l = ToolWin_Speed->findChild<QLabel*>(QStringLiteral("Label_Tempo")))
                      l->setText(s + QStringLiteral(" "));
              }),
              this);
    table.Add(LanguageGroupMain, 4920, "TKvintarisMain.Shape_MidiInLED",
              text([this](const QString& s) { Shape_MidiInLED->setToolTip(s); }), this);
    table.Add(LanguageGroupMain, 4921, "TKvintarisMain.LMDProgressFill1",
              text([this](const QString& s) { LMDProgressFill1->setToolTip(s); }), this);
    RegisterTuningNames(table, this);
}

// ---------------------------------------------------------------- note entry

void TNoteCommands::UpdateNotationActions()
{
    const int ex = w_.CurrentExercise();
    TExerciseBaseClass* screen = w_.CurrentScreen();
    // No note entry in the overview, interval comparison, rhythm exercises other than rhythm
    // dictation, or without a screen: the toolbar hides and the Notation menu greys out.
    if (ex == TExercise::Overview || ex == TExercise::IntervalComparison
        || (IsRhythmExercise(ex) && ex != TExercise::RhythmDictation) || !screen) {
        Toolwin_Noteinput->hide();
        Menu_Notation->setEnabled(false);
        return;
    }
    w_.SetToolWindowVisible(7, true);
    Menu_Notation->setEnabled(true);
    // In chord progression the whole-note slot shows "I"; its pointer is the arrow there (see
    // NoteValueExecute).
    NoteValueActions[1]->setIcon(ex == TExercise::ChordProgression ? TextIcon(QStringLiteral("I"))
                                                                   : GlyphIcon(TMusicSymbol::WholeNote));
    // Both the toolbar and the screen's NoteValueSet receive the same mask, so the screen only
    // accepts values that are shown enabled.
    const uint8_t s = AllowedNoteValues(screen->NotationOptions, NotationEntry.NotationMode,
                                        Action_Note_Tied->isChecked());
    for (int i = 0; i < 7; ++i)
        NoteValueActions[size_t(i)]->setEnabled(s & (1u << i));
    screen->NoteValueSet = s;
    const bool tied = Action_Note_Tied->isChecked();
    // Dot and triplet are rhythm-dictation tools and exclude each other: dot is off in triplet
    // mode and triplet off in dot mode. A tied entry disables the dot, the triplet and the rest
    // toggle.
    Action_Note_DotToggle->setEnabled(ex == TExercise::RhythmDictation && NotationEntry.NotationMode != 2 && !tied);
    Action_Note_TripletToggle->setEnabled(ex == TExercise::RhythmDictation && NotationEntry.NotationMode != 1 && !tied);
    Action_Note_RestToggle->setEnabled(ex == TExercise::RhythmDictation && !tied);
    Action_Note_Tied->setEnabled(ex == TExercise::RhythmDictation);
    const bool accidentals = IsSingleTonePitchScreen(ex);
    for (QAction* a : AccidentalActions)
        a->setEnabled(accidentals);
    Action_Note_MouseAccidentals->setEnabled(accidentals);
    // With no allowed value (tied entry) the current value is left as it is. Otherwise it is
    // fitted into the mask, checked, and its pointer is set again.
    if (s != 0) {
        NotationEntry.NoteValue = FitNoteValue(NotationEntry.NoteValue, s);
        NoteValueActions[NotationEntry.NoteValue]->setChecked(true);
        NoteValueExecute(NotationEntry.NoteValue);
    }
}

void TNoteCommands::ClearAccidentalActions()
{
    // Accidental 0 means none chosen.
    NoteAccidental = 0;
    for (QAction* a : AccidentalActions)
        a->setChecked(false);
}

void TNoteCommands::NoteValueExecute(int tag)
{
    // The tag is clamped to 0..6 so it always indexes one of the seven actions.
    NotationEntry.NoteValue = uint8_t(std::clamp(tag, 0, 6));
    NoteValueActions[size_t(NotationEntry.NoteValue)]->setChecked(true);
    const int ex = w_.CurrentExercise();
    if (TAkkord* screen = PitchScreen()) {
        // A HeldSource of 6 is dropped whenever a value is chosen, and is set again below only for
        // the eraser, so it holds only while the eraser is the tool.
        if (screen->HeldSource == 6 || screen->HeldTone == 0)
            screen->HeldSource = 0;
        QWidget* staff = screen->Staff_Paintbox;
        switch (tag) {
        case 0:
            staff->setCursor(NoteEntryCursor(12));
            // The eraser sets HeldSource to 6 only while the question is unanswered, and never in
            // chord progression.
            if (!screen->QuestionAnswered && ex != TExercise::ChordProgression)
                screen->HeldSource = 6;
            break;
        // The thirty-second (tag 6) leaves the staff's pointer as it was.
        case 6:
            break;
        default:
            // Pointer number is 4 + tag: tag 1 gives 5, the whole note, through tag 5, which gives
            // 9, the sixteenth.
            staff->setCursor(ex == TExercise::ChordProgression && tag == 1 ? QCursor(Qt::ArrowCursor)
                                                                           : NoteEntryCursor(4 + tag));
            break;
        }
    } else if (ex == TExercise::RhythmDictation) {
        // In rhythm dictation both staff boxes get the small pointers 15..20 (14 + tag), or the
        // eraser for tag 0. A missing second box is skipped.
        if (auto* notate = dynamic_cast<TRhythmNotate*>(w_.CurrentScreen()))
            for (QWidget* box :
                 {static_cast<QWidget*>(notate->PaintBox_Staff), static_cast<QWidget*>(notate->PaintBox_Staff2)})
                if (box)
                    box->setCursor(NoteEntryCursor(tag == 0 ? 12 : 14 + tag));
    }
    // Setting the pointer to where it already is makes the new shape show at once, without waiting
    // for a mouse move.
    QCursor::setPos(QCursor::pos());
}

void TNoteCommands::RestToggleExecute()
{
    NotationEntry.RestEntry = Action_Note_RestToggle->isChecked();
    // The dot is tested before the triplet. When the dot's check differs from the mode, the mode
    // follows it and the triplet is unchecked. Example: in mode 2 a click on dot gives mode 1, the
    // triplet unchecked, and the second test then finds nothing to change.
    if ((NotationEntry.NotationMode == 1) != Action_Note_DotToggle->isChecked()) {
        NotationEntry.NotationMode = Action_Note_DotToggle->isChecked() ? 1 : 0;
        Action_Note_TripletToggle->setChecked(false);
        UpdateNotationActions();
    }
    // A triplet click works the other way round, giving mode 2 with the dot unchecked, or mode 0
    // when the triplet is unchecked.
    if ((NotationEntry.NotationMode == 2) != Action_Note_TripletToggle->isChecked()) {
        NotationEntry.NotationMode = Action_Note_TripletToggle->isChecked() ? 2 : 0;
        Action_Note_DotToggle->setChecked(false);
        UpdateNotationActions();
    }
}

void TNoteCommands::TiedExecute()
{
    NotationEntry.TiedEntry = Action_Note_Tied->isChecked();
    // Tying changes what AllowedNoteValues allows (nothing while tied), so the tool states are
    // worked out again.
    UpdateNotationActions();
}

void TNoteCommands::AccidentalExecute(QAction* action)
{
    const int tag = action->data().toInt();
    // A new accidental replaces the old one; clicking the chosen one again clears every accidental
    // back to 0.
    if (NoteAccidental != tag) {
        ClearAccidentalActions();
        NoteAccidental = tag;
        action->setChecked(true);
    } else {
        ClearAccidentalActions();
    }
}

void TNoteCommands::MouseAccidentalsExecute()
{
    // The setting is stored as 1 or 0. Any accidental chosen by button is dropped when the mode
    // changes.
    Settings.AccidentalsByMouse = Action_Note_MouseAccidentals->isChecked() ? 1 : 0;
    ClearAccidentalActions();
    UpdateNotationActions();
}

void TNoteCommands::AddIntervalClick(int tag)
{
    const int ex = w_.CurrentExercise();
    // The same condition under which ExerciseChanged enables the interval items: single-tone pitch
    // screens except interval singing, with a TAkkord screen.
    if (IsSingleTonePitchScreen(ex) && ex != TExercise::IntervalSinging)
        if (TAkkord* screen = PitchScreen())
            screen->AddIntervalTone(tag);
}

// ---------------------------------------------------------------- the exercise change

void TNoteCommands::ExerciseChanged()
{
    const int ex = w_.CurrentExercise();
    TExerciseBaseClass* screen = w_.CurrentScreen();
    const TAnswerPermissions p = w_.CurrentPermissions();
    // A bit the user may choose takes the saved setting; a bit the user may not choose takes the
    // permissions' Forced bit. Example: ShowFirstTone not in UserChoice but in Forced gives
    // checked and disabled, whatever the setting.
    auto user = [&](uint32_t bit) { return (p.UserChoice & bit) != 0; };
    auto value = [&](uint32_t bit, uint8_t setting) { return user(bit) ? setting != 0 : (p.Forced & bit) != 0; };
    // The clef of the exercise's kind.
    if (IsExerciseNumber(ex) && screen) {
        // Only kinds 1..4 have a saved clef, at Settings.Clef[kind - 1]; the stored value is
        // clamped into the clef numbers 1..6.
        const int kind = ExerciseKinds[size_t(ex)];
        if (kind >= 1 && kind <= 4) {
            const int clef = std::clamp<int>(Settings.Clef[kind - 1], 1, 6);
            ClefExecute(clef);
        }
    }
    // The staff options and the automatic answer.
    struct Option {
        QAction* item;
        uint32_t bit;
        uint8_t setting;
        void (TNoteCommands::*handler)(bool);
    };
    // The four staff options share one pattern: the check from value(), enabled only where the
    // user may choose and a screen exists, then the option's handler called with false.
    const Option options[] = {
        {Menub_PlayToneOnClick, AnswerOption::PlayToneOnClick, Settings.PlayToneOnClick,
         &TNoteCommands::PlayToneOnClickClick},
        {Menub_ShowFirstTone, AnswerOption::ShowFirstTone, Settings.ShowFirstTone, &TNoteCommands::ShowFirstToneClick},
        {Menub_ShowKeySignature, AnswerOption::ShowKeySignature, Settings.ShowKeySignature,
         &TNoteCommands::ShowKeySignatureClick},
        {Menub_Showkeyname, AnswerOption::ShowKeyName, Settings.ShowKeyName, &TNoteCommands::ShowkeynameClick},
    };
    for (const Option& o : options) {
        o.item->setChecked(value(o.bit, o.setting));
        o.item->setEnabled(user(o.bit) && screen);
        (this->*o.handler)(false);
    }
    // Showing the key name also needs the key signature to be the user's choice, so this overrides
    // what the loop set.
    Menub_Showkeyname->setEnabled(screen && user(AnswerOption::ShowKeySignature) && user(AnswerOption::ShowKeyName));
    Menub_EvaluateNoteLength->setChecked(value(AnswerOption::EvaluateNoteLength, Settings.EvaluateNoteLength));
    // Evaluating note length applies only to clap exercises and rhythm dictation.
    Menub_EvaluateNoteLength->setEnabled(user(AnswerOption::EvaluateNoteLength)
                                         && (IsClapExercise(ex) || ex == TExercise::RhythmDictation));
    EvaluateNoteLengthClick(false);
    // A user choice takes the saved setting; otherwise the permissions decide. Both are capped at
    // 2.
    AutoanswerTag = user(AnswerOption::AutoAnswer) ? std::min<int>(Settings.AutoAnswer, 2)
                                                   : std::min<int>(p.AutoAnswer, 2);
    AutoanswerItems[size_t(AutoanswerTag)]->setChecked(true);
    for (QAction* a : AutoanswerItems)
        a->setEnabled(user(AnswerOption::AutoAnswer) && PitchScreen());
    // Called with no item, after the tag and the check are already set.
    AutoanswerClick(nullptr);
    // The rhythm options, the clefs, tone naming and note identification are shown and enabled by
    // the exercise change (ShowItemsOfExercise) and the permissions (ShowNamingAndIdentification).
    Menu_PlayTonic->setEnabled(PitchScreen() != nullptr);
    // The added intervals (and their digit keys) only where they enter a tone.
    const bool intervals = IsSingleTonePitchScreen(ex) && ex != TExercise::IntervalSinging;
    Menu_AddInterval->setEnabled(intervals);
    for (QAction* a : AddIntervalItems)
        a->setEnabled(intervals);
    ShowPlayStyle();
    // Metronome: the exercises with one.
    bool melodyRhythm = false;
    // In melodic dictation the metronome also depends on the screen's rhythm mode.
    if (TAkkord* pitch = PitchScreen(); pitch && ex == TExercise::MelodicDictation)
        melodyRhythm = pitch->Model.RhythmMode != 0;
    const bool metronome = UsesMetronome(ex, melodyRhythm);
    Action_MetronomeVisible->setEnabled(metronome);
    Action_MetronomeSound->setEnabled(metronome);
    // Checks come back from the settings on each change, even where the items are disabled.
    Action_MetronomeVisible->setChecked(Settings.ShowMetronome != 0);
    Action_MetronomeSound->setChecked(Settings.PlayMetronome != 0);
    MetronomeWindowVisibility();
    // Exercise 0 leaves the Speed toolbar as it is; every later exercise shows it.
    if (ex > 0)
        w_.SetToolWindowVisible(5, true);
    // The pitch meter shows only on single-tone pitch screens while the microphone has a capture
    // type above 0.
    ToolWin_Pitchtuner->setVisible(IsSingleTonePitchScreen(ex) && MicrophoneInput().CaptureType() > 0);
    // Runs last, once the options above are set for the new exercise.
    UpdateNotationActions();
}

void TNoteCommands::ShowItemsOfExercise(int exercise)
{
    // Each rule can set visibility and enabled state by exercise set; KeepState leaves that state
    // untouched, and names without an action are skipped.
    for (const TExerciseItemRule& rule : ExerciseItemRules()) {
        QAction* item = CommandAction(w_, rule.Name);
        if (!item)
            continue;
        if (rule.Visible != KeepState)
            item->setVisible(InExerciseSet(rule.Visible, exercise));
        if (rule.Enabled != KeepState)
            item->setEnabled(InExerciseSet(rule.Enabled, exercise));
    }
    // The clef menu is greyed out where none of its clefs can be chosen.
    Menu_Clef->menuAction()->setEnabled(
        std::any_of(ClefActions.begin(), ClefActions.end(), [](const QAction* a) { return a->isEnabled(); }));
}

void TNoteCommands::ShowNamingAndIdentification(const TExerciseMenuState& m)
{
    // Tone naming: the submenu where it applies, its items where the setup leaves it to the user.
    Menub_Tonenaming->menuAction()->setEnabled(m.ToneNamingApplies);
    // Items are enabled only where naming applies and the setup leaves the choice to the user; the
    // submenu entry itself needs only the first.
    for (QAction* a : TonenamingItems)
        a->setEnabled(m.ToneNamingApplies && m.ToneNamingItemsEnabled);
    // Note identification: relative never in interval singing.
    Menub_NoteIdentification->menuAction()->setEnabled(m.NoteIdApplies);
    // Absolute and any-octave share one permission.
    NoteIdentificationItems[0]->setEnabled(m.NoteIdApplies && m.NoteIdAbsoluteEnabled);
    NoteIdentificationItems[1]->setEnabled(m.NoteIdApplies && m.NoteIdAbsoluteEnabled);
    NoteIdentificationItems[2]->setEnabled(m.NoteIdApplies && m.NoteIdRelativeEnabled);
}

// ---------------------------------------------------------------- displays

void TNoteCommands::DrawPitchMeter(int cents, int note)
{
    // Values are stored for PaintPitchMeter; update() only schedules a repaint, which reads them.
    PitchMeterCents = cents;
    PitchMeterNote = note;
    PaintBox_PitchMeter->update();
}

void TNoteCommands::ShowLevel(int level)
{
    Level = level;
    LMDProgressFill1->update();
}

void TNoteCommands::ShowMidiLamp(bool visible)
{
    // Separator and lamp hide and show together; items that Install did not make are skipped.
    for (QAction* a : {midiLampSeparator_, midiLampItem_})
        if (a)
            a->setVisible(visible);
}

bool TNoteCommands::MidiLampShown() const { return midiLampItem_ && midiLampItem_->isVisible(); }

void TNoteCommands::FlashMidiLamp()
{
    // The lamp turns lime now, and after 150 ms back to green. Each flash starts its own timer.
    MidiLampLit = true;
    Shape_MidiInLED->update();
    QTimer::singleShot(150, this, [this] {
        MidiLampLit = false;
        Shape_MidiInLED->update();
    });
}

void TNoteCommands::MetronomeBeat(uint32_t wParam)
{
    // With the metronome hidden the beat is ignored, so the pendulum's phase does not change.
    if (!ToolWin_Metronome->isVisible())
        return;
    // The beat comes from the low 4 bits and the beats of the bar from bits 8..15. Both are
    // repacked for PaintMetronome, keeping its phase byte. Example: 0x0403 gives beat 3 of 4, tag
    // 0x030400 plus the phase.
    const uint32_t beat = wParam & 0x0F;
    const uint32_t beats = (wParam >> 8) & 0xFF;
    MetronomeTag = (beat << 16) | (beats << 8) | (MetronomeTag & 0xFF);
    PaintBox_Metronome->update();
}

} // namespace kv
