#include "engine/later_icon.h"

#include <QIconEngine>
#include <QPainter>

namespace kv {

namespace {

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
        if (drawn_.isNull())
            drawn_ = QIcon(draw_());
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
