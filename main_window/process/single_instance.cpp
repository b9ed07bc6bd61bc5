#include "single_instance.h"

#include "runtime_folder.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnatel {

namespace {

const QString kLockFileName = QStringLiteral("varnatel.lock");

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

/// Why a file with this status cannot hold the lock; empty when it can.
QString WhyNoLockFile(const QString &path, const struct stat &status)
{
    if (!S_ISREG(status.st_mode)) {
        return QStringLiteral("%1 is not a regular file").arg(path);
    }
    if (status.st_uid != ::getuid()) {
        return QStringLiteral("%1 belongs to another user").arg(path);
    }
    return {};
}

} // namespace

SingleInstance::SingleInstance()
{
    const RuntimeFolder folder = RuntimeFolder::ForThisUser();
    if (!folder.note.isEmpty()) {
        m_notes.append(folder.note);
    }
    if (!folder.path.isEmpty() && !Take(folder.path + u'/' + kLockFileName)) {
        // The runtime folder's own lock file cannot be used: every start of this user then
        // meets in the private folder instead.
        const RuntimeFolder fallback = RuntimeFolder::Private();
        if (fallback.path.isEmpty()) {
            m_notes.append(fallback.note);
        } else if (fallback.path != folder.path) {
            const QString lockPath = fallback.path + u'/' + kLockFileName;
            m_notes.last() += QStringLiteral("; using %1 instead").arg(lockPath);
            Take(lockPath);
        }
    }
    if (!m_checked) {
        std::fprintf(stderr, "varnatel: %s; starting without the single-instance check\n",
                     m_notes.join(QStringLiteral("; ")).toLocal8Bit().constData());
    } else if (!m_notes.isEmpty()) {
        std::fprintf(stderr, "varnatel: %s\n",
                     m_notes.join(QStringLiteral("; ")).toLocal8Bit().constData());
    }
}

SingleInstance::SingleInstance(const QString &lockPath)
{
    Take(lockPath);
}

SingleInstance::~SingleInstance()
{
    Release();
}

// Takes the lock, or learns that another process holds it: true. False when the file cannot
// hold a lock, with the reason in the notes. Nothing here waits: a FIFO opened without
// O_NONBLOCK would wait for a writer for ever, and a device is not opened at all.
bool SingleInstance::Take(const QString &lockPath)
{
    const QByteArray path = QFile::encodeName(lockPath);
    struct stat status = {};
    if (::lstat(path.constData(), &status) == 0) {
        if (const QString why = WhyNoLockFile(lockPath, status); !why.isEmpty()) {
            m_notes.append(why);
            return false;
        }
    }
    m_fd = ::open(path.constData(),
                  O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (m_fd < 0) {
        m_notes.append(QStringLiteral("cannot open %1: %2").arg(lockPath, ErrorText(errno)));
        return false;
    }
    // Checked again on what was opened: the name may have changed hands since.
    if (::fstat(m_fd, &status) != 0 || !WhyNoLockFile(lockPath, status).isEmpty()) {
        m_notes.append(QStringLiteral("%1 is not a regular file of this user's").arg(lockPath));
        Release();
        return false;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_checked = true;
        return true;
    }
    const int error = errno;
    Release();
    if (error == EWOULDBLOCK) {
        m_checked = true;
        m_heldElsewhere = true;
        return true;
    }
    m_notes.append(QStringLiteral("cannot lock %1: %2").arg(lockPath, ErrorText(error)));
    return false;
}

void SingleInstance::Release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace varnatel
