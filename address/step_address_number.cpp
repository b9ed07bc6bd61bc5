#include "step_address_number.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace varnatel {

namespace {

bool IsDigit(char16_t character)
{
    return character >= u'0' && character <= u'9';
}

bool IsSeparator(char16_t character)
{
    return character == u'.' || character == u'/';
}

bool IsHexLetter(char16_t character)
{
    return (character >= u'A' && character <= u'F') || (character >= u'a' && character <= u'f');
}

/// How many of the run's first digits belong to a percent escape in front of them: "%" takes
/// two hexadecimal digits, so a run right behind "%" gives its first two to the escape, and a
/// run behind "%" and one hexadecimal letter gives its first one.
std::size_t DigitsOfEscape(const std::u16string &address, std::size_t runBegin)
{
    if (runBegin >= 1 && address[runBegin - 1] == u'%')
        return 2;
    if (runBegin >= 2 && address[runBegin - 2] == u'%' && IsHexLetter(address[runBegin - 1]))
        return 1;
    return 0;
}

unsigned DigitValue(char16_t digit)
{
    return static_cast<unsigned>(digit - u'0');
}

char16_t DigitOf(std::uint64_t value)
{
    return static_cast<char16_t>(u'0' + value % 10);
}

std::size_t CountDigits(std::uint64_t value)
{
    std::size_t count = 1;
    for (; value >= 10; value /= 10)
        ++count;
    return count;
}

/// Writes the decimal digits of value so that the last one lands just in front of end.
void WriteDigits(std::uint64_t value, char16_t *end)
{
    do {
        *--end = DigitOf(value);
        value /= 10;
    } while (value != 0);
}

/// What carries out of the leftmost digit when amount is added to the digits [first, last);
/// 0 when the sum still fits in that many digits. Reads only as far as the carry reaches.
std::uint64_t CarryOfAdding(const char16_t *first, const char16_t *last, std::uint64_t amount)
{
    while (amount != 0 && last != first)
        amount = (amount + DigitValue(*--last)) / 10;
    return amount;
}

/// Adds amount to the number written in the digits [first, last), keeping their count; what
/// does not fit is dropped (CarryOfAdding tells how much). Stops where the carry runs out.
void AddInPlace(char16_t *first, char16_t *last, std::uint64_t amount)
{
    while (amount != 0 && last != first) {
        --last;
        amount += DigitValue(*last);
        *last = DigitOf(amount);
        amount /= 10;
    }
}

/// Subtracts amount from the number written in the digits that end at last, keeping their
/// count. That number must not be smaller than amount. A borrow is folded into amount.
void SubtractInPlace(char16_t *last, std::uint64_t amount)
{
    while (amount != 0) {
        --last;
        unsigned digit = DigitValue(*last);
        const auto subtrahend = static_cast<unsigned>(amount % 10);
        amount /= 10;
        if (digit < subtrahend) {
            digit += 10;
            ++amount;
        }
        *last = DigitOf(digit - subtrahend);
    }
}

/// The number written in the digits [first, last) when it is smaller than limit, which is at
/// most 2^31; nothing when it is not.
std::optional<std::uint64_t> ValueIfBelow(const char16_t *first, const char16_t *last,
                                          std::uint64_t limit)
{
    first = std::find_if(first, last, [](char16_t digit) { return digit != u'0'; });
    if (last - first > 10) // at least 10^10, more than any limit
        return std::nullopt;
    std::uint64_t value = 0;
    for (; first != last; ++first)
        value = value * 10 + DigitValue(*first);
    if (value >= limit)
        return std::nullopt;
    return value;
}

/// Replaces the run [runBegin, runEnd) of address by a number of numberLength characters that
/// writeNumber writes. The new address is built aside and swapped in, so that when memory runs
/// out the address stays as it was and the result is false.
template <typename WriteNumber>
bool ReplaceRun(std::u16string &address, std::size_t runBegin, std::size_t runEnd,
                std::size_t numberLength, WriteNumber writeNumber) noexcept
{
    try {
        std::u16string stepped;
        stepped.reserve(address.size() - (runEnd - runBegin) + numberLength);
        stepped.append(address, 0, runBegin);
        stepped.append(numberLength, u'0');
        stepped.append(address, runEnd);
        writeNumber(stepped.data() + runBegin);
        address.swap(stepped);
        return true;
    } catch (...) {
        return false;
    }
}

/// The first digit of the run whose digits (less those of an escape) run from begin on: begin
/// itself, or later when the run starts inside a percent escape; end when every digit is the
/// escape's.
std::size_t DigitsBegin(const std::u16string &address, std::size_t begin, std::size_t end)
{
    return std::min(end, begin + DigitsOfEscape(address, begin));
}

/// Adds step to the run [runBegin, runEnd) and writes the sum back: at least as many digits as
/// the run had, zero-filled, with a "-" in front when it is negative. Returns the end of the new
/// number, or nothing when memory ran out and address is unchanged.
std::optional<std::size_t> StepRun(std::u16string &address, std::size_t runBegin,
                                   std::size_t runEnd, std::int32_t step) noexcept
{
    char16_t *const first = address.data() + runBegin;
    char16_t *const last = address.data() + runEnd;
    const std::size_t width = runEnd - runBegin;

    if (step >= 0) {
        const auto amount = static_cast<std::uint64_t>(step);
        const std::uint64_t carry = CarryOfAdding(first, last, amount);
        if (carry == 0) {
            AddInPlace(first, last, amount);
            return runEnd;
        }
        // The sum has more digits than the run: the carry's digits go in front of it.
        const std::size_t carryDigits = CountDigits(carry);
        const bool replaced =
            ReplaceRun(address, runBegin, runEnd, carryDigits + width, [&](char16_t *number) {
                std::copy(first, last, number + carryDigits);
                AddInPlace(number + carryDigits, number + carryDigits + width, amount);
                WriteDigits(carry, number + carryDigits);
            });
        return replaced ? std::optional(runEnd + carryDigits) : std::nullopt;
    }

    const auto amount = static_cast<std::uint64_t>(-static_cast<std::int64_t>(step));
    const std::optional<std::uint64_t> value = ValueIfBelow(first, last, amount);
    if (!value) {
        SubtractInPlace(last, amount);
        return runEnd;
    }
    // The sum is negative: a "-" in front of its magnitude, zero-filled to the run's width.
    const std::uint64_t magnitude = amount - *value;
    const std::size_t digits = std::max(width, CountDigits(magnitude));
    const bool replaced = ReplaceRun(address, runBegin, runEnd, 1 + digits, [&](char16_t *number) {
        number[0] = u'-';
        WriteDigits(magnitude, number + 1 + digits);
    });
    return replaced ? std::optional(runBegin + 1 + digits) : std::nullopt;
}

} // namespace

