#include "shell/widgets/clock_label.h"
#include "shell/widgets/x_window_picture.h"

#include <QAccessible>
#include <QBackingStore>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace kv {

TClockLabel::TClockLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void TClockLabel::SetTime(const QString& text)
{
    if (text == time_)
        return;
    const bool sameSize = text.size() == time_.size();
    time_ = text;
    if (!sameSize) {
        // As wide as the widest time of as many characters: each digit as wide as the widest digit.
        const QFontMetrics metrics(font());
        QChar widestDigit = QLatin1Char('0');
        for (char d = '1'; d <= '9'; ++d)
            if (metrics.horizontalAdvance(QLatin1Char(d)) > metrics.horizontalAdvance(widestDigit))
                widestDigit = QLatin1Char(d);
        QString widest = text;
        for (QChar& c : widest)
            if (c.isDigit())
                c = widestDigit;
        const QMargins margins = contentsMargins();
        setFixedSize(metrics.horizontalAdvance(widest) + margins.left() + margins.right() + 2,
                     metrics.height() + margins.top() + margins.bottom());
    }
    if (sameSize && DrawInPlace())
        return;
    setText(text);
    update(); // the label's text may have stayed behind while the clock was drawn in place
}

void TClockLabel::Clear()
{
    time_.clear();
    clear();
    update();
}

bool TClockLabel::DrawInPlace()
{
    if (background_.isNull() || !isVisible() || !updatesEnabled() || QAccessible::isActive())
        return false;
    QWidget* top = window();
    QBackingStore* store = top->backingStore();
    QWindow* handle = top->windowHandle();
    if (!store || !handle || !handle->isExposed() || visibleRegion() != QRegion(rect()))
        return false;
    const QRect at(mapTo(top, QPoint(0, 0)), size());
    if (!QRect(QPoint(0, 0), store->size()).contains(at))
        return false;
    store->beginPaint(at);
    {
        QPainter painter(store->paintDevice());
        painter.translate(at.topLeft());
        painter.drawImage(0, 0, background_);
        DrawText(painter);
    }
    store->endPaint();
    const auto* picture = dynamic_cast<const QImage*>(store->paintDevice());
    if (!picture || !PutOnXWindow(handle, *picture, at))
        store->flush(at, handle);
    return true;
}

void TClockLabel::paintEvent(QPaintEvent*)
{
    if (copying_)
        return; // the copy of what lies beneath holds no clock
    QPainter painter(this);
    if (!background_.isNull()) {
        painter.drawImage(0, 0, background_);
    } else if (!copyAsked_) {
        // This time the window has painted beneath the clock; the copy is made once that is on the
        // screen.
        copyAsked_ = true;
        QTimer::singleShot(0, this, [this] {
            copyAsked_ = false;
            CopyBackground();
        });
    }
    DrawText(painter);
}

void TClockLabel::DrawText(QPainter& painter)
{
    const QString& shown = time_;
    if (shown.isEmpty())
        return;
    const QRect area = contentsRect();
    const QFontMetricsF metrics(font());
    const QColor colour = palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole());
    const qreal dpr = painter.device()->devicePixelRatioF();
    if (colour != charactersColour_ || dpr != charactersRatio_) {
        characters_.clear();
        charactersColour_ = colour;
        charactersRatio_ = dpr;
    }
    // Whole pixels: the pictures are laid down as they were drawn, without filtering.
    qreal x = area.left();
    const qreal baseline = std::round(area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent());
    for (const QChar c : shown) {
        const Character& character = CharacterPicture(c, metrics, colour, dpr);
        painter.drawImage(QPointF(std::round(x) + character.offset.x(), baseline + character.offset.y()),
                          character.picture);
        x += character.advance;
    }
}

const TClockLabel::Character& TClockLabel::CharacterPicture(QChar c, const QFontMetricsF& metrics, const QColor& colour,
                                                            qreal dpr)
{
    auto it = characters_.find(c);
    if (it != characters_.end())
        return *it;
    // The character's ink, with a pixel to spare on each side for its antialiased edge.
    const QRect ink = metrics.boundingRect(c).toAlignedRect().adjusted(-1, -1, 1, 1);
    Character character;
    character.offset = ink.topLeft();
    character.advance = metrics.horizontalAdvance(c);
    character.picture = QImage(ink.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    character.picture.setDevicePixelRatio(dpr);
    character.picture.fill(Qt::transparent);
    QPainter painter(&character.picture);
    painter.setFont(font());
    painter.setPen(colour);
    painter.drawText(QPointF(-ink.left(), -ink.top()), QString(c));
    painter.end();
    return *characters_.insert(c, std::move(character));
}

void TClockLabel::CopyBackground()
{
    QWidget* top = window();
    if (!isVisible() || !top->isVisible() || size().isEmpty())
        return;
    // A move or a resize of anything the clock lies in may change what lies beneath it.
    for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        w->removeEventFilter(this);
        w->installEventFilter(this);
    }
    const qreal dpr = devicePixelRatioF();
    QPixmap copy(size() * dpr);
    copy.setDevicePixelRatio(dpr);
    copy.fill(Qt::transparent);
    copying_ = true;
    top->render(&copy, QPoint(), QRegion(QRect(mapTo(top, QPoint(0, 0)), size())),
                QWidget::DrawWindowBackground | QWidget::DrawChildren);
    copying_ = false;
    // Laid down as it is, without blending: what lies beneath the clock is opaque.
    background_ = copy.toImage().convertToFormat(QImage::Format_RGB32);
    // The clock paints every pixel of itself now: what lies beneath is not painted again.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void TClockLabel::ForgetBackground()
{
    if (background_.isNull())
        return;
    background_ = QImage();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    update();
}

void TClockLabel::resizeEvent(QResizeEvent* event)
{
    ForgetBackground();
    QLabel::resizeEvent(event);
}

void TClockLabel::moveEvent(QMoveEvent* event)
{
    ForgetBackground();
    QLabel::moveEvent(event);
}

void TClockLabel::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FontChange:
        characters_.clear();
        ForgetBackground();
        break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::ActivationChange:
    case QEvent::EnabledChange:
        ForgetBackground();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

bool TClockLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        ForgetBackground();
    return QLabel::eventFilter(watched, event);
}

} // namespace kv
