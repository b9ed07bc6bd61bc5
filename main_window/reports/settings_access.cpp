#include "settings_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnatel {

namespace {

/// Whether this process may do `mode` on the path, by its effective ids, as a write would be
/// checked.
bool MayAccess(const QString &path, int mode)
{
    return faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
}

/// Whether anything (a file, a folder, a broken link) is at the path.
bool Exists(const QString &path)
{
    struct stat status = {};
    return lstat(QFile::encodeName(path).constData(), &status) == 0 || errno != ENOENT;
}

} // namespace

QString SettingsBlocker(const QString &path)
{
    const QFileInfo file(path);
    if (Exists(path)) {
        return file.isFile() && MayAccess(path, W_OK) ? QString() : path;
    }
    QString folder = file.absolutePath();
    while (!Exists(folder) && folder != QDir::rootPath()) {
        folder = QFileInfo(folder).absolutePath();
    }
    return QFileInfo(folder).isDir() && MayAccess(folder, W_OK | X_OK) ? QString() : folder;
}

} // namespace varnatel
