/*
 * Starts the built program through wrappers that each replace themselves with the next command,
 * then finds its window, signals it and reports how it ended. The constructor keeps the process
 * id, which links the later steps: WaitForMainWindow matches it against the windows on the
 * display, and Signal sends to it. The end is noticed through QProcess, either while events are
 * handled in the polling loop or inside WaitForEnd. Ending then reads back the log file chosen at
 * the start.
 */
#include "program_run.h"

#include "child_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <csignal>

namespace varnatel::reliability {

using xtest::ClientWindow;
using xtest::DieWithTestProgram;

namespace {

constexpr int kPollMs = 20;

// The "--" ends setpriv's own options. With --regid, setpriv also demands a choice about
// supplementary groups; clearing them keeps the caller's groups from widening what the account may
// reach.
QStringList AsAccount(const Account &account, const QString &program)
{
    return {QStringLiteral("--reuid=%1").arg(account.uid),
            QStringLiteral("--regid=%1").arg(account.gid), QStringLiteral("--clear-groups"),
            QStringLiteral("--"), program};
}

// processEvents returns as soon as nothing is pending, so the sleep is what keeps a polling loop
// from spinning.
void Pause()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, kPollMs);
    QThread::msleep(kPollMs);
}

} // namespace

const QString ProgramRun::kMainWindowTitle = QStringLiteral("Varnatel Ver:1.0");

QString ProgramRun::Program()
{
    return QStringLiteral(RELIABILITY_VARNATEL_PROGRAM);
}

ProgramRun::ProgramRun(const xtest::XDisplay &display, const UserHome &home, const Options &options)
    : m_display(display)
{
    m_logFile = options.logFile.isEmpty() ? home.LogFile() : options.logFile;
    QProcessEnvironment environment = home.Environment(display.Environment());
    environment.insert(options.environment);
    m_process.setProcessEnvironment(environment);
    // Both streams open the same file, so they append: with truncation they would overwrite each
    // other, and the output of an earlier run in this home would be lost.
    m_process.setStandardOutputFile(m_logFile, QIODevice::Append);
    m_process.setStandardErrorFile(m_logFile, QIODevice::Append);
    if (!options.workingFolder.isEmpty()) {
        m_process.setWorkingDirectory(options.workingFolder);
    }
    DieWithTestProgram(m_process);
    // Each wrapper becomes the next program in turn: the process id stays the program's.
    QStringList command{Program()};
    if (home.Owner()) {
        // setpriv changes the user and then becomes the program.
        command = QStringList{QStringLiteral("setpriv")} + AsAccount(*home.Owner(), Program());
    }
    if (options.ownSession) {
        // Not a group leader (the test leads its group), setsid starts no new process.
        command.prepend(QStringLiteral("setsid"));
    }
    // Added last, so it runs first: with every option set the order is sh, setsid, setpriv,
    // program. The gate's path arrives as $0 and the command as "$@", so neither needs quoting.
    // flock holds the lock only while `true` runs.
    if (!options.startGate.isEmpty()) {
        // The shell waits for a shared lock of the gate, then becomes the program.
        command =
            QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral(R"(flock -s "$0" true && exec "$@")"), options.startGate} +
            command;
    }
    // The second argument refers to the same list, so start sees it without its first element,
    // whichever argument is evaluated first.
    m_process.start(command.takeFirst(), command);
    if (m_process.waitForStarted()) {
        m_pid = m_process.processId();
    }
}

ProgramRun::~ProgramRun()
{
    xtest::KillProcess(m_process);
}

bool ProgramRun::IsRunning()
{
    QCoreApplication::processEvents();
    return m_process.state() != QProcess::NotRunning;
}

void ProgramRun::Signal(int signalNumber) const
{
    // A process id of 0 would make kill signal the test's own process group.
    if (m_pid > 0 && m_process.state() != QProcess::NotRunning) {
        ::kill(pid_t(m_pid), signalNumber);
    }
}

std::optional<WindowId> ProgramRun::WaitForMainWindow(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (IsRunning() && !deadline.hasExpired()) {
        for (const ClientWindow &window : m_display.ClientWindows()) {
            // Other runs may show the same title on this display, so the process id must match
            // too.
            if (window.pid == m_pid && window.viewable && window.title == kMainWindowTitle) {
                return window.id;
            }
        }
        Pause();
    }
    return std::nullopt;
}

bool ProgramRun::WaitForEnd(int timeoutMs)
{
    // waitForFinished returns false for a process that has already ended, hence the state check
    // before it.
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
}

QString ProgramRun::Ending() const
{
    if (m_process.state() != QProcess::NotRunning) {
        return QStringLiteral("still running");
    }
    QString ending =
        Exited() ? QStringLiteral("exit %1").arg(ExitCode()) : QStringLiteral("killed by a signal");
    QFile log(m_logFile);
    if (log.open(QIODevice::ReadOnly) && log.size() > 0) {
        constexpr qint64 kShownBytes = 2000;
        // A log of 5000 bytes is read from 3000, one of 700 from its start.
        log.seek(qMax<qint64>(0, log.size() - kShownBytes));
        ending += QStringLiteral("; its output ends: ") + QString::fromUtf8(log.readAll());
    }
    return ending;
}

QString CheckAccountCanRunProgram(const Account &account)
{
    QProcess probe;
    // Runs `test -x` on the program under the account, which fails as well when a folder on the
    // way is closed to it.
    probe.start(QStringLiteral("setpriv"),
                AsAccount(account, QStringLiteral("test")) +
                    QStringList{QStringLiteral("-x"), ProgramRun::Program()});
    if (!probe.waitForFinished(10000)) {
        return QStringLiteral("setpriv could not be run");
    }
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        return QStringLiteral("uid %1 cannot run %2 (setpriv missing, not root, or the build "
                              "folder is closed to other users)")
            .arg(account.uid)
            .arg(ProgramRun::Program());
    }
    return {};
}

bool PressKey(const xtest::XDisplay &display, WindowId window, const QString &key)
{
    constexpr int kToolMs = 20000;
    // --sync waits until the window is active; without it the key could go to the window that was
    // active before.
    return xtest::RunTool(QStringLiteral("xdotool"),
                          {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                           QString::number(window), QStringLiteral("key"), key},
                          display.Environment(), kToolMs);
}

} // namespace varnatel::reliability
