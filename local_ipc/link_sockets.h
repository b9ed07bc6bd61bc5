#pragma once

#include <QString>
#include <QStringList>

namespace varnatel::link {

/// The longest message either end of the link takes, in bytes of JSON: Varnatel's requests and
/// the hosts' answers on the sockets, and what a host takes from its browser. (A browser may
/// send its host messages of up to 4 GiB, and takes at most 1 MiB from it.)
inline constexpr qsizetype kMaxLinkMessageBytes = 1024 * 1024;

/// The socket through which the host of one browser profile is reached: one per running host,
/// in the user's runtime folder (see RuntimeFolder), named after the host's process id.
/// Example: HostSocketPath("/run/user/1000", 4242) // "/run/user/1000/varnatel-link-4242.socket"
QString HostSocketPath(const QString &folder, qint64 pid);

/// The hosts' sockets in the folder that belong to this user, the one whose browser window was
/// active most recently first. A host marks that moment as its socket's modification time, so
/// ordering them costs one lstat each and no connection.
QStringList HostSocketsByActivity(const QString &folder);

/// Marks the host's socket at the path as the one whose browser was active last: its
/// modification time becomes now.
void MarkSocketActive(const QString &path);

} // namespace varnatel::link
