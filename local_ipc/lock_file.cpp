/*
 * Looks at the path, opens it, checks what was opened, then asks for the lock without waiting.
 * Every other outcome than Taken leaves no descriptor open, so the caller has one to close just in
 * that case.
 */
#include "lock_file.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnatel {

LockFileTry TryLockFile(const QString &path, LockFileOwner owner)
{
    using Result = LockFileTry::Result;
    const QByteArray name = QFile::encodeName(path);
    const auto isUsable = [owner](const struct stat &status) {
        return S_ISREG(status.st_mode) &&
               (owner == LockFileOwner::Anyone || status.st_uid == ::getuid());
    };
    struct stat status = {};
    // A failed look is no error yet: the open below creates a missing file or reports why it
    // cannot.
    if (::lstat(name.constData(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) {
            return {Result::NotRegularFile};
        }
        if (!isUsable(status)) {
            return {Result::OtherUsersFile};
        }
    }
    const int descriptor =
        ::open(name.constData(),
               O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (descriptor < 0) {
        return {Result::OpenFailed, -1, errno};
    }
    // The name may have changed hands between the look and the open.
    if (::fstat(descriptor, &status) != 0 || !isUsable(status)) {
        ::close(descriptor);
        return {Result::ChangedHands};
    }
    // The lock belongs to this one open of the file, so a second try in the same process also gets
    // HeldElsewhere while the first descriptor stays open.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        return {Result::Taken, descriptor};
    }
    // Saved first, since close may overwrite errno.
    const int error = errno;
    ::close(descriptor);
    return error == EWOULDBLOCK ? LockFileTry{Result::HeldElsewhere}
                                : LockFileTry{Result::LockFailed, -1, error};
}

} // namespace varnatel
