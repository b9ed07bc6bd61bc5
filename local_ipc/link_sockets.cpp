#include "link_sockets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace varnatel::link {

namespace {

const QString kPrefix = QStringLiteral("varnatel-link-");
const QString kSuffix = QStringLiteral(".socket");

/// The browsers a host knows by the file name of the program that started it.
struct KnownBrowser
{
    const char *word;
    const char *programs[3];
    const char *displayName;
};
const KnownBrowser kBrowsers[] = {
    {"chromium", {"chromium", "chromium-browser", nullptr}, "Chromium"},
    {"chrome", {"chrome", "google-chrome", "google-chrome-stable"}, "Google Chrome"},
    {"firefox", {"firefox-esr", "firefox", "firefox-bin"}, "Firefox"},
};

/// The word for the browser in a socket's name, or nothing for a name that is no host's.
QString BrowserOfName(const QString &name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^varnatel-link-\\d+(?:-([a-z]+))?\\.socket$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch()) {
        return {};
    }
    return match.captured(1).isEmpty() ? QStringLiteral("browser") : match.captured(1);
}

} // namespace

QString BrowserOfProgram(const QString &programPath)
{
    const QString program = QFileInfo(programPath).fileName();
    for (const KnownBrowser &browser : kBrowsers) {
        for (const char *name : browser.programs) {
            if (name && program == QLatin1String(name)) {
                return QString::fromLatin1(browser.word);
            }
        }
    }
    return QStringLiteral("browser");
}

QString BrowserDisplayName(const QString &browser)
{
    for (const KnownBrowser &known : kBrowsers) {
        if (browser == QLatin1String(known.word)) {
            return QString::fromLatin1(known.displayName);
        }
    }
    return {};
}

QString HostSocketPath(const QString &folder, qint64 pid, const QString &browser)
{
    return folder + u'/' + kPrefix + QString::number(pid) + u'-' + browser + kSuffix;
}

QStringList HostSocketsByActivity(const QString &folder)
{
    std::vector<std::pair<struct timespec, QString>> found;
    const QStringList names = QDir(folder).entryList({kPrefix + u'*' + kSuffix}, QDir::System);
    for (const QString &name : names) {
        const QString path = folder + u'/' + name;
        struct stat status = {};
        if (!BrowserOfName(name).isEmpty() &&
            ::lstat(QFile::encodeName(path).constData(), &status) == 0 &&
            S_ISSOCK(status.st_mode) && status.st_uid == ::getuid()) {
            found.emplace_back(status.st_mtim, path);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const auto &left, const auto &right) {
        if (left.first.tv_sec != right.first.tv_sec) {
            return left.first.tv_sec > right.first.tv_sec;
        }
        return left.first.tv_nsec > right.first.tv_nsec;
    });
    QStringList paths;
    for (auto &entry : found) {
        paths.append(std::move(entry.second));
    }
    return paths;
}

QStringList LinkedBrowsers(const QString &folder)
{
    QStringList browsers;
    for (const QString &path : HostSocketsByActivity(folder)) {
        // A browser the host does not know has an empty name, and still counts.
        const QString name = BrowserDisplayName(BrowserOfName(QFileInfo(path).fileName()));
        if (!browsers.contains(name)) {
            browsers.append(name);
        }
    }
    return browsers;
}

void MarkSocketActive(const QString &path)
{
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, AT_SYMLINK_NOFOLLOW);
}

void MarkSocketUnused(const QString &path)
{
    const struct timespec beginning[2] = {{0, 0}, {0, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), beginning, AT_SYMLINK_NOFOLLOW);
}

qint64 LinkClockMilliseconds()
{
    struct timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace varnatel::link
