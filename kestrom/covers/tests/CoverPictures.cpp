#include "CoverPictures.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

namespace testsupport {

QByteArray somePng(int seed)
{
    QImage image(48, 48, QImage::Format_RGB32);
    quint32 x = static_cast<quint32>(seed) * 2654435761u + 12345u;
    for (int row = 0; row < image.height(); ++row)
        for (int col = 0; col < image.width(); ++col) {
            x = x * 1664525u + 1013904223u;
            image.setPixel(col, row, x >> 8);
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray pngOfSize(int size, int seed)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 200, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    if (bytes.size() < size)
        bytes.append(size - bytes.size(), '\0');
    return bytes;
}

} // namespace testsupport
