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

/// The browser a host serves, as its socket's name tells it: the program that started the host.
enum class Browser
{
    /// One the host does not know by its program.
    Other,
    Chromium,
    Chrome,
    Firefox,
};

/// The browser whose program is at the path.
/// Example: BrowserOfProgram("/usr/lib/chromium/chromium") // Browser::Chromium
Browser BrowserOfProgram(const QString &programPath);

/// The browser's name for the user; empty for Browser::Other.
/// Example: BrowserDisplayName(Browser::Chrome) // "Google Chrome"
QString BrowserDisplayName(Browser browser);

/// The socket through which the host of one browser profile is reached: one per running host,
/// in the user's runtime folder (see RuntimeFolder), named after the host's process id and the
/// browser it serves, so that who is linked can be told from the names alone. The browser is
/// one letter (c Chromium, g Google Chrome, f Firefox, x another) and the process id is written
/// in base 36 (digits and lower-case letters), so that the name is never longer than the name
/// before it, "varnatel-link-<decimal pid>.socket", for a process id of three digits or more:
/// every runtime folder whose path left room for an earlier host's socket within the 107 bytes
/// of a socket's address leaves it for this one.
/// Example: HostSocketPath("/run/user/1000", 4242, Browser::Chromium)
///          // "/run/user/1000/varnatel-link-c39u.socket"
QString HostSocketPath(const QString &folder, qint64 pid, Browser browser);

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
