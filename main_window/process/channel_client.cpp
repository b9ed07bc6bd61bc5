#include "channel_client.h"

#include "activation_channel.h"
#include "local_socket.h"
#include "message_frame.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <poll.h>

namespace varnatel {

namespace {

using Status = ChannelOutcome::Status;

/// Time between two tries to connect.
constexpr int kRetryMilliseconds = 10;

/// Pauses before the next try; false when the deadline comes first.
bool PauseUntilRetry(const QDeadlineTimer &deadline)
{
    if (deadline.remainingTime() <= kRetryMilliseconds) {
        return false;
    }
    poll(nullptr, 0, kRetryMilliseconds);
    return true;
}

void PrintLine(std::FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

std::optional<int> ChannelOutcome::QuietExitStatus(const ChannelRequest &request) const
{
    if (status == Status::Answered) {
        return answer.Done() ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    // A start without arguments that nobody answered stays silent, as it always was.
    if (status == Status::NoAnswer && !request.IsCommand()) {
        return EXIT_SUCCESS;
    }
    return std::nullopt;
}

ChannelOutcome AskRunningInstance(const ChannelRequest &request)
{
    using Socket = SocketResult::Status;
    const QDeadlineTimer deadline(request.IsCommand() ? kAnswerMilliseconds : kForwardMilliseconds);
    const QString path = ActivationChannel::SocketPath();
    if (path.isEmpty()) {
        return {};
    }
    const QByteArray frame = Frame(request.Message());
    if (request.address.toUtf8().size() > kMaxAddressBytes || frame.size() > kMaxRequestBytes) {
        return {Status::TooLong, {}};
    }
    // A connection that failed cannot be tried again: each try has a socket of its own.
    for (;;) {
        const LocalAnswer reply = AskLocal(path, frame, kMaxAnswerBytes, deadline);
        switch (reply.result.status) {
        case Socket::Done:
            if (const std::optional<ChannelAnswer> answer =
                    ChannelAnswer::FromMessage(reply.message)) {
                return {Status::Answered, *answer};
            }
            return {Status::OtherVersion, {}};
        case Socket::Unreadable:
            return {Status::OtherVersion, {}};
        case Socket::Unanswered:
            // Read and left unanswered by an instance that still listens: the channel of lines
            // before this version does so with a message at once. An instance that has ended
            // since is waited for as one that has not started yet.
            if (IsListening(path)) {
                return {Status::OtherVersion, {}};
            }
            [[fallthrough]];
        case Socket::NobodyListens:
            // An instance that is still starting listens soon, where the request wants an
            // answer.
            if (!request.IsCommand()) {
                return {};
            }
            break;
        case Socket::Busy:
        case Socket::Dropped:
            // A full queue, or a connection closed unread (the instance had too many open at
            // once): tried again.
            break;
        case Socket::NotOurs:
        case Socket::InUse:
        case Socket::OutOfTime:
        case Socket::Failed:
            return {};
        }
        if (!PauseUntilRetry(deadline)) {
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

ChannelOutcome TellRunningInstance(const ChannelRequest &request)
{
    // The answer comes in the asking user's languages, whatever the running window speaks.
    ChannelRequest asked = request;
    asked.languages = QLocale::system().uiLanguages();
    const ChannelOutcome outcome = AskRunningInstance(asked);
    if (outcome.status == Status::Answered) {
        PrintAnswer(request, outcome.answer);
    }
    return outcome;
}

int ReportUnanswered(const ChannelOutcome &outcome)
{
    switch (outcome.status) {
    case Status::TooLong:
        PrintLine(stderr, QCoreApplication::translate(
                              "varnatel::ChannelClient",
                              "The address is too long to hand over (at most %1 bytes).")
                              .arg(kMaxAddressBytes));
        break;
    case Status::OtherVersion:
        PrintLine(stderr, UnreadableText());
        break;
    case Status::Answered:
    case Status::NoAnswer:
        PrintLine(stderr, QCoreApplication::translate(
                              "varnatel::ChannelClient",
                              "Varnatel is running but did not answer within %1 seconds.")
                              .arg(kAnswerMilliseconds / 1000));
        break;
    }
    return EXIT_FAILURE;
}

} // namespace varnatel
