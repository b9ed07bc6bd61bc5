#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

namespace varnatel::link {

class LinkConnection;
class LinkListener;
class NativePort;

/// The host's one job: passes Varnatel's requests on to the extension, and the extension's
/// answers back. Only "open" with an http or https address and "take" go on; anything else is
/// refused here. An "open" is answered yes once it is passed on: the browser keeps the host
/// running exactly as long as the extension's connection, so a host that can write to its
/// browser has an extension that reads it, and Varnatel need not wait for the browser's tab
/// work. A "take" is numbered so that the extension's answer finds its connection; one the
/// browser has not answered within kAnswerTimeMs is answered no by the host, inside Varnatel's
/// own bound. The extension's "active" (one of the browser's windows came to the front) marks
/// this host as the one used last.
///
/// Example:
///     LinkRelay relay(browser, listener);
class LinkRelay : public QObject
{
    Q_OBJECT

public:
    LinkRelay(NativePort &browser, LinkListener &listener, QObject *parent = nullptr);

    static constexpr int kAnswerTimeMs = 300;

private:
    void FromVarnatel(LinkConnection *connection, const QJsonObject &request);
    void FromBrowser(const QJsonObject &message);
    void GiveUp(int id);

    NativePort &m_browser;
    LinkListener &m_listener;
    QHash<int, QPointer<LinkConnection>> m_waiting;
    int m_lastId = 0;
};

} // namespace varnatel::link
