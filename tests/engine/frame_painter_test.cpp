// The frames around the piano's keys and the fretboard are painted by their instrument: a frame asked
// to paint shows what the instrument's PaintFrame draws for its number, and once the instrument has
// gone the frame paints nothing more of it.
#include "engine/frame_painter.h"

#include <array>
#include <memory>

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

struct Frames {
    QWidget parent;
    std::array<QWidget*, 4> boxes{};
    explicit Frames(const std::array<QRect, 4>& places)
    {
        parent.resize(1200, 400);
        for (size_t i = 0; i < boxes.size(); ++i) {
            boxes[i] = new QWidget(&parent);
            boxes[i]->setGeometry(places[i]);
        }
    }
};

TEST(FramePainter, ThePianosFramesShowWhatThePianoPaints)
{
    auto piano = std::make_unique<tPiano>();
    piano->ArrangeKeyboard(496, 200, 0, 0);
    Frames f({piano->TopRect, piano->LeftRect, piano->RightRect, piano->BottomRect});
    piano->TopFrame = f.boxes[0];
    piano->LeftFrame = f.boxes[1];
    piano->RightFrame = f.boxes[2];
    piano->BottomFrame = f.boxes[3];
    const QImage empty = Shown(*f.boxes[1]);
    piano->HookPaintHandlers();
    piano->HookPaintHandlers(); // hooked again (a new layout): painted once, as before
    const auto paint = [&](QPainter& p, int frame, int w, int h) { piano->PaintFrame(p, frame, w, h); };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Shown(*f.boxes[size_t(i)]), Drawn(*f.boxes[size_t(i)], i, paint)) << "frame " << i;
    EXPECT_NE(Shown(*f.boxes[1]), empty);
    piano.reset();
    EXPECT_EQ(Shown(*f.boxes[1]), empty) << "a frame still paints a piano that has gone";
}

TEST(FramePainter, TheFretboardsFramesShowWhatTheGuitarPaints)
{
    SetGuitarTuning(0);
    auto guitar = std::make_unique<tGuitar>();
    guitar->ArrangeFretboard(0, 654, 150, 0);
    Frames f({QRect(), guitar->LeftRect, guitar->RightRect, guitar->BottomRect});
    guitar->LeftFrame = f.boxes[1];
    guitar->RightFrame = f.boxes[2];
    guitar->BottomFrame = f.boxes[3];
    const QImage empty = Shown(*f.boxes[3]);
    guitar->HookPaintHandlers();
    const auto paint = [&](QPainter& p, int frame, int w, int h) { guitar->PaintFrame(p, frame, w, h); };
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(Shown(*f.boxes[size_t(i)]), Drawn(*f.boxes[size_t(i)], i, paint)) << "frame " << i;
    EXPECT_NE(Shown(*f.boxes[3]), empty);
    guitar.reset();
    EXPECT_EQ(Shown(*f.boxes[3]), empty) << "a frame still paints a guitar that has gone";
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
