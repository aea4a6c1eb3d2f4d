/*
 * Builds the program's icons from drawing code rather than image files. Each icon is a lambda that
 * paints into a 24 by 24 design box; DrawnIconEngine wraps it, scales it to whatever size a
 * toolbar or menu asks for, and fades it when disabled. ExerciseIcon maps exercise numbers to a
 * coloured badge with note pictures. CommandIconFor maps each CommandIcon enumerator to a flat ink
 * or coloured picture. Badge, Head and Stem are shared by both, and they leave the painter's state
 * as they found it except for pen and brush, which every picture sets before drawing.
 */
#include "shell/widgets/command_icons.h"

#include "core/exercise_numbers.h"
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>

namespace kv {

namespace {

// Draws into a 24 x 24 design box scaled to the requested size.
using Drawing = std::function<void(QPainter&)>;

// An icon engine that holds one drawing function and paints it at any size. No pixmaps are cached,
// so every request draws again.
class DrawnIconEngine : public QIconEngine {
public:
    explicit DrawnIconEngine(Drawing draw)
        : draw_(std::move(draw))
    { }
    // Maps the 24 by 24 design box onto rect. For example, a 48 by 48 rect scales by 2, so a Head
    // at (10, 16.5) lands at (20, 33). A rect that is not square stretches the picture. The State
    // argument is ignored, so on and off look the same.
    void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // The save/restore pair returns the caller's painter untouched, including the transform
        // and opacity set here.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Translate before scale, so the offset stays in device units and only the design
        // coordinates are scaled.
        p->translate(rect.topLeft());
        p->scale(rect.width() / 24.0, rect.height() / 24.0);
        // Disabled icons are the same drawing at 35% opacity. No separate disabled picture exists.
        if (mode == QIcon::Disabled)
            p->setOpacity(0.35);
        draw_(*p);
        p->restore();
    }
    // Renders into a fresh pixmap of exactly the requested size through paint().
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        // The pixmap starts transparent, so anything the drawing leaves unpainted, such as the
        // rounded corners around a Badge, stays see-through.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    // A copy holds its own copy of the drawing function, so each engine can outlive the others.
    QIconEngine* clone() const override { return new DrawnIconEngine(draw_); }

private:
    Drawing draw_;
};

// QIcon takes ownership of the engine passed to it.
QIcon Make(Drawing d) { return QIcon(new DrawnIconEngine(std::move(d))); }

// The dark stroke and fill colour shared by most command icons.
const QColor kInk(0x33, 0x3a, 0x45);

// A filled rounded square with no outline, inset one unit from each edge of the design box (1 to
// 23) with a corner radius of 5.
void Badge(QPainter& p, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(1, 1, 22, 22), 5, 5);
}

// A note head: an ellipse with radii 2.8 by 2.0, tilted 20 degrees. The translation and rotation
// are kept inside save/restore so later shapes are not tilted. The head sets the pen to none and
// the brush to the colour, and does not reset them.
void Head(QPainter& p, QPointF c, const QColor& colour = Qt::white)
{
    p.save();
    p.translate(c);
    p.rotate(-20);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(0, 0), 2.8, 2.0);
    p.restore();
}

void Stem(QPainter& p, QPointF from, double length, const QColor& colour = Qt::white)
{
    p.setPen(QPen(colour, 1.3, Qt::SolidLine, Qt::RoundCap));
    // For example, from (12.6, 16.0) with length 11 the line ends at (12.6, 5.0).
    p.drawLine(from, from - QPointF(0, length));
}

// The exercise families' colours.
const QColor kPitch(0x2f, 0x6f, 0xd6), kInterval(0x1e, 0x9e, 0x8a), kRhythm(0xe0, 0x7b, 0x1f),
    kMelody(0x8a, 0x4f, 0xd0), kOverview(0x5b, 0x67, 0x78);

// Three stacked heads four units apart, sharing one stem that starts just under the lowest head
// and reaches above the top one.
void Chord(QPainter& p)
{
    for (double y : {16.5, 12.5, 8.5})
        Head(p, {10, y});
    Stem(p, {12.6, 16.0}, 11);
}

