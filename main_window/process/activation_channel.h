#pragma once

#include "channel_request.h"
#include "local_socket.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QSocketNotifier;

namespace varnatel {

/// The local channel through which a later start reaches the running instance: to bring its
/// window forward, or to carry out a command (--next, --back, --renew, an address) and say how
/// it went. The running instance listens on a socket in the user's runtime folder
/// ($XDG_RUNTIME_DIR, or the private folder /tmp/varnatel-UID where the session has none); the
/// socket is for this user only, the channel is used only where that folder is this user's and
/// closed to everyone else, and connections of other users are closed unheard.
///
/// Nothing on the channel can clog it: a request is one line of at most kMaxRequestBytes, which
/// may come in pieces; each connection is given kConnectionMilliseconds to send it, and as long
/// again to take the answer, and is then closed; at most kMaxConnections are open at a time and
/// any more are closed at once; when the process runs out of descriptors, the socket is left
/// alone for kPauseMilliseconds instead of being looked at again and again. The channel is plain
/// local sockets watched by the event loop, with nothing of Qt's network module.
///
/// Example (the running instance):
///     ActivationChannel channel([&form](const ChannelRequest &request, auto reply) {
///         CarryOut(form, request, reply);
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

    /// Open connections at most; one more is closed at once.
    static constexpr int kMaxConnections = 8;
    /// How long a connection may take to send its request.
    static constexpr int kConnectionMilliseconds = 300;
    /// How long the socket is left alone when the process has no descriptor to spare.
    static constexpr int kPauseMilliseconds = 200;

    explicit ActivationChannel(Handler handler, QObject *parent = nullptr);
    ~ActivationChannel() override;

    /// Starts listening, replacing a socket that an ended instance left behind: one that no
    /// connection can be made to. A socket that answers is left alone, so that an instance that
    /// this one could not see through the lock stays reachable. Call it only in the instance
    /// that holds the single-instance lock. Returns false when the channel cannot be set up
    /// (said on standard error); the program runs on without it.
    bool Listen();

    /// The socket's path, or an empty text where the folder is not private to this user.
    static QString SocketPath();

private:
    class Connection;

    void Accept();

    Handler m_handler;
    FileDescriptor m_server;
    QByteArray m_socketPath;
    QSocketNotifier *m_incoming = nullptr;
    QTimer m_pause;
    int m_open = 0;
};

} // namespace varnatel
