// Feeds what the browser link's host reads to its readers: a stream from the browser (frames
// that may be longer than the host takes, which it passes over) and a request from a socket,
// each message read as the host reads it (LinkRequest::Of, BrowserMessage::Of). Checks what
// they promise: nothing crashes; a skipping reader never breaks on whole frames and gives the
// same messages however the bytes arrive; an open that the host would pass on, and a taken
// address, are addresses that open and fit one argument; and a request reads back from its
// own message.
//
// Input: the first byte chooses the direction (even: from the browser, odd: from a socket) and
// the size of the pieces; the rest is the stream.

#include "link_messages.h"
#include "link_sockets.h"
#include "frame_pieces.h"
#include "message_frame.h"
#include "web_address.h"

#include <QJsonObject>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using varnatel::testing::ReadInPieces;

namespace {

using namespace varnatel;
using namespace varnatel::link;

void Require(bool condition, const char *promise)
{
    if (!condition) {
        std::fprintf(stderr, "The link's readers broke their promise: %s\n", promise);
        std::abort();
    }
}

bool Opens(const QString &address)
{
    return WebAddress::Judge(address) == WebAddress::Verdict::Opens &&
           address.toUtf8().size() <= kMaxLinkAddressBytes;
}

void CheckRequest(const QJsonObject &message)
{
    const LinkRequest request = LinkRequest::Of(message);
    if (request.kind == LinkRequest::Kind::Open) {
        Require(Opens(request.address), "an open passed on has an address that opens");
        Require(!request.id.isEmpty(), "an open passed on has its ID");
    }
    if (request.kind == LinkRequest::Kind::Open || request.kind == LinkRequest::Kind::Take) {
        Require(LinkRequest::Of(request.ToMessage()) == request,
                "a request reads back from its own message");
    }
}

void CheckBrowserMessage(const QJsonObject &message)
{
    const BrowserMessage told = BrowserMessage::Of(message);
    if (told.kind == BrowserMessage::Kind::Answer && told.ok) {
        Require(Opens(told.address), "a taken address opens");
    }
    if (told.kind == BrowserMessage::Kind::Answer || told.kind == BrowserMessage::Kind::Opened) {
        Require(told.ok || !told.error.isEmpty(), "a refusal says why");
    }
    Require(told.address.isEmpty() || told.ok, "a refusal carries no address");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const bool fromBrowser = data[0] % 2 == 0;
    const qsizetype piece = 1 + data[0] / 2;
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // A small limit, so that frames beyond it are common.
    const qsizetype limit = 256;
    const FrameReader::Unreadable unreadable =
        fromBrowser ? FrameReader::Unreadable::Skipped : FrameReader::Unreadable::Breaks;

    FrameReader whole(limit, unreadable);
    const QList<QJsonObject> all = ReadInPieces(whole, stream, stream.size() + 1);
    FrameReader pieces(limit, unreadable);
    Require(ReadInPieces(pieces, stream, piece) == all, "the same messages however they arrive");
    Require(whole.Skipped() == pieces.Skipped(), "the same frames passed over");
    if (fromBrowser) {
        Require(!whole.Broken(), "a stream from the browser never breaks the reader");
    }
    for (const QJsonObject &message : all) {
        if (fromBrowser) {
            CheckBrowserMessage(message);
        } else {
            CheckRequest(message);
        }
    }
    return 0;
}
