#include "local_socket.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace varnatel {

FileDescriptor NewLocalSocket()
{
    return FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

std::optional<sockaddr_un> LocalSocketAddress(const QByteArray &path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof address.sun_path) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return address;
}

LocalConnection ConnectLocal(const FileDescriptor &socket, const sockaddr_un &address)
{
    if (!socket.IsValid()) {
        return LocalConnection::Failed;
    }
    if (::connect(socket.Get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) ==
        0) {
        return LocalConnection::Made;
    }
    switch (errno) {
    case EAGAIN:
    case EINTR:
        return LocalConnection::Busy;
    case ECONNREFUSED:
    case ENOENT:
        return LocalConnection::Absent;
    default:
        return LocalConnection::Failed;
    }
}

bool PeerIsThisUser(const FileDescriptor &connection)
{
    struct ucred peer = {};
    socklen_t size = sizeof peer;
    return ::getsockopt(connection.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::getuid();
}

} // namespace varnatel
