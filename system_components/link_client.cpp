#include "link_client.h"

#include "link_messages.h"
#include "link_sockets.h"
#include "message_frame.h"
#include "runtime_folder.h"

#include <QDeadlineTimer>
#include <QUuid>

namespace varnatel::link {

namespace {

using Status = SocketResult::Status;

/// Asks the hosts in order of activity until `enough` says an answer will do or the bound is
/// spent; dead sockets are removed and passed over. Returns that answer, or nothing.
std::optional<QJsonObject> AskHosts(const QJsonObject &request, const QDeadlineTimer &deadline,
                                    const std::function<bool(const QJsonObject &)> &enough,
                                    LocalFollowUp *followUp)
{
    const QString folder = RuntimeFolder::ForThisUser().path;
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray frame = Frame(request);
    for (const QString &path : HostSocketsByActivity(folder)) {
        const LocalAnswer answer =
            AskLocal(path, frame, kMaxLinkMessageBytes, deadline, followUp);
        if (answer.result.status == Status::Done && enough(answer.message)) {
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

} // namespace

LinkDelivery BrowserLinkClient::Open(const QString &address, bool focus, int boundMilliseconds)
{
    const QDeadlineTimer deadline(boundMilliseconds);
    const LinkRequest open = LinkRequest::Open(
        address, QUuid::createUuid().toString(QUuid::WithoutBraces),
        LinkClockMilliseconds() + boundMilliseconds - kAnswerMarginMilliseconds, focus);
    auto followUp = std::make_unique<LocalFollowUp>();
    const bool delivered =
        AskHosts(open.ToMessage(), deadline,
                 [](const QJsonObject &answer) { return answer.value(u"ok").toBool(); },
                 followUp.get())
            .has_value();
    return {delivered, delivered ? std::move(followUp) : nullptr};
}

LinkTake BrowserLinkClient::Take(int boundMilliseconds)
{
    // The browser used last answers, whatever it says.
    const std::optional<QJsonObject> answer =
        AskHosts(LinkRequest::Take().ToMessage(), QDeadlineTimer(boundMilliseconds),
                 [](const QJsonObject &) { return true; }, nullptr);
    if (!answer) {
        return {};
    }
    // Read back as the host read it from its browser, so the address is judged once more here.
    QJsonObject told = *answer;
    told.insert(QStringLiteral("type"), QStringLiteral("answer"));
    const BrowserMessage taken = BrowserMessage::Of(told);
    return {true, taken.address, taken.ok ? QString() : taken.error, taken.bytes};
}

LinkVerdict::LinkVerdict(LocalFollowUp followUp, int waitMilliseconds, QObject *parent)
    : QObject(parent), m_followUp(std::move(followUp)),
      m_readable(m_followUp.connection.Get(), QSocketNotifier::Read)
{
    connect(&m_readable, &QSocketNotifier::activated, this, &LinkVerdict::Read);
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, [this] { Tell({}); });
    m_wait.start(waitMilliseconds);
    // What came with the acknowledgement is read at once, from the event loop.
    QTimer::singleShot(0, this, &LinkVerdict::Read);
}

void LinkVerdict::Read()
{
    if (m_told) {
        return;
    }
    // What came with the acknowledgement first, then what the connection holds now.
    FrameReader &reader = m_followUp.reader;
    FrameReader::Read read = FrameReader::Read::Took;
    for (int round = 0; round < 2; ++round) {
        while (const std::optional<QJsonObject> message = reader.Next()) {
            if (message->value(u"type").toString() == u"verdict") {
                Tell(*message);
                return;
            }
        }
        if (round == 0) {
            read = reader.ReadFrom(m_followUp.connection.Get());
        }
    }
    if (read != FrameReader::Read::Took || reader.Broken()) {
        Tell({});
    }
}

void LinkVerdict::Tell(const QJsonObject &verdict)
{
    if (m_told) {
        return;
    }
    m_told = verdict;
    m_wait.stop();
    m_readable.setEnabled(false);
    m_followUp.connection.Reset();
    emit Decided(verdict);
}

} // namespace varnatel::link
