#pragma once
// Writes a rendered instrument picture when KV_RENDER_DIR names a folder (for looking at them).
#include <QDir>
#include <QImage>
#include <QString>

namespace kv::testing {

inline void SaveRender(const QImage& image, const QString& name)
{
    const QByteArray dir = qgetenv("KV_RENDER_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    image.save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

// Whether two colours are within tol of each other in every channel.
inline bool Near(QColor a, QColor b, int tol)
{
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

} // namespace kv::testing
