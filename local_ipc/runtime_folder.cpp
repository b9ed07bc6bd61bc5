#include "runtime_folder.h"

#include "error_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnatel {

namespace {

/// Why a folder with this status (from lstat or fstat) is not this user's alone, as a format
/// for the folder's name; nothing when it is.
const char *WhyNotPrivate(const struct stat &status)
{
    if (S_ISLNK(status.st_mode)) {
        return QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "%1 is a link");
    }
    if (!S_ISDIR(status.st_mode)) {
        return QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "%1 is not a folder");
    }
    if (status.st_uid != ::getuid()) {
        return QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "%1 belongs to another user");
    }
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "%1 is open to other users");
    }
    return nullptr;
}

/// The temporary folder; "/tmp" where $TMPDIR is not an absolute path, so that every start
/// finds the same private folder whatever its current folder.
QString TemporaryFolder()
{
    const QString folder = QDir::tempPath();
    return QDir::isAbsolutePath(folder) ? QDir::cleanPath(folder) : QStringLiteral("/tmp");
}

} // namespace

QString RuntimeNote::Text() const
{
    const QString text = QCoreApplication::translate("varnatel::RuntimeFolder", format);
    return arguments.size() > 1 ? text.arg(arguments.at(0), arguments.at(1))
                                : text.arg(arguments.value(0));
}

QString RuntimeNote::Join(const QList<RuntimeNote> &notes)
{
    QStringList texts;
    for (const RuntimeNote &note : notes) {
        texts.append(note.Text());
    }
    // Each language joins its notes its own way (Japanese chains them as clauses).
    return texts.join(
        QCoreApplication::translate("varnatel::RuntimeFolder", "; ", "between two notes"));
}

RuntimeFolder RuntimeFolder::ForThisUser()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        // Common in sessions without a login manager: no word about it.
        return Private();
    }
    const QString named = QStringLiteral("XDG_RUNTIME_DIR (%1)").arg(runtime);
    const QString folder = QDir::cleanPath(runtime);
    const QByteArray path = QFile::encodeName(folder);
    struct stat status = {};
    RuntimeNote why;
    if (!QDir::isAbsolutePath(folder)) {
        why = {QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "%1 is not an absolute path"), {named}};
    } else if (::lstat(path.constData(), &status) != 0 &&
               (errno != ENOENT || ::mkdir(path.constData(), S_IRWXU) != 0 ||
                ::lstat(path.constData(), &status) != 0)) {
        why = {QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "%1 cannot be made or used: %2"),
               {named, ErrorText(errno)}};
    } else if (const char *format = WhyNotPrivate(status)) {
        why = {format, {named}};
    } else {
        return {folder, {}};
    }
    RuntimeFolder fallback = Private();
    fallback.notes.prepend(why);
    if (!fallback.path.isEmpty()) {
        fallback.notes.append(
            {QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "using %1 instead"), {fallback.path}});
    }
    return fallback;
}

RuntimeFolder RuntimeFolder::Private()
{
    const QString folder = TemporaryFolder() + QStringLiteral("/varnatel-") +
                           QString::number(static_cast<qulonglong>(::getuid()));
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST) {
        return {{},
                {{QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "cannot make %1: %2"),
                  {folder, ErrorText(errno)}}}};
    }
    // Looked at through a descriptor of the folder itself, so that what is checked is what is
    // closed: no link is followed.
    const int descriptor =
        ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status = {};
    if (descriptor < 0) {
        // O_DIRECTORY comes before O_NOFOLLOW: a link gives ENOTDIR, as a file does.
        const int error = errno;
        const char *format =
            ::lstat(path.constData(), &status) == 0 ? WhyNotPrivate(status) : nullptr;
        RuntimeNote why{format, {folder}};
        if (!format) {
            why = {QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "%1 cannot be opened: %2"),
                   {folder, ErrorText(error)}};
        }
        return {{}, {why}};
    }
    RuntimeNote why;
    if (::fstat(descriptor, &status) != 0) {
        why = {QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "%1 cannot be opened: %2"),
               {folder, ErrorText(errno)}};
    } else if (status.st_uid != ::getuid()) {
        why = {QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "%1 belongs to another user"),
               {folder}};
    } else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(descriptor, S_IRWXU) != 0) {
        why = {
            QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "%1 cannot be closed to other users: %2"),
            {folder, ErrorText(errno)}};
    }
    ::close(descriptor);
    if (why.format) {
        return {{}, {why}};
    }
    return {folder, {}};
}

} // namespace varnatel
