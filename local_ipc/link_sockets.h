#pragma once

#include <QString>
#include <QStringList>

namespace varnatel::link {

/// The socket through which the host of one browser profile is reached: one per running host,
/// in the user's runtime folder (see RuntimeFolder), named after the host's process id.
/// Example: HostSocketPath("/run/user/1000", 4242) // "/run/user/1000/varnatel-link-4242.socket"
QString HostSocketPath(const QString &folder, qint64 pid);

/// The hosts' sockets in the folder that belong to this user, the one whose browser window was
/// active most recently first. A host marks that moment as its socket's modification time, so
/// ordering them costs one lstat each and no connection.
QStringList HostSocketsByActivity(const QString &folder);

} // namespace varnatel::link
