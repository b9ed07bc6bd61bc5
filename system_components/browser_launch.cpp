#include "browser_launch.h"

#include "error_text.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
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

/// Why a child that ended with this wait status failed; empty when it succeeded.
QString FailureOf(int status)
{
    const QString opener = QString::fromLatin1(BrowserLaunch::kOpener);
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status) == 0 ? QString()
                                        : BrowserLaunch::tr("%1 ended with status %2")
                                              .arg(opener)
                                              .arg(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return BrowserLaunch::tr("%1 was ended by signal %2 (%3)")
            .arg(opener)
            .arg(WTERMSIG(status))
            .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))));
    }
    return QString();
}

/// Spawns the opener with the address as its one argument: stdin from /dev/null, no other
/// descriptor of the program's beyond standard output and error (the HTTP client's library
/// makes sockets without close-on-exec), every signal at its default and none blocked,
/// whatever the program set up for itself, in a session of its own: Ctrl+C or a closed
/// terminal meant for the program never reaches the browser.
int Spawn(const QByteArray &address, pid_t &pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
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
    }
}

void BrowserLaunch::SetFailureReceiver(FailureReceiver receiver)
{
    m_receiver = std::move(receiver);
}

QString BrowserLaunch::Start(const QByteArray &address)
{
    pid_t pid = 0;
    const int error = Spawn(address, pid);
    if (error == ENOENT) {
        return tr("%1 was not found").arg(QString::fromLatin1(kOpener));
    }
    if (error != 0) {
        return tr("%1 could not be started (%2)")
            .arg(QString::fromLatin1(kOpener), ErrorText(error));
    }
    m_lastPid = pid;
    m_lastEnd.reset();
    Watch(pid);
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

void BrowserLaunch::Watch(int pid)
{
    Child child;
    child.pid = pid;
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
}

void BrowserLaunch::Reap(int pid)
{
    int status = 0;
    const pid_t reaped = waitpid(pid, &status, WNOHANG);
    if (reaped == 0) {
        return;
    }
    const QString failure = reaped == pid ? FailureOf(status) : QString();
    std::vector<FailureReceiver> whenEnded;
    const auto child = std::find_if(m_children.begin(), m_children.end(),
                                    [pid](const Child &each) { return each.pid == pid; });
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
