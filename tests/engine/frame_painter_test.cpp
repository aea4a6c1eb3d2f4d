// The frames around the piano's keys and the fretboard are painted by their instrument: a frame asked
// to paint shows what the instrument's PaintFrame draws for its number, and once the instrument has
// gone the frame paints nothing more of it.
#include "engine/frame_painter.h"

#include <array>
#include <memory>
#include <utility>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include "engine/guitar.h"
#include "engine/piano.h"
#include "engine/tunings.h"

namespace kv {
namespace {

// What a frame shows when it is asked to paint.
QImage Shown(QWidget& frame) { return frame.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

// What paint draws for frame number `frame` into a box of the frame's size.
template <typename Paint> QImage Drawn(const QWidget& box, int frame, Paint paint)
{
    QImage img(box.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paint(p, frame, box.width(), box.height());
    return img;
}

// Frames placed at rects (an empty rect: no frame at that place) are given to the instrument by
// attach and hooked; each frame then shows what the instrument's PaintFrame draws for its number, and
// none shows anything of the instrument once it has gone.
template <typename Instrument, typename Attach>
void CheckFrames(std::unique_ptr<Instrument> instrument, const std::array<QRect, 4>& rects, Attach attach)
{
    QWidget parent;
    parent.resize(1200, 400);
    std::array<QWidget*, 4> frames{};
    for (size_t i = 0; i < frames.size(); ++i)
        if (!rects[i].isEmpty()) {
            frames[i] = new QWidget(&parent);
            frames[i]->setGeometry(rects[i]);
        }
    attach(*instrument, frames);
    const QImage empty = Shown(*frames[3]);
    instrument->HookPaintHandlers();
    instrument->HookPaintHandlers(); // hooked again (a new layout): painted once, as before
    const auto paint = [&](QPainter& p, int frame, int w, int h) { instrument->PaintFrame(p, frame, w, h); };
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i]) {
            EXPECT_EQ(Shown(*frames[i]), Drawn(*frames[i], int(i), paint)) << "frame " << i;
        }
    EXPECT_NE(Shown(*frames[3]), empty);
    instrument.reset();
    EXPECT_EQ(Shown(*frames[3]), empty) << "a frame still paints an instrument that has gone";
}

TEST(FramePainter, ThePianosFramesShowWhatThePianoPaints)
{
    auto piano = std::make_unique<tPiano>();
    piano->ArrangeKeyboard(496, 200, 0, 0);
    const std::array<QRect, 4> rects = {piano->TopRect, piano->LeftRect, piano->RightRect, piano->BottomRect};
    CheckFrames(std::move(piano), rects, [](tPiano& p, const std::array<QWidget*, 4>& f) {
        p.TopFrame = f[0];
        p.LeftFrame = f[1];
        p.RightFrame = f[2];
        p.BottomFrame = f[3];
    });
}

TEST(FramePainter, TheFretboardsFramesShowWhatTheGuitarPaints)
{
    SetGuitarTuning(0);
    auto guitar = std::make_unique<tGuitar>();
    guitar->ArrangeFretboard(0, 654, 150, 0);
    const std::array<QRect, 4> rects = {QRect(), guitar->LeftRect, guitar->RightRect, guitar->BottomRect};
    CheckFrames(std::move(guitar), rects, [](tGuitar& g, const std::array<QWidget*, 4>& f) {
        g.LeftFrame = f[1];
        g.RightFrame = f[2];
        g.BottomFrame = f[3];
    });
}

// A frame that goes before its painter leaves nothing behind that the painter would touch.
TEST(FramePainter, AFrameMayGoFirst)
{
    QWidget parent;
    auto* frame = new QWidget(&parent);
    frame->resize(20, 20);
    int painted = 0;
    auto painter = std::make_unique<TFramePainter>(std::array<QWidget*, 4>{nullptr, frame, nullptr, nullptr},
                                                   [&](QPainter&, int, int, int) { ++painted; });
    frame->grab();
    EXPECT_EQ(painted, 1);
    delete frame;
    painter.reset();
    EXPECT_EQ(painted, 1);
}

} // namespace
} // namespace kv
