/*
 * Reads and writes single values of a profile file and keeps no state between calls. Both methods
 * turn away unusable names before touching the file, then leave parsing and rewriting to the
 * profile_settings functions.
 */
#include "tovrane_profile.h"

#include "profile_settings.h"

#include <QDir>

namespace varnatel {

namespace {

bool IsUsable(const QString &file, const QString &section, const QString &key)
{
    return QDir::isAbsolutePath(file) && IsProfileSectionName(section) && IsProfileKeyName(key);
}

} // namespace

void TovraneProfile::GetValue(QString file, QString section, QString key, QString &value,
                              QString &defaultValue, bool &success)
{
    if (!IsUsable(file, section, key)) {
        value = defaultValue;
        success = false;
        return;
    }
    const std::optional<ProfileData> data = ReadProfileFile(file);
    // A file that was read but lacks the key still counts as a success; only the value falls back
    // to the default.
    const std::optional<QString> stored = data ? ProfileValue(*data, section, key) : std::nullopt;
    success = data.has_value();
    value = stored.value_or(defaultValue);
}

void TovraneProfile::PutValue(QString file, QString section, QString key, QString value,
                              bool &success)
{
    if (!IsUsable(file, section, key)) {
        success = false;
        return;
    }
    success = UpdateProfile(file, {{section, key, ProfileValueText(value)}});
}

} // namespace varnatel
