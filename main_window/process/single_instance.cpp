#include "single_instance.h"

#include "error_text.h"
#include "lock_file.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

namespace varnatel {

namespace {

const QString kLockFileName = QStringLiteral("varnatel.lock");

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
        // ForThisUser may have fallen back already; both paths are then the same, e.g.
        // /tmp/varnatel-1000, and a second try would only meet the same file.
        if (!fallback.path.isEmpty() && fallback.path != folder.path) {
            const QString lockPath = fallback.path + u'/' + kLockFileName;
            m_notes.append(
                {QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "using %1 instead"), {lockPath}});
            // A failure here leaves m_checked and m_heldElsewhere false, so IsFirst gives true and
            // ProblemText gives the collected reasons.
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
// hold a lock, with the reason in the notes. Nothing here waits (see TryLockFile).
bool SingleInstance::Take(const QString &lockPath)
{
    using Result = LockFileTry::Result;
    const LockFileTry lock = TryLockFile(lockPath, LockFileOwner::ThisUser);
    switch (lock.result) {
    case Result::Taken:
        m_fd = lock.descriptor;
        m_checked = true;
        return true;
    case Result::HeldElsewhere:
        m_checked = true;
        // Still a success for the constructor: going on to the private folder could take a
        // different lock there and let a second instance pass for the first.
        m_heldElsewhere = true;
        return true;
    case Result::NotRegularFile:
        m_notes.append(
            {QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "%1 is not a regular file"), {lockPath}});
        return false;
    case Result::OtherUsersFile:
        m_notes.append({QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "%1 belongs to another user"),
                        {lockPath}});
        return false;
    case Result::ChangedHands:
        m_notes.append({QT_TRANSLATE_NOOP("varnatel::RuntimeFolder",
                                          "%1 is not a regular file of this user's"),
                        {lockPath}});
        return false;
    case Result::OpenFailed:
        m_notes.append({QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "cannot open %1: %2"),
                        {lockPath, ErrorText(lock.error)}});
        return false;
    case Result::LockFailed:
        m_notes.append({QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "cannot lock %1: %2"),
                        {lockPath, ErrorText(lock.error)}});
        return false;
    }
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
        // Keeps the destructor, which runs Release again, from closing a number that may by then
        // belong to another file.
        m_fd = -1;
    }
}

} // namespace varnatel
