#include "local_socket.h"

#include "file_descriptor.h"
#include "message_frame.h"
#include "socket_parts.h"

#include <QFile>
#include <cerrno>
#include <optional>
#include <poll.h>
#include <sys/stat.h>

namespace varnatel {

namespace {

using Status = SocketResult::Status;

/// Whether the status (from lstat) is that of a socket of this user's.
bool IsOurSocket(const struct stat &status)
{
    return S_ISSOCK(status.st_mode) && status.st_uid == ::getuid();
}

/// Waits until the descriptor is ready for the events, or the deadline passes; false then.
bool WaitFor(int descriptor, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd entry{descriptor, events, 0};
        const int ready = ::poll(&entry, 1, int(deadline.remainingTime()));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR || deadline.hasExpired()) {
            return false;
        }
    }
}

/// Connects a new socket, close-on-exec and non-blocking, to the socket at the path, which must
/// be this user's and be listened on by a process of this user's. A local connection is made
/// or refused at once, never left pending.
SocketResult Connect(const QByteArray &path, FileDescriptor &connection)
{
    struct stat status = {};
    if (::lstat(path.constData(), &status) != 0) {
        return {errno == ENOENT ? Status::NobodyListens : Status::Failed, errno};
    }
    if (!IsOurSocket(status)) {
        return {Status::NotOurs};
    }
    sockaddr_un address = {};
    if (!socket_parts::AddressOf(path, address)) {
        return {Status::Failed, ENAMETOOLONG};
    }
    connection = FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!connection.IsValid()) {
        return {Status::Failed, errno};
    }
    if (::connect(connection.Get(), reinterpret_cast<const sockaddr *>(&address),
                  sizeof address) != 0) {
        const int error = errno;
        switch (error) {
        case EAGAIN:
        case EINTR:
            return {Status::Busy, error};
        case ECONNREFUSED:
        case ENOENT:
            return {Status::NobodyListens, error};
        default:
            return {Status::Failed, error};
        }
    }
    return socket_parts::PeerIsThisUser(connection.Get()) ? SocketResult{Status::Done}
                                                          : SocketResult{Status::NotOurs};
}

/// How a failed read or write on a connection is told: a peer that closed before it had read
/// what was sent did nothing with it.
SocketResult ConnectionFailure(int error)
{
    return {error == EPIPE || error == ECONNRESET ? Status::Dropped : Status::Failed, error};
}

} // namespace

LocalAnswer AskLocal(const QString &path, const QByteArray &request, qsizetype maxAnswerBytes,
                     const QDeadlineTimer &deadline)
{
    FileDescriptor connection;
    if (const SocketResult connected = Connect(QFile::encodeName(path), connection);
        connected.status != Status::Done) {
        return {connected, {}};
    }
    qsizetype sent = 0;
    while (sent < request.size()) {
        const qsizetype now =
            WriteSome(connection.Get(), request.constData() + sent, request.size() - sent);
        if (now < 0) {
            return {ConnectionFailure(errno), {}};
        }
        sent += now;
        if (sent < request.size() && !WaitFor(connection.Get(), POLLOUT, deadline)) {
            return {{Status::OutOfTime}, {}};
        }
    }
    FrameReader reader(maxAnswerBytes);
    for (;;) {
        if (std::optional<QJsonObject> answer = reader.Next()) {
            return {{Status::Done}, *answer};
        }
        if (reader.Broken()) {
            return {{Status::Unreadable}, {}};
        }
        if (!WaitFor(connection.Get(), POLLIN, deadline)) {
            return {{Status::OutOfTime}, {}};
        }
        switch (reader.ReadFrom(connection.Get())) {
        case FrameReader::Read::Took:
            break;
        case FrameReader::Read::Ended:
            // Cut short inside the answer, the reader is broken.
            return {{reader.Broken() ? Status::Unreadable : Status::Unanswered}, {}};
        case FrameReader::Read::Failed:
            return {ConnectionFailure(errno), {}};
        }
    }
}

bool IsListening(const QString &path)
{
    FileDescriptor probe;
    const Status status = Connect(QFile::encodeName(path), probe).status;
    return status == Status::Done || status == Status::Busy;
}

bool RemoveIfDead(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat probed = {};
    if (::lstat(name.constData(), &probed) != 0 || !IsOurSocket(probed)) {
        return false;
    }
    FileDescriptor probe;
    const SocketResult connection = Connect(name, probe);
    if (connection.status != Status::NobodyListens || connection.error != ECONNREFUSED) {
        return false;
    }
    // Only the socket that was refused: not one that a new listener has put in its place since.
    struct stat now = {};
    return ::lstat(name.constData(), &now) == 0 && now.st_dev == probed.st_dev &&
           now.st_ino == probed.st_ino && ::unlink(name.constData()) == 0;
}

} // namespace varnatel
