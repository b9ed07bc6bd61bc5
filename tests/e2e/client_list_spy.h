#pragma once

#include "x_session.h"

#include <QByteArray>
#include <QProcess>
#include <QSet>

namespace varnatel::e2e {

/// Watches the window manager's list of managed windows (_NET_CLIENT_LIST) and remembers
/// every window that was listed at any moment, however briefly: a window that a program maps
/// and removes again between two looks is seen too.
///
/// Example:
///     ClientListSpy spy(x);
///     QVERIFY(spy.Start());
///     ... run the program ...
///     QVERIFY(spy.Seen().subtract(before).isEmpty()); // no new window appeared
class ClientListSpy
{
public:
    explicit ClientListSpy(const XSession &session);
    ~ClientListSpy();
    ClientListSpy(const ClientListSpy &) = delete;
    ClientListSpy &operator=(const ClientListSpy &) = delete;

    /// Starts watching and waits until the first list has been read. False when xprop did
    /// not report within a few seconds.
    bool Start();
    /// Every window listed since Start, with what xprop has reported up to now.
    QSet<WindowId> Seen();

private:
    void ReadReports();

    const XSession &m_session;
    QProcess m_spy;
    QByteArray m_pending;
    QSet<WindowId> m_seen;
    int m_reports = 0;
};

} // namespace varnatel::e2e
