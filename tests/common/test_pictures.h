#pragma once
// Pictures drawn by the tests: kept for a look by eye when KV_TEST_PICTURES=<folder> names where, and
// read for the ink they carry.
#include <QDir>
#include <QImage>
#include <QRect>
#include <QString>

namespace kv::test {

// The path to keep a file of this name under, or an empty string when no pictures are asked for.
inline QString PicturePath(const QString& fileName)
{
    const QString folder = qEnvironmentVariable("KV_TEST_PICTURES");
    if (folder.isEmpty())
        return {};
    QDir().mkpath(folder);
    return QDir(folder).filePath(fileName);
}

// Keeps the image as <folder>/<fileName> when pictures are asked for.
inline void KeepPicture(const QImage& image, const QString& fileName)
{
    if (const QString path = PicturePath(fileName); !path.isEmpty())
        image.save(path);
}

// Pixels in the area darker than `gray` (0..255), leaving out rows dark all across it: staff and
// ledger lines.
inline int InkOffLines(const QImage& image, QRect area, int gray = 110)
{
    area = area.intersected(image.rect());
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int row = 0;
        for (int x = area.left(); x <= area.right(); ++x)
            row += qGray(image.pixel(x, y)) < gray ? 1 : 0;
        if (row < area.width())
            ink += row;
    }
    return ink;
}

} // namespace kv::test
