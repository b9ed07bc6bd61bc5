#pragma once

#include <QImage>
#include <QString>

namespace varnatel::generator {

/// The pictures of the main window's three buttons and the program's icon. `scale` is 1 for
/// the normal picture and 2 for its twin on high-DPI screens; both are drawn from the same
/// shapes, so the twin is the same picture with twice the detail.
///
/// The button pictures are opaque RGB888 images on the window's grey RGB(192, 192, 192); the
/// icon is an ARGB image with a transparent background.
///
/// Example:
///     DrawNextPicture(2).save("next@2x.png"); // 220 x 60 pixels
QImage DrawBackPicture(int scale);
QImage DrawNextPicture(int scale);
QImage DrawRenewPicture(int scale);
QImage DrawIconPicture(int scale);

/// The icon as a scalable SVG document, from the same shapes as DrawIconPicture, for desktops
/// that draw it at any size.
///
/// Example:
///     QFile file("icon.svg");
///     if (file.open(QIODevice::WriteOnly))
///         file.write(DrawIconSvg().toUtf8()); // <svg ... viewBox="0 0 32 32">...
QString DrawIconSvg();

} // namespace varnatel::generator
