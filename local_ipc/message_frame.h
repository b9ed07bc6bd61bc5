#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <optional>

namespace varnatel {

/// One message as every socket of Varnatel's carries it, and as browsers' native messaging
/// carries it between a browser and the link's host: a 32-bit length in the machine's own byte
/// order, then that many bytes of UTF-8 JSON, one object. Each reader sets its own limit on the
/// length (see FrameReader), for the direction it reads.
///
/// The JSON that Frame writes is compact and ends with a line break, which JSON allows after a
/// value. A reader of lines (the second-start channel of earlier builds, which read one line of
/// base64 a request) takes a frame for one line that it cannot read and closes the connection
/// at once, instead of waiting for a line end that never comes.
///
/// Example: Frame({{"type", "take"}}) // "\x10\0\0\0{\"type\":\"take\"}\n" on x86
QByteArray Frame(const QJsonObject &message);

/// Takes the bytes of a stream as they arrive and gives back the whole messages in them. A
/// length beyond the reader's limit, a message that is no JSON object, or a stream that ends in
/// the middle of a message makes it broken for good: nothing after that can be trusted to start
/// at a message's boundary. It never holds more than one message's frame and one read's bytes.
///
/// Example:
///     FrameReader reader(kMaxLinkMessageBytes);
///     if (reader.ReadFrom(descriptor) == FrameReader::Read::Failed) Close();
///     while (const std::optional<QJsonObject> message = reader.Next())
///         Handle(*message);
///     if (reader.Broken()) Close();
class FrameReader
{
public:
    /// How one read from a descriptor went.
    enum class Read
    {
        /// Bytes came, or none yet (a non-blocking descriptor with nothing to read).
        Took,
        /// The other end has closed: nothing more will come.
        Ended,
        /// The read failed (the error is in errno).
        Failed,
    };

    /// A reader that takes messages of at most maxBytes bytes of JSON.
    explicit FrameReader(qsizetype maxBytes) : m_maxBytes(maxBytes) {}

    void Append(const QByteArray &bytes);
    /// Reads once from the descriptor, as much as has come (at most 64 KiB), and appends it. A
    /// stream that ends in the middle of a message breaks the reader.
    Read ReadFrom(int descriptor);
    /// The next whole message, or nothing until more bytes come (or when broken).
    std::optional<QJsonObject> Next();
    bool Broken() const { return m_broken; }
    /// Whether bytes of a message that has not come whole yet are held.
    bool HasPart() const { return !m_pending.isEmpty(); }

private:
    void Break();

    qsizetype m_maxBytes;
    QByteArray m_pending;
    bool m_broken = false;
};

/// Writes as much of the bytes as the descriptor takes now: all of them on a blocking one,
/// perhaps fewer on a non-blocking one. A socket's peer that has gone never raises SIGPIPE.
/// Returns how many were written, or -1 when the descriptor failed (the error is in errno).
qsizetype WriteSome(int descriptor, const char *bytes, qsizetype size);

} // namespace varnatel
