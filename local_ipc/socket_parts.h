#pragma once

// What the room's client and listener share about local sockets; not for use outside the room.

#include <QByteArray>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace varnatel::socket_parts {

/// The address of the local socket at the path (in the file system's encoding); false when the
/// path is empty or too long for a socket address.
inline bool AddressOf(const QByteArray &path, sockaddr_un &address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return true;
}

/// Whether the process at the other end of a local connection runs as this user (SO_PEERCRED).
inline bool PeerIsThisUser(int connection)
{
    struct ucred peer = {};
    socklen_t size = sizeof peer;
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::getuid();
}

} // namespace varnatel::socket_parts
