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

/// A screen as the toolkit's scaling sees it: its area in device-independent pixels and how
/// many of the screen's own pixels one of them is. The area's top left corner is the same point
/// in both units; from there on, lengths are scaled.
struct ScaledScreen
{
    QRect area;
    double scale = 1.0;
};

/// The point in the screen's own pixels that the device-independent point stands at, on the
/// screen that holds it (or the nearest one). With no screens, the point itself.
///
/// Example (one screen at QT_SCALE_FACTOR=2): ToScreenPixels({222, 225}, {{QRect(0, 0, 512,
/// 384), 2.0}}) gives QPoint(444, 450).
QPoint ToScreenPixels(QPoint independent, const QList<ScaledScreen> &screens);

/// The device-independent point nearest to a point in the screens' own pixels: the inverse of
/// ToScreenPixels, rounded.
///
/// Example: ToIndependentPixels({445, 451}, {{QRect(0, 0, 512, 384), 2.0}}) gives
/// QPoint(222, 226) (222.5 and 225.5 rounded half to even).
QPoint ToIndependentPixels(QPoint screenPixels, const QList<ScaledScreen> &screens);

} // namespace varnatel
