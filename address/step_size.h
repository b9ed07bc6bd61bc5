#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace varnatel {

/// The largest step size: BACK and NEXT step by 1 to kLargestStepSize, the step being a 32-bit
/// signed number either way.
constexpr std::int32_t kLargestStepSize = std::numeric_limits<std::int32_t>::max();

/// Reads a step size as a setting and a command line write it: ASCII digits only (leading
/// zeros allowed), a value from 1 to kLargestStepSize. Nothing for any other text: empty, a
/// sign, a blank, a fraction, 0, or more than kLargestStepSize.
///
/// Example: ReadStepSize(u"5") gives 5; ReadStepSize(u"007") gives 7; ReadStepSize(u"-1"),
///          ReadStepSize(u"2147483648") and ReadStepSize(u"abc") give nothing.
std::optional<std::int32_t> ReadStepSize(std::u16string_view text);

} // namespace varnatel
