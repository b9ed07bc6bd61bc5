#pragma once

#include <QString>

namespace varnatel {

/// Throws ComponentError (kInvalidArgument) unless code is a component code: exactly 20
/// decimal digits "0" to "9". Both components check the code they receive in Init.
///
/// Example:
///     CheckComponentCode(QStringLiteral("12345678901234567890")); // returns
///     CheckComponentCode(QStringLiteral("1234"));                 // throws
void CheckComponentCode(const QString &code);

} // namespace varnatel
