#pragma once

#include "frame_listener.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace varnatel::link {

class NativePort;
struct BrowserMessage;
struct LinkRequest;

/// The host's one job: passes Varnatel's requests on to the extension, and the extension's
/// answers back (the messages are in link_messages.h). Only "open" with an address that opens
/// (WebAddress::Judge) and "take" go on; anything else is refused here.
///
/// An "open" goes on at most once and only in time: one whose ID came before, or whose deadline
/// has passed by the time the host reads it, is refused and never passed on, so that Varnatel,
/// which opens the address its usual way once its bound is spent, and the browser never both
/// open it. One that goes on is acknowledged at once (Varnatel waits for nothing more), then
/// passed on; the extension's verdict (the browser took the address into a tab, or refused it)
/// follows on the same connection. A "take" is numbered so that the extension's answer finds
/// its connection; one the browser has not answered within kAnswerMilliseconds is answered no
/// by the host, inside Varnatel's own bound. The extension's "active" (one of the browser's
/// windows came to the front) marks this host's socket as the one used last.
///
/// Example:
///     FrameListener listener(LinkRelay::ConnectionRules());
///     listener.Listen(socket);
///     LinkRelay relay(browser, listener, socket);
class LinkRelay : public QObject
{
    Q_OBJECT

public:
    LinkRelay(NativePort &browser, FrameListener &listener, QString socketPath,
              QObject *parent = nullptr);

    /// How long the host waits for the browser's answer to a take.
    static constexpr int kAnswerMilliseconds = 300;
    /// How long a connection from Varnatel may take to send its request.
    static constexpr int kRequestMilliseconds = 1000;
    /// How long after its request a connection stays for its answer or an open's verdict,
    /// which the browser gives once its tab has taken the address.
    static constexpr int kVerdictMilliseconds = 3000;
    /// How many opens' IDs the host remembers, to pass none on twice.
    static constexpr int kRememberedIds = 256;

    /// What the host's listener allows each connection: one request of at most
    /// kMaxLinkMessageBytes within kRequestMilliseconds, and its answers within
    /// kVerdictMilliseconds; a request that cannot be read is closed unanswered.
    static FrameListener::Rules ConnectionRules();

private:
    void FromVarnatel(FrameConnection *connection, const QJsonObject &message);
    void Open(FrameConnection *connection, const LinkRequest &request);
    void Take(FrameConnection *connection);
    void FromBrowser(const QJsonObject &message);
    void Answered(const BrowserMessage &answer);
    void Opened(const BrowserMessage &verdict);
    void GiveUp(int id);

    NativePort &m_browser;
    QString m_socketPath;
    QHash<int, QPointer<FrameConnection>> m_taking;
    QHash<int, QPointer<FrameConnection>> m_opening;
    QStringList m_seenIds;
    int m_lastId = 0;
};

} // namespace varnatel::link
