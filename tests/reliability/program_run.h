#pragma once

#include "user_home.h"
#include "x_display.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <optional>

namespace varnatel::reliability {

using xtest::WindowId;

/// One run of the built program on a display, in a user's home, as that home's owner. The
/// program's standard output and error go to the home's log file unless the options name
/// another. A program still running
/// when the run is destroyed is killed, so that no test leaves one behind.
///
/// Example:
///     ProgramRun program(x, home);
///     const std::optional<WindowId> window = program.WaitForMainWindow(20000);
///     program.Signal(SIGTERM);
///     QVERIFY(program.WaitForEnd(10000));
///     QCOMPARE(program.ExitCode(), 0);
class ProgramRun
{
public:
    /// How to start the program, beyond the display and the home.
    struct Options
    {
        /// A file for its standard output and error instead of the home's log file.
        QString logFile;
        /// A file that the test holds locked (flock): the program starts only once the test
        /// lets go of it, at the same moment as every other program waiting there.
        QString startGate;
        /// Variables set over the home's environment, e.g. another XDG_RUNTIME_DIR.
        QProcessEnvironment environment;
        /// The program's current folder instead of the test's.
        QString workingFolder;
        /// Starts the program in a session and process group of its own (through setsid), as
        /// a terminal starts a command: a signal to its group reaches what shares the group.
        bool ownSession = false;
    };

    /// The title of the program's main window.
    static const QString kMainWindowTitle;

    /// The built program.
    static QString Program();

    /// Starts the program. When the home has an owner, the program runs as that account,
    /// through setpriv.
    ProgramRun(const xtest::XDisplay &display, const UserHome &home, const Options &options);
    ProgramRun(const xtest::XDisplay &display, const UserHome &home)
        : ProgramRun(display, home, Options())
    {
    }
    ~ProgramRun();
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    /// The program's process id; 0 when it could not be started.
    qint64 Pid() const { return m_pid; }
    /// Whether the program still runs. Handles pending events, so that an end is noticed.
    bool IsRunning();
    /// Sends a signal to the program.
    void Signal(int signalNumber) const;

    /// Waits until the program shows its main window; nothing when it ends or the time runs
    /// out first.
    std::optional<WindowId> WaitForMainWindow(int timeoutMs);
    /// Waits until the program has ended; false when it still runs after the timeout.
    bool WaitForEnd(int timeoutMs);

    /// After the end: whether the program ended by itself (exit) rather than by a signal.
    bool Exited() const { return m_process.exitStatus() == QProcess::NormalExit; }
    /// After the end: its exit status when it exited.
    int ExitCode() const { return m_process.exitCode(); }
    /// How the run ended, for messages: "exit 0", "killed by a signal", "still running";
    /// with the end of what the program wrote, when it wrote anything.
    QString Ending() const;

private:
    const xtest::XDisplay &m_display;
    QProcess m_process;
    QString m_logFile;
    qint64 m_pid = 0;
};

/// Brings the window forward and presses the key in it, as a user at the keyboard does, with
/// xdotool (key names as xdotool takes them). Returns whether xdotool did so.
///
/// Example:
///     PressKey(x, *window, "alt+Right"); // NEXT
bool PressKey(const xtest::XDisplay &display, WindowId window, const QString &key);

/// Whether a program started as the account could run the built program at all (it must be
/// able to reach the build folder); an empty text when it can, otherwise why not.
QString CheckAccountCanRunProgram(const Account &account);

} // namespace varnatel::reliability
