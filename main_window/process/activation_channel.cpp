#include "activation_channel.h"

#include "error_text.h"
#include "frame_listener.h"
#include "runtime_folder.h"

#include <QPointer>
#include <cstdio>

namespace varnatel {

ActivationChannel::ActivationChannel(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler))
{
}

QString ActivationChannel::SocketPath()
{
    const QString folder = RuntimeFolder::ForThisUser().path;
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/varnatel.socket");
}

bool ActivationChannel::Listen()
{
    const QString path = SocketPath();
    if (path.isEmpty()) {
        return false;
    }
    auto *listener = new FrameListener({kMaxRequestBytes, kConnectionMilliseconds,
                                        kAnswerMilliseconds + kConnectionMilliseconds,
                                        UnreadableAnswer()},
                                       this);
    if (const SocketResult listening = listener->Listen(path);
        listening.status != SocketResult::Status::Done) {
        delete listener;
        std::fprintf(stderr, "varnatel: %s\n",
                     qPrintable(tr("a second start cannot reach this one: %1: %2")
                                    .arg(path, ErrorText(listening.error))));
        return false;
    }
    m_listener = listener;
    connect(m_listener, &FrameListener::Requested, this, &ActivationChannel::Take);
    return true;
}

void ActivationChannel::Take(FrameConnection *connection, const QJsonObject &message)
{
    const std::optional<ChannelRequest> request = ChannelRequest::FromMessage(message);
    if (!request) {
        connection->Refuse();
        return;
    }
    m_handler(*request, [connection = QPointer<FrameConnection>(connection)](
                            const ChannelAnswer &answer) {
        if (connection) {
            connection->Answer(answer.Message());
        }
    });
}

} // namespace varnatel
