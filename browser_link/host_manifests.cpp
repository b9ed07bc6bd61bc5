/*
 * Builds the JSON manifests that let a browser start the host, and puts them into or takes them
 * out of the user's browser folders. Both kinds begin as the same common object and differ in the
 * key that lists who may call. Installing and removing walk the same places with the same file
 * name, so one finds what the other wrote. The IDs written into the manifests are also the ones
 * the start arguments are compared with.
 */
#include "host_manifests.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace varnatel::link {

namespace {

// The extension's origin, then that of the ID it had before it was packed, which copies
// loaded by hand still carry; the second goes with the release after the packed one.
const QStringList kChromiumOrigins{
    QStringLiteral("chrome-extension://" VARNATEL_LINK_CHROMIUM_ID "/"),
    QStringLiteral("chrome-extension://" VARNATEL_LINK_PREVIOUS_CHROMIUM_ID "/")};
const QString kFirefoxId = QStringLiteral(VARNATEL_LINK_FIREFOX_ID);

QJsonObject Common(const QString &hostProgram)
{
    return {{QStringLiteral("name"), QString::fromLatin1(HostManifests::kHostName)},
            {QStringLiteral("description"), QStringLiteral("Varnatel's browser link")},
            {QStringLiteral("path"), hostProgram},
            {QStringLiteral("type"), QStringLiteral("stdio")}};
}

QString FileName()
{
    // The base name has to equal the manifest's "name" value, because browsers look the file up by
    // it.
    return QString::fromLatin1(HostManifests::kHostName) + QStringLiteral(".json");
}

} // namespace

QByteArray HostManifests::ForChromium(const QString &hostProgram)
{
    QJsonObject manifest = Common(hostProgram);
    manifest.insert(QStringLiteral("allowed_origins"),
                    QJsonArray::fromStringList(kChromiumOrigins));
    return QJsonDocument(manifest).toJson();
}

QByteArray HostManifests::ForFirefox(const QString &hostProgram)
{
    QJsonObject manifest = Common(hostProgram);
    manifest.insert(QStringLiteral("allowed_extensions"), QJsonArray{kFirefoxId});
    return QJsonDocument(manifest).toJson();
}

bool HostManifests::CalledByOurExtension(const QStringList &arguments)
{
    // The size tests guard at(), which must not get an index past the end. Index 0 is the program
    // itself, so two entries suffice for Chromium and Firefox needs three. An origin has to match
    // whole, with its closing slash.
    return (arguments.size() >= 2 && kChromiumOrigins.contains(arguments.at(1))) ||
           (arguments.size() >= 3 && arguments.at(2) == kFirefoxId);
}

QList<HostManifests::Place> HostManifests::UserPlaces()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The flag picks the manifest's format. The first two folders move with the user's
    // configuration folder, Firefox's hangs directly on the home folder.
    return {{config + QStringLiteral("/chromium/NativeMessagingHosts"), false},
            {config + QStringLiteral("/google-chrome/NativeMessagingHosts"), false},
            {QDir::homePath() + QStringLiteral("/.mozilla/native-messaging-hosts"), true}};
}

QStringList HostManifests::InstallForUser(const QString &hostProgram, bool &allWritten)
{
    allWritten = true;
    QStringList lines;
    for (const Place &place : UserPlaces()) {
        const QString path = place.folder + u'/' + FileName();
        QSaveFile file(path);
        // The order matters: QSaveFile needs the folder before it can open its temporary file
        // there, and only commit() puts the new manifest in place. A failure at an earlier step
        // leaves a manifest already there as it was.
        const bool written = QDir().mkpath(place.folder) && file.open(QIODevice::WriteOnly) &&
                             file.write(place.firefox ? ForFirefox(hostProgram)
                                                      : ForChromium(hostProgram)) >= 0 &&
                             file.commit();
        if (written) {
            lines.append(tr("Written: %1").arg(path));
        } else {
            allWritten = false;
            lines.append(tr("Not written: %1: %2").arg(path, file.errorString()));
        }
    }
    return lines;
}

QStringList HostManifests::RemoveForUser(bool &allRemoved)
{
    allRemoved = true;
    QStringList lines;
    for (const Place &place : UserPlaces()) {
        QFile file(place.folder + u'/' + FileName());
        // A missing file is neither a line nor a failure: with nothing installed the result is an
        // empty list and allRemoved stays true.
        if (!file.exists()) {
            continue;
        }
        if (file.remove()) {
            lines.append(tr("Removed: %1").arg(file.fileName()));
        } else {
            allRemoved = false;
            lines.append(tr("Not removed: %1: %2").arg(file.fileName(), file.errorString()));
        }
    }
    return lines;
}

} // namespace varnatel::link
