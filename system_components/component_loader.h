#pragma once

#include "system_component_library.h"

#include <QString>

namespace varnatel {

/// Loads the system component library from the plugin file at path and returns its entry
/// point. The library stays loaded until the program ends. The checks run in this order, and
/// none of the library's code runs before its interface id has been found to match:
/// 1. the path is absolute and names an existing file, else ComponentError 429;
/// 2. the file is a Qt plugin (its metadata is read from the file without loading it), else
///    429; its interface id is VARNATEL_SYSTEM_COMPONENTS_IID, else 430;
/// 3. the library loads (a missing dependency, for instance, fails here), else 429;
/// 4. its instance offers SystemComponentLibrary, else 430.
/// The descriptions are one line each and name the file.
///
/// Example:
///     SystemComponentLibrary &library = LoadComponentLibrary(DefaultComponentLibraryPath());
///     std::unique_ptr<SysApplication> application = library.CreateSysApplication();
SystemComponentLibrary &LoadComponentLibrary(const QString &path);

/// The file name of the system component library, for instance "libtovrane_system.so".
QString ComponentLibraryFileName();

/// The absolute path of the system component library: the folder lib/varnatel beside the
/// executable's folder (<executable's folder>/../lib/varnatel/<file name>), which is where
/// the build puts it and where installation puts it. Never the current folder, never a search
/// path. Needs a QCoreApplication.
///
/// Example: for /usr/local/bin/varnatel, "/usr/local/lib/varnatel/libtovrane_system.so".
QString DefaultComponentLibraryPath();

} // namespace varnatel
