#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

namespace varnatel::xtest {

/// Whether the pixel is one of the pale grounds that the main window's message bar draws its
/// messages on (information, warning, error).
inline bool IsMessageGround(QRgb pixel)
{
    const QColor colour(pixel);
    return colour == QColor(219, 233, 249) || colour == QColor(253, 240, 213) ||
           colour == QColor(249, 220, 220);
}

/// The smallest rectangle that holds every pixel of a message's ground in the image; empty when
/// there is none.
inline QRect MessageGroundIn(const QImage &image)
{
    QRect found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (IsMessageGround(image.pixel(x, y))) {
                found |= QRect(x, y, 1, 1);
            }
        }
    }
    return found;
}

} // namespace varnatel::xtest
