#include "step_size.h"

namespace varnatel {

std::optional<std::int32_t> ReadStepSize(std::u16string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char16_t character : text) {
        if (character < u'0' || character > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (character - u'0');
        // Stopped as soon as it is too large, so that no count of digits overflows.
        if (value > kLargestStepSize) {
            return std::nullopt;
        }
    }
    if (value < 1) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

} // namespace varnatel
