#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QString>

namespace varnatel {

/// How something done with a local socket went: one status, and the system's error number
/// behind it where the system gave one.
struct SocketResult
{
    enum class Status
    {
        /// Listening (FrameListener::Listen), or asked and answered (AskLocal).
        Done,
        /// Someone listens, but its queue of waiting connections is full.
        Busy,
        /// No socket at the path (ENOENT), or one that its listener has left (ECONNREFUSED).
        NobodyListens,
        /// What stands at the path, or the process at the other end, is not this user's.
        NotOurs,
        /// The connection ended before the listener had read the request: nothing was done
        /// with it (ECONNRESET, EPIPE).
        Dropped,
        /// The listener read the whole request and closed the connection without an answer.
        Unanswered,
        /// The answer is no message within its limit.
        Unreadable,
        /// A socket that answers holds the name (FrameListener::Listen).
        InUse,
        /// The deadline came first.
        OutOfTime,
        /// Anything else; the error number says what.
        Failed,
    };

    Status status = Status::Failed;
    /// The system's error number behind the status, or 0.
    int error = 0;
};

/// One request's answer over a local socket.
struct LocalAnswer
{
    SocketResult result;
    /// The answer, where the result is Done.
    QJsonObject message;
};

/// Asks the listener at the path one question: connects, sends the request (a whole frame, see
/// Frame) and reads one answer frame of at most maxAnswerBytes, all within the deadline in
/// total, however the listener behaves. Only a socket of this user's is spoken to: the file at
/// the path and the process that listens there (SO_PEERCRED). Waits on the calling thread; needs
/// no event loop, nor any QCoreApplication.
///
/// Example:
///     const LocalAnswer answer =
///         AskLocal(path, Frame({{"type", "take"}}), kMaxLinkMessageBytes, QDeadlineTimer(400));
///     if (answer.result.status == SocketResult::Status::Done)
///         address = answer.message.value(u"address").toString();
LocalAnswer AskLocal(const QString &path, const QByteArray &request, qsizetype maxAnswerBytes,
                     const QDeadlineTimer &deadline);

/// Whether a process of this user's listens at the path: a connection to it is made at once, or
/// its queue is full.
bool IsListening(const QString &path);

/// The one rule for a socket left behind: removes the socket at the path when it is certainly
/// dead, that is a socket of this user's to which a connection is refused, so that no process
/// listens on it. (A FrameListener puts its socket under its name only once it listens, so a
/// socket that is being set up is never refused.) Returns whether it was removed.
bool RemoveIfDead(const QString &path);

} // namespace varnatel
