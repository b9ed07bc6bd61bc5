/*
 * Builds socket paths from process ids and finds them again by listing the folder, which works
 * because both sides use the same prefix and suffix. No separate record of activity is kept:
 * marking stamps a socket's file, and the listing sorts by those stamps.
 */
#include "link_sockets.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace varnatel::link {

namespace {

const QString kPrefix = QStringLiteral("varnatel-link-");
const QString kSuffix = QStringLiteral(".socket");

} // namespace

QString HostSocketPath(const QString &folder, qint64 pid)
{
    return folder + u'/' + kPrefix + QString::number(pid) + kSuffix;
}

QStringList HostSocketsByActivity(const QString &folder)
{
    std::vector<std::pair<struct timespec, QString>> found;
    // Qt counts sockets as system files, which entryList leaves out without this filter.
    const QStringList names = QDir(folder).entryList({kPrefix + u'*' + kSuffix}, QDir::System);
    for (const QString &name : names) {
        const QString path = folder + u'/' + name;
        struct stat status = {};
        // A socket removed since the listing fails lstat and is skipped.
        if (::lstat(QFile::encodeName(path).constData(), &status) == 0 &&
            S_ISSOCK(status.st_mode) && status.st_uid == ::getuid()) {
            found.emplace_back(status.st_mtim, path);
        }
    }
    std::sort(found.begin(), found.end(), [](const auto &left, const auto &right) {
        if (left.first.tv_sec != right.first.tv_sec) {
            return left.first.tv_sec > right.first.tv_sec;
        }
        // Within one second the nanoseconds decide: 10 s + 7 ns comes before 10 s + 3 ns.
        return left.first.tv_nsec > right.first.tv_nsec;
    });
    QStringList paths;
    for (auto &entry : found) {
        paths.append(std::move(entry.second));
    }
    return paths;
}

void MarkSocketActive(const QString &path)
{
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, AT_SYMLINK_NOFOLLOW);
}

} // namespace varnatel::link
