#pragma once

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

} // namespace varnatel
