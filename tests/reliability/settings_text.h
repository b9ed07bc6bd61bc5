#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

namespace varnatel::reliability {

/// The values of a settings file by "SECTION/KEY" ("KEY" for a key before the first section),
/// each value as its bytes.
using SettingsValues = QMap<QString, QByteArray>;

/// The names of the program's own keys in SettingsValues.
inline const QString kAddressKey = QStringLiteral("SYSTEM/WEB-ADDRESS");
inline const QString kWidthKey = QStringLiteral("SYSTEM/TEXT-WIDTH");
inline const QString kStepSizeKey = QStringLiteral("SYSTEM/STEP-SIZE");
inline const QString kSkipMissingKey = QStringLiteral("SYSTEM/SKIP-MISSING");
inline const QString kLeftKey = QStringLiteral("PLACEMENT/LEFT");
inline const QString kTopKey = QStringLiteral("PLACEMENT/TOP");

/// Whether a stored value is a whole number, as the program stores a window position.
///
/// Example:
///     IsWholeNumber("-12");  // true
///     IsWholeNumber("012.5"); // false
bool IsWholeNumber(const QByteArray &value);

/// Reads a settings file in exactly the form in which the program writes it, and in no other:
/// keys without a section first, then "[SECTION]" headers each followed by at least one
/// "KEY=value" line, one empty line between these groups, LF line ends, a line end after the
/// last line, no section or key twice. Anything else, such as a file cut short or two writes
/// mixed, gives nothing.
///
/// Example:
///     ReadWrittenSettings("[SYSTEM]\nTEXT-WIDTH=5500\n");  // {{"SYSTEM/TEXT-WIDTH", "5500"}}
///     ReadWrittenSettings("[SYSTEM]\nTEXT-WIDTH=55");      // nothing: no line end at the end
std::optional<SettingsValues> ReadWrittenSettings(const QByteArray &text);

/// Writes values in the form that ReadWrittenSettings reads: sections and keys in byte order.
///
/// Example:
///     WriteSettingsText({{"SYSTEM/TEXT-WIDTH", "5500"}}); // "[SYSTEM]\nTEXT-WIDTH=5500\n"
QByteArray WriteSettingsText(const SettingsValues &values);

} // namespace varnatel::reliability
