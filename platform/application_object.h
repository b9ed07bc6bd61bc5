#pragma once

#include <QString>

namespace varnatel {

/// What the platform tells about the running program: its names, its version and whether
/// another instance of it is already running. The system components receive it in `Init`,
/// and the windows read the product name and the version from it.
///
/// Example:
///     ApplicationObject app = ApplicationObject::current();
///     QString caption = app.ProductName + " Ver:" + QString::number(app.Major);
struct ApplicationObject
{
    QString Title;
    QString ProductName;
    int Major = 0;
    int Minor = 0;
    QString EXEName; ///< file name of the running executable, without its folder
    QString Path;    ///< folder of the running executable
    bool PrevInstance = false;

    /// The running program as the platform sees it. Needs a QCoreApplication for the
    /// executable's name and folder; PrevInstance is false, because a second instance
    /// never gets that far (see SingleInstance).
    static ApplicationObject current();
};

} // namespace varnatel
