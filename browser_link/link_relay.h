#pragma once

#include "frame_listener.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

namespace varnatel::link {

class NativePort;

/// The host's one job: passes Varnatel's requests on to the extension, and the extension's
/// answers back. Only "open" with an http or https address and "take" go on; anything else is
/// refused here. An "open" is answered yes once it is passed on: the browser keeps the host
/// running exactly as long as the extension's connection, so a host that can write to its
/// browser has an extension that reads it, and Varnatel need not wait for the browser's tab
/// work. A "take" is numbered so that the extension's answer finds its connection; one the
/// browser has not answered within kAnswerMilliseconds is answered no by the host, inside Varnatel's
/// own bound. The extension's "active" (one of the browser's windows came to the front) marks
/// this host's socket as the one used last.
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
    /// How long a connection from Varnatel may take to send its request, and how long after it
    /// the answer may take, which a take's wait for the browser stays well within.
    static constexpr int kConnectionMilliseconds = 1000;

    /// What the host's listener allows each connection: one request of at most
    /// kMaxLinkMessageBytes within kConnectionMilliseconds, and its answer within as long again;
    /// a request that cannot be read is closed unanswered.
    static FrameListener::Rules ConnectionRules();

private:
    void FromVarnatel(FrameConnection *connection, const QJsonObject &request);
    void FromBrowser(const QJsonObject &message);
    void GiveUp(int id);

    NativePort &m_browser;
    QString m_socketPath;
    QHash<int, QPointer<FrameConnection>> m_waiting;
    int m_lastId = 0;
};

} // namespace varnatel::link
