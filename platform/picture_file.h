#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace varnatel {

/// The picture compiled into the program under the name (picture_paths.h), over the program's
/// own pixels; otherwise the PNG picture in the file, read by Qt's own PNG reader alone: Qt's
/// image reading would otherwise load every image format plugin installed (GIF, ICO, JPEG with
/// libjpeg, ...) to ask each whether it reads the file. A name or file ending in "@2x.png" gives
/// an image of device pixel ratio 2, as Qt's reading does. A null image when there is no such
/// picture.
///
/// Example:
///     const QImage icon = ReadPicture(QStringLiteral(":/varnatel/icon@2x.png")); // 64 x 64, ratio 2
QImage ReadPicture(const QString &path);

/// An icon of the picture and, on a high-DPI screen, of its "@2x" twin (name@2x.png for
/// name.png), as QIcon(path) makes it of files, read by ReadPicture.
///
/// Example:
///     button->setIcon(PictureIcon(QStringLiteral(":/varnatel/next.png")));
QIcon PictureIcon(const QString &path);

/// An icon for a window's frame and the taskbar: the picture and its "@2x" twin, both as sizes
/// of their own, so that the window manager gets the larger size too (read as a name ending in
/// "@2x", the twin would count as the smaller size for high-DPI screens).
///
/// Example:
///     window.setWindowIcon(WindowIcon(QStringLiteral(":/varnatel/icon.png"))); // 32 and 64 px
QIcon WindowIcon(const QString &path);

} // namespace varnatel
