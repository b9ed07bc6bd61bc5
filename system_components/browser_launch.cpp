#include "browser_launch.h"

#include "error_text.h"
#include "runtime_folder.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace varnatel {

namespace {

/// How often a child is looked at where the kernel gives no process descriptors.
constexpr int kPollMilliseconds = 200;

/// A descriptor that becomes readable when the process ends; -1 where the kernel has none.
/// It is close-on-exec, as every descriptor of a process descriptor is.
int OpenProcessDescriptor(int pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

/// How much of the end of the opener's standard error is read for its last line.
constexpr qsizetype kErrorTailBytes = 4096;

/// A file for the opener's standard error in the runtime folder, already removed from the folder,
/// so that nothing of it stays behind however the program ends: close-on-exec, and handed to the
/// opener as its standard error alone. Unlike a pipe, a file never blocks the browser that the
/// opener starts and that inherits it. -1 where there is no runtime folder to make it in.
int OpenErrorCapture()
{
    const QString folder = RuntimeFolder::ForThisUser().path;
    if (folder.isEmpty()) {
        return -1;
    }
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/xdg-open-error.XXXXXX"));
    const int descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor >= 0) {
        unlink(name.constData());
    }
    return descriptor;
}

/// The last line that is not blank of what the opener wrote to its standard error, trimmed; empty
/// when it wrote nothing.
QString LastErrorLine(int capture)
{
    struct stat status = {};
    if (capture < 0 || fstat(capture, &status) != 0 || status.st_size <= 0) {
        return QString();
    }
    const qsizetype size = qsizetype(std::min<off_t>(status.st_size, kErrorTailBytes));
    QByteArray tail(size, Qt::Uninitialized);
    const ssize_t read = pread(capture, tail.data(), std::size_t(size), status.st_size - size);
    if (read <= 0) {
        return QString();
    }
    tail.truncate(read);
    const QList<QByteArray> lines = tail.split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (const QByteArray trimmed = line->trimmed(); !trimmed.isEmpty()) {
            return QString::fromLocal8Bit(trimmed);
        }
    }
    return QString();
}

/// Why a child that ended with this wait status failed, with the last line of its standard error
/// where it wrote one; empty when it succeeded.
QString FailureOf(int status, const QString &errorLine)
{
    const QString opener = QString::fromLatin1(BrowserLaunch::kOpener);
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) {
            return QString();
        }
        return errorLine.isEmpty() ? BrowserLaunch::tr("%1 ended with status %2")
                                         .arg(opener)
                                         .arg(WEXITSTATUS(status))
                                   : BrowserLaunch::tr("%1 ended with status %2, saying “%3”")
                                         .arg(opener)
                                         .arg(WEXITSTATUS(status))
                                         .arg(errorLine);
    }
    if (WIFSIGNALED(status)) {
        const QString signalName = QString::fromLocal8Bit(strsignal(WTERMSIG(status)));
        return errorLine.isEmpty()
                   ? BrowserLaunch::tr("%1 was ended by signal %2 (%3)")
                         .arg(opener)
                         .arg(WTERMSIG(status))
                         .arg(signalName)
                   : BrowserLaunch::tr("%1 was ended by signal %2 (%3), saying “%4”")
                         .arg(opener)
                         .arg(WTERMSIG(status))
                         .arg(signalName, errorLine);
    }
    return QString();
}

