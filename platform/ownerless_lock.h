#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QLockFile>
#include <chrono>

namespace varnatel {

/// Removes a lock file that names no owner, so that it does not block for good. Such a file is
/// left by a process killed in the instant between creating the lock and writing its name into
/// it; Qt takes it for held until it is old enough to be stale, or for ever. A lock younger
/// than minimumAge is left alone, since its owner may be about to write its name, and a lock
/// that a running process holds is never removed. Returns true when the file was removed.
///
/// Example:
///     QLockFile lock(path);
///     if (!lock.tryLock(0) && RemoveOwnerlessLock(path))
///         lock.tryLock(0);
inline bool RemoveOwnerlessLock(const QString &lockPath,
                                std::chrono::milliseconds minimumAge = std::chrono::seconds(1))
{
    const QFileInfo file(lockPath);
    if (!file.exists()) {
        return false;
    }
    QLockFile lock(lockPath);
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock.getLockInfo(&pid, &host, &application)) {
        return false;
    }
    const qint64 age = file.lastModified().msecsTo(QDateTime::currentDateTime());
    if (age < minimumAge.count()) {
        return false;
    }
    return lock.removeStaleLockFile();
}

} // namespace varnatel
