#include "host_manifests.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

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
    return (arguments.size() >= 2 && kChromiumOrigins.contains(arguments.at(1))) ||
           (arguments.size() >= 3 && arguments.at(2) == kFirefoxId);
}

QList<HostManifests::Place> HostManifests::UserPlaces()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return {{QStringLiteral("Chromium"),
             {QStringLiteral("chromium"), QStringLiteral("chromium-browser")},
             config + QStringLiteral("/chromium/NativeMessagingHosts"),
             false},
            {QStringLiteral("Google Chrome"),
             {QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable")},
             config + QStringLiteral("/google-chrome/NativeMessagingHosts"),
             false},
            {QStringLiteral("Firefox"),
             {QStringLiteral("firefox-esr"), QStringLiteral("firefox")},
             QDir::homePath() + QStringLiteral("/.mozilla/native-messaging-hosts"),
             true}};
}

namespace {

bool IsInstalled(const QStringList &programs)
{
    return std::any_of(programs.begin(), programs.end(), [](const QString &program) {
        return !QStandardPaths::findExecutable(program).isEmpty();
    });
}

/// Whether the file is a host manifest of ours (which a user may have edited, but not renamed).
bool IsOurManifest(QFile &file)
{
    return file.open(QIODevice::ReadOnly) &&
           QJsonDocument::fromJson(file.read(64 * 1024)).object().value(u"name").toString() ==
               QLatin1String(HostManifests::kHostName);
}

} // namespace

QStringList HostManifests::InstallForUser(const QString &hostProgram, bool &allWritten)
{
    allWritten = true;
    QStringList lines;
    for (const Place &place : UserPlaces()) {
        if (!IsInstalled(place.programs)) {
            lines.append(tr("Not installed, passed over: %1").arg(place.browser));
            continue;
        }
        const QString path = place.folder + u'/' + FileName();
        QSaveFile file(path);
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
        if (!file.exists() || !IsOurManifest(file)) {
            continue;
        }
        file.close();
        if (file.remove()) {
            lines.append(tr("Removed: %1").arg(file.fileName()));
            // The folder went in with the manifest where the browser had none.
            QDir().rmdir(place.folder);
        } else {
            allRemoved = false;
            lines.append(tr("Not removed: %1: %2").arg(file.fileName(), file.errorString()));
        }
    }
    return lines;
}

} // namespace varnatel::link
