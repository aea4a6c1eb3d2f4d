/*
 * Draws the numbered collection pictures and the two background pictures by code, on transparent
 * pixmaps sized in device-independent pixels at a given pixel ratio. CollectionPicture first asks
 * CollectionPictureSize for the size, and only numbers with a non-empty size reach
 * DrawCollectionPicture, whose switch covers the same numbers. Every picture goes through Cached,
 * which keys the shared QPixmapCache by name, number and ratio. So each picture is drawn once per
 * ratio, and again only after the cache drops it.
 */
#include "shell/widgets/picture_collection.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// The pixmap holds size times dpr device pixels but reports size as its logical size, so painters
// draw in device-independent units; for example, 44 x 44 at ratio 2 gives 88 x 88 pixels.
QPixmap Canvas(QSize size, qreal dpr)
{
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // Starting fully transparent lets whatever lies beneath show through the parts a drawing
    // leaves out.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A picture drawn once for its name and pixel ratio, and taken from the pixmap cache after that.
template <typename Draw> QPixmap Cached(const char* name, int index, qreal dpr, Draw draw)
{
    // The ratio is part of the key, so each ratio keeps its own sharp copy; picture 19 at ratio
    // 1.5 and at ratio 2 are two entries.
    const QString key = QStringLiteral("kv-picture-%1-%2-%3").arg(QLatin1String(name)).arg(index).arg(dpr);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // A miss, whether the picture was never drawn or was dropped from the cache, draws it again
    // and stores it.
    pixmap = draw();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// An 11-unit disc, green with a white tick when found and red with a white cross otherwise; inset
// by half a unit, its 0.8-wide outline stays inside the canvas.
void DrawBadge(QPainter& p, bool found)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = found ? QColor(0x2E, 0x9E, 0x4F) : QColor(0xD9, 0x3A, 0x2B);
    p.setPen(QPen(fill.darker(130), 0.8));
    p.setBrush(fill);
    p.drawEllipse(QRectF(0.5, 0.5, 10, 10));
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (found) {
        QPainterPath tick;
        tick.moveTo(3.0, 5.8);
        tick.lineTo(4.8, 7.6);
        tick.lineTo(8.0, 3.6);
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        p.drawLine(QPointF(3.6, 3.6), QPointF(7.4, 7.4));
        p.drawLine(QPointF(7.4, 3.6), QPointF(3.6, 7.4));
    }
}

// The metronome: a trapezoid body with a scale, the pendulum at angle degrees (0 = upright).
void DrawMetronome(QPainter& p, double angle, bool resting)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.moveTo(15, 4);
    body.lineTo(29, 4);
    body.lineTo(37, 41);
    body.lineTo(7, 41);
    body.closeSubpath();
    QLinearGradient wood(0, 4, 0, 41);
    wood.setColorAt(0, QColor(0xB9, 0x7A, 0x48));
    wood.setColorAt(1, QColor(0x8A, 0x53, 0x2C));
    p.setPen(QPen(QColor(0x5A, 0x35, 0x1B), 1));
    p.setBrush(wood);
    p.drawPath(body);
    // The face with its scale.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF3, 0xEA, 0xD8));
    QPainterPath face;
    face.moveTo(18, 8);
    face.lineTo(26, 8);
    face.lineTo(31, 34);
    face.lineTo(13, 34);
    face.closeSubpath();
    p.drawPath(face);
    p.setPen(QPen(QColor(0x9A, 0x8A, 0x70), 0.6));
    for (int y = 12; y <= 30; y += 3)
        p.drawLine(QPointF(21, y), QPointF(23, y));
    // The pendulum from its pivot near the bottom.
    const QPointF pivot(22, 36);
    // sin gives the sideways offset and cos the upward one (y grows downward, hence the minus), so
    // positive angles lean right. At 24 degrees the 30-unit rod ends about 12.2 right of the pivot
    // and 27.4 above it.
    const double a = angle * M_PI / 180.0;
    const QPointF tip(pivot.x() + 30 * std::sin(a), pivot.y() - 30 * std::cos(a));
    p.setPen(QPen(resting ? QColor(0x55, 0x55, 0x55) : QColor(0x22, 0x22, 0x22), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(pivot, tip);
    // The weight sits 19 units up the rod, below its 30-unit tip.
    const QPointF weight(pivot.x() + 19 * std::sin(a), pivot.y() - 19 * std::cos(a));
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 0.8));
    p.setBrush(resting ? QColor(0xC0, 0xC0, 0xC0) : QColor(0xE0, 0xB0, 0x30));
    p.drawRoundedRect(QRectF(weight.x() - 3.5, weight.y() - 2.5, 7, 5), 1.5, 1.5);
    p.setBrush(QColor(0x33, 0x33, 0x33));
    p.drawEllipse(pivot, 1.6, 1.6);
}

