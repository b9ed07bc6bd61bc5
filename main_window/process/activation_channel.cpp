#include "activation_channel.h"

#include "runtime_folder.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnatel {

namespace {

/// Starts that may wait to be accepted at the same time.
constexpr int kBacklog = 64;
/// Connections taken in one go before the event loop gets its turn again.
constexpr int kAcceptsPerTurn = 32;

/// Whether accept failed for want of descriptors or memory, which waiting may cure.
bool OutOfResources(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

/// Whether the local socket at the path is one that nobody listens on any more: a connection
/// to it fails. A socket that takes the connection, or whose queue is full, has a listener.
bool IsStaleSocket(const QByteArray &path, const sockaddr_un &address)
{
    struct stat status = {};
    if (lstat(path.constData(), &status) != 0 || !S_ISSOCK(status.st_mode)) {
        return false;
    }
    const LocalConnection probe = ConnectLocal(NewLocalSocket(), address);
    return probe == LocalConnection::Absent || probe == LocalConnection::Failed;
}

} // namespace

/// One connection of a later start, from its request to its answer: reads the request line as
/// it comes, hands it to the channel's handler, sends the answer and closes. Closed early when
/// the request does not come in time, is too long or is no request, and when the start is
/// gone before its request was carried out.
class ActivationChannel::Connection : public QObject
{
public:
    Connection(FileDescriptor socket, ActivationChannel &channel)
        : QObject(&channel), m_channel(channel), m_socket(std::move(socket)),
          m_readable(m_socket.Get(), QSocketNotifier::Read),
          m_writable(m_socket.Get(), QSocketNotifier::Write)
    {
        ++m_channel.m_open;
        m_writable.setEnabled(false);
        connect(&m_readable, &QSocketNotifier::activated, this, &Connection::Receive);
        connect(&m_writable, &QSocketNotifier::activated, this, &Connection::Flush);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, &Connection::Close);
        m_deadline.start(kConnectionMilliseconds);
    }

private:
    /// Takes what has come, up to one byte more than the longest request.
    void Receive()
    {
        bool hungUp = false;
        char buffer[4096];
        while (m_received.size() <= kMaxRequestBytes) {
            const qsizetype room = kMaxRequestBytes + 1 - m_received.size();
            const ssize_t size = recv(m_socket.Get(), buffer,
                                      std::size_t(std::min<qsizetype>(room, sizeof buffer)), 0);
            if (size > 0) {
                m_received.append(buffer, size);
            } else if (size == 0) {
                hungUp = true;
                break;
            } else if (errno == EINTR) {
                continue;
            } else if (errno == EAGAIN) {
                break;
            } else {
                Close();
                return;
            }
        }
        const qsizetype end = m_received.indexOf('\n');
        if (end < 0) {
            // A request longer than the limit is never taken; nor is one cut short.
            if (hungUp || m_received.size() > kMaxRequestBytes) {
                Close();
            }
            return;
        }
        const std::optional<ChannelRequest> request =
            end < kMaxRequestBytes ? ChannelRequest::Decoded(m_received.left(end)) : std::nullopt;
        // A start that gave up waiting (a hung instance that has come back) is gone: its command
        // is not carried out after the start has said that nothing happened.
        if (!request || hungUp || PeerHasHungUp()) {
            Close();
            return;
        }
        m_readable.setEnabled(false);
        // The answer may wait for the browser's start; the deadline bounds that wait as well.
        m_deadline.start(kBrowserStartMilliseconds + kConnectionMilliseconds);
        m_channel.m_handler(*request, [connection = QPointer<Connection>(this)](
                                          const ChannelAnswer &answer) {
            if (connection) {
                connection->Send(answer);
            }
        });
    }

    /// Sends the answer, once; the start is given kConnectionMilliseconds to take it.
    void Send(const ChannelAnswer &answer)
    {
        if (!m_socket.IsValid() || m_answered) {
            return;
        }
        m_answered = true;
        m_unsent = answer.Encoded();
        m_deadline.start(kConnectionMilliseconds);
        Flush();
    }

