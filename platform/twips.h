#pragma once

class QRect;
class QWidget;

namespace varnatel {

/// Twips per device-independent pixel: 1/1440 inch against 96 dots per inch. Qt's
/// device-independent pixels keep the same proportions on high-DPI screens.
inline constexpr float kTwipsPerPixel = 15.0f;

/// The nearest whole pixel to a position or size in twips. 5500 twips give 367 pixels.
int TwipsToPixels(double twips);

/// A control's position and size in twips: Left and Top from the top left corner of the
/// window's client area.
struct TwipsRect
{
    float Left = 0.0f;
    float Top = 0.0f;
    float Width = 0.0f;
    float Height = 0.0f;
};

/// The pixels of a rectangle in twips, each edge at the nearest pixel edge, so that shapes
/// whose twips edges meet also meet on screen. {150, 900, 1650, 450} gives 10, 60, 110 x 30.
QRect TwipsToPixelRect(const TwipsRect &rect);

/// Places a child control by twips. The values are kept on the widget exactly as set, as the
/// properties "Left", "Top", "Width" and "Height", so that layout code reads back what it
/// wrote rather than a value rounded to pixels. The widget itself goes to the nearest pixel
/// edges, so controls whose twips edges meet also meet on screen.
///
/// Example:
///     SetTwipsGeometry(*button, {150, 900, 1650, 450}); // 10, 60, 110 x 30 pixels
///     float left = GetTwipsGeometry(*button).Left;      // 150
void SetTwipsGeometry(QWidget &control, const TwipsRect &rect);

/// The twips position and size of a control, as last set with SetTwipsGeometry or one of the
/// single-value setters; for a control never placed that way, its pixel geometry in twips.
TwipsRect GetTwipsGeometry(const QWidget &control);

/// Changes one value of a control's twips geometry and places it again.
void SetTwipsLeft(QWidget &control, float left);
void SetTwipsWidth(QWidget &control, float width);

} // namespace varnatel
