#include "activation_channel.h"

#include "runtime_folder.h"

#include <QFile>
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

/// The one request there is, as a line.
constexpr char kRequest[] = "forward\n";
/// Second starts that may wait to be heard at the same time.
constexpr int kBacklog = 8;

/// Whether the other end of a local connection runs as this user.
bool PeerIsThisUser(int descriptor)
{
    struct ucred peer = {};
    socklen_t size = sizeof peer;
    return getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == getuid();
}

} // namespace

ActivationChannel::ActivationChannel(QObject *parent) : QObject(parent) {}

ActivationChannel::~ActivationChannel()
{
    if (m_server < 0) {
        return;
    }
    delete m_incoming;
    close(m_server);
    // Gone with this instance, so that no second start knocks at a closed door.
    unlink(m_socketPath.constData());
}

QString ActivationChannel::SocketPath()
{
    const QString folder = RuntimeFolder::ForThisUser().path;
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/varnatel.socket");
}

bool ActivationChannel::AskToComeForward()
{
    const QByteArray path = QFile::encodeName(SocketPath());
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    struct stat status = {};
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof address.sun_path ||
        lstat(path.constData(), &status) != 0 || !S_ISSOCK(status.st_mode) ||
        status.st_uid != getuid()) {
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int channel = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (channel < 0) {
        return false;
    }
    // A stale socket refuses the connection at once; nothing here waits.
    const bool sent =
        ::connect(channel, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
        send(channel, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL | MSG_DONTWAIT) ==
            ssize_t(sizeof kRequest - 1);
    close(channel);
    return sent;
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
    int connection = -1;
    while ((connection = accept4(m_server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
        if (!PeerIsThisUser(connection)) {
            close(connection);
            continue;
        }
        // The request is sent right after connecting; it is read as soon as it is there.
        auto *readable = new QSocketNotifier(connection, QSocketNotifier::Read, this);
        connect(readable, &QSocketNotifier::activated, this, [this, readable, connection] {
            char request[sizeof kRequest] = {};
            const ssize_t size = recv(connection, request, sizeof request - 1, MSG_DONTWAIT);
            if (size < 0 && (errno == EAGAIN || errno == EINTR)) {
                return;
            }
            readable->setEnabled(false);
            readable->deleteLater();
            close(connection);
            if (size == ssize_t(sizeof kRequest - 1) &&
                std::memcmp(request, kRequest, sizeof kRequest - 1) == 0) {
                emit Requested();
            }
        });
    }
}

} // namespace varnatel
