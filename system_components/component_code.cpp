/*
 * Turns away a malformed component code with an exception, so callers need no result check.
 */
#include "component_code.h"

#include "component_error.h"

#include <algorithm>

namespace varnatel {

void CheckComponentCode(const QString &code)
{
    constexpr qsizetype kDigits = 20;
    // The range test admits ASCII digits only, where QChar::isDigit would accept other scripts'
    // digits too.
    const bool valid =
        code.size() == kDigits &&
        std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!valid) {
        throw ComponentError(ComponentError::kInvalidArgument,
                             QStringLiteral("The component code must be 20 decimal digits."));
    }
}

} // namespace varnatel