/// Spawns the opener with the address as its one argument: stdin from /dev/null, standard error
/// into the capture where there is one, no other descriptor of the program's beyond standard
/// output and error (the HTTP client's library makes sockets without close-on-exec), every
/// signal at its default and none blocked, whatever the program set up for itself, in a session
/// of its own: Ctrl+C or a closed terminal meant for the program never reaches the browser.
int Spawn(const QByteArray &address, int errorCapture, pid_t &pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (errorCapture >= 0) {
        // The copy as standard error is the child's own, without close-on-exec; the capture's
        // own number goes with the rest below.
        posix_spawn_file_actions_adddup2(&actions, errorCapture, STDERR_FILENO);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    QByteArray program(BrowserLaunch::kOpener);
    QByteArray argument = address;
    char *arguments[] = {program.data(), argument.data(), nullptr};
    const int result =
        posix_spawnp(&pid, program.constData(), &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

} // namespace

BrowserLaunch::BrowserLaunch(QObject *parent) : QObject(parent) {}

BrowserLaunch::~BrowserLaunch()
{
    // The children run on; only the watching ends. The watchers go with this object.
    for (const Child &child : m_children) {
        if (child.exited) {
            child.exited->setEnabled(false);
        }
        if (child.processDescriptor >= 0) {
            close(child.processDescriptor);
        }
        if (child.errorCapture >= 0) {
            close(child.errorCapture);
        }
    }
}

void BrowserLaunch::SetFailureReceiver(FailureReceiver receiver)
{
    m_receiver = std::move(receiver);
}

QString BrowserLaunch::Start(const QByteArray &address)
{
    pid_t pid = 0;
    const int errorCapture = OpenErrorCapture();
    const int error = Spawn(address, errorCapture, pid);
    if (error != 0 && errorCapture >= 0) {
        close(errorCapture);
    }
    if (error == ENOENT) {
        return tr("%1 was not found").arg(QString::fromLatin1(kOpener));
    }
    if (error != 0) {
        return tr("%1 could not be started (%2)")
            .arg(QString::fromLatin1(kOpener), ErrorText(error));
    }
    m_lastPid = pid;
    m_lastEnd.reset();
    Watch(pid, errorCapture);
    return QString();
}

void BrowserLaunch::WhenLastEnds(FailureReceiver receiver)
{
    if (m_lastEnd) {
        receiver(*m_lastEnd);
        return;
    }
    const auto child = std::find_if(m_children.begin(), m_children.end(),
                                    [this](const Child &each) { return each.pid == m_lastPid; });
    if (child != m_children.end()) {
        child->whenEnded.push_back(std::move(receiver));
    }
}

void BrowserLaunch::Watch(int pid, int errorCapture)
{
    Child child;
    child.pid = pid;
    child.errorCapture = errorCapture;
    child.processDescriptor = OpenProcessDescriptor(pid);
    if (child.processDescriptor >= 0) {
        child.exited = new QSocketNotifier(child.processDescriptor, QSocketNotifier::Read, this);
        connect(child.exited, &QSocketNotifier::activated, this, [this, pid] { Reap(pid); });
    } else {
        child.poll = new QTimer(this);
        child.poll->setInterval(kPollMilliseconds);
        connect(child.poll, &QTimer::timeout, this, [this, pid] { Reap(pid); });
        child.poll->start();
    }
    m_children.push_back(child);
}

void BrowserLaunch::StopWatching(const Child &child)
{
    // Deleted later: this may run inside the watcher's own signal.
    if (child.exited) {
        child.exited->setEnabled(false);
        child.exited->deleteLater();
    }
    if (child.poll) {
        child.poll->stop();
        child.poll->deleteLater();
    }
    if (child.processDescriptor >= 0) {
        close(child.processDescriptor);
    }
    if (child.errorCapture >= 0) {
        close(child.errorCapture);
    }
}

void BrowserLaunch::Reap(int pid)
{
    int status = 0;
    const pid_t reaped = waitpid(pid, &status, WNOHANG);
    if (reaped == 0) {
        return;
    }
    std::vector<FailureReceiver> whenEnded;
    const auto child = std::find_if(m_children.begin(), m_children.end(),
                                    [pid](const Child &each) { return each.pid == pid; });
    // Read once the opener has ended: what it wrote is whole then.
    const int errorCapture = child != m_children.end() ? child->errorCapture : -1;
    const QString failure =
        reaped == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            ? FailureOf(status, LastErrorLine(errorCapture))
            : QString();
    if (child != m_children.end()) {
        StopWatching(*child);
        whenEnded = std::move(child->whenEnded);
        m_children.erase(child);
    }
    if (pid == m_lastPid) {
        m_lastEnd = failure;
    }
    if (!failure.isEmpty() && m_receiver) {
        m_receiver(failure);
    }
    for (const FailureReceiver &each : whenEnded) {
        each(failure);
    }
}

} // namespace varnatel
