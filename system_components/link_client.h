#pragma once

#include "local_socket.h"

#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace varnatel::link {

/// What became of an open through the link: whether a host has passed it on to its browser,
/// and then the connection on which that host tells the browser's verdict (see LinkVerdict).
struct LinkDelivery
{
    bool delivered = false;
    std::unique_ptr<LocalFollowUp> followUp;
};

/// What a take brought: nothing when no host of the link answered; otherwise the answer, the
/// active tab's address or why not (an error of link_messages.h, with the length of an address
/// that was too long; "no answer" when the browser did not answer its host in time).
struct LinkTake
{
    bool answered = false;
    QString address;
    QString error;
    qint64 bytes = 0;
};

/// Varnatel's side of the browser link: hands an address to the browser whose window was active
/// most recently, or asks it for its active tab's address, through the hosts' sockets in the
/// user's runtime folder (see HostSocketsByActivity). It waits on the calling thread, but never
/// longer than the bound in all, however many hosts it tries and however they behave: a dead
/// socket is passed over (and removed, see RemoveIfDead), a host of another user is refused, a
/// host that accepts and never answers costs the rest of the bound, and then the caller goes
/// on its usual way.
///
/// An open carries an ID of its own and a deadline kAnswerMarginMilliseconds before the end of
/// the bound: a host passes it on only before that deadline, and acknowledges it at once, so an
/// open that the caller takes for not delivered (and opens with xdg-open) is never opened by a
/// browser too.
///
/// Example:
///     if (!BrowserLinkClient::Open(address, false).delivered)
///         launch.Start(address); // no browser with the link took it in time: xdg-open
class BrowserLinkClient
{
public:
    /// The longest an open may hold the caller up, in all.
    static constexpr int kOpenMilliseconds = 150;
    /// The part of an open's bound left for a host's acknowledgement to come back: a host
    /// passes an open on only until that much of the bound is left.
    static constexpr int kAnswerMarginMilliseconds = 50;
    /// The longest a take may: the browser itself must answer it (see LinkRelay).
    static constexpr int kTakeMilliseconds = 400;

    /// Asks the most recently active browser with the link to load the address into Varnatel's
    /// tab, making its window the active one when `focus` is set; tells whether a browser took
    /// it in time. The address goes exactly as given.
    static LinkDelivery Open(const QString &address, bool focus,
                             int boundMilliseconds = kOpenMilliseconds);

    /// Asks the browser with the link that was active last for its active tab's address, and
    /// gives its answer; a host whose socket is dead is passed over for the next.
    static LinkTake Take(int boundMilliseconds = kTakeMilliseconds);
};

/// Waits without blocking for the browser's verdict on an open that a host passed on, on the
/// connection the host keeps for it, and tells it once: the verdict message
/// ({"type": "verdict", "ok": ..., "error": ...}), or an empty object when none came within
/// the wait or the host closed the connection without one (the address was passed on, so it
/// counts as taken).
///
/// Example:
///     auto *verdict = new LinkVerdict(std::move(*delivery.followUp), 3000, this);
///     connect(verdict, &LinkVerdict::Told, this, [](const QJsonObject &v) { ... });
class LinkVerdict : public QObject
{
    Q_OBJECT

public:
    LinkVerdict(LocalFollowUp followUp, int waitMilliseconds, QObject *parent = nullptr);

    /// Whether the verdict (or its absence) has been told.
    bool Told() const { return m_told.has_value(); }
    /// What was told; only once Told.
    const QJsonObject &Verdict() const { return *m_told; }

signals:
    void Decided(const QJsonObject &verdict);

private:
    void Read();
    void Tell(const QJsonObject &verdict);

    LocalFollowUp m_followUp;
    QSocketNotifier m_readable;
    QTimer m_wait;
    std::optional<QJsonObject> m_told;
};

} // namespace varnatel::link
