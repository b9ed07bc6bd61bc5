#pragma once

#include <QString>

namespace varnatel {

/// The settings store of the system component library. A store is obtained from
/// SysApplication::Profile for one read or write and released right after it.
///
/// Example:
///     QString value, fallback = QStringLiteral("5500");
///     bool ok = false;
///     application.Profile()->GetValue(path, "SYSTEM", "TEXT-WIDTH", value, fallback, ok);
class SysProfile
{
public:
    virtual ~SysProfile() = default;

    /// Sets value to the text stored under file, section and key, or to defaultValue when
    /// nothing is stored there. success tells whether the file could be read.
    virtual void GetValue(QString file, QString section, QString key, QString &value,
                          QString &defaultValue, bool &success) = 0;

    /// Stores value unchanged under file, section and key; success tells whether it was
    /// written.
    virtual void PutValue(QString file, QString section, QString key, QString value,
                          bool &success) = 0;
};

} // namespace varnatel
