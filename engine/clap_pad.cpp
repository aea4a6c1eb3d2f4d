/*
 * Turns presses on the clap pad into calls to its screen and draws the pad. A space-bar key or any
 * mouse button calls ClapDown on press and ClapUp on release, each stamped with NowMs;
 * auto-repeated space releases are skipped. The pad never changes its own look on input: the
 * screen calls SetPressed, which flips the pose on each press and repaints. paintEvent fills a
 * gradient background, draws the picture PictureIndex names through DrawClapPicture, and records
 * the dotted focus rectangle while focused (empty otherwise) for FocusRect.
 */
#include "engine/clap_pad.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include "platform/clock.h"

namespace kv {

tClapControl::tClapControl(QWidget* owner)
    : QWidget(owner)
{
    // A fixed 50 x 49 box at x 8 of its owner; paintEvent draws the picture into the 46 x 45 area
    // from (2, 0) to (47, 44).
    setGeometry(8, 0, 50, 49);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole rectangle itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void tClapControl::SetPressed(bool value)
{
    pressed_ = value;
    // phase_ alternates 1, 0, 1, ... on each press: it starts at 1, so the first press shows
    // picture 5, the next picture 6. A release keeps the phase.
    if (value)
        phase_ = uint8_t(1 - phase_);
    update();
}

void tClapControl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Repeated key-downs count too: the screen decides what to do with them.
    if (ClapDown)
        ClapDown(0, NowMs(), 0);
}

void tClapControl::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // Held keys repeat as release-press pairs here; only the real release ends the clap.
    if (event->isAutoRepeat())
        return;
    if (ClapUp)
        ClapUp(false, NowMs());
}

// Any mouse button starts a clap.
void tClapControl::mousePressEvent(QMouseEvent*)
{
    if (ClapDown)
        ClapDown(0, NowMs(), 0);
}

void tClapControl::mouseReleaseEvent(QMouseEvent*)
{
    if (ClapUp)
        ClapUp(false, NowMs());
}

// Repaints on focus changes so the dotted focus frame appears or goes, and focusRect_ follows.
void tClapControl::focusInEvent(QFocusEvent*) { update(); }
void tClapControl::focusOutEvent(QFocusEvent*) { update(); }

namespace {

// One open hand, fingers up, palm facing the viewer, in a 20 x 30 box at the origin.
QPainterPath HandPath()
{
    QPainterPath hand;
    hand.addRoundedRect(QRectF(2, 13, 15, 15), 6, 6);       // palm
    hand.addRoundedRect(QRectF(2.5, 4, 3.4, 13), 1.7, 1.7); // fingers
    hand.addRoundedRect(QRectF(6.4, 1.5, 3.4, 15), 1.7, 1.7);
    hand.addRoundedRect(QRectF(10.3, 2.5, 3.4, 14), 1.7, 1.7);
    hand.addRoundedRect(QRectF(14.0, 6, 3.2, 11), 1.6, 1.6);
    // The thumb is built around the origin, turned 40 degrees and moved to (17, 19), the lower
    // right edge of the palm.
    QTransform thumb;
    thumb.translate(17, 19);
    thumb.rotate(-40);
    QPainterPath t;
    t.addRoundedRect(QRectF(-1.7, -8, 3.6, 10), 1.8, 1.8);
    hand.addPath(thumb.map(t));
    // Merges the overlapping rectangles into one outline, so the pen draws only the hand's edge
    // and no lines where fingers cross the palm.
    return hand.simplified();
}

void DrawHand(QPainter& p, const QPointF& at, qreal angle, bool mirrored, const QColor& skin)
{
    p.save();
    p.translate(at);
    p.rotate(angle);
    if (mirrored)
        p.scale(-1, 1);
    // This shift runs first on the points: the centre (10, 15) of the 20 x 30 hand lands on `at`,
    // so rotating and mirroring turn the hand about its own centre.
    p.translate(-10, -15);
    QLinearGradient g(0, 0, 20, 30);
    g.setColorAt(0, skin.lighter(112));
    g.setColorAt(1, skin.darker(108));
    p.setPen(QPen(skin.darker(160), 1.0));
    p.setBrush(g);
    p.drawPath(HandPath());
    p.restore();
}

} // namespace

void tClapControl::DrawClapPicture(QPainter& p, const QRect& r, int picture)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(r.topLeft());
    // Maps a 45 x 44 drawing grid onto r, so the same picture fits any rectangle.
    p.scale(r.width() / 45.0, r.height() / 44.0);
    // The pad: a round button, lit while pressed.
    const bool pressed = picture == 5 || picture == 6;
    QLinearGradient pad(0, 2, 0, 42);
    pad.setColorAt(0, pressed ? QColor(0xFF, 0xE7, 0xA8) : QColor(0xF4, 0xF6, 0xF9));
    pad.setColorAt(1, pressed ? QColor(0xF2, 0xB9, 0x4C) : QColor(0xD5, 0xDB, 0xE3));
    p.setPen(QPen(pressed ? QColor(0xB8, 0x7A, 0x12) : QColor(0x8C, 0x96, 0xA4), 1.2));
    p.setBrush(pad);
    p.drawEllipse(QRectF(1.5, 1.5, 42, 41));
    const QColor skin(0xF1, 0xC2, 0x9A);
    if (!pressed) {
        DrawHand(p, QPointF(12.5, 24), -16, false, skin);
        DrawHand(p, QPointF(32.5, 24), 16, true, skin);
    } else {
        // A pressed pose tilts both hands the same way: picture 5 gives the left hand 6 degrees
        // and the right -22; picture 6 gives 22 and -6.
        const qreal tilt = picture == 5 ? -8 : 8;
        DrawHand(p, QPointF(15.5, 24), 14 + tilt, false, skin);
        DrawHand(p, QPointF(29.5, 24), -14 + tilt, true, skin);
        // The clap: short strokes around the meeting hands, on the side of the pose.
        p.setPen(QPen(QColor(0xC2, 0x4A, 0x1A), 1.6, Qt::SolidLine, Qt::RoundCap));
        // The strokes sit on the side the hands lean to: picture 5 puts them at x 7.5 reaching
        // left, picture 6 at x 37.5 reaching right.
        const qreal side = picture == 5 ? -1 : 1;
        const qreal cx = 22.5 + side * 15;
        p.drawLine(QPointF(cx, 12), QPointF(cx + side * 4, 9));
        p.drawLine(QPointF(cx + side * 1.5, 19), QPointF(cx + side * 6, 19));
        p.drawLine(QPointF(cx, 26), QPointF(cx + side * 4, 29));
    }
    p.restore();
}

void tClapControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient bg(0, 0, 0, height());
    bg.setColorAt(0, palette().color(QPalette::Window).lighter(104));
    bg.setColorAt(1, palette().color(QPalette::Window));
    p.fillRect(rect(), bg);
    DrawClapPicture(p, QRect(QPoint(2, 0), QPoint(47, 44)), PictureIndex());
    if (hasFocus()) {
        // The frame leaves out the bottom 4 rows; the rectangle is drawn one pixel smaller so its
        // 1-pixel pen stays inside the widget.
        focusRect_ = rect().adjusted(0, 0, 0, -4);
        p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(focusRect_.adjusted(0, 0, -1, -1));
    } else {
        focusRect_ = QRect();
    }
}

} // namespace kv
