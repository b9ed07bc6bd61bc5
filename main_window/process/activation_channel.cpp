#include "activation_channel.h"

#include "runtime_folder.h"

#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace varnatel {

namespace {

/// Starts that may wait to be accepted at the same time.
constexpr int kBacklog = 64;
/// Connections taken in one go before the event loop gets its turn again.
constexpr int kAcceptsPerTurn = 32;

/// Whether the other end of a local connection runs as this user.
bool PeerIsThisUser(int descriptor)
{
    struct ucred peer = {};
    socklen_t size = sizeof peer;
    return getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == getuid();
}

/// Whether the other end has closed the connection; what it sent is read already.
bool PeerHasHungUp(qintptr descriptor)
{
    char byte = 0;
    return recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

/// Whether accept failed for want of descriptors or memory, which waiting may cure.
bool OutOfResources(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

} // namespace

ActivationChannel::ActivationChannel(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler))
{
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, [this] { m_incoming->setEnabled(true); });
}

ActivationChannel::~ActivationChannel()
{
    if (m_server < 0) {
        return;
    }
    delete m_incoming;
    close(m_server);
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
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (server < 0) {
        return false;
    }
    // This instance holds the single-instance lock, so a socket already there is stale.
    struct stat status = {};
    if (lstat(path.constData(), &status) == 0 && S_ISSOCK(status.st_mode)) {
        unlink(path.constData());
    }
    // The folder is closed to others already; the socket itself is for this user only too.
    if (bind(server, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 || listen(server, kBacklog) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        std::fprintf(stderr, "varnatel: %s\n",
                     qPrintable(tr("a second start cannot reach this one: %1: %2")
                                    .arg(QFile::decodeName(path), reason)));
        close(server);
        return false;
    }
    m_server = server;
    m_socketPath = path;
    m_incoming = new QSocketNotifier(server, QSocketNotifier::Read, this);
    connect(m_incoming, &QSocketNotifier::activated, this, &ActivationChannel::Accept);
    return true;
}

void ActivationChannel::Accept()
{
    // Taken by hand rather than through QLocalServer, which closes its socket for good at the
    // first failed accept (a process out of descriptors) and so would end the channel.
    for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
        const int connection = accept4(m_server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection >= 0) {
            if (m_open >= kMaxConnections || !PeerIsThisUser(connection)) {
                close(connection);
            } else {
                Serve(connection);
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

void ActivationChannel::Serve(int descriptor)
{
    auto *connection = new QLocalSocket(this);
    if (!connection->setSocketDescriptor(descriptor)) {
        close(descriptor);
        delete connection;
        return;
    }
    ++m_open;
    connect(connection, &QObject::destroyed, this, [this] { --m_open; });
    // A request longer than the limit is never read in whole: the deadline ends it.
    connection->setReadBufferSize(kMaxRequestBytes + 1);
    connect(connection, &QLocalSocket::readyRead, this, [this, connection] { Read(*connection); });
    connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
    // Stopped once the request is in: the answer may wait for the browser's start.
    auto *deadline = new QTimer(connection);
    deadline->setObjectName(QStringLiteral("requestDeadline"));
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, connection, [connection] {
        connection->abort();
        connection->deleteLater();
    });
    deadline->start(kConnectionMilliseconds);
    // Data that came with the connection is there already.
    if (connection->bytesAvailable() > 0) {
        Read(*connection);
    }
}

void ActivationChannel::Read(QLocalSocket &connection)
{
    if (!connection.canReadLine()) {
        if (connection.bytesAvailable() > kMaxRequestBytes) {
            connection.abort();
        }
        return;
    }
    QByteArray line = connection.readLine(kMaxRequestBytes + 1);
    if (!line.endsWith('\n')) {
        connection.abort();
        return;
    }
    line.chop(1);
    const std::optional<ChannelRequest> request = ChannelRequest::Decoded(line);
    // A start that gave up waiting (a hung instance that has come back) is gone: its command
    // is not carried out after the start has said that nothing happened.
    if (request && (connection.state() != QLocalSocket::ConnectedState ||
                    PeerHasHungUp(connection.socketDescriptor()))) {
        connection.abort();
        return;
    }
    if (!request) {
        connection.disconnectFromServer();
        return;
    }
    connection.findChild<QTimer *>(QStringLiteral("requestDeadline"))->stop();
    m_handler(*request, [answered = QPointer<QLocalSocket>(&connection)](const ChannelAnswer &answer) {
        if (answered) {
            answered->write(answer.Encoded());
            // Sends what was written, then closes.
            answered->disconnectFromServer();
        }
    });
}

} // namespace varnatel
