// An icon drawn when first shown: its size is known without drawing, and what it shows is the picture.
#include "engine/later_icon.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(LaterIcon, IsDrawnOnItsFirstUseOnceAndShowsThePicture)
{
    int drawn = 0;
    const QIcon icon = LaterIcon(QSize(30, 20), [&] {
        ++drawn;
        QPixmap pm(30, 20);
        pm.fill(QColor(10, 120, 200));
        return pm;
    });
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.actualSize(QSize(48, 48)), QSize(30, 20));
    EXPECT_EQ(icon.actualSize(QSize(15, 15)), QSize(15, 10));
    EXPECT_EQ(drawn, 0); // a button's size asks no picture
    const QImage shown = icon.pixmap(QSize(30, 20)).toImage();
    EXPECT_EQ(shown.size(), QSize(30, 20));
    EXPECT_EQ(shown.pixelColor(15, 10), QColor(10, 120, 200));
    QImage painted(30, 20, QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::white);
    QPainter p(&painted);
    icon.paint(&p, QRect(0, 0, 30, 20));
    p.end();
    EXPECT_EQ(painted.pixelColor(15, 10), QColor(10, 120, 200));
    EXPECT_EQ(drawn, 1);
    // Greyed, as for a command that cannot be chosen: grey and faint, drawn from the same picture.
    const QImage greyed = icon.pixmap(QSize(30, 20), QIcon::Disabled).toImage();
    const QColor g = greyed.pixelColor(15, 10);
    EXPECT_EQ(g.red(), g.green());
    EXPECT_EQ(g.green(), g.blue());
    EXPECT_GT(g.alpha(), 0);
    EXPECT_LE(g.alpha(), 255 * 3 / 10);
    EXPECT_EQ(drawn, 1);
}

} // namespace
} // namespace kv
