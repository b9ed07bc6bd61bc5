#include "channel_client.h"

#include "activation_channel.h"
#include "local_socket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocale>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnatel {

namespace {

/// Time between two tries to connect.
constexpr int kRetryMilliseconds = 10;

/// Waits for the event on the descriptor until the deadline; false when it did not come.
bool WaitFor(int descriptor, short event, const QDeadlineTimer &deadline)
{
    pollfd watched{descriptor, event, 0};
    int ready = 0;
    do {
        ready = poll(&watched, 1, int(deadline.remainingTime()));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

/// Pauses before the next try; false when the deadline comes first.
bool PauseUntilRetry(const QDeadlineTimer &deadline)
{
    if (deadline.remainingTime() <= kRetryMilliseconds) {
        return false;
    }
    poll(nullptr, 0, kRetryMilliseconds);
    return true;
}

bool SendAll(const FileDescriptor &channel, const QByteArray &data, const QDeadlineTimer &deadline)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t written = send(channel.Get(), data.constData() + sent,
                                     std::size_t(data.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
        } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else if (!WaitFor(channel.Get(), POLLOUT, deadline)) {
            return false;
        }
    }
    return true;
}

std::optional<ChannelAnswer> ReceiveAnswer(const FileDescriptor &channel,
                                           const QDeadlineTimer &deadline)
{
    QByteArray received;
    char buffer[4096];
    while (!received.contains('\n') && received.size() <= kMaxAnswerBytes) {
        const ssize_t size = recv(channel.Get(), buffer, sizeof buffer, 0);
        if (size > 0) {
            received.append(buffer, size);
        } else if (size == 0 || (errno != EAGAIN && errno != EINTR)) {
            return std::nullopt;
        } else if (!WaitFor(channel.Get(), POLLIN, deadline)) {
            return std::nullopt;
        }
    }
    const qsizetype end = received.indexOf('\n');
    return end < 0 ? std::nullopt : ChannelAnswer::Decoded(received.left(end));
}

void PrintLine(std::FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

ChannelOutcome AskRunningInstance(const ChannelRequest &request)
{
    const QDeadlineTimer deadline(request.IsCommand() ? kAnswerMilliseconds : kForwardMilliseconds);
    const QByteArray path = QFile::encodeName(ActivationChannel::SocketPath());
    const std::optional<sockaddr_un> address = LocalSocketAddress(path);
    if (!address) {
        return {};
    }

    // A connection that failed cannot be tried again: each try has a socket of its own.
    for (;;) {
        // Only a socket of this user's is spoken to.
        struct stat status = {};
        if (lstat(path.constData(), &status) == 0 &&
            (!S_ISSOCK(status.st_mode) || status.st_uid != getuid())) {
            return {};
        }
        const FileDescriptor channel = NewLocalSocket();
        const LocalConnection connection = ConnectLocal(channel, *address);
        if (connection == LocalConnection::Made && SendAll(channel, request.Encoded(), deadline)) {
            if (const std::optional<ChannelAnswer> answer = ReceiveAnswer(channel, deadline)) {
                return {ChannelOutcome::Status::Answered, *answer};
            }
        }
        // Tried again: a connection closed unanswered (the instance had too many open at
        // once), a full queue, and a socket that nobody listens on yet (an instance that is
        // still starting), where the request wants an answer.
        const bool tryAgain = connection == LocalConnection::Made ||
                              connection == LocalConnection::Busy ||
                              (connection == LocalConnection::Absent && request.IsCommand());
        if (!tryAgain || !PauseUntilRetry(deadline)) {
            return {};
        }
    }
}

void PrintAnswer(const ChannelRequest &request, const ChannelAnswer &answer)
{
    if (!answer.Done()) {
        PrintLine(stderr, answer.text);
    } else if (request.kind != ChannelRequest::Kind::Address &&
               request.kind != ChannelRequest::Kind::Forward) {
        PrintLine(stdout, answer.text);
    }
}

std::optional<int> TellRunningInstance(const ChannelRequest &request)
{
    if (request.Encoded().size() > kMaxRequestBytes) {
        return std::nullopt;
    }
    // The answer comes in the asking user's languages, whatever the running window speaks.
    ChannelRequest asked = request;
    asked.languages = QLocale::system().uiLanguages();
    const ChannelOutcome outcome = AskRunningInstance(asked);
    if (outcome.status == ChannelOutcome::Status::Answered) {
        PrintAnswer(request, outcome.answer);
        return outcome.answer.Done() ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    // A start without arguments stays silent, as it always was.
    if (!request.IsCommand()) {
        return EXIT_SUCCESS;
    }
    return std::nullopt;
}

int ReportUnanswered(const ChannelRequest &request)
{
    if (request.Encoded().size() > kMaxRequestBytes) {
        PrintLine(stderr, QCoreApplication::translate(
                              "varnatel::ChannelClient",
                              "The address is too long to hand over (at most %1 bytes).")
                              .arg(kMaxRequestBytes * 3 / 4 - 16));
    } else {
        PrintLine(stderr, QCoreApplication::translate(
                              "varnatel::ChannelClient",
                              "Varnatel is running but did not answer within %1 seconds.")
                              .arg(kAnswerMilliseconds / 1000));
    }
    return EXIT_FAILURE;
}

} // namespace varnatel
