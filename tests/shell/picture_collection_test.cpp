// The main window's pictures: every number a screen asks for is drawn, at 1x and 2x, and the two
// rhythm marks can be told apart.
#include "shell/widgets/picture_collection.h"

#include <QImage>
#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(PictureCollection, EveryPictureTheScreensUseIsDrawnSharplyAtOneAndTwoTimes)
{
    for (int index : {10, 11, 12, 19, 24, 25, 26, 27, 28, 29, 30}) {
        SCOPED_TRACE(index);
        const QSize size = CollectionPictureSize(index);
        ASSERT_FALSE(size.isEmpty());
        for (qreal dpr : {1.0, 2.0}) {
            const QPixmap p = CollectionPicture(index, dpr);
            ASSERT_FALSE(p.isNull());
            EXPECT_EQ(p.size(), size * dpr) << "drawn at the device's resolution, not scaled up";
            EXPECT_EQ(p.deviceIndependentSize().toSize(), size);
            const QImage image = p.toImage();
            int opaque = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    opaque += qAlpha(image.pixel(x, y)) > 200 ? 1 : 0;
            EXPECT_GT(opaque, 0) << "the picture is not empty";
        }
    }
    EXPECT_TRUE(CollectionPicture(13, 1).isNull()); // the feedback faces are drawn by the screens
    EXPECT_TRUE(CollectionPicture(99, 1).isNull());
}

TEST(PictureCollection, AMissedMarkIsRedAndAFoundMarkGreen)
{
    const QColor missed = CollectionPicture(24, 1).toImage().pixelColor(5, 2);
    const QColor found = CollectionPicture(25, 1).toImage().pixelColor(5, 2);
    EXPECT_GT(missed.red(), missed.green());
    EXPECT_GT(found.green(), found.red());
}

TEST(PictureCollection, TheProgressBarFillsAreFlatSidewaysSoTheyStretch)
{
    for (int index : {28, 29, 30}) {
        const QImage image = CollectionPicture(index, 1).toImage();
        for (int y = 0; y < image.height(); ++y)
            EXPECT_EQ(image.pixel(0, y), image.pixel(image.width() - 1, y)) << index << " row " << y;
    }
    // Below half the fill is another colour than at half or more.
    EXPECT_NE(CollectionPicture(28, 1).toImage().pixel(4, 7), CollectionPicture(30, 1).toImage().pixel(4, 7));
}

TEST(PictureCollection, BackgroundsCoverTheirTiles)
{
    for (qreal dpr : {1.0, 2.0}) {
        const QImage top = BackgroundTopPicture(dpr).toImage();
        const QImage tile = BackgroundTilePicture(dpr).toImage();
        EXPECT_EQ(BackgroundTopPicture(dpr).deviceIndependentSize().toSize().height(), 49);
        for (const QImage* image : {&top, &tile})
            for (const QPoint pt : {QPoint(0, 0), QPoint(image->width() - 1, image->height() - 1)})
                EXPECT_EQ(qAlpha(image->pixel(pt)), 255);
    }
}

} // namespace
} // namespace kv
