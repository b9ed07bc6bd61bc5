#pragma once

// The main window's load-time layout as plain arithmetic on twips: measuring the frame, the
// address box width from the "TEXT-WIDTH" setting, spreading the three buttons along the box and
// sizing the window around them. No window code here, so every rule can be tested on its own.

#include <cstdint>
#include <string>
#include <string_view>

namespace varnatel::layout {

/// The window frame: `lngBorderWidth` is the frame on one side, `lngCaptionHeight` the caption
/// bar with the top frame, both in twips.
struct FrameMetrics
{
    std::int32_t lngBorderWidth = 0;
    std::int32_t lngCaptionHeight = 0;
};

/// A control's position and size in twips, as the toolkit reports them.
struct ControlBox
{
    float Left = 0, Width = 0, Top = 0, Height = 0;
};

/// A window's outer size in twips, frame and caption bar included.
struct OuterSize
{
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

/// The new `Left` values of RENEW and NEXT; BACK keeps its own.
struct ButtonLefts
{
    float RenewLeft = 0;
    float NextLeft = 0;
};

/// The address box is never narrower than this, in twips.
inline constexpr float kMinimumAddressBoxWidth = 5500.0f;

/// Rounds to the nearest 32-bit integer, an exact half going to the even neighbour. Works the
/// same whatever the floating-point rounding mode is. Throws std::overflow_error for NaN, an
/// infinity or a value whose rounding lies outside the int32 range.
///
/// Example:
///     RoundToInt32(162.5); // 162
///     RoundToInt32(163.5); // 164
///     RoundToInt32(-2.5);  // -2
///     RoundToInt32(3e9);   // throws std::overflow_error
std::int32_t RoundToInt32(double value);

/// Measures the frame from the window's outer and client sizes (twips):
/// `lngBorderWidth` = (W - CW) / 2 rounded, `lngCaptionHeight` = (H - CH) - border rounded. The
/// differences are formed in double and halved exactly, so an odd difference leaves a half that
/// RoundToInt32 settles. Throws std::overflow_error where RoundToInt32 does.
///
/// Example:
///     MeasureFrame(8460, 8370, 2685, 2310); // {45, 330}
///     MeasureFrame(8461, 8370, 2685, 2310); // {46, 329}: 91 / 2 = 45.5 goes to the even 46
FrameMetrics MeasureFrame(double outerWidth, double clientWidth, double outerHeight,
                          double clientHeight);

/// The numeric value of a "TEXT-WIDTH" text: the longest leading decimal number, that is an
/// optional sign, digits with an optional '.' as the decimal point (in every locale) and an
/// optional exponent, E or e followed by digits (no sign: "1e+4" and "1e-4" read 1). Spaces, tabs
/// and line feeds are skipped wherever they stand; the first other character that cannot continue
/// the number ends it. A text that does not begin with a number reads 0. There are no hexadecimal
/// or octal prefixes and no "inf" or "nan" words. The result is the double nearest to the decimal
/// number; one beyond the double range gives +/-infinity, one too small gives zero, never an error.
///
/// Example:
///     ReadWidthSetting(u"6000px"); // 6000
///     ReadWidthSetting(u"6 000");  // 6000
///     ReadWidthSetting(u"6,000");  // 6
///     ReadWidthSetting(u"1e4");    // 10000
///     ReadWidthSetting(u"1e+4");   // 1: the sign ends the number
///     ReadWidthSetting(u"0x10");   // 0
///     ReadWidthSetting(u"abc");    // 0
///     ReadWidthSetting(u"1e999");  // +infinity
double ReadWidthSetting(std::u16string_view text);

/// The widest address box that still lets the window fit into an available outer width, all in
/// twips: available - boxLeft - marginX - 2 * border, formed in double. The result may be below
/// kMinimumAddressBoxWidth or negative on a small screen; it is held to the finite float range.
///
/// Example:
///     MaximumAddressBoxWidth(28800, 150, 150, 45); // 28410: a 1920-pixel screen
float MaximumAddressBoxWidth(double availableOuterWidth, float boxLeft, std::int32_t marginX,
                             std::int32_t borderWidth);

/// The address box width for a stored value: kMinimumAddressBoxWidth when the value is below it
/// or NaN; otherwise the value as float, but never more than maximumWidth, so that infinite or
/// huge values give maximumWidth. Never below kMinimumAddressBoxWidth, even when maximumWidth is.
/// A NaN maximumWidth leaves no room beyond the minimum; an infinite one stands for the largest
/// finite float.
///
/// Example:
///     AddressBoxWidth(4000, 28410);     // 5500
///     AddressBoxWidth(6000.5, 28410);   // 6000.5
///     AddressBoxWidth(1e300, 28410);    // 28410
///     AddressBoxWidth(6000, 3000);      // 5500
float AddressBoxWidth(double storedValue, float maximumWidth);

/// Spreads the buttons along the address box: BACK stays where it is, NEXT's right edge meets
/// the box's right edge and RENEW stands one gap to the right of BACK.
/// spare = boxWidth - renewWidth - backWidth - nextWidth (double, RoundToInt32);
/// gap = RoundToInt32(spare / 2.0); NextLeft = boxLeft + boxWidth - nextWidth;
/// RenewLeft = backLeft + backWidth + gap. Both are formed in double and stored as float.
/// Throws std::overflow_error when the spare width or a position leaves its range.
///
/// Example:
///     ArrangeButtons(150, 5500, 150, 1650, 1875, 1650); // {1962, 4000}: spare 325, gap 162
///     ArrangeButtons(150, 5502, 150, 1650, 1875, 1650); // {1964, 4002}: spare 327, gap 164
ButtonLefts ArrangeButtons(float boxLeft, float boxWidth, float backLeft, float backWidth,
                           float renewWidth, float nextWidth);

/// `FitFormToControl`'s arithmetic: the outer size of a window that ends lngMarginX to the right
/// of the control and lngMarginY below it. right = RoundToInt32(Left + Width summed in float),
/// bottom likewise; Width = lngMarginX + right + 2 * lngBorderWidth;
/// Height = lngMarginY + bottom + lngCaptionHeight + lngBorderWidth. The sums are int32
/// arithmetic in which every addition and the doubling throw std::overflow_error on overflow.
///
/// Example:
///     FitFormToControl({4000, 1650, 900, 450}, 150, 150, {45, 330}); // {5890, 1875}
OuterSize FitFormToControl(const ControlBox &control, std::int32_t lngMarginX,
                           std::int32_t lngMarginY, const FrameMetrics &frame);

/// The "TEXT-WIDTH" text for a box width: at most 7 significant digits as a plain decimal, no
/// trailing zeros and no decimal point for a whole number, never E notation (the reader takes
/// no sign after E, so "1.234568E+07" would read back as 1.234568). The full stop is the
/// decimal point in every locale, so ReadWidthSetting reads every text back. Below 2^33 twips,
/// far beyond any screen: a float nearest to a decimal of at most 7 significant digits (every
/// width entered by hand as such) comes back as the same float, and for any float, writing the
/// value read back gives the same text again, so a width never drifts from run to run. Other
/// floats come back as the nearest 7-digit value (12345678 as 12345680). NaN and infinities give
/// words such as "nan" and "inf", which read as 0.
///
/// Example:
///     FormatWidthSetting(5500);     // "5500"
///     FormatWidthSetting(6000.5f);  // "6000.5"
///     FormatWidthSetting(12345678); // "12345680"
std::string FormatWidthSetting(float width);

} // namespace varnatel::layout