// Two beamed eighth notes: heads eight units apart, stems from y 16.5 up to 6.5, and a filled beam
// across their tops.
void Eighths(QPainter& p)
{
    Head(p, {7.5, 17});
    Head(p, {15.5, 17});
    Stem(p, {10.1, 16.5}, 10);
    Stem(p, {18.1, 16.5}, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The beam starts 0.65 (half the 1.3 stem pen) left of the first stem and is 1.3 wider than
    // the eight units between the stems, so it covers both round caps. It spans y 5.6 to 7.8,
    // overlapping the stem tops at 6.5.
    p.drawRect(QRectF(10.1 - 0.65, 5.6, 8.0 + 1.3, 2.2));
}

} // namespace

// Returns an empty QIcon for any number that is not one of the listed exercises.
QIcon ExerciseIcon(int exercise)
{
    switch (exercise) {
    case NumberOf(TExercise::Overview):
        return Make([](QPainter& p) {
            Badge(p, kOverview);
            // A 2 by 2 grid of 5.5-unit tiles on a 7-unit step. For example, i = 3 gives the tile
            // at (12.5, 12.5).
            p.setBrush(Qt::white);
            for (int i = 0; i < 4; ++i)
                p.drawRoundedRect(QRectF(5.5 + (i % 2) * 7, 5.5 + (i / 2) * 7, 5.5, 5.5), 1.2, 1.2);
        });
    case NumberOf(TExercise::ChordId): // chord identification
        return Make([](QPainter& p) {
            Badge(p, kPitch);
            Chord(p);
        });
    case NumberOf(TExercise::ChordInversion): // chord inversions: a chord with an arrow turning it over
        return Make([](QPainter& p) {
            Badge(p, kPitch);
            Chord(p);
            p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
            // Qt arc angles are in sixteenths of a degree. Starting at 90 degrees (the top) with a
            // span of -180 turns clockwise down the right side, a half ring beside the chord.
            p.drawArc(QRectF(14, 7, 6, 10), 90 * 16, -180 * 16);
        });
    case NumberOf(TExercise::ChordProgression): // chord progressions: two chords
        return Make([](QPainter& p) {
            Badge(p, kPitch);
            // Two chords with no stems; the second sits two units higher than the first.
            for (double y : {17.5, 13.5, 9.5})
                Head(p, {7, y});
            for (double y : {15.5, 11.5, 7.5})
                Head(p, {16, y});
        });
    case NumberOf(TExercise::Scales): // scales: rising heads
        return Make([](QPainter& p) {
            Badge(p, kPitch);
            // Four heads climbing 4.3 units right and 3.5 units up each step, from (5.5, 17.5) to
            // (18.4, 7.0).
            for (int i = 0; i < 4; ++i)
                Head(p, {5.5 + i * 4.3, 17.5 - i * 3.5});
        });
    case NumberOf(TExercise::IntervalId): // interval identification
        return Make([](QPainter& p) {
            Badge(p, kInterval);
            Head(p, {9, 16});
            Head(p, {15, 9});
            Stem(p, {11.6, 15.5}, 10);
            // The upper note's stem is shorter (5.5) so it stays inside the badge: it ends at y
            // 3.0.
            Stem(p, {17.6, 8.5}, 5.5);
        });
    case NumberOf(TExercise::IntervalComparison): // interval comparison: two intervals and a comparison mark
        return Make([](QPainter& p) {
            Badge(p, kInterval);
            Head(p, {6.5, 16});
            Head(p, {6.5, 10});
            Head(p, {17.5, 17});
            Head(p, {17.5, 7});
            p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
            // The two strokes meet at (13.5, 12.5) and form an angle mark between the two note
            // pairs.
            p.drawLine(QPointF(10.5, 10), QPointF(13.5, 12.5));
            p.drawLine(QPointF(13.5, 12.5), QPointF(10.5, 15));
        });
    case NumberOf(TExercise::IntervalSinging): // interval singing: a note with sound waves
        return Make([](QPainter& p) {
            Badge(p, kInterval);
            Head(p, {8, 16});
            Stem(p, {10.6, 15.5}, 10);
            p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // Both arcs run from -50 to +50 degrees around the 3 o'clock direction, so they bulge
            // to the right like sound waves. The second arc has a larger box, so it sits further
            // out.
            p.drawArc(QRectF(11, 7, 6, 8), -50 * 16, 100 * 16);
            p.drawArc(QRectF(11, 4.5, 10, 13), -50 * 16, 100 * 16);
        });
    case NumberOf(TExercise::RhythmImitation):      // rhythm imitation: clapping
    case NumberOf(TExercise::RhythmReading):        // rhythm reading
    case NumberOf(TExercise::RhythmErrorDetection): // rhythm error detection
    case NumberOf(TExercise::RhythmDictation):      // rhythm dictation
        // The four rhythm exercises share one drawing that captures the exercise number. Each adds
        // its own small mark, and rhythm reading gets none: only the badge and the eighths.
        return Make([exercise](QPainter& p) {
            Badge(p, kRhythm);
            Eighths(p);
            p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
            if (exercise == TExercise::RhythmImitation) { // a small clap mark
                p.drawLine(QPointF(3.5, 4.5), QPointF(5.5, 6.5));
                p.drawLine(QPointF(3, 8.5), QPointF(5.5, 8.5));
            } else if (exercise == TExercise::RhythmErrorDetection) { // a cross: find the error
                p.drawLine(QPointF(3.5, 3.5), QPointF(7, 7));
                p.drawLine(QPointF(7, 3.5), QPointF(3.5, 7));
            } else if (exercise == TExercise::RhythmDictation) { // a pencil stroke
                // A line near the foot of the badge, under the notes, from x 3.5 to 21.
                p.drawLine(QPointF(3.5, 20), QPointF(21, 20));
            }
        });
    case NumberOf(TExercise::MelodicDictation): // melodic dictation
        // Three notes in a small up-and-down contour, each with a stem of 9.
        return Make([](QPainter& p) {
            Badge(p, kMelody);
            Head(p, {6, 15});
            Head(p, {12, 11});
            Head(p, {18, 13});
            Stem(p, {8.6, 14.5}, 9);
            Stem(p, {14.6, 10.5}, 9);
            Stem(p, {20.6, 12.5}, 9);
        });
    default:
        return {};
    }
}

