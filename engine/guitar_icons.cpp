/*
 * Turns a tone's mark into one of the marker icons and paints markers, their labels and outlined
 * degree text with QPainter. Each routine saves and restores the painter, so its pen, brush, font
 * and hints come back unchanged. Marks map to icons and icons to fill colours. DrawGuitarIcon and
 * DrawMarkerLabel share the 20 x 18 box whose top left is (x, y), so a label lands on the disc
 * drawn for the same corner.
 */
#include "engine/guitar_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QRadialGradient>

#include <algorithm>

namespace kv {

int MarkerIconOfMark(int mark)
{
    switch (mark) {
    case 0:
        return IconReference;
    case 1:
        return IconEntered;
    case 2:
        return IconRight;
    case 3:
        return IconWrong;
    default:
        return -1;
    }
}

// Any icon outside the five marker indexes, the position dot among them, gets the cream default
// fill.
QColor MarkerFill(int icon)
{
    switch (icon) {
    case IconLitTone:
        return QColor(0xA6, 0xCA, 0xF0); // the lit-key colour $F0CAA6
    case IconEntered:
        return QColor(0x8E, 0xC5, 0xFF);
    case IconReference:
        return QColor(0xE2, 0xE2, 0xE2);
    case IconRight:
        return QColor(0x8C, 0xE0, 0x8C);
    case IconWrong:
        return QColor(0xFF, 0x9C, 0x94);
    default:
        return QColor(0xF4, 0xEF, 0xE6);
    }
}

QFont LabelFont(int pixelSize, bool bold)
{
    QFont f("Arial");
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

QFont DegreeFont(int pixelSize)
{
    QFont f("Times New Roman");
    f.setStyleHint(QFont::Serif);
    f.setPixelSize(pixelSize);
    f.setBold(true);
    return f;
}

void DrawGuitarIcon(QPainter& p, int icon, int x, int y)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The position dot is a small shaded circle of radius 4.5 on (x, y) itself. It returns early,
    // so it never gets the marker's shadow and rim.
    if (icon == IconPositionDot) {
        QRadialGradient g(QPointF(x - 1.5, y - 1.5), 6);
        g.setColorAt(0, QColor(0xFF, 0xFB, 0xF0));
        g.setColorAt(1, QColor(0xD8, 0xCF, 0xBE));
        p.setPen(QPen(QColor(0x5A, 0x3A, 0x20, 140), 0.8));
        p.setBrush(g);
        p.drawEllipse(QPointF(x, y), 4.5, 4.5);
        p.restore();
        return;
    }
    const QColor fill = MarkerFill(icon);
    // The disc's centre is the middle of the icon box: for (x, y) = (40, 60) it is (50, 69).
    const QPointF c(x + IconWidth / 2.0, y + IconHeight / 2.0);
    // A soft shadow, then a glossy disc with a darker rim.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawEllipse(c + QPointF(0.6, 1.2), 8.6, 8.6);
    QRadialGradient g(c - QPointF(3, 3), 12);
    g.setColorAt(0, fill.lighter(125));
    g.setColorAt(1, fill);
    p.setBrush(g);
    p.setPen(QPen(fill.darker(175), 1.2));
    p.drawEllipse(c, 8.2, 8.2);
    p.restore();
}

void DrawMarkerLabel(QPainter& p, int x, int y, const QString& text)
{
    if (text.isEmpty())
        return;
    p.save();
    // Labels longer than two characters drop from 11 to 9 pixels so they fit the 20-pixel-wide
    // box.
    QFont f = LabelFont(text.size() > 2 ? 9 : 11, true);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(x, y, IconWidth, IconHeight), Qt::AlignCenter, text);
    p.restore();
}

void DrawOutlinedText(QPainter& p, const QRect& box, const QString& text, const QColor& fill, const QColor& outline,
                      int maxWidth)
{
    constexpr qreal OutlineWidth = 2.6;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QFontMetrics fm(p.font());
    const int w = fm.horizontalAdvance(text);
    const qreal bx = box.x() + (box.width() - w) / 2.0;
    // The baseline is placed so that the span from ascent to descent is centred vertically in box.
    const qreal by = box.y() + (box.height() + fm.ascent() - fm.descent()) / 2.0;
    path.addText(QPointF(bx, by), p.font(), text);
    const QRectF ink = path.boundingRect();
    if (maxWidth > 0 && ink.width() > 0 && ink.width() + OutlineWidth > maxWidth) {
        // Narrowed about the middle of the box, so the text stays centred where it was placed.
        const qreal cx = box.x() + box.width() / 2.0;
        // For maxWidth 30 and ink 40 pixels wide, f = (30 - 2.6) / 40, about 0.69, and f never
        // falls below 0.1. Scaling alone does not keep the ink's centre exactly, so the path is
        // then shifted by the gap between cx and its new centre.
        const qreal f = std::max(qreal(0.1), (maxWidth - OutlineWidth) / ink.width());
        path = QTransform().translate(cx, 0).scale(f, 1).translate(-cx, 0).map(path);
        const QRectF narrowed = path.boundingRect();
        path.translate(cx - narrowed.center().x(), 0);
    }
    // The outline is stroked first and the fill painted over it, so the fill covers the inner half
    // of the stroke and only the outer rim shows in the outline colour.
    p.setPen(QPen(outline, OutlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(path);
    p.restore();
}

} // namespace kv
