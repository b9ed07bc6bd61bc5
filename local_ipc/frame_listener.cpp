#include "frame_listener.h"

#include "socket_parts.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace varnatel {

namespace {

using Status = SocketResult::Status;
using socket_parts::AddressOf;

/// Connections that may wait to be accepted at the same time.
constexpr int kBacklog = 64;
/// Connections taken in one go before the event loop gets its turn again.
constexpr int kAcceptsPerTurn = 32;

/// Whether accept failed for want of descriptors or memory, which waiting may cure.
bool OutOfResources(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

/// Gives the socket at from the name to, unless something stands there already (EEXIST).
/// Returns 0 or the error number.
int MoveIntoPlace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) ==
        0) {
        return 0;
    }
    if (errno != EINVAL) {
        return errno;
    }
    // A file system that cannot rename without replacing: a second link never replaces either.
    if (::link(from.constData(), to.constData()) != 0) {
        return errno;
    }
    ::unlink(from.constData());
    return 0;
}

/// Binds a new socket under a temporary name beside the path, closes it to other users,
/// listens, and only then gives it the path's name, so that no one ever finds the name bound
/// but not yet listened on (which a connection would take for a dead socket).
SocketResult ListenAt(const QByteArray &path, FileDescriptor &server)
{
    // The temporary name carries this process's id, so only a leftover of an earlier process
    // with the same id can stand there; it is short, so that it fits wherever the path does.
    const qsizetype folderEnd = path.lastIndexOf('/') + 1;
    const QByteArray temporary =
        path.left(folderEnd) + '.' + QByteArray::number(::getpid()) + ".new";
    sockaddr_un address = {};
    // Bound under the temporary name; the path must fit a socket's address too.
    if (!AddressOf(path, address) || !AddressOf(temporary, address)) {
        return {Status::Failed, ENAMETOOLONG};
    }
    server = FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!server.IsValid()) {
        return {Status::Failed, errno};
    }
    ::unlink(temporary.constData());
    if (::bind(server.Get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        return {Status::Failed, errno};
    }
    int error = ::chmod(temporary.constData(), S_IRUSR | S_IWUSR) == 0 &&
                        ::listen(server.Get(), kBacklog) == 0
                    ? MoveIntoPlace(temporary, path)
                    : errno;
    // A socket that its listener has left is replaced; one that answers stays.
    if (error == EEXIST && RemoveIfDead(QFile::decodeName(path))) {
        error = MoveIntoPlace(temporary, path);
    }
    if (error != 0) {
        ::unlink(temporary.constData());
        server.Reset();
        return error == EEXIST ? SocketResult{Status::InUse, EADDRINUSE}
                               : SocketResult{Status::Failed, error};
    }
    return {Status::Done};
}

} // namespace

FrameConnection::FrameConnection(FileDescriptor socket, FrameListener &listener)
    : QObject(&listener), m_listener(listener), m_socket(std::move(socket)),
      m_readable(m_socket.Get(), QSocketNotifier::Read),
      m_writable(m_socket.Get(), QSocketNotifier::Write),
      m_reader(listener.m_rules.maxRequestBytes)
{
    ++m_listener.m_open;
    m_writable.setEnabled(false);
    connect(&m_readable, &QSocketNotifier::activated, this, &FrameConnection::Receive);
    connect(&m_writable, &QSocketNotifier::activated, this, &FrameConnection::Flush);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &FrameConnection::Expire);
    m_deadline.start(m_listener.m_rules.requestMilliseconds);
}

void FrameConnection::Answer(const QJsonObject &answer)
{
    Send(Frame(answer));
}

void FrameConnection::Refuse()
{
    if (m_listener.m_rules.unreadableAnswer.isEmpty()) {
        Close();
    } else {
        Send(m_listener.m_rules.unreadableAnswer);
    }
}

void FrameConnection::Receive()
{
    const FrameReader::Read read = m_reader.ReadFrom(m_socket.Get());
    if (const std::optional<QJsonObject> request = m_reader.Next()) {
        if (read == FrameReader::Read::Ended || PeerHasHungUp()) {
            Close();
            return;
        }
        m_requested = true;
        m_readable.setEnabled(false);
        m_deadline.start(m_listener.m_rules.answerMilliseconds);
        emit m_listener.Requested(this, *request);
    } else if (m_reader.Broken()) {
        Refuse();
    } else if (read != FrameReader::Read::Took) {
        Close();
    }
}

void FrameConnection::Expire()
{
    // What has come by now is read before the connection is given up: on a busy machine the
    // deadline and the request's last bytes may be due at once.
    if (!m_requested && !m_answered && m_socket.IsValid()) {
        Receive();
        if (m_requested || m_answered) {
            return;
        }
    }
    Close();
}

void FrameConnection::Send(const QByteArray &bytes)
{
    if (!m_socket.IsValid() || m_answered) {
        return;
    }
    m_answered = true;
    m_readable.setEnabled(false);
    m_unsent = bytes;
    Flush();
}

void FrameConnection::Flush()
{
    const qsizetype written = WriteSome(m_socket.Get(), m_unsent.constData(), m_unsent.size());
    if (written >= 0 && written < m_unsent.size()) {
        m_unsent.remove(0, written);
        m_writable.setEnabled(true);
        return;
    }
    Close();
}

bool FrameConnection::PeerHasHungUp() const
{
    char byte = 0;
    return ::recv(m_socket.Get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void FrameConnection::Close()
{
    if (!m_socket.IsValid()) {
        return;
    }
    // The place is free at once; the object goes once its own handlers have returned.
    m_deadline.stop();
    m_readable.setEnabled(false);
    m_writable.setEnabled(false);
    m_socket.Reset();
    --m_listener.m_open;
    deleteLater();
}

FrameListener::FrameListener(Rules rules, QObject *parent)
    : QObject(parent), m_rules(std::move(rules))
{
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, [this] { m_incoming->setEnabled(true); });
}

FrameListener::~FrameListener()
{
    if (!m_server.IsValid()) {
        return;
    }
    delete m_incoming;
    m_server.Reset();
    // Gone with the listener, so that nobody knocks at a closed door; a socket that another
    // listener has put under the name since stays.
    struct stat status = {};
    if (::lstat(m_path.constData(), &status) == 0 && status.st_dev == m_device &&
        status.st_ino == m_inode) {
        ::unlink(m_path.constData());
    }
}

SocketResult FrameListener::Listen(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    FileDescriptor server;
    const SocketResult listening = ListenAt(name, server);
    struct stat status = {};
    if (listening.status != Status::Done || ::lstat(name.constData(), &status) != 0) {
        return listening;
    }
    m_server = std::move(server);
    m_path = name;
    m_device = status.st_dev;
    m_inode = status.st_ino;
    m_incoming = new QSocketNotifier(m_server.Get(), QSocketNotifier::Read, this);
    connect(m_incoming, &QSocketNotifier::activated, this, &FrameListener::Accept);
    return listening;
}

void FrameListener::Accept()
{
    // Taken by hand in a bounded loop: a failed accept (a process out of descriptors) pauses
    // the listener instead of ending it.
    for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
        FileDescriptor connection(
            ::accept4(m_server.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (connection.IsValid()) {
            // Any more than the limit, and other users, are closed unheard.
            if (m_open < kMaxConnections && socket_parts::PeerIsThisUser(connection.Get())) {
                new FrameConnection(std::move(connection), *this);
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

} // namespace varnatel
