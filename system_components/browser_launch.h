#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace varnatel {

/// Hands web addresses to the desktop's opener, `xdg-open`, and watches how each hand-off
/// ends without waiting for it. `xdg-open` is started directly (posix_spawnp, found on PATH),
/// with the address as its one argument: no shell reads it. Its standard input is /dev/null;
/// its standard output goes where the program's goes, its standard error into a file of the
/// runtime folder that only this launcher and that child hold (removed from the folder at once,
/// never a pipe, which a browser the opener starts would inherit and could block on). It runs
/// in a session (and process group) of its own, so the signals of the program's terminal
/// (Ctrl+C, a closed terminal) never reach it or the browser it starts.
///
/// A start that fails at once (no `xdg-open` on PATH) is reported by Start's result. How a
/// started `xdg-open` ends is learnt through a process descriptor that the event loop watches:
/// a non-zero exit status or a crash goes to the failure receiver, with the reason and the last
/// line that `xdg-open` wrote to its standard error, read once it has ended. Children still
/// running when the launcher goes are left to run on; they are never killed.
///
/// Example:
///     BrowserLaunch launch;
///     launch.SetFailureReceiver([](const QString &reason) { qWarning() << reason; });
///     if (const QString failure = launch.Start("https://example.com/"); !failure.isEmpty())
///         qWarning() << failure; // "xdg-open was not found"
class BrowserLaunch : public QObject
{
    Q_OBJECT

public:
    using FailureReceiver = std::function<void(const QString &reason)>;

    explicit BrowserLaunch(QObject *parent = nullptr);
    ~BrowserLaunch() override;

    /// Receives the reason of each hand-off that failed after Start returned, e.g.
    /// "xdg-open ended with status 3, saying “xdg-open: no method available for opening
    /// 'https://example.com/'”" (without the saying where it said nothing). Called on the thread
    /// that runs the event loop.
    void SetFailureReceiver(FailureReceiver receiver);

    /// Starts `xdg-open address`. Returns an empty text when it started, otherwise why not.
    QString Start(const QByteArray &address);

    /// Tells the receiver how the hand-off of the last Start ends: an empty text when the
    /// opener ended well, the reason when it failed (besides the failure receiver). Told at
    /// once when it has ended already, never when it was not started.
    void WhenLastEnds(FailureReceiver receiver);

    /// The program that Start runs, looked up on PATH.
    static constexpr const char *kOpener = "xdg-open";

    /// The most bytes one argument of a program may take, its terminating zero included: Linux
    /// refuses a longer one (MAX_ARG_STRLEN, 32 pages of 4 KiB) with E2BIG.
    static constexpr qsizetype kMaxArgumentBytes = 131072;
    /// Whether the address fits into one argument of the opener.
    /// Example: FitsOneArgument(QByteArray(131071, 'a')) is true; one byte more is not.
    static bool FitsOneArgument(const QByteArray &address)
    {
        return address.size() + 1 <= kMaxArgumentBytes;
    }

private:
    struct Child
    {
        int pid = 0;
        int processDescriptor = -1;
        /// The child's standard error (see Start), or -1 where it has the program's.
        int errorCapture = -1;
        QSocketNotifier *exited = nullptr; ///< watches the descriptor
        QTimer *poll = nullptr;            ///< looks now and then where there is no descriptor
        std::vector<FailureReceiver> whenEnded;
    };

    void Watch(int pid, int errorCapture);
    void Reap(int pid);
    static void StopWatching(const Child &child);

    FailureReceiver m_receiver;
    std::vector<Child> m_children;
    /// The last Start's child, and how it ended once it has.
    int m_lastPid = 0;
    std::optional<QString> m_lastEnd;
};

} // namespace varnatel
