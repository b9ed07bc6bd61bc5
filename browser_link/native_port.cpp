/*
 * Carries framed JSON messages over the process's standard streams. The notifier calls ReadInput
 * from the event loop, which feeds the frame reader and emits each whole message; Send writes
 * directly and returns once the frame is out or a write fails.
 */
#include "native_port.h"

#include <QSocketNotifier>
#include <cerrno>
#include <unistd.h>

namespace varnatel::link {

NativePort::NativePort(QObject *parent)
    : QObject(parent), m_input(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
{
    connect(m_input, &QSocketNotifier::activated, this, &NativePort::ReadInput);
}

bool NativePort::Send(const QJsonObject &message)
{
    const QByteArray frame = Frame(message);
    qsizetype sent = 0;
    while (sent < frame.size()) {
        // One write may take only part of the frame, so the next starts at the first unsent byte.
        const ssize_t written =
            ::write(STDOUT_FILENO, frame.constData() + sent, size_t(frame.size() - sent));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        sent += written;
    }
    return true;
}

void NativePort::ReadInput()
{
    char buffer[65536];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    if (got > 0) {
        m_reader.Append(QByteArray(buffer, got));
        while (const std::optional<QJsonObject> message = m_reader.Next()) {
            emit Received(*message);
        }
    }
    // Messages completed before the end or the bad frame have been emitted by now. The notifier
    // goes off because a descriptor at end of file stays readable and would fire again and again.
    if ((got <= 0 || m_reader.Broken()) && !m_closed) {
        m_closed = true;
        m_input->setEnabled(false);
        emit Closed();
    }
}

} // namespace varnatel::link
