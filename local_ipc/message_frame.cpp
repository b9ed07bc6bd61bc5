/*
 * Puts a JSON object behind its length in bytes, and cuts a byte stream back into such objects.
 * Received bytes gather in one buffer: ReadFrom and Append add to its end, Next takes one frame
 * from its front. Once Break has run, the reader drops what it holds and ignores further bytes.
 * WriteSome keeps no state, so its caller tracks how far it has got.
 */
#include "message_frame.h"

#include <QJsonDocument>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace varnatel {

namespace {

using Length = std::uint32_t;
constexpr qsizetype kLengthBytes = sizeof(Length);
/// The most that one read takes.
constexpr qsizetype kReadBytes = 64 * 1024;

} // namespace

QByteArray Frame(const QJsonObject &message)
{
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
    const Length length = Length(body.size());
    QByteArray frame(kLengthBytes, Qt::Uninitialized);
    std::memcpy(frame.data(), &length, sizeof length);
    return frame + body;
}

void FrameReader::Append(const QByteArray &bytes)
{
    if (!m_broken) {
        m_pending += bytes;
    }
}

FrameReader::Read FrameReader::ReadFrom(int descriptor)
{
    char buffer[kReadBytes];
    ssize_t got = 0;
    do {
        got = ::read(descriptor, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        Append(QByteArray(buffer, got));
        return Read::Took;
    }
    if (got < 0) {
        return errno == EAGAIN ? Read::Took : Read::Failed;
    }
    // Any held byte counts as a part, even a whole frame that Next has not taken yet, so Next must
    // be called until it gives nothing before the next read.
    if (HasPart()) {
        Break();
    }
    return Read::Ended;
}

std::optional<QJsonObject> FrameReader::Next()
{
    Length length = 0;
    if (m_broken || m_pending.size() < kLengthBytes) {
        return std::nullopt;
    }
    std::memcpy(&length, m_pending.constData(), sizeof length);
    // Checked as soon as the four length bytes are there, so an oversized message is refused
    // before its body is gathered.
    if (length > std::uint64_t(m_maxBytes)) {
        Break();
        return std::nullopt;
    }
    if (m_pending.size() < kLengthBytes + qsizetype(length)) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(m_pending.mid(kLengthBytes, qsizetype(length)), &error);
    // With 25 bytes held and a length of 16, the first 20 go and 5 stay as the start of the next
    // message.
    m_pending.remove(0, kLengthBytes + qsizetype(length));
    // A length of 0 gets this far and breaks the reader here, as empty text is no JSON.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        Break();
        return std::nullopt;
    }
    return document.object();
}

void FrameReader::Break()
{
    m_broken = true;
    m_pending.clear();
}

qsizetype WriteSome(int descriptor, const char *bytes, qsizetype size)
{
    qsizetype written = 0;
    while (written < size) {
        // send() keeps a gone peer from raising SIGPIPE; a pipe or file takes write().
        ssize_t now =
            ::send(descriptor, bytes + written, std::size_t(size - written), MSG_NOSIGNAL);
        if (now < 0 && errno == ENOTSOCK) {
            now = ::write(descriptor, bytes + written, std::size_t(size - written));
        }
        if (now > 0) {
            written += now;
        } else if (now < 0 && errno == EINTR) {
            continue;
        } else if (now < 0 && errno == EAGAIN) {
            // The count may be 0; the caller waits until the descriptor is writable and passes the
            // rest.
            return written;
        } else {
            // Bytes written before the failure are not reported, so the caller cannot resume from
            // here.
            return -1;
        }
    }
    return written;
}

} // namespace varnatel
