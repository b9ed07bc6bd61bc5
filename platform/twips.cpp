/*
 * Converts between twips and pixels and keeps each control's exact twips values in dynamic
 * properties beside its rounded pixel geometry. The single-value setters read all four values,
 * change one and place the control anew, so repeated changes add no rounding error.
 */
#include "twips.h"

#include <QVariant>
#include <QWidget>
#include <cmath>

namespace varnatel {

namespace {

constexpr const char *kLeft = "Left";
constexpr const char *kTop = "Top";
constexpr const char *kWidth = "Width";
constexpr const char *kHeight = "Height";

} // namespace

int TwipsToPixels(double twips)
{
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

void SetTwipsGeometry(QWidget &control, const TwipsRect &rect)
{
    // Stored before the move, so a resize handler that setGeometry triggers already reads the new
    // values.
    control.setProperty(kLeft, rect.Left);
    control.setProperty(kTop, rect.Top);
    control.setProperty(kWidth, rect.Width);
    control.setProperty(kHeight, rect.Height);

    control.setGeometry(TwipsToPixelRect(rect));
}

QRect TwipsToPixelRect(const TwipsRect &rect)
{
    const int left = TwipsToPixels(rect.Left);
    const int top = TwipsToPixels(rect.Top);
    // The size is the distance between rounded edges, not a rounded size: Left 10 and Width 10
    // give edges 1 and 1, so width 0.
    const int right = TwipsToPixels(double(rect.Left) + double(rect.Width));
    const int bottom = TwipsToPixels(double(rect.Top) + double(rect.Height));
    return {left, top, right - left, bottom - top};
}

TwipsRect GetTwipsGeometry(const QWidget &control)
{
    const QVariant left = control.property(kLeft);
    // Left stands for all four, which are set together.
    if (!left.isValid()) {
        const QRect pixels = control.geometry();
        return {pixels.x() * kTwipsPerPixel, pixels.y() * kTwipsPerPixel,
                pixels.width() * kTwipsPerPixel, pixels.height() * kTwipsPerPixel};
    }
    return {left.toFloat(), control.property(kTop).toFloat(), control.property(kWidth).toFloat(),
            control.property(kHeight).toFloat()};
}

void SetTwipsLeft(QWidget &control, float left)
{
    TwipsRect rect = GetTwipsGeometry(control);
    rect.Left = left;
    SetTwipsGeometry(control, rect);
}

void SetTwipsWidth(QWidget &control, float width)
{
    TwipsRect rect = GetTwipsGeometry(control);
    rect.Width = width;
    SetTwipsGeometry(control, rect);
}

} // namespace varnatel
