#pragma once

#include <QString>

namespace varnatel {

/// How a try to take an flock on a lock file went.
struct LockFileTry
{
    enum class Result
    {
        /// The lock is held through descriptor.
        Taken,
        /// Another process holds it.
        HeldElsewhere,
        /// What stands at the path is no regular file (a FIFO, socket, device, folder, link).
        NotRegularFile,
        /// The file belongs to another user (asked for with LockFileOwner::ThisUser only).
        OtherUsersFile,
        /// What was opened is no longer what was looked at: no regular file (of this user's).
        ChangedHands,
        /// The file could not be opened or created; error says why.
        OpenFailed,
        /// The lock could not be taken for another reason than its holder; error says why.
        LockFailed,
    };

    Result result = Result::OpenFailed;
    /// For Taken: the descriptor that holds the lock, close-on-exec; the caller closes it to
    /// give the lock up. -1 otherwise.
    int descriptor = -1;
    /// For OpenFailed and LockFailed: the error number.
    int error = 0;
};

/// Whose lock file may be used.
enum class LockFileOwner
{
    Anyone,
    ThisUser,
};

/// Tries once to take an exclusive flock on the lock file at path, creating it (mode 0600) when
/// it is missing. Nothing waits and nothing can hang: what stands there is looked at with lstat
/// first (a device is never opened), opened without following a link, without blocking (a
/// FIFO without a writer) and without becoming the controlling terminal, close-on-exec (no
/// program started later inherits the lock), and checked again with fstat on what was opened.
/// The kernel drops the lock when its holder ends in any way, so a file left behind means
/// nothing; it is never removed.
///
/// Example:
///     const LockFileTry lock = TryLockFile("/run/user/1000/varnatel.lock",
///                                          LockFileOwner::ThisUser);
///     if (lock.result == LockFileTry::Result::HeldElsewhere)
///         return; // another instance runs
LockFileTry TryLockFile(const QString &path, LockFileOwner owner);

} // namespace varnatel
