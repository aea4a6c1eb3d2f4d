#pragma once
// The frames around an instrument (the boxes beside the piano's keys or the fretboard) draw nothing
// of their own: the instrument paints them whenever they are asked to paint.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

class QPainter;

namespace kv {

class TFramePainter : public QObject {
public:
    // Paints frame number `frame` (its place in the frames given) into a box of the given size.
    using PaintFrame = std::function<void(QPainter& p, int frame, int width, int height)>;
    // Paints the frames (null: no frame at that place) until it goes.
    TFramePainter(const std::array<QWidget*, 4>& frames, PaintFrame paint);
    ~TFramePainter() override;
    TFramePainter(const TFramePainter&) = delete;
    TFramePainter& operator=(const TFramePainter&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<QPointer<QWidget>, 4> frames_;
    PaintFrame paint_;
};

// The frames of an instrument (null: no frame at that place) painted by its PaintFrame.
template <typename Instrument>
std::unique_ptr<TFramePainter> PaintFramesOf(const Instrument& instrument, const std::array<QWidget*, 4>& frames)
{
    return std::make_unique<TFramePainter>(frames, [&instrument](QPainter& p, int frame, int width, int height) {
        instrument.PaintFrame(p, frame, width, height);
    });
}

// Moves the boxes that exist (an instrument's own box and its frames) to their rectangles.
void PlaceBoxes(std::initializer_list<std::pair<QWidget*, QRect>> boxes);

} // namespace kv
