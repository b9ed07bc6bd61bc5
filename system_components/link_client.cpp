#include "link_client.h"

#include "link_sockets.h"
#include "local_socket.h"
#include "message_frame.h"
#include "runtime_folder.h"
#include "web_address.h"

#include <QDeadlineTimer>

namespace varnatel::link {

std::optional<QJsonObject> BrowserLinkClient::Ask(const QJsonObject &request,
                                                  int boundMilliseconds)
{
    using Status = SocketResult::Status;
    const QDeadlineTimer deadline(boundMilliseconds);
    const QString folder = RuntimeFolder::ForThisUser().path;
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray frame = Frame(request);
    for (const QString &path : HostSocketsByActivity(folder)) {
        const LocalAnswer answer = AskLocal(path, frame, kMaxLinkMessageBytes, deadline);
        if (answer.result.status == Status::Done && answer.message.value(u"ok").toBool()) {
            return answer.message;
        }
        if (answer.result.status == Status::NobodyListens) {
            // Its host ended without removing it (killed, or its machine stopped).
            RemoveIfDead(path);
        }
        if (answer.result.status == Status::OutOfTime || deadline.hasExpired()) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool BrowserLinkClient::Open(const QString &address, int boundMilliseconds)
{
    return Ask({{QStringLiteral("type"), QStringLiteral("open")},
                {QStringLiteral("address"), address}},
               boundMilliseconds)
        .has_value();
}

std::optional<QString> BrowserLinkClient::Take(int boundMilliseconds)
{
    const std::optional<QJsonObject> answer =
        Ask({{QStringLiteral("type"), QStringLiteral("take")}}, boundMilliseconds);
    if (!answer) {
        return std::nullopt;
    }
    const QString address = answer->value(u"address").toString();
    if (WebAddress::Judge(address) != WebAddress::Verdict::Opens) {
        return std::nullopt;
    }
    return address;
}

} // namespace varnatel::link
