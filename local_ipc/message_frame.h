#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <optional>

namespace varnatel::link {

/// The largest message either side of the link sends or takes: a browser sends a host at most
/// 1 MiB, and the longest address Varnatel hands on is far below that.
inline constexpr qsizetype kMaxMessageBytes = 1024 * 1024;

/// One message as the browsers' native messaging carries it, and as Varnatel and the host speak
/// over their socket: a 32-bit length in the machine's own byte order, then that many bytes of
/// UTF-8 JSON.
/// Example: Frame({{"type", "take"}}) // "\x0f\0\0\0{\"type\":\"take\"}" on x86
QByteArray Frame(const QJsonObject &message);

/// Takes the bytes of a stream as they arrive and gives back the whole messages in them.
/// A length beyond kMaxMessageBytes, or a message that is no JSON object, makes the stream
/// broken for good: nothing after it can be trusted to start at a message's boundary.
///
/// Example:
///     FrameReader reader;
///     reader.Append(bytesJustRead);
///     while (const std::optional<QJsonObject> message = reader.Next())
///         Handle(*message);
///     if (reader.Broken()) Close();
class FrameReader
{
public:
    void Append(const QByteArray &bytes);
    /// The next whole message, or nothing until more bytes come (or when broken).
    std::optional<QJsonObject> Next();
    bool Broken() const { return m_broken; }

private:
    QByteArray m_pending;
    bool m_broken = false;
};

} // namespace varnatel::link
