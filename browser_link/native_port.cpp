/*
 * Frames outgoing messages onto standard output and, whenever standard input becomes readable,
 * turns its bytes back into messages, reporting the end of the line once.
 */
#include "native_port.h"

#include "link_sockets.h"

#include <QSocketNotifier>
#include <unistd.h>

namespace varnatel::link {

NativePort::NativePort(QObject *parent)
    : QObject(parent), m_input(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this)),
      m_reader(kMaxLinkMessageBytes)
{
    connect(m_input, &QSocketNotifier::activated, this, &NativePort::ReadInput);
}

bool NativePort::Send(const QJsonObject &message)
{
    // Standard output blocks: all of the frame is written, or the line is gone.
    const QByteArray frame = Frame(message);
    return WriteSome(STDOUT_FILENO, frame.constData(), frame.size()) == frame.size();
}

void NativePort::ReadInput()
{
    const FrameReader::Read read = m_reader.ReadFrom(STDIN_FILENO);
    // One read may complete several frames; they are delivered before Closed.
    while (const std::optional<QJsonObject> message = m_reader.Next()) {
        emit Received(*message);
    }
    if ((read != FrameReader::Read::Took || m_reader.Broken()) && !m_closed) {
        m_closed = true;
        // Standard input stays readable at its end, so an enabled notifier would keep firing.
        m_input->setEnabled(false);
        emit Closed();
    }
}

} // namespace varnatel::link
