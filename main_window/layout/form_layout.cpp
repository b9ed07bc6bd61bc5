#include "form_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace varnatel::layout {

namespace {

using Int32Limits = std::numeric_limits<std::int32_t>;
using FloatLimits = std::numeric_limits<float>;

// Beyond this decimal exponent no double is left: above it the value is infinite, below its
// negative it is zero. Exponents of the text are held at kExponentCap so that no sum overflows.
constexpr std::int64_t kDecimalExponentLimit = 400;
constexpr std::int64_t kExponentCap = std::int64_t{1} << 40;

std::int32_t CheckedAdd(std::int32_t a, std::int32_t b)
{
    const std::int64_t sum = std::int64_t{a} + b;
    if (sum < Int32Limits::min() || sum > Int32Limits::max()) {
        throw std::overflow_error("32-bit integer overflow in a window size");
    }
    return static_cast<std::int32_t>(sum);
}

std::int32_t CheckedDouble(std::int32_t value)
{
    return CheckedAdd(value, value);
}

// A position worked out in double, stored in a control's single-precision property.
float ToFloatPosition(double value)
{
    if (std::isfinite(value) && (value > FloatLimits::max() || value < FloatLimits::lowest())) {
        throw std::overflow_error("position beyond the single-precision range");
    }
    return static_cast<float>(value);
}

// Characters that the width text skips wherever they stand.
bool IsSkipped(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Reads the width text one character at a time, stepping over skipped characters.
class WidthTextReader
{
public:
    explicit WidthTextReader(std::u16string_view text) : m_text(text) {}

    // The next character that is not skipped, or u'\0' at the end (U+0000 continues no number).
    char16_t Peek()
    {
        while (m_position < m_text.size() && IsSkipped(m_text[m_position])) {
            ++m_position;
        }
        return m_position < m_text.size() ? m_text[m_position] : u'\0';
    }

    void Advance() { ++m_position; }

    bool Accept(char16_t c)
    {
        if (Peek() != c) {
            return false;
        }
        Advance();
        return true;
    }

    // Appends the digits from here on to digits and returns how many there were.
    std::size_t ReadDigits(std::string &digits)
    {
        const std::size_t before = digits.size();
        while (IsDigit(Peek())) {
            digits.push_back(static_cast<char>(m_text[m_position]));
            Advance();
        }
        return digits.size() - before;
    }

    std::size_t Position() const { return m_position; }
    void Rewind(std::size_t position) { m_position = position; }

private:
    std::u16string_view m_text;
    std::size_t m_position = 0;
};

/// Reads an optional sign; true when it was "-".
bool AcceptSign(WidthTextReader &reader)
{
    if (reader.Accept(u'-')) {
        return true;
    }
    reader.Accept(u'+');
    return false;
}

// The plain decimal text of a number given as its scientific mantissa ("-d.dddddd") and the
// exponent of its leading digit: the mantissa's digits without trailing zeros, shifted by the
// exponent. Example: PlainDecimal("1.234568", 7) gives "12345680", ("1.000000", -5) "0.00001".
std::string PlainDecimal(std::string_view mantissa, int exponent)
{
    std::string text;
    if (!mantissa.empty() && mantissa.front() == '-') {
        text += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.') {
            digits += c;
        }
    }
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    if (digits == "0") {
        return text + digits;
    }
    if (exponent < 0) {
        return text + "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    }
    const std::size_t whole = std::size_t(exponent) + 1;
    if (digits.size() <= whole) {
        return text + digits + std::string(whole - digits.size(), '0');
    }
    return text + digits.substr(0, whole) + '.' + digits.substr(whole);
}

// Reads the exponent, E or e followed by digits with no sign, into exponent, held within
// kExponentCap. Returns false and leaves the reader where it was when no digit follows the
// letter (a sign included): the letter then ends the number, so "1e+4" reads 1.
bool ReadExponent(WidthTextReader &reader, std::int64_t &exponent)
{
    const std::size_t start = reader.Position();
    if (!reader.Accept(u'E') && !reader.Accept(u'e')) {
        return false;
    }
    std::string digits;
    if (reader.ReadDigits(digits) == 0) {
        reader.Rewind(start);
        return false;
    }
    std::int64_t value = 0;
    for (const char digit : digits) {
        value = std::min(value * 10 + (digit - '0'), kExponentCap);
    }
    exponent = value;
    return true;
}

// The value of digits x 10^exponent (digits without sign, decimal point or leading zeros),
// rounded once to the nearest double.
double DecimalToDouble(std::string_view digits, std::int64_t exponent)
{
    while (!digits.empty() && digits.back() == '0') {
        digits.remove_suffix(1);
        ++exponent;
    }
    if (digits.empty()) {
        return 0.0;
    }
    // Scientific form d.ddd...e<scientific>, with the exponent of the leading digit.
    const std::int64_t scientific = exponent + static_cast<std::int64_t>(digits.size()) - 1;
    if (scientific > kDecimalExponentLimit) {
        return std::numeric_limits<double>::infinity();
    }
    if (scientific < -kDecimalExponentLimit) {
        return 0.0;
    }
    std::string text;
    text.reserve(digits.size() + 8);
    text.push_back(digits.front());
    if (digits.size() > 1) {
        text.push_back('.');
        text.append(digits.substr(1));
    }
    text.push_back('e');
    text.append(std::to_string(scientific));

    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        return scientific > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return value;
}

} // namespace

std::int32_t RoundToInt32(double value)
{
    if (!std::isfinite(value)) {
        throw std::overflow_error("no 32-bit integer for NaN or an infinity");
    }
    // value - trunc(value) is exact for every finite double, so an exact half is found exactly.
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    double rounded = whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) {
        rounded += std::copysign(1.0, value);
    }
    if (rounded < Int32Limits::min() || rounded > Int32Limits::max()) {
        throw std::overflow_error("value outside the 32-bit integer range");
    }
    return static_cast<std::int32_t>(rounded);
}

