/*
 * Looks up a compiled-in picture by name and wraps its stored bytes in a QImage, decoding them
 * first only if they are kept as PNG. The table is searched from the start, and the first equal
 * name wins.
 */
#include "built_in_pictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QList>

namespace varnatel::pictures {

namespace {

QImage Decoded(const BuiltInPicture &picture)
{
    // Wraps the compiled-in bytes without copying; they last as long as the program.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(picture.bytes),
                                               qsizetype(picture.size));
    QBuffer file(&bytes);
    QImageReader reader(&file, QByteArrayLiteral("png"));
    // With detection off, the reader tries PNG alone.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QImage OverPixels(const BuiltInPicture &picture)
{
    // Built over const data, so Qt copies the pixels before any write to them.
    QImage image(picture.bytes, picture.width, picture.height, picture.bytesPerLine,
                 static_cast<QImage::Format>(picture.format));
    if (picture.colours) {
        image.setColorTable(QList<QRgb>(picture.colours, picture.colours + picture.colourCount));
    }
    return image;
}

} // namespace

QImage BuiltInImage(const QString &name)
{
    for (std::size_t index = 0; index < kBuiltInPictureCount; ++index) {
        const BuiltInPicture &picture = kBuiltInPictures[index];
        if (name != QLatin1String(picture.name)) {
            continue;
        }
        QImage image = picture.format == QImage::Format_Invalid ? Decoded(picture)
                                                                : OverPixels(picture);
        if (name.endsWith(QLatin1String("@2x.png"))) {
            image.setDevicePixelRatio(2.0);
        }
        return image;
    }
    return {};
}

} // namespace varnatel::pictures
