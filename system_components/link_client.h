#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace varnatel::link {

/// Varnatel's side of the browser link: hands an address to the browser whose window was active
/// most recently, or asks it for its active tab's address, through the hosts' sockets in the
/// user's runtime folder (see HostSocketsByActivity). It waits on the calling thread, but never
/// longer than the bound in all, however many hosts it tries and however they behave: a dead
/// socket is passed over (and removed, see RemoveIfDead), a host of another user is refused, a host that accepts
/// and never answers costs the rest of the bound, and then the caller goes on its usual way.
///
/// Example:
///     if (!BrowserLinkClient::Open(address))
///         launch.Start(address); // no browser with the link answered: xdg-open
class BrowserLinkClient
{
public:
    /// The longest an open may hold the caller up, in all.
    static constexpr int kOpenMilliseconds = 150;
    /// The longest a take may: the browser itself must answer it (see LinkRelay).
    static constexpr int kTakeMilliseconds = 400;

    /// Asks the most recently active browser with the link to load the address into Varnatel's
    /// tab; returns whether a browser said it did. The address goes exactly as given.
    static bool Open(const QString &address, int boundMilliseconds = kOpenMilliseconds);

    /// The address of the active tab of the most recently active browser with the link, when it
    /// shows an http or https page; nothing otherwise.
    static std::optional<QString> Take(int boundMilliseconds = kTakeMilliseconds);

private:
    /// The first answer {"ok": true, ...} of a host to the request, trying the hosts in order
    /// of activity until one says yes or the bound is spent.
    static std::optional<QJsonObject> Ask(const QJsonObject &request, int boundMilliseconds);
};

} // namespace varnatel::link
