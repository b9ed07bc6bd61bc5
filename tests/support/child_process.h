#pragma once

#include <QProcess>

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

} // namespace varnatel::xtest
