#pragma once

#include "system_component_library.h"

#include <QObject>

/// A plugin with the expected interface id that needs a shared library which the dynamic
/// linker cannot find, so loading it fails.
class MissingDependencyPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VARNATEL_SYSTEM_COMPONENTS_IID)

public:
    MissingDependencyPlugin();
};
