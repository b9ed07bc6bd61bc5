// Feeds StepAddressNumber and StepDigitRun arbitrary addresses, steps and positions and checks
// what they promise: StepAddressNumber's true changes only the run of digits in front of the
// extension, into the exact sum zero-filled to the run's width; StepDigitRun changes only the
// run at the position, the same way, and gives StepAddressNumber's result for the run in front
// of the extension; FindDigitRuns finds that run at the position; a failure changes nothing;
// nothing is thrown (an exception leaving the noexcept routines ends the program, which the
// fuzzer reports as a crash).
//
// Input: the first four bytes are the step, little-endian, the next two the position,
// little-endian, taken modulo the address's length plus two (so that places at and beyond its
// end come too). The rest is the address, one byte per character, except that the byte 0xFF
// takes the next two bytes as one UTF-16 code unit (little-endian), so that any code unit can
// appear while text inputs stay readable.

#include "step_address_number.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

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

/// Where the run that holds position lies, read plainly: the digits around it, less the digits
/// of a percent escape in front of them. Nothing when position holds no digit of a run.
std::optional<RunPlace> RunAround(const std::u16string &address, std::size_t position)
{
    if (position >= address.size() || !IsAsciiDigit(address[position]))
        return std::nullopt;
    std::size_t begin = position;
    while (begin > 0 && IsAsciiDigit(address[begin - 1]))
        --begin;
    std::size_t end = position + 1;
    while (end < address.size() && IsAsciiDigit(address[end]))
        ++end;
    if (begin >= 1 && address[begin - 1] == u'%')
        begin += 2;
    else if (begin >= 2 && address[begin - 2] == u'%' && IsHexLetter(address[begin - 1]))
        begin += 1;
    if (position < begin)
        return std::nullopt;
    return RunPlace{begin, end};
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

/// StepDigitRun at position: only the run around it changes, the same way StepAddressNumber
/// changes its run; the run it returns is where the new digits lie.
void CheckStepAt(const std::u16string &original, std::size_t position, std::int32_t step,
                 const std::optional<RunPlace> &classic)
{
    const std::optional<RunPlace> run = RunAround(original, position);
    const std::vector<varnatel::DigitRun> found =
        varnatel::FindDigitRuns(original, position, position + 1);
    Require(run ? found.size() == 1 && found[0].begin == run->begin && found[0].end == run->dot
                : found.empty(),
            "FindDigitRuns finds the run that holds the position");

    std::u16string address = original;
    const std::optional<varnatel::DigitRun> stepped =
        varnatel::StepDigitRun(address, position, step);
    Require(stepped.has_value() == run.has_value(), "steps exactly the positions in a run");
    if (!stepped) {
        Require(address == original, "nothing stepped leaves the address untouched");
        return;
    }
    const std::u16string front = original.substr(0, run->begin);
    const std::u16string back = original.substr(run->dot);
    Require(address.size() >= front.size() + back.size() &&
                address.compare(0, front.size(), front) == 0 &&
                address.compare(address.size() - back.size(), back.size(), back) == 0,
            "only the run at the position changes");
    const std::size_t numberEnd = address.size() - back.size();
    CheckNumber(address.substr(front.size(), numberEnd - front.size()),
                original.substr(run->begin, run->dot - run->begin), step);
    Require(stepped->end == numberEnd &&
                stepped->begin == front.size() + (address[front.size()] == u'-' ? 1 : 0),
            "the run returned is where the new digits lie");

    if (classic && classic->begin == run->begin) {
        std::u16string classicAddress = original;
        Require(varnatel::StepAddressNumber(classicAddress, step) && classicAddress == address,
                "the run in front of the extension steps as StepAddressNumber steps it");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 6)
        return 0;
    const std::int32_t step = DecodeStep(data);
    const std::size_t positionBits = data[4] | data[5] << 8;
    const std::u16string original = DecodeAddress(data + 6, size - 6);
    const std::optional<RunPlace> run = FindRun(original);
    CheckStepAt(original, positionBits % (original.size() + 2), step, run);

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
