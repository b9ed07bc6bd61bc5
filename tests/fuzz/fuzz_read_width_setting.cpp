// Feeds ReadWidthSetting arbitrary "TEXT-WIDTH" texts and checks what it promises: nothing is
// thrown and no NaN comes back; skipped characters change nothing; the value is the nearest
// double to the longest leading decimal number, as the C library's strtod reads that number;
// and the box width made from it is usable and survives being written and read again.
//
// Input: one byte per character, except that the byte 0xFF takes the next two bytes as one
// UTF-16 code unit (little-endian), so that any code unit can appear while text inputs stay
// readable.

#include "form_layout.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace varnatel::layout;

// The widest box on a 1920-pixel screen with a 45-twip frame.
constexpr float kMaximumWidth = 28410.0f;

void Require(bool condition, const char *promise)
{
    if (!condition) {
        std::fprintf(stderr, "ReadWidthSetting broke its promise: %s\n", promise);
        std::abort();
    }
}

std::u16string DecodeText(const std::uint8_t *data, std::size_t size)
{
    std::u16string text;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 2 < size) {
            text += static_cast<char16_t>(data[i + 1] | data[i + 2] << 8);
            i += 2;
        } else {
            text += static_cast<char16_t>(data[i]);
        }
    }
    return text;
}

bool IsSkipped(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool SameDouble(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The longest leading decimal number of a text without skipped characters, in ASCII, matched
// plainly: [+-]? (digits [. digits?] | . digits) ([eE] digits)?
std::string LeadingNumber(const std::u16string &text)
{
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : u'\0'; };
    if (at(i) == u'+' || at(i) == u'-')
        ++i;
    const std::size_t integerStart = i;
    while (IsDigit(at(i)))
        ++i;
    bool anyDigit = i > integerStart;
    if (at(i) == u'.') {
        const std::size_t fractionStart = ++i;
        while (IsDigit(at(i)))
            ++i;
        anyDigit = anyDigit || i > fractionStart;
    }
    if (!anyDigit)
        return {};
    std::size_t end = i;
    if (at(i) == u'e' || at(i) == u'E') {
        std::size_t k = i + 1;
        const std::size_t exponentStart = k;
        while (IsDigit(at(k)))
            ++k;
        if (k > exponentStart)
            end = k;
    }
    return std::string(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::u16string text = DecodeText(data, size);
    const double value = ReadWidthSetting(text);
    Require(!std::isnan(value), "no NaN");

    std::u16string unskipped;
    for (const char16_t c : text) {
        if (!IsSkipped(c))
            unskipped += c;
    }
    Require(SameDouble(ReadWidthSetting(unskipped), value), "skipped characters change nothing");

    const std::string number = LeadingNumber(unskipped);
    const double expected = number.empty() ? 0.0 : std::strtod(number.c_str(), nullptr);
    Require(SameDouble(value, expected), "the nearest double to the leading number");

    const float width = AddressBoxWidth(value, kMaximumWidth);
    Require(width >= kMinimumAddressBoxWidth && width <= kMaximumWidth,
            "the box width lies between the minimum and the maximum");
    const std::string written = FormatWidthSetting(width);
    const std::u16string writtenText(written.begin(), written.end());
    Require(FormatWidthSetting(AddressBoxWidth(ReadWidthSetting(writtenText), kMaximumWidth)) ==
                written,
            "a written width reads back to the same text");
    return 0;
}
