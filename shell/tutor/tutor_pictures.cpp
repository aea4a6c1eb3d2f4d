/*
 * Draws the tutor's badge in a 48-by-48 unit design space, scaled to the largest square that fits
 * the target rectangle and centred in it. A non-Plain kind adds a corner disc with a tick or an
 * open circle. Painter state is saved and restored around the drawing.
 */
#include "shell/tutor/tutor_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace kv {

void DrawTutorHead(QPainter& p, const QRect& rect, TutorHeadKind kind)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // For a 55x52 box, s is 52, the square shifts 1.5 to the right, and units scale by 52/48.
    const qreal s = std::min(rect.width(), rect.height());
    p.translate(rect.x() + (rect.width() - s) / 2.0, rect.y() + (rect.height() - s) / 2.0);
    p.scale(s / 48.0, s / 48.0);
    // The badge.
    QRadialGradient g(QPointF(18, 14), 40);
    g.setColorAt(0, QColor(120, 152, 208));
    g.setColorAt(1, QColor(46, 74, 132));
    p.setPen(QPen(QColor(32, 52, 96), 1));
    p.setBrush(g);
    p.drawEllipse(QRectF(2, 2, 44, 44));
    // The mortarboard: a diamond top, the cap below it and a tassel.
    QPainterPath top;
    top.moveTo(24, 11);
    top.lineTo(41, 19);
    top.lineTo(24, 27);
    top.lineTo(7, 19);
    top.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 250, 252));
    QPainterPath cap;
    cap.moveTo(14, 23);
    cap.lineTo(14, 31);
    cap.quadTo(24, 36, 34, 31);
    cap.lineTo(34, 23);
    cap.lineTo(24, 28);
    cap.closeSubpath();
    // The cap is drawn before the top so the diamond overlaps its upper edge.
    p.drawPath(cap);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(210, 216, 230), 0.8));
    p.drawPath(top);
    p.setPen(QPen(QColor(244, 196, 64), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(24, 19), QPointF(37, 23));
    p.drawLine(QPointF(37, 23), QPointF(37, 31));
    p.setBrush(QColor(244, 196, 64));
    p.drawEllipse(QPointF(37, 32), 1.6, 1.6);
    // The verdict in a small disc at the lower right.
    if (kind != TutorHeadKind::Plain) {
        const bool passed = kind == TutorHeadKind::Passed;
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(passed ? QColor(52, 160, 84) : QColor(226, 138, 36));
        p.drawEllipse(QRectF(30, 30, 17, 17));
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        if (passed) {
            QPainterPath tick;
            tick.moveTo(34, 38.5);
            tick.lineTo(37.2, 41.5);
            tick.lineTo(43, 35);
            p.drawPath(tick);
        } else {
            // Qt arc angles are in sixteenths of a degree: a 270-degree arc from 60 degrees, with
            // a short stroke at its gap.
            p.drawArc(QRectF(34, 34, 9, 9), 60 * 16, 270 * 16);
            p.drawLine(QPointF(41.5, 34.2), QPointF(41.8, 37.2));
        }
    }
    p.restore();
}

} // namespace kv
