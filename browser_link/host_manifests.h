#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace varnatel::link {

/// What the browsers must know to start the host for the extension: the host manifests, which
/// name the host's program and allow only Varnatel's extension to start it, and the places each
/// browser reads them from for one user. (The package installs the same manifests system-wide.)
///
/// Example:
///     HostManifests::InstallForUser("/home/ann/.local/lib/varnatel/varnatel-browser-link");
///     // ~/.config/chromium/NativeMessagingHosts/com.tovrane.varnatel.json, ...
class HostManifests
{
    Q_DECLARE_TR_FUNCTIONS(varnatel::link::HostManifests)

public:
    /// The native messaging host's name, which the extension connects to.
    static constexpr const char *kHostName = "com.tovrane.varnatel";

    /// The manifest for Chromium and Chrome: allowed_origins lists only the extension's
    /// origins (its ID, and for one release the ID it had before it was packed).
    static QByteArray ForChromium(const QString &hostProgram);
    /// The manifest for Firefox: allowed_extensions lists only the extension's ID.
    static QByteArray ForFirefox(const QString &hostProgram);

    /// Whether the browser started the host for Varnatel's extension: Chromium passes the
    /// extension's origin as the first argument, Firefox the manifest's path and then the
    /// extension's ID.
    static bool CalledByOurExtension(const QStringList &arguments);

    /// Writes the manifests into this user's folders of Chromium, Chrome and Firefox, making
    /// the folders where missing. Returns one line per file written or failed.
    static QStringList InstallForUser(const QString &hostProgram, bool &allWritten);
    /// Removes those manifests again (only files of the host's name). Returns one line per file
    /// removed or failed.
    static QStringList RemoveForUser(bool &allRemoved);

private:
    struct Place
    {
        QString folder;
        bool firefox = false;
    };
    static QList<Place> UserPlaces();
};

} // namespace varnatel::link
