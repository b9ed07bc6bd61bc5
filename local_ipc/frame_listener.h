#pragma once

#include "file_descriptor.h"
#include "local_socket.h"
#include "message_frame.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <sys/types.h>

namespace varnatel {

class FrameListener;

/// One connection to a FrameListener: the peer sends one request frame and gets one answer,
/// then the connection closes. It is closed unanswered when the request does not come whole in
/// time, and when the peer is gone by the time its request has come (a peer that gave up
/// waiting has said that nothing happened; its request is not carried out after that).
class FrameConnection : public QObject
{
    Q_OBJECT

public:
    /// Sends the answer frame whole, as fast as the peer takes it, then closes the connection.
    /// Only the first answer or refusal counts; one that comes after the connection has closed
    /// goes nowhere.
    void Answer(const QJsonObject &answer);
    /// Answers as to a request that cannot be read (see FrameListener::Rules).
    void Refuse();

private:
    friend class FrameListener;

    FrameConnection(FileDescriptor socket, FrameListener &listener);

    void Receive();
    void Expire();
    void Send(const QByteArray &bytes);
    void Flush();
    void Close();
    bool PeerHasHungUp() const;

    FrameListener &m_listener;
    FileDescriptor m_socket;
    // Declared after the socket, so that they go before it closes.
    QSocketNotifier m_readable;
    QSocketNotifier m_writable;
    QTimer m_deadline;
    FrameReader m_reader;
    QByteArray m_unsent;
    bool m_requested = false;
    bool m_answered = false;
};

/// A local socket that takes one request frame a connection and answers it, watched by the
/// event loop (plain local sockets, nothing of Qt's network module). Only this user's
/// processes are heard: the socket is made with mode 0600, and a connection of another user
/// (SO_PEERCRED) is closed unheard. At most kMaxConnections are open at a time, and any more
/// are closed at once; when the process runs out of descriptors, the socket is left alone for
/// kPauseMilliseconds instead of being looked at again and again.
///
/// The socket appears under its name only once it listens: it is bound under a temporary name
/// beside it, made 0600, listened on, and then renamed into place, never over a socket that
/// answers. A connection refused at the name therefore always means a dead socket (see
/// RemoveIfDead). The socket goes with the listener.
///
/// Example:
///     FrameListener listener({kMaxRequestBytes, 300, 3300, {}});
///     connect(&listener, &FrameListener::Requested,
///             [](FrameConnection *connection, const QJsonObject &request) {
///                 connection->Answer({{"ok", true}});
///             });
///     if (listener.Listen(folder + "/varnatel.socket").status != SocketResult::Status::Done)
///         ...;
class FrameListener : public QObject
{
    Q_OBJECT

public:
    /// What each connection is allowed.
    struct Rules
    {
        /// The longest request, in bytes of JSON; a longer one cannot be read.
        qsizetype maxRequestBytes = 0;
        /// How long a connection may take to send its whole request.
        int requestMilliseconds = 0;
        /// How long the answer may take to be given and sent whole, from the request on.
        int answerMilliseconds = 0;
        /// What a request that cannot be read (no frame within the limit, or Refuse) is
        /// answered with, as the bytes that go out; when empty, the connection is closed.
        QByteArray unreadableAnswer;
    };

    /// Open connections at most; one more is closed at once.
    static constexpr int kMaxConnections = 8;
    /// How long the socket is left alone when the process has no descriptor to spare.
    static constexpr int kPauseMilliseconds = 200;

    explicit FrameListener(Rules rules, QObject *parent = nullptr);
    /// Stops listening and removes the socket, where it is still this listener's.
    ~FrameListener() override;

    /// Listens on the socket at the path. A socket left there by a listener that has gone (see
    /// RemoveIfDead) is replaced; one that answers is left alone (InUse).
    SocketResult Listen(const QString &path);

signals:
    /// A whole request has come on the connection; answer it through the connection.
    void Requested(FrameConnection *connection, const QJsonObject &request);

private:
    friend class FrameConnection;

    void Accept();

    Rules m_rules;
    FileDescriptor m_server;
    QByteArray m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    QSocketNotifier *m_incoming = nullptr;
    QTimer m_pause;
    int m_open = 0;
};

} // namespace varnatel
