/*
 * Helpers with which the tests start, watch and end outside programs through QProcess.
 * DieWithTestProgram has to run before the process is started, since it installs a hook for the
 * child; RunTool and StartXvfb call it themselves. StartXvfb then reads the display number through
 * FirstLine, while RunTool falls back on KillProcess when its time is up.
 */
#include "child_process.h"

#include <QStringList>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace varnatel::xtest {

void DieWithTestProgram(QProcess &process)
{
    // Taken before the fork: inside the child, getpid() would give the child's own id and the
    // comparison with getppid() would fail.
    const pid_t testProgram = getpid();
    process.setChildProcessModifier([testProgram] {
        // Runs in the child before the new program is loaded, and the setting survives that load.
        // The kernel ties it to the thread that started the child, so the signal comes when that
        // thread ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test program may have died between the fork and the line above; the signal
        // would then never come.
        if (getppid() != testProgram) {
            // _exit skips the exit handlers and stream buffers that the child inherited from the
            // test program.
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
    // The grace time also limits the wait after SIGKILL, so the call can take about twice graceMs:
    // some 6 seconds with the default 3000.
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

QProcessEnvironment DesktopFreeEnvironment()
{
    static const QStringList desktopVariables{
        QStringLiteral("DISPLAY"),
        QStringLiteral("XAUTHORITY"),
        QStringLiteral("WAYLAND_DISPLAY"),
        QStringLiteral("WAYLAND_SOCKET"),
        QStringLiteral("XDG_CURRENT_DESKTOP"),
        QStringLiteral("XDG_SESSION_DESKTOP"),
        QStringLiteral("XDG_SESSION_TYPE"),
        QStringLiteral("DESKTOP_SESSION"),
        QStringLiteral("KDE_FULL_SESSION"),
        QStringLiteral("GNOME_DESKTOP_SESSION_ID"),
        QStringLiteral("SESSION_MANAGER"),
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("BROWSER"),
        QStringLiteral("DEFAULT_BROWSER"),
        QStringLiteral("QT_QPA_PLATFORM"),
        QStringLiteral("QT_QPA_PLATFORMTHEME"),
        QStringLiteral("QT_WAYLAND_SHELL_INTEGRATION"),
        QStringLiteral("QT_WAYLAND_DISABLE_WINDOWDECORATION"),
        QStringLiteral("QT_SCALE_FACTOR"),
        QStringLiteral("QT_SCREEN_SCALE_FACTORS"),
        QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"),
        QStringLiteral("LANGUAGE"),
        QStringLiteral("LC_ALL"),
        QStringLiteral("LC_MESSAGES"),
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &variable : desktopVariables) {
        environment.remove(variable);
    }
    // An English session whatever the user's own language; a case that wants another sets it.
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return environment;
}

bool RunTool(const QString &program, const QStringList &arguments,
             const QProcessEnvironment &environment, int timeoutMs, QByteArray *output)
{
    QProcess tool;
    DieWithTestProgram(tool);
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    const bool ended = tool.waitForFinished(timeoutMs);
    // waitForFinished also returns false for a tool that never started; KillProcess then finds
    // nothing running and returns.
    if (!ended) {
        KillProcess(tool);
    }
    // Filled on failure too, with whatever a killed or failing tool had written.
    if (output) {
        *output = tool.readAllStandardOutput();
    }
    return ended && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QStringList XdotoolMoveArguments(QPoint position)
{
    // Steps left, or right from column 0, so the detour gets no negative x: (10, 20) goes by way
    // of (9, 20), and (0, 20) by way of (1, 20).
    const int aside = position.x() > 0 ? position.x() - 1 : position.x() + 1;
    return {QStringLiteral("mousemove"),  QString::number(aside),   QString::number(position.y()),
            QStringLiteral("mousemove"),  QStringLiteral("--sync"), QString::number(position.x()),
            QString::number(position.y())};
}

QByteArray FirstLine(QProcess &process, const QDeadlineTimer &deadline)
{
    QByteArray output;
    while (!output.contains('\n')) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            return {};
        }
        // Short waits bring the loop back to the process state and the deadline at least about
        // every 100 ms.
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
    }
    return output.left(output.indexOf('\n')).trimmed();
}

QString StartXvfb(QProcess &server, QSize screenSize, int timeoutMs, QString &error)
{
    DieWithTestProgram(server);
    // Descriptor 1 is Xvfb's standard output, so the number it picks arrives where FirstLine
    // reads.
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"),
                  QStringLiteral("%1x%2x24").arg(screenSize.width()).arg(screenSize.height()),
                  QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    const QByteArray line = FirstLine(server, QDeadlineTimer(timeoutMs));
    bool ok = false;
    const int number = line.toInt(&ok);
    if (!ok) {
        error = line.isEmpty()
                    ? QStringLiteral("Xvfb did not start: %1")
                          .arg(QString::fromLocal8Bit(server.readAllStandardError()))
                    : QStringLiteral("Xvfb named no display: %1").arg(QString::fromLatin1(line));
        return {};
    }
    return u':' + QString::number(number);
}

} // namespace varnatel::xtest
