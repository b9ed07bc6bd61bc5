/*
 * Accepts connections on a Unix socket and turns each accepted one into at most one request signal
 * and one answer, driven by Qt's event loop. LinkListener checks the peer, makes a LinkConnection
 * as its child and forwards that child's Requested signal; the receiver replies through the
 * connection passed along. A connection ends by deleting itself, and the listener's remaining
 * children are what its limit counts.
 */
#include "link_listener.h"

#include "link_sockets.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace varnatel::link {

// Members are initialised in the order of their declaration, and the notifier takes its number
// from m_descriptor, so that field must stay declared before m_readable.
LinkConnection::LinkConnection(FileDescriptor descriptor, QObject *parent)
    : QObject(parent), m_descriptor(std::move(descriptor)),
      m_readable(new QSocketNotifier(m_descriptor.Get(), QSocketNotifier::Read, this)),
      m_expiry(new QTimer(this))
{
    connect(m_readable, &QSocketNotifier::activated, this, &LinkConnection::Read);
    m_expiry->setSingleShot(true);
    connect(m_expiry, &QTimer::timeout, this, &LinkConnection::Close);
    // Started once and not renewed by partial input: a peer that trickles bytes still has 1000 ms
    // in all for a whole frame.
    m_expiry->start(kRequestTimeMs);
}

void LinkConnection::Answer(const QJsonObject &answer)
{
    // The answer is small and the socket's buffer empty: one send takes it, or the caller has
    // gone and there is nobody left to tell.
    const QByteArray frame = Frame(answer);
    static_cast<void>(
        ::send(m_descriptor.Get(), frame.constData(), size_t(frame.size()), MSG_NOSIGNAL));
    Close();
}

void LinkConnection::Read()
{
    char buffer[4096];
    const ssize_t got = ::recv(m_descriptor.Get(), buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    if (got <= 0) {
        Close();
        return;
    }
    m_reader.Append(QByteArray(buffer, got));
    if (const std::optional<QJsonObject> request = m_reader.Next()) {
        // From here the connection neither reads nor expires, so whoever receives Requested must
        // call Answer to end it. Further frames are ignored, and a peer that hangs up meanwhile
        // goes unnoticed here.
        m_readable->setEnabled(false);
        m_expiry->stop();
        emit Requested(this, *request);
    } else if (m_reader.Broken()) {
        Close();
    }
}

void LinkConnection::Close()
{
    m_readable->setEnabled(false);
    m_expiry->stop();
    // Deletion waits for the event loop because Close can run inside Read, or inside a slot of
    // Requested, while this object is still in use up the call stack.
    deleteLater();
}

LinkListener::LinkListener(QObject *parent) : QObject(parent) {}

LinkListener::~LinkListener()
{
    // The descriptor is set once bind and listen have both succeeded, so a listener that does not
    // listen removes nothing here.
    if (m_descriptor.IsValid()) {
        ::unlink(QFile::encodeName(m_path).constData());
    }
}

QString LinkListener::Listen(const QString &folder)
{
    m_path = HostSocketPath(folder, QCoreApplication::applicationPid());
    const QByteArray name = QFile::encodeName(m_path);
    const std::optional<sockaddr_un> address = LocalSocketAddress(name);
    if (!address) {
        return QStringLiteral("%1: the path is too long for a socket").arg(m_path);
    }
    FileDescriptor server = NewLocalSocket();
    if (!server.IsValid()) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    // A socket of a process that had this id before (the system reuses ids) is a leftover.
    ::unlink(name.constData());
    // bind creates the socket file under the umask, so 0077 leaves access to the owner alone from
    // the first moment. The umask belongs to the whole process and is put back at once.
    const mode_t oldMask = ::umask(0077);
    const bool bound = ::bind(server.Get(), reinterpret_cast<const struct sockaddr *>(&*address),
                              sizeof *address) == 0;
    ::umask(oldMask);
    if (!bound || ::listen(server.Get(), kMaxConnections) != 0) {
        return QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    m_descriptor = std::move(server);
    m_incoming = new QSocketNotifier(m_descriptor.Get(), QSocketNotifier::Read, this);
    connect(m_incoming, &QSocketNotifier::activated, this, &LinkListener::Accept);
    return {};
}

void LinkListener::MarkActive()
{
    if (m_descriptor.IsValid()) {
        ::utimensat(AT_FDCWD, QFile::encodeName(m_path).constData(), nullptr, AT_SYMLINK_NOFOLLOW);
    }
}

void LinkListener::Accept()
{
    FileDescriptor connection(
        ::accept4(m_descriptor.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!connection.IsValid()) {
        if (errno == EMFILE || errno == ENFILE) {
            // Out of descriptors: leave the waiting connection alone for a while instead of
            // being woken for it again at once.
            m_incoming->setEnabled(false);
            // With m_incoming as its context, the timer's call is dropped if the listener goes
            // within the 200 ms.
            QTimer::singleShot(200, m_incoming, [incoming = m_incoming] { incoming->setEnabled(true); });
        }
        return;
    }
    // With 8 children present the ninth connection is turned away; returning destroys the local
    // descriptor, which closes it. A connection that is closing still counts until its deferred
    // deletion has run.
    if (!PeerIsThisUser(connection) ||
        findChildren<LinkConnection *>(Qt::FindDirectChildrenOnly).size() >= kMaxConnections) {
        return;
    }
    auto *link = new LinkConnection(std::move(connection), this);
    connect(link, &LinkConnection::Requested, this, &LinkListener::Requested);
}

} // namespace varnatel::link
