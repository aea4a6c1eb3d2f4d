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
#include <cstring>

namespace kv {

namespace {

// A premultiplied pixel laid over an opaque one.
quint32 Over(quint32 top, quint32 beneath)
{
    const quint32 clear = 255 - qAlpha(top);
    if (clear == 255)
        return beneath;
    auto part = [clear](quint32 value) {
        const quint32 t = value * clear + 128;
        return (t + (t >> 8)) >> 8;
    };
    return 0xff000000u | ((qRed(top) + part(qRed(beneath))) << 16) | ((qGreen(top) + part(qGreen(beneath))) << 8)
        | (qBlue(top) + part(qBlue(beneath)));
}

} // namespace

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
    Compose();
    store->beginPaint(at);
    auto* picture = dynamic_cast<QImage*>(store->paintDevice());
    const bool whole = picture && picture->devicePixelRatio() == 1 && shown_.devicePixelRatio() == 1
        && (picture->format() == QImage::Format_RGB32 || picture->format() == QImage::Format_ARGB32_Premultiplied)
        && picture->rect().contains(at);
    if (whole) {
        // The clock's pixels are opaque: its rows replace the window's.
        const size_t rowBytes = size_t(at.width()) * 4;
        for (int y = 0; y < at.height(); ++y)
            std::memcpy(picture->scanLine(at.y() + y) + size_t(at.x()) * 4, shown_.constScanLine(y), rowBytes);
    } else {
        QPainter painter(store->paintDevice());
        painter.drawImage(at.topLeft(), shown_);
    }
    store->endPaint();
    if (!whole || !PutOnXWindow(handle, shown_, at.topLeft()))
        store->flush(at, handle);
    return true;
}

void TClockLabel::Compose()
{
    if (shown_.size() != background_.size() || shown_.devicePixelRatio() != background_.devicePixelRatio()) {
        shown_ = QImage(background_.size(), QImage::Format_RGB32);
        shown_.setDevicePixelRatio(background_.devicePixelRatio());
    }
    std::memcpy(shown_.bits(), background_.constBits(), size_t(shown_.sizeInBytes()));
    if (shown_.devicePixelRatio() != 1) {
        QPainter painter(&shown_);
        DrawText(painter);
        return;
    }
    // The characters' pictures laid over the copy by hand, at whole pixels, as a painter lays them.
    LayOut(1, [this](const Character& character, QPoint at) {
        const QImage& glyph = character.picture;
        const QRect part = QRect(at, glyph.size()) & shown_.rect();
        for (int y = part.top(); y <= part.bottom(); ++y) {
            const auto* from = reinterpret_cast<const quint32*>(glyph.constScanLine(y - at.y()))
                + (part.left() - at.x());
            auto* to = reinterpret_cast<quint32*>(shown_.scanLine(y)) + part.left();
            for (int x = 0; x < part.width(); ++x)
                to[x] = Over(from[x], to[x]);
        }
    });
}

void TClockLabel::paintEvent(QPaintEvent*)
{
    if (copying_)
        return; // the copy of what lies beneath holds no clock
    QPainter painter(this);
    if (!background_.isNull()) {
        Compose();
        painter.drawImage(0, 0, shown_);
        return;
    }
    if (!copyAsked_) {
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
    LayOut(painter.device()->devicePixelRatioF(),
           [&painter](const Character& character, QPoint at) { painter.drawImage(at, character.picture); });
}

template <typename Lay> void TClockLabel::LayOut(qreal dpr, Lay lay)
{
    const QString& shown = time_;
    if (shown.isEmpty())
        return;
    const QRect area = contentsRect();
    const QColor colour = palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole());
    if (colour != charactersColour_ || dpr != charactersRatio_) {
        characters_.clear();
        charactersColour_ = colour;
        charactersRatio_ = dpr;
    }
    if (characters_.isEmpty()) {
        const QFontMetricsF metrics(font());
        fontHeight_ = metrics.height();
        fontAscent_ = metrics.ascent();
    }
    // Whole pixels: the pictures are laid down as they were drawn, without filtering.
    qreal x = area.left();
    const int baseline = int(std::round(area.top() + (area.height() - fontHeight_) / 2 + fontAscent_));
    for (const QChar c : shown) {
        const Character& character = CharacterPicture(c, colour, dpr);
        lay(character, QPoint(int(std::round(x)), baseline) + character.offset);
        x += character.advance;
    }
}

const TClockLabel::Character& TClockLabel::CharacterPicture(QChar c, const QColor& colour, qreal dpr)
{
    auto it = characters_.find(c);
    if (it != characters_.end())
        return *it;
    const QFontMetricsF metrics(font());
    // The ten digits are drawn together when the first is wanted: one after another they cost a
    // fraction of what each would cost alone when it first shows, a second apart.
    QString wanted = QStringLiteral("0123456789");
    if (!wanted.contains(c))
        wanted += c;
    for (const QChar d : wanted) {
        if (characters_.contains(d))
            continue;
        // The character's ink, with a pixel to spare on each side for its antialiased edge.
        const QRect ink = metrics.boundingRect(d).toAlignedRect().adjusted(-1, -1, 1, 1);
        Character character;
        character.offset = ink.topLeft();
        character.advance = metrics.horizontalAdvance(d);
        character.picture = QImage(ink.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        character.picture.setDevicePixelRatio(dpr);
        character.picture.fill(Qt::transparent);
        QPainter painter(&character.picture);
        painter.setFont(font());
        painter.setPen(colour);
        painter.drawText(QPointF(-ink.left(), -ink.top()), QString(d));
        painter.end();
        characters_.insert(d, std::move(character));
    }
    return *characters_.find(c);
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
