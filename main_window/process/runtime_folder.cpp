#include "runtime_folder.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnatel {

namespace {

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

/// Why a folder with this status (from lstat or fstat) is not this user's alone; empty when it
/// is.
QString WhyNotPrivate(const struct stat &status)
{
    if (S_ISLNK(status.st_mode)) {
        return QStringLiteral("is a link");
    }
    if (!S_ISDIR(status.st_mode)) {
        return QStringLiteral("is not a folder");
    }
    if (status.st_uid != ::getuid()) {
        return QStringLiteral("belongs to another user");
    }
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return QStringLiteral("is open to other users");
    }
    return {};
}

/// The temporary folder; "/tmp" where $TMPDIR is not an absolute path, so that every start
/// finds the same private folder whatever its current folder.
QString TemporaryFolder()
{
    const QString folder = QDir::tempPath();
    return QDir::isAbsolutePath(folder) ? QDir::cleanPath(folder) : QStringLiteral("/tmp");
}

} // namespace

RuntimeFolder RuntimeFolder::ForThisUser()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        // Common in sessions without a login manager: no word about it.
        return Private();
    }
    QString why;
    const QString folder = QDir::cleanPath(runtime);
    const QByteArray path = QFile::encodeName(folder);
    struct stat status = {};
    if (!QDir::isAbsolutePath(folder)) {
        why = QStringLiteral("is not an absolute path");
    } else if (::lstat(path.constData(), &status) != 0 &&
               (errno != ENOENT || ::mkdir(path.constData(), S_IRWXU) != 0 ||
                ::lstat(path.constData(), &status) != 0)) {
        why = QStringLiteral("cannot be made or used: %1").arg(ErrorText(errno));
    } else {
        why = WhyNotPrivate(status);
    }
    if (why.isEmpty()) {
        return {folder, {}};
    }
    RuntimeFolder fallback = Private();
    const QString passedOver = QStringLiteral("XDG_RUNTIME_DIR (%1) %2").arg(runtime, why);
    fallback.note = fallback.note.isEmpty()
                        ? QStringLiteral("%1; using %2 instead").arg(passedOver, fallback.path)
                        : QStringLiteral("%1; %2").arg(passedOver, fallback.note);
    return fallback;
}

RuntimeFolder RuntimeFolder::Private()
{
    const QString folder = TemporaryFolder() + QStringLiteral("/varnatel-") +
                           QString::number(static_cast<qulonglong>(::getuid()));
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST) {
        return {{}, QStringLiteral("cannot make %1: %2").arg(folder, ErrorText(errno))};
    }
    // Looked at through a descriptor of the folder itself, so that what is checked is what is
    // closed: no link is followed.
    const int descriptor =
        ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        // O_DIRECTORY comes before O_NOFOLLOW: a link gives ENOTDIR, as a file does.
        const int error = errno;
        struct stat status = {};
        const QString why = ::lstat(path.constData(), &status) == 0 && !S_ISDIR(status.st_mode)
                                ? WhyNotPrivate(status)
                                : QStringLiteral("cannot be opened: %1").arg(ErrorText(error));
        return {{}, QStringLiteral("%1 %2").arg(folder, why)};
    }
    struct stat status = {};
    QString why;
    if (::fstat(descriptor, &status) != 0) {
        why = QStringLiteral("cannot be used: %1").arg(ErrorText(errno));
    } else if (status.st_uid != ::getuid()) {
        why = QStringLiteral("belongs to another user");
    } else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(descriptor, S_IRWXU) != 0) {
        why = QStringLiteral("cannot be closed to other users: %1").arg(ErrorText(errno));
    }
    ::close(descriptor);
    if (!why.isEmpty()) {
        return {{}, QStringLiteral("%1 %2").arg(folder, why)};
    }
    return {folder, {}};
}

} // namespace varnatel
