#include "single_instance.h"

#include <QCoreApplication>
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

/// Why a file with this status cannot hold the lock, as a format for its path; nothing when it
/// can.
const char *WhyNoLockFile(const struct stat &status)
{
    if (!S_ISREG(status.st_mode)) {
        return QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "%1 is not a regular file");
    }
    if (status.st_uid != ::getuid()) {
        return QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "%1 belongs to another user");
    }
    return nullptr;
}

} // namespace

SingleInstance::SingleInstance()
{
    const RuntimeFolder folder = RuntimeFolder::ForThisUser();
    m_notes = folder.notes;
    if (!folder.path.isEmpty() && !Take(folder.path + u'/' + kLockFileName)) {
        // The runtime folder's own lock file cannot be used: every start of this user then
        // meets in the private folder instead.
        const RuntimeFolder fallback = RuntimeFolder::Private();
        m_notes.append(fallback.notes);
        if (!fallback.path.isEmpty() && fallback.path != folder.path) {
            const QString lockPath = fallback.path + u'/' + kLockFileName;
            m_notes.append(
                {QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "using %1 instead"), {lockPath}});
            Take(lockPath);
        }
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
        if (const char *why = WhyNoLockFile(status)) {
            m_notes.append({why, {lockPath}});
            return false;
        }
    }
    m_fd = ::open(path.constData(),
                  O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (m_fd < 0) {
        m_notes.append({QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "cannot open %1: %2"),
                        {lockPath, ErrorText(errno)}});
        return false;
    }
    // Checked again on what was opened: the name may have changed hands since.
    if (::fstat(m_fd, &status) != 0 || WhyNoLockFile(status)) {
        m_notes.append({QT_TRANSLATE_NOOP("varnatel::RuntimeFolder",
                                          "%1 is not a regular file of this user's"),
                        {lockPath}});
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
    m_notes.append({QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "cannot lock %1: %2"),
                    {lockPath, ErrorText(error)}});
    return false;
}

QString SingleInstance::ProblemText() const
{
    return m_checked ? QString() : NotesText();
}

void SingleInstance::ReportProblem() const
{
    if (!m_checked) {
        std::fprintf(
            stderr, "varnatel: %s\n",
            qPrintable(QCoreApplication::translate("varnatel::SingleInstance",
                                                   "%1; starting without the single-instance check")
                           .arg(ProblemText())));
    } else if (!m_notes.isEmpty()) {
        std::fprintf(stderr, "varnatel: %s\n", qPrintable(NotesText()));
    }
}

void SingleInstance::Release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace varnatel
