// Feeds StepAddressNumber arbitrary addresses and steps and checks what it promises: true
// changes only the run of digits in front of the extension, into the exact sum zero-filled to
// the run's width; false changes nothing; nothing is thrown (an exception leaving the noexcept
// routine ends the program, which the fuzzer reports as a crash).
//
// Input: the first four bytes are the step, little-endian. The rest is the address, one byte
// per character, except that the byte 0xFF takes the next two bytes as one UTF-16 code unit
// (little-endian), so that any code unit can appear while text inputs stay readable.

#include "step_address_number.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

void Require(bool condition, const char *promise)
{
    if (!condition) {
        std::fprintf(stderr, "StepAddressNumber broke its promise: %s\n", promise);
        std::abort();
    }
}

std::int32_t DecodeStep(const std::uint8_t *data)
{
    const std::uint32_t bits =
        data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    return static_cast<std::int32_t>(bits);
}

std::u16string DecodeAddress(const std::uint8_t *data, std::size_t size)
{
    std::u16string address;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 2 < size) {
            address += static_cast<char16_t>(data[i + 1] | data[i + 2] << 8);
            i += 2;
        } else {
            address += static_cast<char16_t>(data[i]);
        }
    }
    return address;
}

bool IsAsciiDigit(char16_t character)
{
    return character >= u'0' && character <= u'9';
}

bool IsHexLetter(char16_t character)
{
    return (character >= u'a' && character <= u'f') || (character >= u'A' && character <= u'F');
}

/// Where the run lies: [begin, dot) in front of the last "." of the file name, read plainly.
struct RunPlace
{
    std::size_t begin;
    std::size_t dot;
};

std::optional<RunPlace> FindRun(const std::u16string &address)
{
    const std::size_t slash = address.rfind(u'/');
    const std::size_t fileName = slash == std::u16string::npos ? 0 : slash + 1;
    const std::size_t dot = address.rfind(u'.');
    if (dot == std::u16string::npos || dot < fileName)
        return std::nullopt;
    std::size_t begin = dot;
    while (begin > fileName && IsAsciiDigit(address[begin - 1]))
        --begin;
    // A run gives the digits that finish a percent escape to the head: two behind "%", one
    // behind "%" and a hexadecimal letter.
    if (begin >= 1 && address[begin - 1] == u'%')
        begin = std::min(dot, begin + 2);
    else if (begin >= 2 && address[begin - 2] == u'%' && IsHexLetter(address[begin - 1]))
        begin = std::min(dot, begin + 1);
    if (begin == dot)
        return std::nullopt;
    return RunPlace{begin, dot};
}

/// The value of digits with at most 18 significant ones; nothing for longer ones.
std::optional<std::int64_t> SmallValue(const std::u16string &digits)
{
    std::int64_t value = 0;
    int significant = 0;
    for (char16_t digit : digits) {
        if ((value != 0 || digit != u'0') && ++significant > 18)
            return std::nullopt;
        value = value * 10 + (digit - u'0');
    }
    return value;
}

void CheckNumber(const std::u16string &number, const std::u16string &run, std::int32_t step)
{
    const bool negative = !number.empty() && number[0] == u'-';
    const std::u16string digits = negative ? number.substr(1) : number;
    Require(digits.size() >= run.size(), "the width never shrinks");
    for (char16_t digit : digits)
        Require(IsAsciiDigit(digit), "the new number is written in ASCII digits");
    Require(digits.size() == run.size() || digits[0] != u'0', "zero-filled only to the width");
    Require(!negative || digits.find_first_not_of(u'0') != std::u16string::npos,
            "zero has no sign");

    const std::optional<std::int64_t> before = SmallValue(run);
    const std::optional<std::int64_t> after = SmallValue(digits);
    if (before && after) {
        const std::int64_t sum = *before + step;
        Require(negative == (sum < 0) && *after == (sum < 0 ? -sum : sum), "the sum is exact");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::int32_t step = DecodeStep(data);
    const std::u16string original = DecodeAddress(data + 4, size - 4);
    const std::optional<RunPlace> run = FindRun(original);

    std::u16string address = original;
    const bool stepped = varnatel::StepAddressNumber(address, step);
    Require(stepped == run.has_value(), "steps exactly the addresses that have a run");
    if (!stepped) {
        Require(address == original, "false leaves the address untouched");
        return 0;
    }

    const std::u16string front = original.substr(0, run->begin);
    const std::u16string extension = original.substr(run->dot);
    Require(address.size() >= front.size() + extension.size() &&
                address.compare(0, front.size(), front) == 0 &&
                address.compare(address.size() - extension.size(), extension.size(), extension) ==
                    0,
            "prefix, head and extension come back unchanged");
    CheckNumber(address.substr(front.size(), address.size() - front.size() - extension.size()),
                original.substr(run->begin, run->dot - run->begin), step);

    if (address.size() == original.size() && step != INT32_MIN) {
        Require(varnatel::StepAddressNumber(address, -step) && address == original,
                "the opposite step undoes a step that kept the width");
    }
    return 0;
}
