#pragma once

#include <QString>
#include <QStringList>

namespace varnatel::link {

/// The longest message either end of the link takes, in bytes of JSON: Varnatel's requests and
/// the hosts' answers on the sockets, and what a host takes from its browser. Browsers' own
/// limits run the other way: a browser takes at most 1 MiB from its host and may send it up to
/// 4 GiB; the host passes over a longer message from its browser and reads on (see
/// FrameReader::Unreadable::Skipped).
inline constexpr qsizetype kMaxLinkMessageBytes = 1024 * 1024;

/// The browser a host serves, as its socket's name tells it: the program that started the
/// host. A name of the socket's, not a word for the user (see BrowserDisplayName).
/// Example: "chromium", "chrome", "firefox", "browser" (one the host does not know)
QString BrowserOfProgram(const QString &programPath);

/// The browser's name for the user, from the word in its socket's name; empty for "browser".
/// Example: BrowserDisplayName("chrome") // "Google Chrome"
QString BrowserDisplayName(const QString &browser);

/// The socket through which the host of one browser profile is reached: one per running host,
/// in the user's runtime folder (see RuntimeFolder), named after the host's process id and the
/// browser it serves, so that who is linked can be told from the names alone.
/// Example: HostSocketPath("/run/user/1000", 4242, "chromium")
///          // "/run/user/1000/varnatel-link-4242-chromium.socket"
QString HostSocketPath(const QString &folder, qint64 pid, const QString &browser);

/// The hosts' sockets in the folder that belong to this user, the one whose browser window was
/// active most recently first. A host marks that moment as its socket's modification time, so
/// ordering them costs one lstat each and no connection.
QStringList HostSocketsByActivity(const QString &folder);

/// The browsers whose hosts have sockets in the folder, by their names for the user (an empty
/// name for one the host does not know), the one active most recently first, each once; told by
/// the sockets' names, with no connection made.
/// Example: LinkedBrowsers("/run/user/1000") // {"Chromium", "Firefox"}
QStringList LinkedBrowsers(const QString &folder);

/// Marks the host's socket at the path as the one whose browser was active last: its
/// modification time becomes now.
void MarkSocketActive(const QString &path);

/// Marks a new host's socket as used least recently of all (its modification time becomes the
/// clock's beginning) until one of its browser's windows is active: a browser restored in the
/// background never outranks the one in use.
void MarkSocketUnused(const QString &path);

/// Now on the system's monotonic clock, in milliseconds: the same in every process of the
/// machine, so that a request can carry the moment after which it must not be carried out.
qint64 LinkClockMilliseconds();

} // namespace varnatel::link
