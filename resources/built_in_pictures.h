#pragma once

#include <QImage>
#include <QString>
#include <cstddef>

namespace varnatel::pictures {

/// One picture compiled into the program: its pixels as Qt's PNG reader gave them when the
/// program was built, or (format 0, QImage::Format_Invalid) the bytes of its PNG file.
struct BuiltInPicture
{
    const char *name;
    int width;
    int height;
    int bytesPerLine;
    int format; // a QImage::Format
    const unsigned char *bytes;
    std::size_t size;
    const unsigned int *colours; // the colour table of an indexed picture, else null
    int colourCount;
};

extern const BuiltInPicture kBuiltInPictures[];
extern const std::size_t kBuiltInPictureCount;

/// The picture compiled in under the name (see picture_paths.h): over the program's own pixels,
/// nothing decoded or copied; a picture kept as PNG is decoded by Qt's own PNG reader. A name
/// ending in "@2x.png" gives device pixel ratio 2, as Qt's reading of such a file does. A null
/// image for a name that is not compiled in.
///
/// Example:
///     const QImage next = BuiltInImage(QString::fromLatin1(varnatel::pictures::kNext));
QImage BuiltInImage(const QString &name);

} // namespace varnatel::pictures
