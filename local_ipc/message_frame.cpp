#include "message_frame.h"

#include <QJsonDocument>
#include <cstdint>
#include <cstring>

namespace varnatel::link {

QByteArray Frame(const QJsonObject &message)
{
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    const std::uint32_t length = std::uint32_t(body.size());
    QByteArray frame(qsizetype(sizeof length), Qt::Uninitialized);
    std::memcpy(frame.data(), &length, sizeof length);
    return frame + body;
}

void FrameReader::Append(const QByteArray &bytes)
{
    if (!m_broken) {
        m_pending += bytes;
    }
}

std::optional<QJsonObject> FrameReader::Next()
{
    std::uint32_t length = 0;
    if (m_broken || m_pending.size() < qsizetype(sizeof length)) {
        return std::nullopt;
    }
    std::memcpy(&length, m_pending.constData(), sizeof length);
    if (length > std::uint32_t(kMaxMessageBytes)) {
        m_broken = true;
        m_pending.clear();
        return std::nullopt;
    }
    if (m_pending.size() < qsizetype(sizeof length + length)) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(m_pending.mid(sizeof length, length), &error);
    m_pending.remove(0, qsizetype(sizeof length + length));
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        m_broken = true;
        m_pending.clear();
        return std::nullopt;
    }
    return document.object();
}

} // namespace varnatel::link
