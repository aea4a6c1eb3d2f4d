/*
 * Tests the clap pad widget: mouse presses and releases and the space bar reach its ClapDown and
 * ClapUp callbacks, stamped with the virtual clock's time. Pressing alternates two pictures, and a
 * dotted focus frame appears only while the pad has the focus. The fixture creates the pad as a
 * child of a plain screen widget and records every callback into calls_. Each test drives input
 * through Qt's event delivery and compares the recorded sequence.
 */
#include "engine/clap_pad.h"

#include <vector>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include "common/test_pictures.h"
#include "platform/clock.h"

namespace kv {
namespace {

// One recorded callback; the defaulted == lets a whole sequence be checked with one EXPECT_EQ.
struct Call {
    char kind; // 'd' down, 'u' up
    int64_t time;
    bool operator==(const Call&) const = default;
};

class ClapPad : public ::testing::Test {
protected:
    void SetUp() override
    {
        pad_ = new tClapControl(&screen_);
        // Every clap from this pad must report source 0 and velocity 0, so only the kind and the
        // time are kept.
        pad_->ClapDown = [this](int source, int64_t time, int velocity) {
            EXPECT_EQ(source, 0);
            EXPECT_EQ(velocity, 0);
            calls_.push_back({'d', time});
        };
        // The pad's releases are never silent.
        pad_->ClapUp = [this](bool silent, int64_t time) {
            EXPECT_FALSE(silent);
            calls_.push_back({'u', time});
        };
    }
    // sendEvent delivers at once, so calls_ is up to date when Key returns.
    void Key(QEvent::Type type, int key, bool repeat)
    {
        QKeyEvent e(type, key, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(pad_, &e);
    }

    VirtualClock clock_;
    QWidget screen_;
    tClapControl* pad_ = nullptr;
    std::vector<Call> calls_;
};

TEST_F(ClapPad, MouseClapsCarryTheClockTime)
{
    // The pad sits at x 8 with a 50 by 49 size in its parent, so the clicks at (20, 20) and (5, 5)
    // fall inside it.
    EXPECT_EQ(pad_->geometry(), QRect(8, 0, 50, 49));
    clock_.Advance(1234);
    QTest::mousePress(pad_, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    clock_.Advance(66);
    QTest::mouseRelease(pad_, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    clock_.Advance(500);
    QTest::mousePress(pad_, Qt::RightButton, Qt::NoModifier, QPoint(5, 5)); // any button claps
    // Times follow the clock: press at 1234, release at 1234 + 66 = 1300, second press at 1300 +
    // 500 = 1800.
    EXPECT_EQ(calls_, (std::vector<Call>{{'d', 1234}, {'u', 1300}, {'d', 1800}}));
}

TEST_F(ClapPad, SpaceBarClapsEveryKeyDownAndOnlyTheRealRelease)
{
    clock_.Advance(100);
    Key(QEvent::KeyPress, Qt::Key_Space, false);
    clock_.Advance(30);
    Key(QEvent::KeyRelease, Qt::Key_Space, true); // auto-repeat arrives as release + press
    Key(QEvent::KeyPress, Qt::Key_Space, true);
    clock_.Advance(30);
    Key(QEvent::KeyRelease, Qt::Key_Space, false);
    Key(QEvent::KeyPress, Qt::Key_A, false); // other keys do nothing here
    Key(QEvent::KeyRelease, Qt::Key_A, false);
    // Both presses clap (100, and 130 for the repeat); the repeat's release is dropped, so the
    // only release is the real one at 160.
    EXPECT_EQ(calls_, (std::vector<Call>{{'d', 100}, {'d', 130}, {'u', 160}}));
}

TEST_F(ClapPad, PressesAlternateTheTwoPoses)
{
    EXPECT_EQ(pad_->PictureIndex(), 7);
    std::vector<int> shown;
    for (int i = 0; i < 3; ++i) {
        pad_->SetPressed(true);
        shown.push_back(pad_->PictureIndex());
        pad_->SetPressed(false);
        EXPECT_EQ(pad_->PictureIndex(), 7);
    }
    // Idle shows picture 7; successive presses show 5, 6, 5.
    EXPECT_EQ(shown, (std::vector<int>{5, 6, 5}));
}

TEST_F(ClapPad, PicturesDifferAndTheFocusFrameFollowsTheFocus)
{
    QImage pictures(3 * 90, 88, QImage::Format_ARGB32);
    pictures.fill(Qt::white);
    QPainter p(&pictures);
    for (int i = 0; i < 3; ++i)
        tClapControl::DrawClapPicture(p, QRect(i * 90, 0, 90, 88), 5 + i);
    p.end();
    test::KeepPicture(pictures, "clap_pad_pictures.png");
    // Each picture is cut from its own 90 by 88 cell and compared with the other two.
    const QImage a = pictures.copy(0, 0, 90, 88), b = pictures.copy(90, 0, 90, 88), c = pictures.copy(180, 0, 90, 88);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(b, c);

    // The focus frame: the pad's rectangle less 4 pixels at the bottom, dotted, while the pad has the
    // focus; none without it.
    screen_.show();
    // A widget can take the focus only once its window is active, so the test waits up to 2000 ms
    // for that.
    QApplication::setActiveWindow(&screen_);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen_, 2000));
    pad_->setFocus();
    ASSERT_TRUE(pad_->hasFocus());
    const QImage focused = pad_->grab().toImage();
    // The pad's 50 by 49 less 4 pixels at the bottom gives 50 by 45.
    EXPECT_EQ(pad_->FocusRect(), QRect(0, 0, 50, 45));
    pad_->clearFocus();
    ASSERT_FALSE(pad_->hasFocus());
    const QImage unfocused = pad_->grab().toImage();
    EXPECT_TRUE(pad_->FocusRect().isNull());
    // The frame's left edge is drawn (dotted: some of its pixels are the text colour) and is gone
    // with the focus.
    const qreal scale = focused.devicePixelRatio();
    const QColor ink = pad_->palette().color(QPalette::WindowText);
    int inFocused = 0, inUnfocused = 0;
    // Column 0, rows 2 to 42, is sampled and scaled by the device pixel ratio because grab()
    // returns device pixels. A dotted edge needs only more than 10 ink pixels, not all 41.
    for (int y = 2; y < 43; ++y) {
        inFocused += focused.pixelColor(0, int(y * scale)) == ink;
        inUnfocused += unfocused.pixelColor(0, int(y * scale)) == ink;
    }
    EXPECT_GT(inFocused, 10);
    EXPECT_EQ(inUnfocused, 0);
}

} // namespace
} // namespace kv
