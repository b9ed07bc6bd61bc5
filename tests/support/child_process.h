#pragma once

#include <QDeadlineTimer>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

namespace varnatel::xtest {

/// Makes the process that `process` starts die with the test program, so that a test program
/// killed by its time limit leaves no X server, window manager or program behind. (A process
/// that changes its user drops this wish; the tests stop those themselves.)
///
/// Example:
///     QProcess server;
///     DieWithTestProgram(server);
///     server.start("Xvfb", arguments);
void DieWithTestProgram(QProcess &process);

/// Stops a process that the test started, by its process id: SIGTERM first, SIGKILL when it
/// has not ended within the grace time. Does nothing when it is not running.
///
/// Example:
///     StopProcess(server);
void StopProcess(QProcess &process, int graceMs = 3000);

/// Ends a process that the test started with SIGKILL at once, as a crash would, and waits
/// until it has ended. Does nothing when it is not running.
///
/// Example:
///     if (!tool.waitForFinished(10000))
///         KillProcess(tool);
void KillProcess(QProcess &process);

/// The test program's own environment without the variables through which a surrounding
/// desktop, or a user's platform choice, would steer the program, its browser hand-off or the
/// X tools (DISPLAY, WAYLAND_DISPLAY, SESSION_MANAGER, BROWSER, QT_QPA_PLATFORM, ...), in an
/// English session (LANG=C.UTF-8, no LANGUAGE, LC_ALL or LC_MESSAGES).
///
/// Example:
///     QProcessEnvironment environment = DesktopFreeEnvironment();
///     environment.insert("DISPLAY", display);
QProcessEnvironment DesktopFreeEnvironment();

/// Runs a tool (an X tool, ImageMagick) in the given environment to its end, killing it when
/// it has not ended within timeoutMs; returns whether it ended normally with status 0, and
/// puts what it wrote to its standard output into `output` when that is given.
///
/// Example:
///     QByteArray windows;
///     if (RunTool("xdotool", {"search", "--pid", pid}, environment, 10000, &windows)) ...
bool RunTool(const QString &program, const QStringList &arguments,
             const QProcessEnvironment &environment, int timeoutMs, QByteArray *output = nullptr);

/// xdotool arguments that move the pointer to the position and wait until it is there. The
/// pointer first steps one pixel aside: "mousemove --sync" to where the pointer already is
/// would wait for a movement that never comes.
///
/// Example:
///     RunTool("xdotool", XdotoolMoveArguments({10, 20}) << "click" << "1", environment, 10000);
QStringList XdotoolMoveArguments(QPoint position);

/// The first line that a process writes to its standard output, without the line end; empty
/// when the process ends or the deadline passes before a whole line has come.
///
/// Example:
///     const QByteArray address = FirstLine(bus, QDeadlineTimer(30000));
QByteArray FirstLine(QProcess &process, const QDeadlineTimer &deadline);

/// Starts Xvfb in `server` with one screen of the given size and waits until it accepts
/// connections. Xvfb picks a free display number itself and names it then: no guessing, and no
/// clash with the displays of other tests. Returns the display name (":3"), or an empty name
/// with `error` saying what went wrong. The server dies with the test program.
///
/// Example:
///     QString error;
///     const QString display = StartXvfb(server, {1280, 1024}, 15000, error);
QString StartXvfb(QProcess &server, QSize screenSize, int timeoutMs, QString &error);

} // namespace varnatel::xtest
