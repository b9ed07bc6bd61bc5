/*
 * Marks a descriptor -1 once closed or handed on, so one owner closes it.
 */
#include "file_descriptor.h"

#include <unistd.h>

namespace varnatel {

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept
{
    // Self-assignment would otherwise close the descriptor being kept.
    if (this != &other) {
        Reset();
        m_descriptor = other.m_descriptor;
        other.m_descriptor = -1;
    }
    return *this;
}

void FileDescriptor::Reset()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
}

} // namespace varnatel
