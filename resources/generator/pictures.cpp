#include "pictures.h"

#include "letters.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStringList>
#include <QTextStream>
#include <cmath>

namespace varnatel::generator {

using namespace Qt::Literals::StringLiterals;

namespace {

// Sizes in pixels of the normal pictures.
constexpr int kButtonHeight = 30;
constexpr int kBackNextWidth = 110;
constexpr int kRenewWidth = 125;
constexpr int kIconSize = 32;

// Room between a symbol and its word.
constexpr qreal kSymbolGap = 6.0;
// Diameter of the round green button.
constexpr qreal kRoundButton = 24.0;

const QColor kWindowGrey(192, 192, 192);
const QColor kWordBlue(0, 0, 208);

// An opaque picture on the window's grey, with a painter that draws in the units of the
// normal picture whatever the scale.
class ButtonCanvas
{
public:
    ButtonCanvas(int width, int scale)
        : m_image(width * scale, kButtonHeight * scale, QImage::Format_RGB32)
    {
        m_image.fill(kWindowGrey);
        m_painter.begin(&m_image);
        m_painter.setRenderHint(QPainter::Antialiasing);
        m_painter.scale(scale, scale);
    }

    QPainter &painter() { return m_painter; }

    QImage finish()
    {
        m_painter.end();
        return m_image.convertToFormat(QImage::Format_RGB888);
    }

private:
    QImage m_image;
    QPainter m_painter;
};

// The left edge at which a group of the given width stands centred in a picture.
qreal CentredLeft(qreal pictureWidth, qreal groupWidth)
{
    return std::round((pictureWidth - groupWidth) / 2.0);
}

// The width of a word, to the next whole pixel.
qreal WordWidth(const QPainterPath &word)
{
    return std::ceil(word.boundingRect().right());
}

void DrawWord(QPainter &painter, const QPainterPath &word, qreal left)
{
    const qreal top = (kButtonHeight - kCapHeight) / 2.0;
    painter.fillPath(word.translated(left, top), kWordBlue);
}

enum class Direction
{
    Left,
    Right
};

// A round green button with a white arrow; `left` is its left edge, vertically centred.
void DrawRoundButton(QPainter &painter, qreal left, Direction direction)
{
    const qreal radius = kRoundButton / 2.0;
    const QPointF centre(left + radius, kButtonHeight / 2.0);

    painter.save();
    painter.setPen(Qt::NoPen);

    // A soft shadow below and to the right lifts the button off the grey.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(centre + QPointF(0.8, 0.8), radius, radius);

    QRadialGradient body(centre + QPointF(-radius * 0.35, -radius * 0.45), radius * 1.45);
    body.setColorAt(0.0, QColor(112, 214, 96));
    body.setColorAt(0.55, QColor(24, 160, 40));
    body.setColorAt(1.0, QColor(0, 96, 24));
    painter.setBrush(body);
    painter.drawEllipse(centre, radius, radius);

    // A dark rim keeps the edge clean against the grey.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 84, 20), 1.0));
    painter.drawEllipse(centre, radius - 0.5, radius - 0.5);
    painter.setPen(Qt::NoPen);

    // A gloss on the upper half.
    const QRectF glossRect(centre.x() - radius * 0.72, centre.y() - radius * 0.9, radius * 1.44,
                           radius * 0.95);
    QLinearGradient gloss(glossRect.topLeft(), glossRect.bottomLeft());
    gloss.setColorAt(0.0, QColor(255, 255, 255, 150));
    gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.setBrush(gloss);
    painter.drawEllipse(glossRect);

    // The arrow, pointing right, mirrored for a left arrow.
    // Straight edges on whole pixels keep the arrow crisp at the normal size.
    QPainterPath arrow;
    arrow.moveTo(7, 0);
    arrow.lineTo(0, -7);
    arrow.lineTo(0, -3);
    arrow.lineTo(-7, -3);
    arrow.lineTo(-7, 3);
    arrow.lineTo(0, 3);
    arrow.lineTo(0, 7);
    arrow.closeSubpath();
    QTransform place;
    place.translate(centre.x(), centre.y());
    if (direction == Direction::Left)
        place.scale(-1, 1);
    const QPainterPath placed = place.map(arrow);
    painter.fillPath(placed.translated(0.6, 0.6), QColor(0, 64, 16, 110));
    painter.fillPath(placed, Qt::white);

    painter.restore();
}

// Width of the page symbol of RENEW.
constexpr qreal kPageWidth = 19.0;

// A page with a folded corner and two green arrows turning round in a circle on it.
void DrawRenewSymbol(QPainter &painter, qreal left)
{
    const qreal width = kPageWidth;
    const qreal height = 24;
    const qreal top = 3;
    const qreal fold = 6;

    painter.save();
    painter.translate(left, top);

    // The outline runs through the middle of the edge pixels, so a 1-pixel pen stays crisp.
    QPainterPath page;
    page.moveTo(0.5, 0.5);
    page.lineTo(width - fold - 0.5, 0.5);
    page.lineTo(width - 0.5, fold + 0.5);
    page.lineTo(width - 0.5, height - 0.5);
    page.lineTo(0.5, height - 0.5);
    page.closeSubpath();
    painter.fillPath(page.translated(1, 1), QColor(0, 0, 0, 40));
    painter.fillPath(page, Qt::white);
    painter.setPen(QPen(QColor(80, 80, 80), 1.0));
    painter.drawPath(page);

    QPainterPath corner;
    corner.moveTo(width - fold - 0.5, 0.5);
    corner.lineTo(width - fold - 0.5, fold + 0.5);
    corner.lineTo(width - 0.5, fold + 0.5);
    painter.fillPath(corner, QColor(216, 216, 216));
    painter.drawPath(corner);

    // Two arrows, each running round a little less than half the circle, clockwise.
    const QColor green(0, 150, 40);
    const QPointF centre(width / 2.0, height / 2.0 + 1.5);
    const qreal radius = 5.5;
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    painter.setPen(QPen(green, 2.5, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    for (int half = 0; half < 2; ++half) {
        const qreal start = 205 - 180 * half; // degrees, counter-clockwise from 3 o'clock
        const qreal span = -120;
        QPainterPath path;
        path.arcMoveTo(circle, start);
        path.arcTo(circle, start, span);
        painter.drawPath(path);

        // The head at the end of the arc, pointing on round the circle.
        const qreal end = (start + span) * M_PI / 180.0;
        const QPointF tip(centre.x() + radius * std::cos(end), centre.y() - radius * std::sin(end));
        const QPointF along(std::sin(end), std::cos(end));    // clockwise tangent
        const QPointF outward(std::cos(end), -std::sin(end)); // away from the centre
        QPainterPath head;
        head.moveTo(tip + along * 3.8);
        head.lineTo(tip + outward * 3.6);
        head.lineTo(tip - outward * 3.6);
        head.closeSubpath();
        painter.fillPath(head, green);
    }
    painter.restore();
}

// The icon: the maker's emblem, a purple disc in a navy ring, split by a white T whose stem
// ends in a point. In the units of the normal 32 x 32 picture.
const QPointF kIconCentre(16, 16);
constexpr qreal kIconRadius = 15;
const QRectF kIconBand(0, 0, 32, 10);
constexpr qreal kIconRingWidth = 1.5;
// The ring's pen runs just inside the disc's edge.
constexpr qreal kIconRingRadius = kIconRadius - 0.25;
const QColor kIconDiscColour(128, 0, 128);
const QColor kIconBandColour(176, 48, 176);
const QColor kIconRingColour(0, 0, 128);

QPainterPath IconDisc()
{
    QPainterPath disc;
    disc.addEllipse(kIconCentre, kIconRadius, kIconRadius);
    return disc;
}

// The T: a bar across the disc and a stem that ends in a point, as one outline.
QPainterPath IconLetter()
{
    QPainterPath bar;
    bar.addRect(QRectF(0, 10, 32, 5));
    QPainterPath stem;
    stem.moveTo(13, 14);
    stem.lineTo(19, 14);
    stem.lineTo(19, 23);
    stem.lineTo(16, 28);
    stem.lineTo(13, 23);
    stem.closeSubpath();
    return bar.united(stem);
}

// A number as SVG writes it: at most six significant digits, no exponent for our sizes.
QString SvgNumber(qreal value)
{
    return QString::number(value, 'g', 6);
}

QString SvgColour(const QColor &colour)
{
    return colour.name(QColor::HexRgb);
}

// The outline of a path as SVG path data: moves, lines and cubic curves.
QString SvgPathData(const QPainterPath &path)
{
    QStringList parts;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        const QString point = SvgNumber(element.x) + u' ' + SvgNumber(element.y);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            parts << u'M' + point;
            break;
        case QPainterPath::LineToElement:
            parts << u'L' + point;
            break;
        case QPainterPath::CurveToElement:
            parts << u'C' + point;
            break;
        case QPainterPath::CurveToDataElement:
            parts << point;
            break;
        }
    }
    return parts.join(u' ') + u'Z';
}

} // namespace

QImage DrawBackPicture(int scale)
{
    ButtonCanvas canvas(kBackNextWidth, scale);
    const QPainterPath word = WordPath("BACK");
    const qreal left = CentredLeft(kBackNextWidth, kRoundButton + kSymbolGap + WordWidth(word));
    DrawRoundButton(canvas.painter(), left, Direction::Left);
    DrawWord(canvas.painter(), word, left + kRoundButton + kSymbolGap);
    return canvas.finish();
}

QImage DrawNextPicture(int scale)
{
    ButtonCanvas canvas(kBackNextWidth, scale);
    const QPainterPath word = WordPath("NEXT");
    const qreal wordWidth = WordWidth(word);
    const qreal left = CentredLeft(kBackNextWidth, wordWidth + kSymbolGap + kRoundButton);
    DrawWord(canvas.painter(), word, left);
    DrawRoundButton(canvas.painter(), left + wordWidth + kSymbolGap, Direction::Right);
    return canvas.finish();
}

QImage DrawRenewPicture(int scale)
{
    ButtonCanvas canvas(kRenewWidth, scale);
    const QPainterPath word = WordPath("RENEW");
    const qreal left = CentredLeft(kRenewWidth, kPageWidth + kSymbolGap + WordWidth(word));
    DrawRenewSymbol(canvas.painter(), left);
    DrawWord(canvas.painter(), word, left + kPageWidth + kSymbolGap);
    return canvas.finish();
}

QImage DrawIconPicture(int scale)
{
    QImage image(kIconSize * scale, kIconSize * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);

    const QPainterPath disc = IconDisc();
    painter.fillPath(disc, kIconDiscColour);

    painter.save();
    painter.setClipPath(disc);
    painter.fillRect(kIconBand, kIconBandColour);
    painter.fillPath(IconLetter(), Qt::white);
    painter.restore();

    painter.setPen(QPen(kIconRingColour, kIconRingWidth));
    painter.drawEllipse(kIconCentre, kIconRingRadius, kIconRingRadius);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QString DrawIconSvg()
{
    // The band and the letter are cut to the disc here rather than by an SVG clip path, and
    // every shape names its stroke: simpler SVG renderers draw neither clip paths nor the
    // default stroke right.
    const QPainterPath disc = IconDisc();
    QPainterPath band;
    band.addRect(kIconBand);
    const QString centre =
        u"cx=\"%1\" cy=\"%2\""_s.arg(SvgNumber(kIconCentre.x()), SvgNumber(kIconCentre.y()));
    QString svg;
    QTextStream out(&svg);
    out << u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
           u"viewBox=\"0 0 %1 %1\">\n"_s.arg(SvgNumber(kIconSize))
        << u"  <circle %1 r=\"%2\" fill=\"%3\" stroke=\"none\"/>\n"_s.arg(
               centre, SvgNumber(kIconRadius), SvgColour(kIconDiscColour))
        << u"  <path d=\"%1\" fill=\"%2\" stroke=\"none\"/>\n"_s.arg(
               SvgPathData(band.intersected(disc)), SvgColour(kIconBandColour))
        << u"  <path d=\"%1\" fill=\"%2\" stroke=\"none\"/>\n"_s.arg(
               SvgPathData(IconLetter().intersected(disc)), SvgColour(Qt::white))
        << u"  <circle %1 r=\"%2\" fill=\"none\" stroke=\"%3\" stroke-width=\"%4\"/>\n"_s.arg(
               centre, SvgNumber(kIconRingRadius), SvgColour(kIconRingColour),
               SvgNumber(kIconRingWidth))
        << u"</svg>\n"_s;
    return svg;
}

} // namespace varnatel::generator
