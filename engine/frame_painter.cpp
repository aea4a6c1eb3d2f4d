/*
 * Lets up to four frame widgets be painted by a callback. The painter filters their events and, on
 * each paint event, hands the callback a painter on that frame with its index and size. QPointer
 * turns a destroyed frame into null, so neither painting nor the destructor touches it.
 */
#include "engine/frame_painter.h"

#include <QEvent>
#include <QPainter>

#include <utility>

namespace kv {

TFramePainter::TFramePainter(const std::array<QWidget*, 4>& frames, PaintFrame paint)
    : paint_(std::move(paint))
{
    for (size_t i = 0; i < frames.size(); ++i) {
        frames_[i] = frames[i];
        if (frames[i])
            frames[i]->installEventFilter(this);
    }
}

TFramePainter::~TFramePainter()
{
    // Frames may outlive their instrument; they must stop asking it to paint.
    for (const QPointer<QWidget>& w : frames_)
        if (w)
            w->removeEventFilter(this);
}

bool TFramePainter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Paint)
        return false;
    for (size_t i = 0; i < frames_.size(); ++i)
        if (frames_[i] && frames_[i] == watched) {
            QPainter p(frames_[i]);
            paint_(p, int(i), frames_[i]->width(), frames_[i]->height());
            // Consuming the event keeps the frame's own paint handler from running.
            return true;
        }
    return false;
}

void PlaceBoxes(std::initializer_list<std::pair<QWidget*, QRect>> boxes)
{
    for (const auto& [box, rect] : boxes)
        if (box)
            box->setGeometry(rect);
}

} // namespace kv
