#pragma once

#include "channel_request.h"

#include <QString>
#include <optional>

namespace varnatel {

/// How a request to the running instance fared.
struct ChannelOutcome
{
    enum class Status
    {
        /// The running instance answered.
        Answered,
        /// No answer in time: nobody listens (a stale socket, a start not yet listening), the
        /// instance is hung, or it closed the connection unanswered.
        NoAnswer,
    };

    Status status = Status::NoAnswer;
    ChannelAnswer answer;
};

/// How long a start with a command waits for the running instance's answer, in all: the
/// running instance waits up to kBrowserStartMilliseconds for the browser's start before it
/// answers, and the rest leaves room for a busy machine.
constexpr int kAnswerMilliseconds = 3000;
/// How long a start without arguments waits for the running window to come forward, in all.
constexpr int kForwardMilliseconds = 500;

/// Sends the request to the running instance over the channel of ActivationChannel and waits
/// for the answer, within kAnswerMilliseconds in all (kForwardMilliseconds for Forward): a full
/// queue and a connection closed unanswered (too many open at once) are tried again now and
/// then within that time, and so is a socket that nobody listens on yet (an instance still
/// starting), except for Forward, which then gives up at once. Needs no QCoreApplication.
///
/// Example:
///     const ChannelOutcome outcome = AskRunningInstance({ChannelRequest::Kind::Next, {}});
///     if (outcome.status == ChannelOutcome::Status::Answered && outcome.answer.Done())
///         std::puts(qPrintable(outcome.answer.text)); // the opened address
ChannelOutcome AskRunningInstance(const ChannelRequest &request);

/// A later start's part: sends the request and, where the running instance answers, prints
/// the answer (PrintAnswer) and returns the exit status: 0 when it was done, 1 when not; also
/// 0 for a start without arguments that was not answered, which stays silent. Nothing when a
/// command was not answered (or is too long to send): ReportUnanswered says so then.
///
/// Example:
///     if (const std::optional<int> status = TellRunningInstance(request))
///         return *status;
///     return ReportUnanswered(request); // with the user's translations in force
std::optional<int> TellRunningInstance(const ChannelRequest &request);

/// Says on standard error why a command got no answer (too long to send, or no answer in
/// time) and returns the exit status 1.
int ReportUnanswered(const ChannelRequest &request);

/// Prints an answer as a later start does: the opened address on standard output, or the
/// reason on standard error. Nothing for an address taken into the box or a window brought
/// forward.
void PrintAnswer(const ChannelRequest &request, const ChannelAnswer &answer);

} // namespace varnatel
