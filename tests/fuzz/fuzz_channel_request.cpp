// Feeds the second-start channel's decoder arbitrary messages, as any process of the user may
// send the running instance, and checks what it promises: nothing crashes; a message is read as
// a request (or an answer) only when it is exactly that request's (or answer's) own message, so
// a message of another version is never half understood; and what is read survives its message.
//
// Input: the JSON of one message (what a frame carries).

#include "channel_request.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using varnatel::ChannelAnswer;
using varnatel::ChannelRequest;

void Require(bool condition, const char *promise)
{
    if (!condition) {
        std::fprintf(stderr, "The channel's decoder broke its promise: %s\n", promise);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!document.isObject()) {
        return 0;
    }
    const QJsonObject message = document.object();
    if (const std::optional<ChannelRequest> request = ChannelRequest::FromMessage(message)) {
        Require(request->Message() == message, "a request is read only from its own message");
        Require(ChannelRequest::FromMessage(request->Message()) == request,
                "a request survives its message");
    }
    if (const std::optional<ChannelAnswer> answer = ChannelAnswer::FromMessage(message)) {
        Require(answer->Message() == message, "an answer is read only from its own message");
        Require(ChannelAnswer::FromMessage(answer->Message()) == answer,
                "an answer survives its message");
    }
    return 0;
}