FrameMetrics MeasureFrame(double outerWidth, double clientWidth, double outerHeight,
                          double clientHeight)
{
    FrameMetrics frame;
    frame.lngBorderWidth = RoundToInt32((outerWidth - clientWidth) / 2.0);
    frame.lngCaptionHeight = RoundToInt32((outerHeight - clientHeight) - frame.lngBorderWidth);
    return frame;
}

double ReadWidthSetting(std::u16string_view text)
{
    WidthTextReader reader(text);
    const bool negative = AcceptSign(reader);

    std::string digits;
    const std::size_t integerDigits = reader.ReadDigits(digits);
    std::size_t fractionDigits = 0;
    if (reader.Accept(u'.')) {
        fractionDigits = reader.ReadDigits(digits);
    }
    if (integerDigits == 0 && fractionDigits == 0) {
        return 0.0;
    }
    std::int64_t exponent = 0;
    ReadExponent(reader, exponent);

    const std::string_view significant =
        std::string_view(digits).substr(std::min(digits.find_first_not_of('0'), digits.size()));
    const double magnitude =
        DecimalToDouble(significant, exponent - static_cast<std::int64_t>(fractionDigits));
    return negative ? -magnitude : magnitude;
}

float MaximumAddressBoxWidth(double availableOuterWidth, float boxLeft, std::int32_t marginX,
                             std::int32_t borderWidth)
{
    const double width = availableOuterWidth - boxLeft - marginX - 2.0 * borderWidth;
    return static_cast<float>(
        std::clamp(width, double{FloatLimits::lowest()}, double{FloatLimits::max()}));
}

float AddressBoxWidth(double storedValue, float maximumWidth)
{
    if (std::isnan(storedValue) || storedValue < kMinimumAddressBoxWidth) {
        return kMinimumAddressBoxWidth;
    }
    const float bound = std::isnan(maximumWidth)
                            ? kMinimumAddressBoxWidth
                            : std::clamp(maximumWidth, kMinimumAddressBoxWidth, FloatLimits::max());
    // The bound is a float, so a value at or below it rounds to a float at or below it.
    return storedValue > bound ? bound : static_cast<float>(storedValue);
}

ButtonLefts ArrangeButtons(float boxLeft, float boxWidth, float backLeft, float backWidth,
                           float renewWidth, float nextWidth)
{
    const std::int32_t spare = RoundToInt32(double{boxWidth} - renewWidth - backWidth - nextWidth);
    const std::int32_t gap = RoundToInt32(spare / 2.0);
    ButtonLefts lefts;
    lefts.NextLeft = ToFloatPosition(double{boxLeft} + boxWidth - nextWidth);
    lefts.RenewLeft = ToFloatPosition(double{backLeft} + backWidth + gap);
    return lefts;
}

OuterSize FitFormToControl(const ControlBox &control, std::int32_t lngMarginX,
                           std::int32_t lngMarginY, const FrameMetrics &frame)
{
    const float rightEdge = control.Left + control.Width;
    const float bottomEdge = control.Top + control.Height;
    const std::int32_t right = RoundToInt32(rightEdge);
    const std::int32_t bottom = RoundToInt32(bottomEdge);

    OuterSize size;
    size.Width = CheckedAdd(CheckedAdd(lngMarginX, right), CheckedDouble(frame.lngBorderWidth));
    size.Height = CheckedAdd(CheckedAdd(CheckedAdd(lngMarginY, bottom), frame.lngCaptionHeight),
                             frame.lngBorderWidth);
    return size;
}

std::string FormatWidthSetting(float width)
{
    // Seven significant digits in scientific form first: "-d.ddddddE+XX" at most.
    char buffer[32];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, width, std::chars_format::scientific, 6);
    const std::string_view scientific(buffer, error == std::errc() ? end : buffer);
    const std::size_t e = scientific.find('e');
    if (e == std::string_view::npos) {
        return std::string(scientific); // "nan", "inf", "-inf"
    }
    return PlainDecimal(scientific.substr(0, e), std::stoi(std::string(scientific.substr(e + 1))));
}

} // namespace varnatel::layout
