#include "link_sockets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <ctime>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace varnatel::link {

namespace {

const QString kPrefix = QStringLiteral("varnatel-link-");
const QString kSuffix = QStringLiteral(".socket");

/// The browsers a host knows by the file name of the program that started it, and the letter
/// that stands for each in its socket's name.
struct KnownBrowser
{
    Browser browser;
    char letter;
    const char *programs[3];
    const char *displayName;
};
const KnownBrowser kBrowsers[] = {
    {Browser::Chromium, 'c', {"chromium", "chromium-browser", nullptr}, "Chromium"},
    {Browser::Chrome, 'g', {"chrome", "google-chrome", "google-chrome-stable"}, "Google Chrome"},
    {Browser::Firefox, 'f', {"firefox-esr", "firefox", "firefox-bin"}, "Firefox"},
};
/// The letter of a browser the host does not know.
constexpr char kOtherLetter = 'x';

/// The browser that a socket's name tells, or nothing for a name that is no host's. A name of
/// an earlier host's ("varnatel-link-<decimal pid>.socket") tells no browser.
std::optional<Browser> BrowserOfName(const QString &name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^varnatel-link-(?:([a-z])[0-9a-z]{1,13}|[0-9]{1,19})\\.socket$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QString letter = match.captured(1);
    for (const KnownBrowser &known : kBrowsers) {
        if (letter == QLatin1Char(known.letter)) {
            return known.browser;
        }
    }
    return Browser::Other;
}

} // namespace

Browser BrowserOfProgram(const QString &programPath)
{
    const QString program = QFileInfo(programPath).fileName();
    for (const KnownBrowser &known : kBrowsers) {
        for (const char *name : known.programs) {
            if (name && program == QLatin1String(name)) {
                return known.browser;
            }
        }
    }
    return Browser::Other;
}

QString BrowserDisplayName(Browser browser)
{
    for (const KnownBrowser &known : kBrowsers) {
        if (browser == known.browser) {
            return QString::fromLatin1(known.displayName);
        }
    }
    return {};
}

QString HostSocketPath(const QString &folder, qint64 pid, Browser browser)
{
    char letter = kOtherLetter;
    for (const KnownBrowser &known : kBrowsers) {
        if (browser == known.browser) {
            letter = known.letter;
        }
    }
    return folder + u'/' + kPrefix + QLatin1Char(letter) + QString::number(pid, 36) + kSuffix;
}

QStringList HostSocketsByActivity(const QString &folder)
{
    std::vector<std::pair<struct timespec, QString>> found;
    const QStringList names = QDir(folder).entryList({kPrefix + u'*' + kSuffix}, QDir::System);
    for (const QString &name : names) {
        const QString path = folder + u'/' + name;
        struct stat status = {};
        if (BrowserOfName(name) &&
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
        const QString name =
            BrowserDisplayName(BrowserOfName(QFileInfo(path).fileName()).value_or(Browser::Other));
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
