#pragma once

#include <QProcess>
#include <csignal>
#include <sys/prctl.h>

namespace varnatel::reliability {

/// Makes the process that `process` starts die with the test program, so that a test program
/// killed by its time limit leaves no X server, window manager or program behind. (A process
/// that changes its user drops this wish; the tests stop those themselves.)
///
/// Example:
///     QProcess server;
///     DieWithTestProgram(server);
///     server.start("Xvfb", arguments);
inline void DieWithTestProgram(QProcess &process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

/// Stops a process that the test started, by its process id: SIGTERM first, SIGKILL when it
/// has not ended within the grace time. Does nothing when it is not running.
///
/// Example:
///     StopProcess(server);
inline void StopProcess(QProcess &process, int graceMs = 3000)
{
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(graceMs);
    }
}

} // namespace varnatel::reliability
