/*
 * Builds the outline of a word from capitals made of rectangles, polygons and rounded boxes,
 * joined and cut with path set operations. WordPath takes the characters in turn, LetterFor picks
 * the shape, and the letter's width moves the position on to the next one. Each letter is drawn
 * from its own x 0, with y growing downwards from the top of the capitals to kCapHeight at their
 * foot.
 */
#include "letters.h"

#include <QPolygonF>
#include <QRectF>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace varnatel::generator {

namespace {

// Weights of the letters: vertical stems are 3 units wide, horizontal bars 2 units tall.
constexpr qreal kStem = 3.0;
constexpr qreal kBar = 2.0;
// Room between two letters.
constexpr qreal kLetterGap = 1.5;

struct Letter
{
    QPainterPath outline;
    // How far the next letter moves on, before the gap; set by hand, not measured from the
    // outline.
    qreal width = 0.0;
};

QPainterPath Rect(qreal x, qreal y, qreal w, qreal h)
{
    QPainterPath path;
    path.addRect(QRectF(x, y, w, h));
    return path;
}

QPainterPath Polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

// A straight stroke of horizontal width `width` from the centre point `from` to `to`.
QPainterPath Stroke(QPointF from, QPointF to, qreal width)
{
    // Measured along x, so both ends are cut level and sit flush with the top and foot of the
    // letter.
    const qreal half = width / 2.0;
    return Polygon({{from.x() - half, from.y()},
                    {from.x() + half, from.y()},
                    {to.x() + half, to.y()},
                    {to.x() - half, to.y()}});
}

// Corner radii of a box, clockwise from the top left.
struct Radii
{
    qreal topLeft = 0.0;
    qreal topRight = 0.0;
    qreal bottomRight = 0.0;
    qreal bottomLeft = 0.0;
};

// A box with a circular arc of its own radius at each corner (0 for a square corner).
QPainterPath Box(qreal x, qreal y, qreal w, qreal h, Radii r)
{
    // Runs clockwise, each line stopping where the next arc begins. Qt counts angles
    // counter-clockwise from 3 o'clock, hence the sweeps of -90. Radii are not limited here: two
    // on the same side must not add up to more than its length.
    QPainterPath path;
    path.moveTo(x + r.topLeft, y);
    path.lineTo(x + w - r.topRight, y);
    if (r.topRight > 0)
        path.arcTo(x + w - 2 * r.topRight, y, 2 * r.topRight, 2 * r.topRight, 90, -90);
    path.lineTo(x + w, y + h - r.bottomRight);
    if (r.bottomRight > 0)
        path.arcTo(x + w - 2 * r.bottomRight, y + h - 2 * r.bottomRight, 2 * r.bottomRight,
                   2 * r.bottomRight, 0, -90);
    path.lineTo(x + r.bottomLeft, y + h);
    if (r.bottomLeft > 0)
        path.arcTo(x, y + h - 2 * r.bottomLeft, 2 * r.bottomLeft, 2 * r.bottomLeft, 270, -90);
    path.lineTo(x, y + r.topLeft);
    if (r.topLeft > 0)
        path.arcTo(x, y, 2 * r.topLeft, 2 * r.topLeft, 180, -90);
    path.closeSubpath();
    return path;
}

Letter LetterA()
{
    const qreal width = 10.5;
    const QPainterPath outer = Polygon({{0, kCapHeight}, {4.0, 0}, {6.5, 0}, {width, kCapHeight}});
    // The inner edges of the legs run parallel to the outer ones.
    const qreal slope = 4.0 / kCapHeight;
    const qreal leg = 2.9;
    // The height at which the two inner edges meet in the middle: 12 - (5.25 - 2.9) * 3 = 4.95.
    const qreal apexY = kCapHeight - (width / 2 - leg) / slope;
    const QPainterPath counter =
        Polygon({{leg, kCapHeight}, {width / 2, apexY}, {width - leg, kCapHeight}});
    // Cut to the outer shape so that its ends follow the slanting legs. It is joined after the
    // counter is removed, or the counter would cut it away again.
    const QPainterPath crossbar = Rect(0, 8, width, kBar).intersected(outer);
    return {outer.subtracted(counter).united(crossbar), width};
}

Letter LetterB()
{
    // The boxes overlap from y 5 to 7, which leaves a middle bar of kBar between the two counters.
    const QPainterPath upper = Box(0, 0, 8.5, 7, {0, 3.5, 2.5, 0});
    const QPainterPath lower = Box(0, 5, 9.5, 7, {0, 2.5, 3.5, 0});
    const QPainterPath upperCounter = Box(kStem, kBar, 2.5, 3, {0, 1, 1, 0});
    const QPainterPath lowerCounter = Box(kStem, 7, 3.5, 3, {0, 1, 1, 0});
    return {upper.united(lower).subtracted(upperCounter).subtracted(lowerCounter), 9.5};
}

Letter LetterC()
{
    const qreal width = 9.5;
    const QPainterPath outer = Box(0, 0, width, kCapHeight, {4.5, 3, 3, 4.5});
    // As wide as the letter but starting at kStem, so it runs out past the right edge and opens
    // the C.
    const QPainterPath counter = Box(kStem, kBar, width, kCapHeight - 2 * kBar, {1.5, 0, 0, 1.5});
    return {outer.subtracted(counter), width};
}

Letter LetterE()
{
    QPainterPath path = Rect(0, 0, kStem, kCapHeight);
    path = path.united(Rect(0, 0, 8, kBar));
    path = path.united(Rect(0, 5, 7, kBar));
    path = path.united(Rect(0, kCapHeight - kBar, 8, kBar));
    return {path, 8};
}

Letter LetterK()
{
    const qreal width = 10;
    QPainterPath path = Rect(0, 0, kStem, kCapHeight);
    path = path.united(Polygon({{kStem, 5.0}, {6.4, 0}, {width, 0}, {kStem, 9.8}}));
    // The leg's upper corners lie inside the arm, so the union leaves no gap between them.
    path = path.united(Polygon({{4.3, 7.6}, {6.3, 5.0}, {width, kCapHeight}, {6.4, kCapHeight}}));
    return {path, width};
}

Letter LetterN()
{
    const qreal width = 10;
    QPainterPath path = Rect(0, 0, kStem, kCapHeight);
    path = path.united(Rect(width - kStem, 0, kStem, kCapHeight));
    // Runs from corner to corner and is as wide along x as a stem, so its ends coincide with the
    // ends of the stems.
    path = path.united(
        Polygon({{0, 0}, {kStem, 0}, {width, kCapHeight}, {width - kStem, kCapHeight}}));
    return {path, width};
}

Letter LetterR()
{
    const qreal width = 10;
    QPainterPath path = Rect(0, 0, kStem, kCapHeight);
    path = path.united(Box(0, 0, 9.5, 7, {0, 3.5, 3.5, 0}));
    // Cut before the leg is added; the leg starts at y 6.2, inside the bowl's lower bar, which
    // spans y 5 to 7.
    path = path.subtracted(Box(kStem, kBar, 3.5, 3, {0, 1, 1, 0}));
    path = path.united(Polygon({{3.8, 6.2}, {7.1, 6.2}, {width, kCapHeight}, {6.7, kCapHeight}}));
    return {path, width};
}

Letter LetterT()
{
    const qreal width = 9;
    QPainterPath path = Rect(0, 0, width, kBar);
    path = path.united(Rect(3, 0, kStem, kCapHeight));
    return {path, width};
}

Letter LetterW()
{
    const qreal width = 14;
    const qreal outerStroke = 2.9;
    const qreal innerStroke = 2.5;
    const qreal top = 0;
    // The outer strokes start half their width in from the sides: 1.45 - 1.45 = 0 and 12.55 + 1.45
    // = 14. Each pair shares a foot, at x 4.3 and 9.7, mirrored about 7.
    QPainterPath path = Stroke({1.45, top}, {4.3, kCapHeight}, outerStroke);
    path = path.united(Stroke({7, top}, {4.3, kCapHeight}, innerStroke));
    path = path.united(Stroke({7, top}, {9.7, kCapHeight}, innerStroke));
    path = path.united(Stroke({12.55, top}, {9.7, kCapHeight}, outerStroke));
    return {path.intersected(Rect(0, 0, width, kCapHeight)), width};
}

Letter LetterX()
{
    const qreal width = 10;
    const qreal stroke = 3.1;
    // Centre points sit half a stroke inside, at 1.55 and 8.45, so the outer edges reach exactly 0
    // and 10.
    QPainterPath path = Stroke({stroke / 2, 0}, {width - stroke / 2, kCapHeight}, stroke);
    path = path.united(Stroke({width - stroke / 2, 0}, {stroke / 2, kCapHeight}, stroke));
    return {path, width};
}

Letter LetterFor(char letter)
{
    // Only capitals match; 'n' ends in the default branch just as an unknown letter does. A new
    // letter needs its own function and a case here.
    switch (letter) {
    case 'A':
        return LetterA();
    case 'B':
        return LetterB();
    case 'C':
        return LetterC();
    case 'E':
        return LetterE();
    case 'K':
        return LetterK();
    case 'N':
        return LetterN();
    case 'R':
        return LetterR();
    case 'T':
        return LetterT();
    case 'W':
        return LetterW();
    case 'X':
        return LetterX();
    default:
        std::fprintf(stderr, "no letter shape for '%c'\n", letter);
        std::abort();
    }
}

} // namespace

QPainterPath WordPath(std::string_view word)
{
    QPainterPath path;
    qreal x = 0.0;
    for (char character : word) {
        const Letter letter = LetterFor(character);
        // Only the drawn offset is rounded, while x keeps its fraction, so rounding errors do not
        // add up. NEXT has x at 0, 11.5, 21 and 32.5, and its letters start at 0, 12, 21 and 33.
        path.addPath(letter.outline.translated(std::round(x), 0));
        x += letter.width + kLetterGap;
    }
    // The gap after the last letter is not part of the outline, and an empty word gives an empty
    // path.
    return path;
}

} // namespace varnatel::generator
