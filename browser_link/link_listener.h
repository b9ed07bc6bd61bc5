#pragma once

#include "local_socket.h"
#include "message_frame.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTimer;

namespace varnatel::link {

/// One connection from Varnatel: it sends one request and gets one answer, then it closes.
/// A connection that has not sent a whole request within its time is closed unanswered.
class LinkConnection : public QObject
{
    Q_OBJECT

public:
    LinkConnection(FileDescriptor descriptor, QObject *parent);

    /// Sends the answer and closes the connection (deleting this object later).
    void Answer(const QJsonObject &answer);

    /// How long a connection may take to send its request.
    static constexpr int kRequestTimeMs = 1000;

signals:
    void Requested(LinkConnection *connection, const QJsonObject &request);

private:
    void Read();
    void Close();

    FileDescriptor m_descriptor;
    QSocketNotifier *m_readable;
    QTimer *m_expiry;
    FrameReader m_reader;
};

/// The host's socket in the user's runtime folder (see HostSocketPath), through which the running
/// Varnatel reaches it. Only connections from this user's processes are taken (SO_PEERCRED); at
/// most kMaxConnections are open at a time, more are closed at once. The socket is removed when
/// the listener goes.
///
/// Example:
///     LinkListener listener;
///     if (const QString error = listener.Listen(folder); !error.isEmpty())
///         return Fail(error);
///     connect(&listener, &LinkListener::Requested, &relay, &LinkRelay::FromVarnatel);
class LinkListener : public QObject
{
    Q_OBJECT

public:
    explicit LinkListener(QObject *parent = nullptr);
    ~LinkListener() override;

    /// Listens on this process's socket in the folder. Returns an empty text, or why not.
    QString Listen(const QString &folder);

    /// Marks this browser as the one used last: the socket's modification time becomes now.
    void MarkActive();

    static constexpr int kMaxConnections = 8;

signals:
    void Requested(LinkConnection *connection, const QJsonObject &request);

private:
    void Accept();

    QString m_path;
    FileDescriptor m_descriptor;
    QSocketNotifier *m_incoming = nullptr;
};

} // namespace varnatel::link
