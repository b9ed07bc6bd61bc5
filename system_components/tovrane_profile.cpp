#include "tovrane_profile.h"

#include "profile_settings.h"

#include <QDir>
#include <QSettings>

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
    const QSettings settings(file, ProfileSettingsFormat());
    const QVariant stored = settings.value(section + u'/' + key);
    success = settings.status() == QSettings::NoError;
    value = stored.isValid() ? stored.toString() : defaultValue;
}

void TovraneProfile::PutValue(QString file, QString section, QString key, QString value,
                              bool &success)
{
    if (!IsUsable(file, section, key)) {
        success = false;
        return;
    }
    RemoveOwnerlessSettingsLock(file);
    QSettings settings(file, ProfileSettingsFormat());
    settings.setValue(section + u'/' + key, ProfileValueText(value));
    settings.sync();
    success = settings.status() == QSettings::NoError && SyncProfileFolder(file);
}

} // namespace varnatel
