#include "shell/widgets/clock_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace kv {

TClockLabel::TClockLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void TClockLabel::SetTime(const QString& text)
{
    const QString shown = this->text();
    if (text == shown)
        return;
    if (text.size() != shown.size()) {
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
    setText(text);
}

void TClockLabel::paintEvent(QPaintEvent*)
{
    if (copying_)
        return; // the copy of what lies beneath holds no clock
    QPainter painter(this);
    if (!background_.isNull()) {
        painter.drawPixmap(0, 0, background_);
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
    const QString shown = text();
    if (shown.isEmpty())
        return;
    const QRect area = contentsRect();
    const QFontMetricsF metrics(font());
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
    qreal x = area.left();
    const qreal y = area.top() + (area.height() - metrics.height()) / 2;
    for (const QChar c : shown) {
        auto it = characters_.find(c);
        if (it == characters_.end()) {
            QStaticText character{QString(c)};
            character.setTextFormat(Qt::PlainText);
            character.prepare(QTransform(), font());
            it = characters_.insert(c, character);
            advances_.insert(c, metrics.horizontalAdvance(c));
        }
        painter.drawStaticText(QPointF(x, y), *it);
        x += advances_.value(c);
    }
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
    background_ = copy;
    // The clock paints every pixel of itself now: what lies beneath is not painted again.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void TClockLabel::ForgetBackground()
{
    if (background_.isNull())
        return;
    background_ = QPixmap();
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
        advances_.clear();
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
