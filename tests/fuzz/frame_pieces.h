#pragma once

// Feeding a frame reader a stream in pieces, for the fuzz targets that check that a reader
// gives the same messages however the bytes arrive.

#include "message_frame.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <optional>

namespace varnatel::testing {

/// Every message the reader gives back after taking the stream in pieces of the size.
inline QList<QJsonObject> ReadInPieces(FrameReader &reader, const QByteArray &stream,
                                       qsizetype piece)
{
    QList<QJsonObject> messages;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        reader.Append(stream.mid(at, piece));
        while (const std::optional<QJsonObject> message = reader.Next()) {
            messages.append(*message);
        }
    }
    return messages;
}

} // namespace varnatel::testing
