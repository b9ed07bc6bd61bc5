/*
 * Builds a fresh value on each call from build-time macros and the running executable's path,
 * keeping nothing between calls.
 */
#include "application_object.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace varnatel {

ApplicationObject ApplicationObject::current()
{
    ApplicationObject app;
    app.ProductName = QStringLiteral(VARNATEL_PRODUCT_NAME);
    app.Title = app.ProductName;
    app.Major = VARNATEL_VERSION_MAJOR;
    app.Minor = VARNATEL_VERSION_MINOR;
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    // Drops the last suffix only: "tool-1.2" gives "tool-1".
    app.EXEName = executable.completeBaseName();
    app.Path = executable.absolutePath();
    return app;
}

} // namespace varnatel