// Returns an empty QIcon only for a value outside the listed enumerators.
QIcon CommandIconFor(CommandIcon icon)
{
    // A local copy of kInk is captured by value in the lambdas. Drawings that do not use it
    // capture nothing.
    const QColor ink = kInk;
    switch (icon) {
    case CommandIcon::NewQuestion:
        return Make([](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x2f, 0x9e, 0x44));
            p.drawEllipse(QRectF(2, 2, 20, 20));
            p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(12, 7), QPointF(12, 17));
            p.drawLine(QPointF(7, 12), QPointF(17, 12));
        });
    case CommandIcon::RepeatQuestion:
        return Make([ink](QPainter& p) {
            p.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // The 280-degree ring starting at 60 degrees leaves an 80-degree gap at the upper
            // right, where the arrowhead triangle is drawn.
            p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 280 * 16);
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawPolygon(QPolygonF({QPointF(14, 2), QPointF(19.5, 5.5), QPointF(13.5, 8.5)}));
        });
    case CommandIcon::PlaySelected:
        return Make([ink](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawPolygon(QPolygonF({QPointF(7, 4), QPointF(19, 12), QPointF(7, 20)}));
        });
    case CommandIcon::Answer:
        return Make([](QPainter& p) {
            p.setPen(QPen(QColor(0x2f, 0x6f, 0xd6), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(4.5, 12.5), QPointF(9.5, 17.5), QPointF(19.5, 6.5)}));
        });
    case CommandIcon::Stop:
        return Make([](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xd0, 0x3b, 0x3b));
            p.drawRoundedRect(QRectF(5, 5, 14, 14), 2.5, 2.5);
        });
    case CommandIcon::Undo:
        return Make([ink](QPainter& p) {
            QPainterPath path;
            path.moveTo(8, 9);
            path.lineTo(15, 9);
            // The path runs right from (8, 9), curves down and back through a cubic to (15, 19),
            // and returns left. The filled triangle at x 3 to 9 forms the arrowhead at its start.
            path.cubicTo(21, 9, 21, 19, 15, 19);
            path.lineTo(9, 19);
            p.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawPolygon(QPolygonF({QPointF(3, 9), QPointF(9, 4.5), QPointF(9, 13.5)}));
        });
    case CommandIcon::Open:
        return Make([ink](QPainter& p) {
            p.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(QColor(0xf2, 0xc9, 0x6b));
            // The back of a folder with its tab. The second, lighter polygon is the open front
            // flap, slanted out to x 22.
            p.drawPolygon(QPolygonF(
                {QPointF(3, 6), QPointF(9, 6), QPointF(11, 8), QPointF(20, 8), QPointF(20, 18.5), QPointF(3, 18.5)}));
            p.setBrush(QColor(0xf7, 0xdc, 0x94));
            p.drawPolygon(QPolygonF({QPointF(3, 18.5), QPointF(6, 11), QPointF(22, 11), QPointF(20, 18.5)}));
        });
    case CommandIcon::Save:
        return Make([ink](QPainter& p) {
            p.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(QColor(0x5b, 0x7d, 0xc4));
            p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
            p.setBrush(Qt::white);
            // Two white rectangles inside the body: one at the top edge and one at the bottom
            // edge.
            p.drawRect(QRectF(7, 4, 10, 6));
            p.drawRect(QRectF(7, 13, 10, 7));
        });
    case CommandIcon::Tutor:
        return Make([ink](QPainter& p) {
            p.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(QColor(0x2f, 0x6f, 0xd6));
            // A diamond for the mortarboard, a lower half-arc for the cap and a short vertical
            // line at x 20 for the tassel.
            p.drawPolygon(QPolygonF({QPointF(2, 10), QPointF(12, 5), QPointF(22, 10), QPointF(12, 15)}));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(6.5, 9, 11, 9), 180 * 16, 180 * 16);
            p.drawLine(QPointF(20, 11), QPointF(20, 17));
        });
    case CommandIcon::Results:
        return Make([ink](QPainter& p) {
            p.setPen(Qt::NoPen);
            const QColor bars[3] = {QColor(0x1e, 0x9e, 0x8a), QColor(0x2f, 0x6f, 0xd6), QColor(0xe0, 0x7b, 0x1f)};
            const double heights[3] = {7, 12, 15};
            for (int i = 0; i < 3; ++i) {
                p.setBrush(bars[i]);
                // Bars stand on a common baseline at y 20: the top is 20 minus the height. For
                // example, the third bar (height 15) spans y 5 to 20 at x 16.
                p.drawRoundedRect(QRectF(4 + i * 6, 20 - heights[i], 4.5, heights[i]), 1, 1);
            }
            p.setPen(QPen(ink, 1.2));
            p.drawLine(QPointF(2.5, 20.5), QPointF(21.5, 20.5));
        });
    case CommandIcon::Setup:
        return Make([ink](QPainter& p) {
            p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap));
            for (int i = 0; i < 3; ++i)
                p.drawLine(QPointF(3, 6 + i * 6), QPointF(21, 6 + i * 6));
            p.setBrush(Qt::white);
            // Each slider line at y 6, 12 and 18 gets a white knob at its own x position.
            const double knobs[3] = {8, 16, 11};
            for (int i = 0; i < 3; ++i)
                p.drawEllipse(QPointF(knobs[i], 6 + i * 6), 2.4, 2.4);
        });
    case CommandIcon::Help:
        return Make([](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x2f, 0x6f, 0xd6));
            p.drawEllipse(QRectF(3, 3, 18, 18));
            QFont f = p.font();
            // The pixel size is in design units, so the "?" scales with the painter and keeps its
            // place in the disc at any icon size.
            f.setPixelSize(14);
            f.setBold(true);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(QRectF(3, 3, 18, 18), Qt::AlignCenter, QStringLiteral("?"));
        });
    case CommandIcon::Buttons:
        return Make([ink](QPainter& p) {
            p.setPen(QPen(ink, 1.4));
            p.setBrush(Qt::NoBrush);
            for (int i = 0; i < 4; ++i)
                p.drawRoundedRect(QRectF(3.5 + (i % 2) * 9, 5.5 + (i / 2) * 7, 8, 5), 1.5, 1.5);
        });
    case CommandIcon::Piano:
        return Make([ink](QPainter& p) {
            p.setPen(QPen(ink, 1.2));
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(2.5, 5.5, 19, 13), 1.5, 1.5);
            // Four dividers 3.8 units apart split the outline into five white keys.
            for (int i = 1; i < 5; ++i)
                p.drawLine(QPointF(2.5 + i * 3.8, 5.5), QPointF(2.5 + i * 3.8, 18.5));
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            // Dark keys sit centred on dividers 1, 2 and 4. Divider 3 has none.
            for (int i : {1, 2, 4})
                p.drawRect(QRectF(2.5 + i * 3.8 - 1.2, 5.5, 2.4, 7.5));
        });
    case CommandIcon::Guitar:
        return Make([ink](QPainter& p) {
            p.setPen(QPen(ink, 1.2));
            for (int i = 0; i < 4; ++i)
                p.drawLine(QPointF(3, 7 + i * 3.5), QPointF(21, 7 + i * 3.5));
            p.setPen(QPen(ink, 2.0));
            p.drawLine(QPointF(3, 5.5), QPointF(3, 18.5));
            p.setPen(QPen(ink.lighter(160), 1.2));
            for (int x : {9, 15})
                p.drawLine(QPointF(x, 6), QPointF(x, 18));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xe0, 0x7b, 0x1f));
            // The orange dot sits between the second and third strings (y 10.5 and 14).
            p.drawEllipse(QPointF(12, 12.2), 1.8, 1.8);
        });
    case CommandIcon::Staff:
        return Make([ink](QPainter& p) {
            p.setPen(QPen(ink, 1.0));
            for (int i = 0; i < 5; ++i)
                p.drawLine(QPointF(2, 6 + i * 3), QPointF(22, 6 + i * 3));
            Head(p, {12, 13.5}, ink);
            Stem(p, {14.6, 13}, 10, ink);
        });
    case CommandIcon::MidiIn:
        return Make([ink](QPainter& p) {
            p.setPen(QPen(ink, 1.6));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(3, 3, 18, 18));
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            // Five pins on a 5.5-unit circle. Angles run from 180 through 270 back to 0 degrees,
            // and since screen y grows downward this is the upper half. For example, 270 gives the
            // pin at (12, 6.5).
            for (int a : {180, 225, 270, 315, 0}) {
                const double r = a * 3.14159265 / 180.0;
                p.drawEllipse(QPointF(12 + 5.5 * std::cos(r), 12 + 5.5 * std::sin(r)), 1.3, 1.3);
            }
            // A small notch at the bottom of the socket outline, from y 17 to 19.
            p.drawRect(QRectF(10.5, 17, 3, 2));
        });
    case CommandIcon::Microphone:
        return Make([ink](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawRoundedRect(QRectF(9, 2.5, 6, 11), 3, 3);
            p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // The arc from 200 to 340 degrees is the lower part of a circle: a cradle under the
            // microphone body, with the stand line and foot below it.
            p.drawArc(QRectF(6, 5, 12, 12), 200 * 16, 140 * 16);
            p.drawLine(QPointF(12, 17), QPointF(12, 21));
            p.drawLine(QPointF(8.5, 21), QPointF(15.5, 21));
        });
    case CommandIcon::Remote:
        return Make([ink](QPainter& p) {
            p.setPen(QPen(ink, 1.4));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(7.5, 3, 9, 18), 2, 2);
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawEllipse(QPointF(12, 7.5), 1.6, 1.6);
            for (int i = 0; i < 2; ++i)
                p.drawRect(QRectF(9.8, 11.5 + i * 3.5, 4.4, 1.6));
        });
    }
    return {};
}

} // namespace kv
