/*
 * Turns a plugin file into a usable entry point through a chain of checks, the first failure of
 * which ends the call with an exception. Path and metadata are examined before the load, the
 * instance and its type after it. The default path is put together separately, from build-time
 * names and the executable's folder.
 */
#include "component_loader.h"

#include "component_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>

namespace varnatel {

namespace {

[[noreturn]] void Fail(int number, const QString &description)
{
    throw ComponentError(number, description);
}

// Each CR and each LF becomes a space of its own, so "a\r\nb" keeps two spaces between its
// letters.
QString OneLine(QString text)
{
    return text.replace(u'\r', u' ').replace(u'\n', u' ');
}

} // namespace

// The caller must not delete the result: Qt owns the plugin's root object.
SystemComponentLibrary &LoadComponentLibrary(const QString &path)
{
    const QString file = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (!info.isAbsolute() || !info.isFile()) {
        Fail(ComponentError::kCannotCreateComponent,
             QStringLiteral("The system component library was not found: %1").arg(file));
    }

    // The loader is never unloaded, and its destruction leaves the library loaded; the
    // instance therefore lives until the program ends.
    QPluginLoader loader(info.absoluteFilePath());
    // A file without plugin metadata gives an empty object, so the id comes out empty instead of
    // raising an error.
    const QString iid = loader.metaData().value(QLatin1String("IID")).toString();
    if (iid.isEmpty()) {
        Fail(ComponentError::kCannotCreateComponent,
             QStringLiteral("Not a system component library: %1").arg(file));
    }
    if (iid != QLatin1String(VARNATEL_SYSTEM_COMPONENTS_IID)) {
        Fail(ComponentError::kClassAutomationError,
             QStringLiteral("The system component library %1 offers %2, not %3.")
                 .arg(file, iid, QLatin1String(VARNATEL_SYSTEM_COMPONENTS_IID)));
    }
    if (!loader.load()) {
        Fail(ComponentError::kCannotCreateComponent,
             QStringLiteral("The system component library could not be loaded: %1")
                 .arg(OneLine(loader.errorString())));
    }
    QObject *instance = loader.instance();
    if (!instance) {
        Fail(ComponentError::kCannotCreateComponent,
             QStringLiteral("The system component library %1 could not create its entry point.")
                 .arg(file));
    }
    // The id in the metadata is only a claim; the cast asks the object itself.
    auto *library = qobject_cast<SystemComponentLibrary *>(instance);
    if (!library) {
        Fail(ComponentError::kClassAutomationError,
             QStringLiteral("The system component library %1 does not offer %2.")
                 .arg(file, QLatin1String(VARNATEL_SYSTEM_COMPONENTS_IID)));
    }
    return *library;
}

QString ComponentLibraryFileName()
{
    return QStringLiteral(VARNATEL_COMPONENT_LIBRARY_FILE);
}

QString DefaultComponentLibraryPath()
{
    // cleanPath folds ".." as text, without resolving symbolic links.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + u'/' +
                           QStringLiteral(VARNATEL_COMPONENT_RELATIVE_DIR) + u'/' +
                           ComponentLibraryFileName());
}

} // namespace varnatel
