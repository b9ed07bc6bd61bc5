// Feeds the message frame reader arbitrary streams, as a browser or a socket's peer may send
// them, and checks what it promises: nothing crashes; the messages and whether the stream broke
// do not depend on how the bytes arrive; it never holds more than one frame's bytes and one
// piece; and each message it gives back is framed again into a frame that reads back to it.
//
// Input: the first byte chooses the reader's limit (a power of two up to 8 MiB) and the size
// of the pieces the rest arrives in; the rest is the stream.

#include "frame_pieces.h"
#include "message_frame.h"

#include <QJsonObject>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using varnatel::testing::ReadInPieces;

namespace {

using varnatel::Frame;
using varnatel::FrameReader;

void Require(bool condition, const char *promise)
{
    if (!condition) {
        std::fprintf(stderr, "FrameReader broke its promise: %s\n", promise);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const qsizetype limit = qsizetype(1) << (data[0] % 24);
    const qsizetype piece = 1 + data[0] / 24;
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    FrameReader whole(limit);
    const QList<QJsonObject> all = ReadInPieces(whole, stream, stream.size() + 1);
    FrameReader pieces(limit);
    const QList<QJsonObject> inPieces = ReadInPieces(pieces, stream, piece);
    Require(all == inPieces, "the same messages however the bytes arrive");
    Require(whole.Broken() == pieces.Broken(), "broken or not however the bytes arrive");
    Require(!whole.Broken() || !whole.HasPart(), "a broken reader holds nothing");

    for (const QJsonObject &message : all) {
        FrameReader again(8 * 1024 * 1024);
        again.Append(Frame(message));
        Require(again.Next() == message, "a message framed again reads back to itself");
        Require(!again.HasPart() && !again.Broken(), "a frame is read to its end");
    }
    return 0;
}
