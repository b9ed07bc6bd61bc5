#include "profile_settings.h"

#include "ownerless_lock.h"
#include "profile_format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QStringDecoder>
#include <fcntl.h>
#include <unistd.h>

namespace varnatel {

namespace {

bool HasGroupSeparator(const QString &name)
{
    return name.contains(u'/') || name.contains(u'\\');
}

/// A value as the map holds it: text where the bytes are UTF-8, otherwise the bytes
/// themselves, so that a value written in another encoding (Shift-JIS, say) by another program
/// is written back unchanged rather than with replacement characters.
QVariant ProfileValue(const std::string &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (decoder.hasError()) {
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    return text;
}

/// The bytes to write for a value: bytes kept from reading as they were, text as UTF-8.
std::string ProfileBytes(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray) {
        return value.toByteArray().toStdString();
    }
    return value.toString().toStdString();
}

bool ReadProfileDevice(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray bytes = device.readAll();
    const ProfileData data = ParseProfile(std::string_view(bytes.constData(), bytes.size()));
    for (const auto &[section, keys] : data) {
        const QString sectionName = QString::fromStdString(section);
        if (!sectionName.isEmpty() && !IsProfileSectionName(sectionName)) {
            continue;
        }
        for (const auto &[key, value] : keys) {
            const QString keyName = QString::fromStdString(key);
            if (IsProfileKeyName(keyName)) {
                map.insert(sectionName.isEmpty() ? keyName : sectionName + u'/' + keyName,
                           ProfileValue(value));
            }
        }
    }
    // A garbage file is read for what it holds; reading never fails on the content.
    return true;
}

bool WriteProfileDevice(QIODevice &device, const QSettings::SettingsMap &map)
{
    ProfileData data;
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
        const QString &path = entry.key();
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString section = slash < 0 ? QString() : path.left(slash);
        const QString key = path.mid(slash + 1);
        data[section.toStdString()][key.toStdString()] = ProfileBytes(entry.value());
    }
    const std::string text = WriteProfile(data);
    return device.write(text.data(), qint64(text.size())) == qint64(text.size());
}

} // namespace

QSettings::Format ProfileSettingsFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(
        QStringLiteral("ini"), ReadProfileDevice, WriteProfileDevice, Qt::CaseSensitive);
    return format;
}

bool IsProfileSectionName(const QString &name)
{
    return !name.isEmpty() && !HasGroupSeparator(name) &&
           IsWritableProfileSection(name.toStdString());
}

bool IsProfileKeyName(const QString &name)
{
    return !HasGroupSeparator(name) && IsWritableProfileKey(name.toStdString());
}

QString ProfileValueText(const QString &text)
{
    QString value = text;
    value.remove(u'\r');
    value.remove(u'\n');
    return value;
}

void RemoveOwnerlessSettingsLock(const QString &file)
{
    RemoveOwnerlessLock(file + QStringLiteral(".lock"));
}

bool SyncProfileFolder(const QString &file)
{
    const QDir folder = QFileInfo(file).absoluteDir();
    bool synced = true;
    for (const QString &path :
         {folder.absolutePath(), QFileInfo(folder.absolutePath()).absolutePath()}) {
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            synced = false;
            continue;
        }
        synced = (::fsync(fd) == 0) && synced;
        ::close(fd);
    }
    return synced;
}

} // namespace varnatel
