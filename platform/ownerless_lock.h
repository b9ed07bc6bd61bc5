#pragma once

#include <QDateTime>
#include <QFile>
#include <QLockFile>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnatel {

/// Removes a lock file that names no owner, so that it does not block for good. Such a file is
/// left by a process killed in the instant between creating the lock and writing its name into
/// it; Qt takes it for held until it is old enough to be stale, or for ever. A lock younger
/// than minimumAge is left alone, since its owner may be about to write its name, and a lock
/// that a running process holds (Qt keeps an flock on it) is never removed: the file is judged
/// and unlinked only while this process holds that flock itself, and only if the path still
/// names the very file judged. Returns true when the file was removed.
///
/// Example:
///     QLockFile lock(path);
///     if (!lock.tryLock(0) && RemoveOwnerlessLock(path))
///         lock.tryLock(0);
inline bool RemoveOwnerlessLock(const QString &lockPath,
                                std::chrono::milliseconds minimumAge = std::chrono::seconds(1))
{
    const QByteArray path = QFile::encodeName(lockPath);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    bool removed = false;
    struct stat opened = {};
    struct stat named = {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
        ::stat(path.constData(), &named) == 0 && opened.st_ino == named.st_ino &&
        opened.st_dev == named.st_dev) {
        const qint64 age =
            QDateTime::currentSecsSinceEpoch() * 1000 - qint64(opened.st_mtime) * 1000;
        qint64 pid = 0;
        QString host;
        QString application;
        const bool namesOwner = QLockFile(lockPath).getLockInfo(&pid, &host, &application);
        if (!namesOwner && age >= minimumAge.count()) {
            removed = ::unlink(path.constData()) == 0;
        }
    }
    ::close(fd);
    return removed;
}

} // namespace varnatel
