#include "profile_settings.h"

#include "error_text.h"
#include "lock_file.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSet>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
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
void SayWritingWithoutLock(const QString &lockPath, const QString &reason)
{
    qWarning("%s", qPrintable(QCoreApplication::translate("varnatel::ProfileSettings",
                                                          "%1: %2; writing the settings without it")
                                  .arg(QDir::toNativeSeparators(lockPath), reason)));
}

/// The companion lock files that stayed unavailable for a whole wait of this process. A close
/// stores several values one after the other, each with a write of its own; once one of them
/// has waited the whole bound in vain, the others try the lock once and go ahead without
/// waiting again, so that a close waits for the lock once in all. Once the lock is had again,
/// it is waited for again.
class OutwaitedLocks
{
public:
    bool Contains(const QString &lockPath) const
    {
        const QMutexLocker locker(&m_mutex);
        return m_paths.contains(lockPath);
    }
    void Add(const QString &lockPath)
    {
        const QMutexLocker locker(&m_mutex);
        m_paths.insert(lockPath);
    }
    void Remove(const QString &lockPath)
    {
        const QMutexLocker locker(&m_mutex);
        m_paths.remove(lockPath);
    }

private:
    mutable QMutex m_mutex;
    QSet<QString> m_paths;
};

OutwaitedLocks &Outwaited()
{
    static OutwaitedLocks locks;
    return locks;
}

/// How one try to lock a companion lock file went.
enum class LockTry
{
    Taken,
    /// Another process holds it, or what stands there is no regular file (a FIFO, socket,
    /// device, folder or link), which can never be locked: tried again until the wait ends.
    Unavailable,
    /// The folder takes no new file, or the file is not this user's: the write goes ahead
    /// without the lock at once, and says nothing (a write that cannot be done fails on its
    /// own).
    NotPermitted,
    /// Anything else: the write goes ahead without the lock at once, and says why.
    Failed,
};

/// Holds an flock on a profile's companion lock file for as long as it lives, taken with
/// TryLockFile: close-on-exec, so that no program started meanwhile inherits the lock;
/// non-blocking, so that a FIFO put in its place cannot stop the open; never through a link;
/// and only on a regular file.
class ProfileWriteLock
{
public:
    ProfileWriteLock(const QString &lockPath, std::chrono::milliseconds wait)
    {
        const bool waitedBefore = Outwaited().Contains(lockPath);
        const QDeadlineTimer deadline(waitedBefore ? std::chrono::milliseconds(0) : wait);
        for (;;) {
            switch (TryLock(lockPath)) {
            case LockTry::Taken:
                Outwaited().Remove(lockPath);
                return;
            case LockTry::NotPermitted:
                return;
            case LockTry::Failed:
                SayWritingWithoutLock(lockPath, ErrorText(m_error));
                return;
            case LockTry::Unavailable:
                break;
            }
            if (deadline.hasExpired()) {
                if (!waitedBefore) {
                    Outwaited().Add(lockPath);
                    SayWritingWithoutLock(
                        lockPath,
                        m_error == EWOULDBLOCK
                            ? QCoreApplication::translate("varnatel::ProfileSettings",
                                                          "held by another process for too long")
                            : QCoreApplication::translate("varnatel::ProfileSettings",
                                                          "no regular file that can be locked"));
                }
                return;
            }
            std::this_thread::sleep_for(
                std::min(kLockRetry, std::chrono::milliseconds(deadline.remainingTime())));
        }
    }
    ~ProfileWriteLock() { Release(); }
    ProfileWriteLock(const ProfileWriteLock &) = delete;
    ProfileWriteLock &operator=(const ProfileWriteLock &) = delete;

private:
    LockTry TryLock(const QString &path)
    {
        using Result = LockFileTry::Result;
        Release();
        const LockFileTry lock = TryLockFile(path, LockFileOwner::Anyone);
        m_error = lock.error;
        switch (lock.result) {
        case Result::Taken:
            m_fd = lock.descriptor;
            return LockTry::Taken;
        case Result::HeldElsewhere:
            m_error = EWOULDBLOCK;
            return LockTry::Unavailable;
        case Result::NotRegularFile:
        case Result::OtherUsersFile:
        case Result::ChangedHands:
            m_error = EINVAL;
            return LockTry::Unavailable;
        case Result::OpenFailed:
            switch (m_error) {
            case EACCES:
            case EPERM:
            case EROFS:
                return LockTry::NotPermitted;
            case ELOOP:
            case EISDIR:
            case ENXIO:
            case EWOULDBLOCK:
            case EINTR:
                return LockTry::Unavailable;
            default:
                return LockTry::Failed;
            }
        case Result::LockFailed:
            return m_error == EINTR ? LockTry::Unavailable : LockTry::Failed;
        }
        return LockTry::Failed;
    }
    void Release()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    int m_fd = -1;
    int m_error = 0;
};

/// Whether a write may go ahead without touching anything first: the file is missing, or a
/// regular file that can be read and written.
bool MayReplace(const QFileInfo &file)
{
    return !file.exists() || (file.isFile() && file.isReadable() && file.isWritable());
}

/// Writes the file anew through a temporary file renamed over it; in a folder that takes no
/// new file, the file itself is written over (it can be, see MayReplace).
bool WriteWholeFile(const QString &file, const std::string &text)
{
    QSaveFile save(file);
    save.setDirectWriteFallback(true);
    return save.open(QIODevice::WriteOnly) &&
           save.write(text.data(), qint64(text.size())) == qint64(text.size()) && save.commit();
}

/// The bytes of the profile file; empty when it does not exist, nothing when it exists but is
/// no regular file or cannot be read.
std::optional<QByteArray> ReadProfileBytes(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists()) {
        return QByteArray();
    }
    QFile device(file);
    if (!info.isFile() || !device.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = device.readAll();
    if (device.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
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
    const std::optional<QByteArray> bytes = ReadProfileBytes(file);
    if (!bytes) {
        return std::nullopt;
    }
    // A garbage file is read for what it holds; reading never fails on the content.
    return ParseProfile(std::string_view(bytes->constData(), std::size_t(bytes->size())));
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
    const std::optional<QByteArray> bytes = ReadProfileBytes(file);
    if (!bytes) {
        return false;
    }
    std::string text = bytes->toStdString();
    const ProfileData stored = ParseProfile(text);
    for (const ProfileChange &change : changes) {
        // The very text the file gives already: its bytes stay, whatever their encoding.
        if (ProfileValue(stored, change.section, change.key) == change.value) {
            continue;
        }
        std::optional<std::string> edited =
            SetProfileValue(text, change.section.toStdString(), change.key.toStdString(),
                            change.value.toStdString());
        if (!edited) {
            return false;
        }
        text = std::move(*edited);
    }
    if (QByteArrayView(text) == QByteArrayView(*bytes) && info.exists()) {
        return true;
    }
    return WriteWholeFile(file, text) && SyncProfileFolder(file);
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
