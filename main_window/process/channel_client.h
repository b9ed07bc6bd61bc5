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
        /// The running instance is of another version: it could not read the request, or its
        /// answer cannot be read.
        OtherVersion,
        /// The request is too long to send (kMaxAddressBytes, kMaxRequestBytes).
        TooLong,
    };

    Status status = Status::NoAnswer;
    ChannelAnswer answer;

    /// A later start's exit status where it has nothing of its own to say: 0 when the answer
    /// says done, 1 when not, and 0 for a start without arguments that was not answered, which
    /// stays silent. Nothing where ReportUnanswered must speak.
    std::optional<int> QuietExitStatus(const ChannelRequest &request) const;
};

/// Sends the request to the running instance over the channel of ActivationChannel and waits
/// for the answer, within kAnswerMilliseconds in all (kForwardMilliseconds for Forward): a full
/// queue and a connection closed before the request was read (too many open at once) are tried
/// again now and then within that time, and so is a socket that nobody listens on yet (an
/// instance still starting), except for Forward, which then gives up at once. An instance of
/// another version is told at once: it answers what it cannot read with UnreadableAnswer, and
/// an instance of the channel of lines before reads the message as a line it cannot read and
/// closes the connection at once, where this version never leaves a read request unanswered
/// while its start waits. Needs no QCoreApplication.
///
/// Example:
///     const ChannelOutcome outcome = AskRunningInstance({ChannelRequest::Kind::Next, {}});
///     if (outcome.status == ChannelOutcome::Status::Answered && outcome.answer.Done())
///         std::puts(qPrintable(outcome.answer.text)); // the opened address
ChannelOutcome AskRunningInstance(const ChannelRequest &request);

/// A later start's part: sends the request in the user's languages and, where the running
/// instance answers, prints the answer (PrintAnswer).
///
/// Example:
///     const ChannelOutcome outcome = TellRunningInstance(request);
///     if (const std::optional<int> status = outcome.QuietExitStatus(request))
///         return *status;
///     return ReportUnanswered(outcome); // with the user's translations in force
ChannelOutcome TellRunningInstance(const ChannelRequest &request);

/// Says on standard error why a request got no answer (too long to send, an instance of another
/// version, or no answer in time) and returns the exit status 1.
int ReportUnanswered(const ChannelOutcome &outcome);

/// Prints an answer as a later start does: the opened address on standard output, or the
/// reason on standard error. Nothing for an address taken into the box or a window brought
/// forward.
void PrintAnswer(const ChannelRequest &request, const ChannelAnswer &answer);

} // namespace varnatel
