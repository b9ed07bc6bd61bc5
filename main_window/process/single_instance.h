#pragma once

#include "runtime_folder.h"

#include <QList>
#include <QString>

namespace varnatel {

/// Keeps the program to one instance per user: the first instance holds an flock on the lock
/// file "varnatel.lock" in the runtime folder (RuntimeFolder) for as long as it runs. The
/// kernel drops the lock when its holder ends in any way, a kill included, so the file's
/// existence and contents mean nothing; the file is never removed (two processes could
/// otherwise lock two different files of the same name). The descriptor is close-on-exec: no
/// program started by this one holds the lock (the program that a first start with a command
/// forks is this one, and keeps it: BackgroundStart).
///
/// Nothing in the lock's place can hang or stop a start: the file is opened without waiting,
/// never through a link, and used only when it is a regular file of this user's. When the
/// runtime folder's lock file cannot be used (a FIFO, socket, device or folder in its place,
/// a file left by another user, as by a run under su), the lock in the private folder of the
/// temporary folder (RuntimeFolder::Private) is used instead; every start of this user meets
/// the same file there, so the check stays on. Only when that cannot be used either does the
/// program run without the check, since refusing to start would be worse than a rare second
/// instance. ReportProblem says what was passed over in one line on standard error.
///
/// Works before QApplication exists, so that a second start ends within milliseconds.
///
/// Example:
///     SingleInstance instance;
///     if (!instance.IsFirst())
///         return 0; // another instance runs: end silently
///     QApplication app(argc, argv);
///     ProgramTranslations translations;
///     instance.ReportProblem(); // in the user's language
class SingleInstance
{
public:
    /// Takes the lock file "varnatel.lock" in the runtime folder, or in the private folder
    /// when the runtime folder's lock file cannot be used.
    SingleInstance();
    /// Takes the given lock file.
    explicit SingleInstance(const QString &lockPath);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    /// False when another process holds the lock, that is when another instance runs; true
    /// when this process holds it, and when it could not be checked (see ProblemText).
    bool IsFirst() const { return !m_heldElsewhere; }
    /// Whether this process holds the lock (false when another does and when it could not be
    /// checked).
    bool HoldsLock() const { return m_fd >= 0; }

    /// Why the lock could not be checked, for one line of a message, in the language of the
    /// translations installed when it is asked for; empty when it was checked.
    QString ProblemText() const;
    /// What was passed over on the way to the lock, e.g. "/run/user/1000/varnatel.lock is not a
    /// regular file; using /tmp/varnatel-1000/varnatel.lock instead"; empty when nothing was.
    QString NotesText() const { return RuntimeNote::Join(m_notes); }
    /// Says the problem or what was passed over, if anything, in one line on standard error.
    void ReportProblem() const;

    /// Gives the lock up before the program ends without running destructors.
    void Release();

private:
    bool Take(const QString &lockPath);

    int m_fd = -1;
    bool m_heldElsewhere = false;
    bool m_checked = false;
    QList<RuntimeNote> m_notes;
};

} // namespace varnatel