std::optional<DigitRun> FindClassicRun(const std::u16string &address)
{
    // The last "." or "/" from the end: when it is a "/", the file name behind it has no ".".
    const auto separator = std::find_if(address.rbegin(), address.rend(), IsSeparator);
    if (separator == address.rend() || *separator != u'.')
        return std::nullopt;
    const auto dot = static_cast<std::size_t>(address.rend() - separator) - 1;

    // The run of digits in front of the "."; it cannot reach across a "/", which is no digit.
    std::size_t runBegin = dot;
    while (runBegin > 0 && IsDigit(address[runBegin - 1]))
        --runBegin;
    // Digits that finish a percent escape are part of the head, never of the number.
    runBegin = DigitsBegin(address, runBegin, dot);
    if (runBegin == dot)
        return std::nullopt;
    return DigitRun{runBegin, dot};
}

std::vector<DigitRun> FindDigitRuns(const std::u16string &address, std::size_t from, std::size_t to)
{
    to = std::min(to, address.size());
    std::vector<DigitRun> runs;
    if (from >= to)
        return runs;
    // Back to the beginning of the digits that from stands in.
    std::size_t begin = from;
    while (begin > 0 && IsDigit(address[begin - 1]))
        --begin;
    while (begin < to) {
        if (!IsDigit(address[begin])) {
            ++begin;
            continue;
        }
        std::size_t end = begin;
        while (end < address.size() && IsDigit(address[end]))
            ++end;
        const std::size_t digitsBegin = DigitsBegin(address, begin, end);
        if (digitsBegin < end && end > from && digitsBegin < to)
            runs.push_back({digitsBegin, end});
        begin = end;
    }
    return runs;
}

std::optional<DigitRun> StepDigitRun(std::u16string &strAddress, std::size_t lngPosition,
                                     std::int32_t lngStep) noexcept
{
    if (lngPosition >= strAddress.size() || !IsDigit(strAddress[lngPosition]))
        return std::nullopt;
    std::size_t begin = lngPosition;
    while (begin > 0 && IsDigit(strAddress[begin - 1]))
        --begin;
    std::size_t end = lngPosition;
    while (end < strAddress.size() && IsDigit(strAddress[end]))
        ++end;
    begin = DigitsBegin(strAddress, begin, end);
    if (lngPosition < begin)
        return std::nullopt; // a digit of a percent escape
    const std::optional<std::size_t> numberEnd = StepRun(strAddress, begin, end, lngStep);
    if (!numberEnd)
        return std::nullopt;
    // A "-" written in front of the digits belongs to what stands before the run.
    const std::size_t digitsBegin = strAddress[begin] == u'-' ? begin + 1 : begin;
    return DigitRun{digitsBegin, *numberEnd};
}

bool StepAddressNumber(std::u16string &strAddress, std::int32_t lngStep) noexcept
{
    const std::optional<DigitRun> run = FindClassicRun(strAddress);
    return run && StepRun(strAddress, run->begin, run->end, lngStep).has_value();
}

} // namespace varnatel