// The pitch meter's scale: an arc over 45 degrees to each side of upright, green in the middle, amber
// and red towards the ends, with a tick every 9 degrees.
void DrawPitchMeter(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 0, 50);
    back.setColorAt(0, QColor(0xFB, 0xFB, 0xF8));
    back.setColorAt(1, QColor(0xE6, 0xE8, 0xE4));
    p.setPen(QPen(QColor(0x9A, 0xA0, 0xA6), 1));
    p.setBrush(back);
    p.drawRoundedRect(QRectF(0.5, 0.5, 71, 49), 4, 4);
    const QPointF centre(36, 50);
    struct Band {
        double from, to; // degrees from upright
        QColor colour;
    };
    const Band bands[] = {{-45, -25, QColor(0xD9, 0x53, 0x4F)},
                          {-25, -8, QColor(0xF0, 0xAD, 0x4E)},
                          {-8, 8, QColor(0x4C, 0xAE, 0x4C)},
                          {8, 25, QColor(0xF0, 0xAD, 0x4E)},
                          {25, 45, QColor(0xD9, 0x53, 0x4F)}};
    // A circle of radius 40 centred on the bottom edge, so only its upper half falls on the
    // canvas.
    const QRectF arc(centre.x() - 40, centre.y() - 40, 80, 80);
    for (const Band& b : bands) {
        p.setPen(QPen(b.colour, 4, Qt::SolidLine, Qt::FlatCap));
        // Qt counts arc angles counter-clockwise from three o'clock in sixteenths of a degree,
        // while bands count clockwise from upright. So a band starts at 90 minus its right end and
        // spans to minus from: the green band -8..8 starts at 82 degrees (1312) and spans 16
        // (256).
        p.drawArc(arc, int(std::lround((90 - b.to) * 16)), int(std::lround((b.to - b.from) * 16)));
    }
    p.setPen(QPen(QColor(0x44, 0x44, 0x44), 0.8));
    // Eleven ticks from -45 to 45, each ending at radius 46, just outside the band arc; the middle
    // and the two ends are 7 long, the others 4.
    for (int d = -45; d <= 45; d += 9) {
        const double rad = d * M_PI / 180;
        const double len = d == 0 || d == 45 || d == -45 ? 7 : 4;
        p.drawLine(QPointF(centre.x() + (46 - len) * std::sin(rad), centre.y() - (46 - len) * std::cos(rad)),
                   QPointF(centre.x() + 46 * std::sin(rad), centre.y() - 46 * std::cos(rad)));
    }
}

// Fills the whole canvas with a top-to-bottom gradient, then draws one-pixel lines along the top
// and bottom edges. The lines are grey for the empty part and a darker shade of the bottom colour
// otherwise; the half-unit offset centres each line on a pixel row.
void FillBar(QPainter& p, QSize size, QColor top, QColor bottom, bool empty)
{
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(QRect(QPoint(0, 0), size), g);
    p.setPen(QPen(empty ? QColor(0xB8, 0xBE, 0xC6) : bottom.darker(125), 1));
    p.drawLine(QPointF(0, 0.5), QPointF(size.width(), 0.5));
    p.drawLine(QPointF(0, size.height() - 0.5), QPointF(size.width(), size.height() - 0.5));
}

} // namespace

