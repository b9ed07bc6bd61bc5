/*
 * Moves a window's frame back onto the screens and converts points between device-independent
 * pixels and a screen's own. Both jobs turn each QRect into a 64-bit Span and pick a screen by
 * comparing spans. The two conversions share ScreenFor and Scaled, differing in the unit of the
 * areas searched and in using the scale or its reciprocal. PlaceOnScreens weighs overlap before
 * distance and leaves the move to Clamp.
 */
#include "screen_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace varnatel {

namespace {

/// A rectangle in 64-bit coordinates, right and bottom exclusive, so that sums never overflow.
struct Span
{
    std::int64_t left;
    std::int64_t top;
    std::int64_t right;
    std::int64_t bottom;
};

// QRect::right() is the last pixel inside, so the exclusive edge is left plus width: left 0 and
// width 800 give 800, not 799. Casting before adding keeps the sum in 64 bits.
Span ToSpan(const QRect &area)
{
    return {area.left(), area.top(), std::int64_t(area.left()) + area.width(),
            std::int64_t(area.top()) + area.height()};
}

bool Contains(const Span &outer, const Span &inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::int64_t OverlapArea(const Span &a, const Span &b)
{
    const std::int64_t width = std::min(a.right, b.right) - std::max(a.left, b.left);
    const std::int64_t height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // Both sides are tested because two negative ones, from spans apart in both directions, would
    // multiply to a positive area.
    return width > 0 && height > 0 ? width * height : 0;
}

double Distance(const Span &a, const Span &b)
{
    const double dx = double(std::max<std::int64_t>({0, b.left - a.right, a.left - b.right}));
    const double dy = double(std::max<std::int64_t>({0, b.top - a.bottom, a.top - b.bottom}));
    return std::hypot(dx, dy);
}

/// The start of a length placed at start, moved to lie within [low, high); a length that does
/// not fit starts at low.
std::int64_t Clamp(std::int64_t start, std::int64_t length, std::int64_t low, std::int64_t high)
{
    // The lower bound is applied last, so it wins when the length does not fit: a length of 1000
    // in [0, 800) gives at most -200, which max lifts to 0.
    return std::max(low, std::min(start, high - length));
}

/// The screen that holds point (in the unit that area gives), else the nearest one.
const ScaledScreen *ScreenFor(QPoint point, const QList<ScaledScreen> &screens,
                              QRect (*area)(const ScaledScreen &))
{
    const ScaledScreen *nearest = nullptr;
    double nearestDistance = 0.0;
    const Span spot{point.x(), point.y(), std::int64_t(point.x()) + 1, std::int64_t(point.y()) + 1};
    for (const ScaledScreen &screen : screens) {
        const double distance = Distance(ToSpan(area(screen)), spot);
        if (!nearest || distance < nearestDistance) {
            nearest = &screen;
            nearestDistance = distance;
        }
    }
    return nearest;
}

QRect IndependentArea(const ScaledScreen &screen)
{
    return screen.area;
}

// Only the size is scaled: 512x384 at scale 2.0 becomes 1024x768 at the same corner.
QRect ScreenPixelArea(const ScaledScreen &screen)
{
    return QRect(screen.area.topLeft(),
                 QSize(int(std::lround(screen.area.width() * screen.scale)),
                       int(std::lround(screen.area.height() * screen.scale))));
}

/// origin + (value - origin) * factor, rounded half to even and kept within 32 bits.
int Scaled(int value, int origin, double factor)
{
    const double scaled = std::nearbyint(origin + (double(value) - origin) * factor);
    // Clamped while still a double, since converting an out-of-range double to int is undefined.
    return int(std::clamp(scaled, double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

QPoint ToScreenPixels(QPoint independent, const QList<ScaledScreen> &screens)
{
    const ScaledScreen *screen = ScreenFor(independent, screens, IndependentArea);
    if (!screen || screen->scale <= 0.0) {
        return independent;
    }
    const QPoint origin = screen->area.topLeft();
    return QPoint(Scaled(independent.x(), origin.x(), screen->scale),
                  Scaled(independent.y(), origin.y(), screen->scale));
}

QPoint ToIndependentPixels(QPoint screenPixels, const QList<ScaledScreen> &screens)
{
    const ScaledScreen *screen = ScreenFor(screenPixels, screens, ScreenPixelArea);
    if (!screen || screen->scale <= 0.0) {
        return screenPixels;
    }
    const QPoint origin = screen->area.topLeft();
    return QPoint(Scaled(screenPixels.x(), origin.x(), 1.0 / screen->scale),
                  Scaled(screenPixels.y(), origin.y(), 1.0 / screen->scale));
}

QPoint PlaceOnScreens(QPoint topLeft, QSize frameSize, const QList<QRect> &areas)
{
    // A default QSize is -1 by -1; negative sizes count as 0, so the frame's edges never cross.
    const std::int64_t width = std::max(frameSize.width(), 0);
    const std::int64_t height = std::max(frameSize.height(), 0);
    const Span frame{topLeft.x(), topLeft.y(), topLeft.x() + width, topLeft.y() + height};

    const QRect *best = nullptr;
    std::int64_t bestOverlap = 0;
    double bestDistance = 0.0;
    for (const QRect &area : areas) {
        if (area.isEmpty()) {
            continue;
        }
        const Span span = ToSpan(area);
        if (Contains(span, frame)) {
            return topLeft;
        }
        const std::int64_t overlap = OverlapArea(span, frame);
        const double distance = Distance(span, frame);
        // Distance decides only while nothing overlaps, and ties keep the earlier area. A 300x200
        // frame at (700, 0) over two 800x600 areas side by side overlaps them by 20000 and 40000,
        // so the second wins and Clamp moves the frame to (800, 0).
        if (!best || overlap > bestOverlap ||
            (overlap == 0 && bestOverlap == 0 && distance < bestDistance)) {
            best = &area;
            bestOverlap = overlap;
            bestDistance = distance;
        }
    }
    if (!best) {
        return topLeft;
    }
    const Span span = ToSpan(*best);
    return QPoint(int(Clamp(frame.left, width, span.left, span.right)),
                  int(Clamp(frame.top, height, span.top, span.bottom)));
}

} // namespace varnatel
