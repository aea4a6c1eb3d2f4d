#include "engine/later_icon.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>

namespace kv {

namespace {

// The picture of a command that cannot be chosen: grey and faint, as a menu greys its text. (The
// style's own greyed picture keeps a dark picture dark, so a black note on a tool bar looked as if
// it could be chosen.)
QPixmap Greyed(const QPixmap& picture)
{
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(line[x]);
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 3 / 10);
        }
    }
    QPixmap greyed = QPixmap::fromImage(image);
    greyed.setDevicePixelRatio(picture.devicePixelRatio());
    return greyed;
}

class LaterPictureEngine : public QIconEngine {
public:
    LaterPictureEngine(QSize size, std::function<QPixmap()> draw)
        : size_(size)
        , draw_(std::move(draw))
    { }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Drawn().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Drawn().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        QSize s = size_;
        if (s.width() > size.width() || s.height() > size.height())
            s.scale(size, Qt::KeepAspectRatio);
        return s;
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {size_}; }
    QIconEngine* clone() const override { return new LaterPictureEngine(*this); }

private:
    const QIcon& Drawn()
    {
        if (drawn_.isNull()) {
            const QPixmap picture = draw_();
            drawn_ = QIcon(picture);
            const QPixmap greyed = Greyed(picture);
            drawn_.addPixmap(greyed, QIcon::Disabled, QIcon::Off);
            drawn_.addPixmap(greyed, QIcon::Disabled, QIcon::On);
        }
        return drawn_;
    }
    QSize size_;
    std::function<QPixmap()> draw_;
    QIcon drawn_;
};

} // namespace

QIcon LaterIcon(QSize size, std::function<QPixmap()> draw)
{
    return QIcon(new LaterPictureEngine(size, std::move(draw)));
}

} // namespace kv