// This switch decides which numbers exist: an empty size makes CollectionPicture return a null
// pixmap without drawing.
QSize CollectionPictureSize(int index)
{
    switch (index) {
    case 10:
    case 11:
    case 12:
        return {44, 44};
    case 19:
        return {72, 50};
    case 24:
    case 25:
        return {11, 11};
    case 26:
    case 27:
        return {2, 15};
    case 28:
    case 29:
    case 30:
        return {8, 15};
    default:
        return {};
    }
}

namespace {

QPixmap DrawCollectionPicture(int index, QSize size, qreal dpr)
{
    QPixmap pixmap = Canvas(size, dpr);
    QPainter p(&pixmap);
    switch (index) {
    case 10:
        // The three metronome pictures differ only in the pendulum: 24 degrees left, 24 degrees
        // right, and upright in grey at rest.
        DrawMetronome(p, -24, false);
        break;
    case 11:
        DrawMetronome(p, 24, false);
        break;
    case 12:
        DrawMetronome(p, 0, true);
        break;
    case 19:
        DrawPitchMeter(p);
        break;
    case 24:
        DrawBadge(p, false);
        break;
    case 25:
        DrawBadge(p, true);
        break;
    case 26:
    case 27: {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x8C, 0x96, 0xA2));
        // Each end is a 4-wide rounded rectangle on a 2-wide canvas. The left end starts at 0 and
        // the right end at -2, so clipping keeps only the rounded half facing outward.
        const QRectF r = index == 26 ? QRectF(0, 0, 4, 15) : QRectF(-2, 0, 4, 15);
        p.drawRoundedRect(r, 2, 2);
        break;
    }
    case 28:
        FillBar(p, size, QColor(0x7C, 0xCB, 0x7A), QColor(0x3E, 0x9A, 0x47), false);
        break;
    case 29:
        FillBar(p, size, QColor(0xF4, 0xF6, 0xF8), QColor(0xE1, 0xE5, 0xEA), true);
        break;
    case 30:
        FillBar(p, size, QColor(0xF6, 0xC2, 0x6B), QColor(0xDD, 0x8A, 0x2A), false);
        break;
    default:
        break;
    }
    return pixmap;
}

} // namespace

QPixmap CollectionPicture(int index, qreal dpr)
{
    const QSize size = CollectionPictureSize(index);
    if (size.isEmpty())
        return {};
    // A zero or negative ratio is taken as 1 before it reaches the cache key and the canvas size.
    if (dpr <= 0)
        dpr = 1;
    // The lambda runs only on a cache miss, inside Cached, so its by-reference captures are still
    // alive when it runs.
    return Cached("collection", index, dpr, [&] { return DrawCollectionPicture(index, size, dpr); });
}

QPixmap BackgroundTopPicture(qreal dpr)
{
    if (dpr <= 0)
        dpr = 1;
    // The gradient runs only vertically, so copies of this 64 x 49 band laid side by side join
    // without seams.
    return Cached("background-top", 0, dpr, [dpr] {
        const QSize size(64, 49);
        QPixmap pixmap = Canvas(size, dpr);
        QPainter p(&pixmap);
        QLinearGradient g(0, 0, 0, size.height());
        g.setColorAt(0, QColor(0xE4, 0xEA, 0xF1));
        g.setColorAt(1, QColor(0xF6, 0xF7, 0xF9));
        p.fillRect(QRect(QPoint(0, 0), size), g);
        return pixmap;
    });
}

QPixmap BackgroundTilePicture(qreal dpr)
{
    if (dpr <= 0)
        dpr = 1;
    return Cached("background-tile", 0, dpr, [dpr] {
        QPixmap pixmap = Canvas(QSize(64, 64), dpr);
        // One flat colour, the same as the bottom of the band, so the band runs into the tile
        // without a visible step.
        pixmap.fill(QColor(0xF6, 0xF7, 0xF9));
        return pixmap;
    });
}

} // namespace kv
