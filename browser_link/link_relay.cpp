/*
 * Carries requests from local connections to the browser and the browser's answers back. An "open"
 * is answered as soon as it has been sent. A "take" gets a number and waits in m_waiting until a
 * message with that number or its timer comes, whichever is first. Both ways remove the entry, so
 * a waiting request is answered once. Addresses are judged in both directions.
 */
#include "link_relay.h"

#include "frame_listener.h"
#include "link_sockets.h"
#include "native_port.h"
#include "web_address.h"

#include <QTimer>

namespace varnatel::link {

namespace {

QJsonObject No(const QString &error)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

/// Whether the address is one that may travel: Varnatel's own judgement of an address it
/// opens. The address goes on as written.
bool IsWebAddress(const QString &address)
{
    return WebAddress::Judge(address) == WebAddress::Verdict::Opens;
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
    return {kMaxLinkMessageBytes, kConnectionMilliseconds, kConnectionMilliseconds, {}};
}

void LinkRelay::FromVarnatel(FrameConnection *connection, const QJsonObject &request)
{
    // A missing type, or one that is not a string, reads as empty and ends at "unknown request"
    // below.
    const QString type = request.value(u"type").toString();
    if (type == u"open") {
        const QString address = request.value(u"address").toString();
        if (!IsWebAddress(address)) {
            connection->Answer(No(QStringLiteral("not an http or https address")));
            return;
        }
        // Passed on is taken: the extension lives exactly as long as this host's input.
        const bool sent = m_browser.Send({{QStringLiteral("type"), type},
                                          {QStringLiteral("address"), address}});
        connection->Answer(sent ? QJsonObject{{QStringLiteral("ok"), true}}
                                : No(QStringLiteral("the browser is gone")));
        return;
    }
    if (type != u"take") {
        connection->Answer(No(QStringLiteral("unknown request")));
        return;
    }
    const int id = ++m_lastId;
    // Sent before it is entered as waiting, so a failed send leaves no entry and no timer behind.
    if (!m_browser.Send({{QStringLiteral("type"), type}, {QStringLiteral("id"), id}})) {
        connection->Answer(No(QStringLiteral("the browser is gone")));
        return;
    }
    m_waiting.insert(id, connection);
    // The timer is not stopped when the answer arrives. If request 7 is answered in time,
    // GiveUp(7) still runs, finds no entry and does nothing. With this as context, the timer
    // cannot call a relay that has been destroyed.
    QTimer::singleShot(kAnswerMilliseconds, this, [this, id] { GiveUp(id); });
}

void LinkRelay::FromBrowser(const QJsonObject &message)
{
    const QString type = message.value(u"type").toString();
    if (type == u"active") {
        MarkSocketActive(m_socketPath);
        return;
    }
    if (type != u"answer") {
        return;
    }
    // Taking the entry out makes a second answer with the same number, or one that comes after
    // GiveUp, find nothing and be dropped.
    const QPointer<FrameConnection> connection = m_waiting.take(message.value(u"id").toInt());
    if (!connection) {
        return;
    }
    // The answer is built anew from ok, address and error, so other fields of the message go no
    // further. A missing ok counts as false.
    QJsonObject answer{{QStringLiteral("ok"), message.value(u"ok").toBool()}};
    // An empty address is left out, not refused, so a message with only an error still gets
    // through. A non-empty one that fails the judgement replaces the whole answer, even when ok
    // was true.
    if (const QString address = message.value(u"address").toString(); !address.isEmpty()) {
        if (!IsWebAddress(address)) {
            connection->Answer(No(QStringLiteral("the active tab shows no web page")));
            return;
        }
        answer.insert(QStringLiteral("address"), address);
    }
    if (const QString error = message.value(u"error").toString(); !error.isEmpty()) {
        answer.insert(QStringLiteral("error"), error);
    }
    connection->Answer(answer);
}

void LinkRelay::GiveUp(int id)
{
    if (const QPointer<FrameConnection> connection = m_waiting.take(id)) {
        connection->Answer(No(QStringLiteral("the browser did not answer in time")));
    }
}

} // namespace varnatel::link
