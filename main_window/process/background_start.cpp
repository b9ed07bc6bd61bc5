#include "background_start.h"

#include "message_frame.h"

#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnatel {

namespace {

/// How long the program may wait for the command to take its answer.
constexpr int kAnswerSendMilliseconds = 500;
/// The watcher of the terminal needs little stack: it only waits.
constexpr std::size_t kWatcherStackBytes = 64 * 1024;

/// The program's standard streams once the command has left the terminal to it: nothing to read
/// (a process group in the background that read the terminal would be stopped), nothing for
/// standard output (the answer is the command's to print), and standard error as the command's,
/// except a pipe, whose reader would wait for the program's end.
void LeaveTheCommandsStreams()
{
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) {
        return;
    }
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    struct stat error = {};
    if (::fstat(STDERR_FILENO, &error) == 0 && S_ISFIFO(error.st_mode)) {
        ::dup2(null, STDERR_FILENO);
    }
    if (null > STDERR_FILENO) {
        ::close(null);
    }
}

extern "C" void *WatchTerminal(void *argument)
{
    // The program's signals are the main thread's to take.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    const int terminal = static_cast<int>(reinterpret_cast<std::intptr_t>(argument));
    // Asking for no event: only a hang-up (or an error) ends the wait.
    pollfd entry{terminal, 0, 0};
    while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(terminal);
    ::kill(::getpid(), SIGHUP);
    return nullptr;
}

/// A closed terminal ends the program as it ends a shell's jobs: its hang-up becomes SIGHUP.
/// Nothing where the program has no controlling terminal.
void EndWithTheTerminal()
{
    const int terminal = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (terminal < 0) {
        return;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kWatcherStackBytes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t watcher;
    if (pthread_create(&watcher, &attributes, WatchTerminal,
                       reinterpret_cast<void *>(std::intptr_t(terminal))) != 0) {
        ::close(terminal);
    }
    pthread_attr_destroy(&attributes);
}

} // namespace

BackgroundStart::BackgroundStart(Side side, FileDescriptor line)
    : m_side(side), m_line(std::move(line)), m_deadline(kWaitMilliseconds)
{
}

BackgroundStart BackgroundStart::For(const ChannelRequest &request)
{
    int ends[2] = {-1, -1};
    if (!request.IsCommand()) {
        return BackgroundStart(Side::Alone);
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return BackgroundStart(Side::Alone);
    }
    // Nothing buffered is written twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return BackgroundStart(Side::Alone);
    }
    if (child > 0) {
        ::close(ends[1]);
        return BackgroundStart(Side::Command, FileDescriptor(ends[0]));
    }
    ::close(ends[0]);
    ::setpgid(0, 0);
    // A process group in the background that writes to its terminal is stopped where the
    // terminal says so (stty tostop): the program's lines on standard error go there anyway.
    ::signal(SIGTTOU, SIG_IGN);
    LeaveTheCommandsStreams();
    EndWithTheTerminal();
    const timeval limit{0, kAnswerSendMilliseconds * 1000};
    ::setsockopt(ends[1], SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    return BackgroundStart(Side::Program, FileDescriptor(ends[1]));
}

BackgroundStart::Wait BackgroundStart::WaitForAnswer() const
{
    FrameReader reader(kMaxAnswerBytes);
    for (;;) {
        if (const std::optional<QJsonObject> message = reader.Next()) {
            const std::optional<ChannelAnswer> answer = ChannelAnswer::FromMessage(*message);
            return answer ? Wait{Wait::Ending::Answered, *answer} : Wait{Wait::Ending::Ended, {}};
        }
        if (reader.Broken()) {
            return {Wait::Ending::Ended, {}};
        }
        pollfd entry{m_line.Get(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, int(m_deadline.remainingTime()));
        if (ready == 0 || (ready < 0 && errno == EINTR && m_deadline.hasExpired())) {
            return {Wait::Ending::OutOfTime, {}};
        }
        if (ready > 0 && reader.ReadFrom(m_line.Get()) != FrameReader::Read::Took &&
            !reader.HasPart()) {
            return {Wait::Ending::Ended, {}};
        }
    }
}

bool BackgroundStart::CommandWaits() const
{
    if (m_side != Side::Program || !m_line.IsValid()) {
        return false;
    }
    // The command sends nothing: anything to read is the end of its side.
    pollfd entry{m_line.Get(), POLLIN, 0};
    return ::poll(&entry, 1, 0) == 0;
}

void BackgroundStart::Answer(const ChannelAnswer &answer)
{
    if (CommandWaits()) {
        const QByteArray frame = Frame(answer.Message());
        WriteSome(m_line.Get(), frame.constData(), frame.size());
    }
    m_line.Reset();
}

int BackgroundStart::ReportUnanswered(const Wait &wait)
{
    const QString why =
        wait.ending == Wait::Ending::OutOfTime
            ? QCoreApplication::translate("varnatel::BackgroundStart",
                                          "Varnatel was started but did not answer within %L1 "
                                          "seconds.")
                  .arg(kWaitMilliseconds / 1000.0, 0, 'f', 1)
            : QCoreApplication::translate("varnatel::BackgroundStart",
                                          "Varnatel ended before it could carry out the command.");
    std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
    return EXIT_FAILURE;
}

} // namespace varnatel
