#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace varnatel {

/// The PNG picture in the file (a resource path or a file name), read by Qt's own PNG reader
/// alone: Qt's image reading would otherwise load every image format plugin installed (GIF,
/// ICO, JPEG with libjpeg, ...) to ask each whether it reads the file, at every start. A file
/// named "...@2x.png" gives an image of device pixel ratio 2, as Qt's reading does. A null image
/// when the file is missing or no PNG.
///
/// Example:
///     const QImage icon = ReadPicture(QStringLiteral(":/varnatel/icon@2x.png")); // 64 x 64, ratio 2
QImage ReadPicture(const QString &path);

/// An icon of the PNG picture in the file and, on a high-DPI screen, of its "@2x" twin beside it
/// (name@2x.png for name.png), as QIcon(path) makes it, read by ReadPicture.
///
/// Example:
///     button->setIcon(PictureIcon(QStringLiteral(":/varnatel/next.png")));
QIcon PictureIcon(const QString &path);

} // namespace varnatel
