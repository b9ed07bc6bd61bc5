#pragma once

#include <QString>

namespace varnatel {

/// Keeps the program to one instance per user: the first instance holds an flock on the lock
/// file "varnatel.lock" in the user's runtime folder ($XDG_RUNTIME_DIR) for as long as it
/// runs. The kernel drops the lock when its holder ends in any way, a kill included, so the
/// file's existence and contents mean nothing; the file is never removed (two processes could
/// otherwise lock two different files of the same name). The descriptor is close-on-exec: no
/// program started by this one holds the lock.
///
/// When the lock cannot be taken for any other reason than another instance (no runtime
/// folder, one that cannot be written), the program may run: ReportProblem says why in one line
/// on standard error, since refusing to start would be worse than a rare second instance.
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
    /// Takes the lock file "varnatel.lock" in $XDG_RUNTIME_DIR. Where that variable is not set,
    /// the file lies in the folder "varnatel-<uid>" of the temporary folder, made for this user
    /// alone.
    SingleInstance();
    /// Takes the given lock file.
    explicit SingleInstance(const QString &lockPath);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    /// False when another process holds the lock, that is when another instance runs; true
    /// when this process holds it, and when it could not be checked (see ProblemText).
    bool IsFirst() const { return !m_heldElsewhere; }

    /// Why the lock could not be checked: a text to translate with its path and reason.
    struct Problem
    {
        const char *format = nullptr;
        QString path;
        QString reason;
    };

    /// Why the lock could not be checked, for one line of a message, in the language of the
    /// translations installed when it is asked for; empty when it was checked.
    QString ProblemText() const;
    /// Says the problem, if there is one, in one line on standard error.
    void ReportProblem() const;

    /// Gives the lock up before the program ends without running destructors.
    void Release();

private:
    void Take(const QString &lockPath);

    int m_fd = -1;
    bool m_heldElsewhere = false;
    Problem m_problem;
};

} // namespace varnatel
