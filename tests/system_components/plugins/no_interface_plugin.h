#pragma once

#include "system_component_library.h"

#include <QObject>

/// A plugin that declares the expected interface id but whose instance does not implement
/// SystemComponentLibrary.
class NoInterfacePlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VARNATEL_SYSTEM_COMPONENTS_IID)
};
