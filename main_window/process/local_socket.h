#pragma once

#include <QByteArray>
#include <optional>
#include <sys/un.h>

namespace varnatel {

/// A file descriptor that closes with its owner. Moving hands it on; it is never copied.
///
/// Example:
///     FileDescriptor connection(accept4(server, nullptr, nullptr, SOCK_CLOEXEC));
///     if (!connection.IsValid()) return;
///     send(connection.Get(), ...); // closed at the end of the scope
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : m_descriptor(descriptor) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor &&other) noexcept : m_descriptor(other.m_descriptor)
    {
        other.m_descriptor = -1;
    }
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int Get() const { return m_descriptor; }
    bool IsValid() const { return m_descriptor >= 0; }
    /// Closes the descriptor now.
    void Reset();

private:
    int m_descriptor = -1;
};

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
