#include "profile_settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace varnatel {

namespace {

/// The pause between two tries of the companion lock.
constexpr std::chrono::milliseconds kLockRetry{10};

bool HasPathSeparator(const QString &name)
{
    return name.contains(u'/') || name.contains(u'\\');
}

/// One line on standard error: a write goes ahead without the companion lock.
void SayWritingWithoutLock(const QString &lockPath, const char *reason)
{
    qWarning("%s", qPrintable(QCoreApplication::translate("varnatel::ProfileSettings",
                                                          "%1: %2; writing the settings without it")
                                  .arg(QDir::toNativeSeparators(lockPath),
                                       QString::fromLocal8Bit(reason))));
}

/// Holds an flock on a profile's companion lock file for as long as it lives. The lock file is
/// opened close-on-exec, so that no program started meanwhile inherits the lock.
class ProfileWriteLock
{
public:
    ProfileWriteLock(const QString &lockPath, std::chrono::milliseconds wait)
    {
        m_fd = ::open(QFile::encodeName(lockPath).constData(),
                      O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            // A folder that takes no new file takes no new profile either: that write fails
            // on its own, and says nothing more than it does without a lock.
            if (errno != EACCES && errno != EPERM && errno != EROFS) {
                SayWritingWithoutLock(lockPath, std::strerror(errno));
            }
            return;
        }
        const QDeadlineTimer deadline(wait);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EINTR) {
                continue;
            }
            if (error != EWOULDBLOCK) {
                SayWritingWithoutLock(lockPath, std::strerror(error));
                return;
            }
            if (deadline.hasExpired()) {
                SayWritingWithoutLock(lockPath, "held by another process for too long");
                return;
            }
            std::this_thread::sleep_for(kLockRetry);
        }
    }
    ~ProfileWriteLock()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    ProfileWriteLock(const ProfileWriteLock &) = delete;
    ProfileWriteLock &operator=(const ProfileWriteLock &) = delete;

private:
    int m_fd = -1;
};

/// Whether a write may go ahead without touching anything first: the file is missing, or a
/// regular file that can be read and written.
bool MayReplace(const QFileInfo &file)
{
    return !file.exists() || (file.isFile() && file.isReadable() && file.isWritable());
}

bool WriteWholeFile(const QString &file, const std::string &text)
{
    QSaveFile save(file);
    return save.open(QIODevice::WriteOnly) &&
           save.write(text.data(), qint64(text.size())) == qint64(text.size()) && save.commit();
}

} // namespace

bool IsProfileSectionName(const QString &name)
{
    return !name.isEmpty() && !HasPathSeparator(name) &&
           IsWritableProfileSection(name.toStdString());
}

bool IsProfileKeyName(const QString &name)
{
    return !HasPathSeparator(name) && IsWritableProfileKey(name.toStdString());
}

QString ProfileValueText(const QString &text)
{
    QString value = text;
    value.remove(u'\r');
    value.remove(u'\n');
    return value;
}

QString ProfileLockPath(const QString &file)
{
    return file + QStringLiteral(".lock");
}

std::optional<ProfileData> ReadProfileFile(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists()) {
        return ProfileData();
    }
    QFile device(file);
    if (!info.isFile() || !device.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = device.readAll();
    if (device.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    // A garbage file is read for what it holds; reading never fails on the content.
    return ParseProfile(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

std::optional<QString> ProfileValue(const ProfileData &data, const QString &section,
                                    const QString &key)
{
    const auto keys = data.find(section.toStdString());
    if (keys == data.end()) {
        return std::nullopt;
    }
    const auto value = keys->second.find(key.toStdString());
    if (value == keys->second.end()) {
        return std::nullopt;
    }
    return QString::fromStdString(value->second);
}

bool UpdateProfile(const QString &file, const QList<ProfileChange> &changes,
                   std::chrono::milliseconds lockWait)
{
    const QFileInfo info(file);
    if (!MayReplace(info) || !QDir().mkpath(info.absolutePath())) {
        return false;
    }
    const ProfileWriteLock lock(ProfileLockPath(file), lockWait);
    // Read under the lock: the file as the last writer left it.
    std::optional<ProfileData> data = ReadProfileFile(file);
    if (!data) {
        return false;
    }
    for (const ProfileChange &change : changes) {
        (*data)[change.section.toStdString()].insert_or_assign(
            change.key.toStdString(), RemoveLineBreaks(change.value.toStdString()));
    }
    return WriteWholeFile(file, WriteProfile(*data)) && SyncProfileFolder(file);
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
