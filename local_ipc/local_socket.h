#pragma once

#include "file_descriptor.h"

#include <QByteArray>
#include <optional>
#include <sys/un.h>

namespace varnatel {

/// A new local stream socket, close-on-exec and non-blocking; invalid when none could be made.
FileDescriptor NewLocalSocket();

/// The address of the local socket at the path (in the file system's encoding); nothing when
/// the path is empty or too long for a socket address.
std::optional<sockaddr_un> LocalSocketAddress(const QByteArray &path);

/// How a connection to a local socket went.
enum class LocalConnection
{
    Made,
    Busy,   ///< someone listens, but the queue of waiting connections is full
    Absent, ///< nobody listens: no socket there, or one that its listener left behind
    Failed,
};

/// Connects the non-blocking socket to the address; a local connection is made or refused at
/// once, never left pending.
LocalConnection ConnectLocal(const FileDescriptor &socket, const sockaddr_un &address);

/// Whether the other end of a local connection runs as this user (SO_PEERCRED).
bool PeerIsThisUser(const FileDescriptor &connection);

} // namespace varnatel
