#include "child_process.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace varnatel::xtest {

void DieWithTestProgram(QProcess &process)
{
    const pid_t testProgram = getpid();
    process.setChildProcessModifier([testProgram] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test program may have died between the fork and the line above; the signal
        // would then never come.
        if (getppid() != testProgram) {
            _exit(1);
        }
    });
}

void StopProcess(QProcess &process, int graceMs)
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

void KillProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.kill();
    process.waitForFinished();
}

} // namespace varnatel::xtest
