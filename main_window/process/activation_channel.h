#pragma once

#include "channel_request.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>

namespace varnatel {

class FrameConnection;
class FrameListener;

/// The local channel through which a later start reaches the running instance: to bring its
/// window forward, or to carry out a command (--next, --back, --renew, an address) and say how
/// it went. The running instance listens on a socket in the user's runtime folder
/// ($XDG_RUNTIME_DIR, or the private folder /tmp/varnatel-UID where the session has none); the
/// socket is for this user only, the channel is used only where that folder is this user's and
/// closed to everyone else, and connections of other users are closed unheard (FrameListener).
///
/// Nothing on the channel can clog it: a request is one message of at most kMaxRequestBytes,
/// which may come in pieces; each connection is given kConnectionMilliseconds to send it, and
/// the answer then goes within a start's whole wait (kAnswerMilliseconds) and as long again as
/// a request may take, so that a start of this version never finds its request read and left
/// unanswered while it waits. A request of another version is answered with UnreadableAnswer.
///
/// Example (the running instance):
///     ActivationChannel channel([&form](const ChannelRequest &request, auto reply) {
///         form.Commands().CarryOut(request, std::move(reply));
///     });
///     channel.Listen();
/// A later start speaks through AskRunningInstance (channel_client.h).
class ActivationChannel : public QObject
{
    Q_OBJECT

public:
    /// Carries out one request and tells how it went through the reply, at once or later
    /// (within the start's wait, kAnswerMilliseconds).
    using Reply = std::function<void(const ChannelAnswer &)>;
    using Handler = std::function<void(const ChannelRequest &, Reply reply)>;

    /// How long a connection may take to send its request.
    static constexpr int kConnectionMilliseconds = 300;

    explicit ActivationChannel(Handler handler, QObject *parent = nullptr);

    /// Starts listening, replacing a socket that an ended instance left behind: one to which a
    /// connection is refused. A socket that answers is left alone, so that an instance that
    /// this one could not see through the lock stays reachable. Call it only in the instance
    /// that holds the single-instance lock, once the translations are loaded. Returns false when
    /// the channel cannot be set up (said on standard error); the program runs on without it.
    bool Listen();

    /// The socket's path, or an empty text where the folder is not private to this user.
    static QString SocketPath();

private:
    void Take(FrameConnection *connection, const QJsonObject &message);

    Handler m_handler;
    FrameListener *m_listener = nullptr;
};

} // namespace varnatel
