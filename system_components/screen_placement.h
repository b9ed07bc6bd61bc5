#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace varnatel {

/// Where a window's frame of frameSize goes so that it lies wholly on one of the screen areas
/// (the screens' available areas, without panels and docks), when it was put at topLeft.
/// - A frame that lies wholly inside one area stays at topLeft.
/// - Otherwise it goes to the area it overlaps most, or, overlapping none, to the nearest area,
///   and is moved just far enough to lie inside it. A frame larger than the area keeps its top
///   left corner (the caption bar) on the area.
/// - With no areas at all, topLeft is returned unchanged.
/// Any 32-bit position works, however far from the areas (a place saved on a much larger
/// screen, or hand-edited): the sums are taken in 64 bits.
///
/// Example (an 800x600 screen, a place saved on a larger screen):
///     PlaceOnScreens({1500, 900}, {300, 200}, {QRect(0, 0, 800, 600)}); // QPoint(500, 400)
QPoint PlaceOnScreens(QPoint topLeft, QSize frameSize, const QList<QRect> &areas);

} // namespace varnatel
