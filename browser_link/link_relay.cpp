#include "link_relay.h"

#include "frame_listener.h"
#include "link_messages.h"
#include "link_sockets.h"
#include "native_port.h"

#include <QTimer>

namespace varnatel::link {

namespace {

QJsonObject No(const char *error)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QString::fromLatin1(error)}};
}

/// The extension's reason, and what else it said, on top of a message.
QJsonObject WithReason(QJsonObject message, const BrowserMessage &told)
{
    if (!told.error.isEmpty()) {
        message.insert(QStringLiteral("error"), told.error);
    }
    if (!told.detail.isEmpty()) {
        message.insert(QStringLiteral("detail"), told.detail);
    }
    if (told.bytes > 0) {
        message.insert(QStringLiteral("bytes"), told.bytes);
    }
    return message;
}

/// Forgets the connections that have gone.
void Prune(QHash<int, QPointer<FrameConnection>> &connections)
{
    connections.removeIf([](const auto &entry) { return entry.value().isNull(); });
}

} // namespace

LinkRelay::LinkRelay(NativePort &browser, FrameListener &listener, QString socketPath,
                     QObject *parent)
    : QObject(parent), m_browser(browser), m_socketPath(std::move(socketPath))
{
    connect(&listener, &FrameListener::Requested, this, &LinkRelay::FromVarnatel);
    connect(&browser, &NativePort::Received, this, &LinkRelay::FromBrowser);
}

FrameListener::Rules LinkRelay::ConnectionRules()
{
    return {kMaxLinkMessageBytes, kRequestMilliseconds, kVerdictMilliseconds, {}};
}

void LinkRelay::FromVarnatel(FrameConnection *connection, const QJsonObject &message)
{
    const LinkRequest request = LinkRequest::Of(message);
    switch (request.kind) {
    case LinkRequest::Kind::Open:
        Open(connection, request);
        return;
    case LinkRequest::Kind::Take:
        Take(connection);
        return;
    case LinkRequest::Kind::NotWeb:
        connection->Answer(No(errors::kNotWeb));
        return;
    case LinkRequest::Kind::Unknown:
        break;
    }
    connection->Answer(No(errors::kUnknown));
}

void LinkRelay::Open(FrameConnection *connection, const LinkRequest &request)
{
    if (m_seenIds.contains(request.id)) {
        connection->Answer(No(errors::kRepeated));
        return;
    }
    m_seenIds.append(request.id);
    if (m_seenIds.size() > kRememberedIds) {
        m_seenIds.removeFirst();
    }
    // Past its deadline Varnatel has given up on the link and opened the address itself.
    if (LinkClockMilliseconds() >= request.deadline) {
        connection->Answer(No(errors::kLate));
        return;
    }
    // Acknowledged before it goes on: from here on Varnatel never opens it its usual way, even
    // when writing to the browser takes long. The browser runs the host exactly as long as the
    // extension's connection, so a host that can write to it has an extension that reads it.
    connection->Acknowledge({{QStringLiteral("ok"), true}});
    const int id = ++m_lastId;
    if (!m_browser.Send({{QStringLiteral("type"), QStringLiteral("open")},
                         {QStringLiteral("id"), id},
                         {QStringLiteral("address"), request.address},
                         {QStringLiteral("focus"), request.focus}})) {
        connection->Answer({{QStringLiteral("type"), QStringLiteral("verdict")},
                            {QStringLiteral("ok"), false},
                            {QStringLiteral("error"), QString::fromLatin1(errors::kGone)}});
        return;
    }
    Prune(m_opening);
    m_opening.insert(id, connection);
}

void LinkRelay::Take(FrameConnection *connection)
{
    const int id = ++m_lastId;
    if (!m_browser.Send({{QStringLiteral("type"), QStringLiteral("take")},
                         {QStringLiteral("id"), id}})) {
        connection->Answer(No(errors::kGone));
        return;
    }
    m_taking.insert(id, connection);
    QTimer::singleShot(kAnswerMilliseconds, this, [this, id] { GiveUp(id); });
}

void LinkRelay::FromBrowser(const QJsonObject &message)
{
    const BrowserMessage told = BrowserMessage::Of(message);
    switch (told.kind) {
    case BrowserMessage::Kind::Active:
        MarkSocketActive(m_socketPath);
        break;
    case BrowserMessage::Kind::Answer:
        Answered(told);
        break;
    case BrowserMessage::Kind::Opened:
        Opened(told);
        break;
    case BrowserMessage::Kind::Unknown:
        break;
    }
}

void LinkRelay::Answered(const BrowserMessage &answer)
{
    const QPointer<FrameConnection> connection = m_taking.take(answer.id);
    if (!connection) {
        return;
    }
    if (answer.ok) {
        connection->Answer({{QStringLiteral("ok"), true}, {QStringLiteral("address"), answer.address}});
        return;
    }
    connection->Answer(WithReason({{QStringLiteral("ok"), false}}, answer));
}

void LinkRelay::Opened(const BrowserMessage &verdict)
{
    if (const QPointer<FrameConnection> connection = m_opening.take(verdict.id)) {
        connection->Answer(WithReason({{QStringLiteral("type"), QStringLiteral("verdict")},
                                       {QStringLiteral("ok"), verdict.ok}},
                                      verdict));
    }
}

void LinkRelay::GiveUp(int id)
{
    if (const QPointer<FrameConnection> connection = m_taking.take(id)) {
        connection->Answer(No(errors::kNoAnswer));
    }
}

} // namespace varnatel::link