    /// Whether the other end has closed the connection after what was read already.
    bool PeerHasHungUp() const
    {
        char byte = 0;
        return recv(m_socket.Get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }

    /// Sends what the socket takes of the answer; closes once all of it is sent.
    void Flush()
    {
        while (!m_unsent.isEmpty()) {
            const ssize_t sent = send(m_socket.Get(), m_unsent.constData(),
                                      std::size_t(m_unsent.size()), MSG_NOSIGNAL);
            if (sent > 0) {
                m_unsent.remove(0, sent);
            } else if (sent < 0 && errno == EINTR) {
                continue;
            } else if (sent < 0 && errno == EAGAIN) {
                m_writable.setEnabled(true);
                return;
            } else {
                break;
            }
        }
        Close();
    }

    /// Closes the connection and frees its place at once; the object goes once its own
    /// handlers have returned.
    void Close()
    {
        if (!m_socket.IsValid()) {
            return;
        }
        m_deadline.stop();
        m_readable.setEnabled(false);
        m_writable.setEnabled(false);
        m_socket.Reset();
        --m_channel.m_open;
        deleteLater();
    }

    ActivationChannel &m_channel;
    FileDescriptor m_socket;
    // Declared after the socket, so that they go before it closes.
    QSocketNotifier m_readable;
    QSocketNotifier m_writable;
    QTimer m_deadline;
    QByteArray m_received;
    QByteArray m_unsent;
    bool m_answered = false;
};

ActivationChannel::ActivationChannel(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler))
{
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, [this] { m_incoming->setEnabled(true); });
}

ActivationChannel::~ActivationChannel()
{
    if (!m_server.IsValid()) {
        return;
    }
    delete m_incoming;
    m_server.Reset();
    // Gone with this instance, so that no later start knocks at a closed door.
    unlink(m_socketPath.constData());
}

QString ActivationChannel::SocketPath()
{
    const QString folder = RuntimeFolder::ForThisUser().path;
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/varnatel.socket");
}

bool ActivationChannel::Listen()
{
    const QByteArray path = QFile::encodeName(SocketPath());
    const std::optional<sockaddr_un> address = LocalSocketAddress(path);
    if (!address) {
        return false;
    }
    FileDescriptor server = NewLocalSocket();
    if (!server.IsValid()) {
        return false;
    }
    // A socket that answers stays: the bind below then fails, and later starts still reach the
    // instance that listens there.
    if (IsStaleSocket(path, *address)) {
        unlink(path.constData());
    }
    // The folder is closed to others already; the socket itself is for this user only too.
    if (bind(server.Get(), reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0 ||
        chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 || listen(server.Get(), kBacklog) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        std::fprintf(stderr, "varnatel: %s\n",
                     qPrintable(tr("a second start cannot reach this one: %1: %2")
                                    .arg(QFile::decodeName(path), reason)));
        return false;
    }
    m_server = std::move(server);
    m_socketPath = path;
    m_incoming = new QSocketNotifier(m_server.Get(), QSocketNotifier::Read, this);
    connect(m_incoming, &QSocketNotifier::activated, this, &ActivationChannel::Accept);
    return true;
}

void ActivationChannel::Accept()
{
    // Taken by hand in a bounded loop: a failed accept (a process out of descriptors) pauses
    // the channel instead of ending it.
    for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
        FileDescriptor connection(
            accept4(m_server.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (connection.IsValid()) {
            // Any more than the limit, and other users, are closed unheard.
            if (m_open < kMaxConnections && PeerIsThisUser(connection)) {
                new Connection(std::move(connection), *this);
            }
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) {
            continue;
        }
        if (OutOfResources(errno)) {
            // The waiting connection stays readable: looking again at once would spin.
            m_incoming->setEnabled(false);
            m_pause.start(kPauseMilliseconds);
        }
        return;
    }
}

#include <QPointer>
} // namespace varnatel
