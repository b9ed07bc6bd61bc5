#pragma once

#include "system_component_library.h"

#include <QObject>

namespace varnatel {

/// The Tovrane system component library as a Qt plugin: the program loads it with
/// LoadComponentLibrary and creates its components through SystemComponentLibrary.
class TovraneSystemPlugin : public QObject, public SystemComponentLibrary
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VARNATEL_SYSTEM_COMPONENTS_IID)
    Q_INTERFACES(varnatel::SystemComponentLibrary)

public:
    std::unique_ptr<SysApplication> CreateSysApplication() override;
    std::unique_ptr<SysWindow> CreateSysWindow() override;
};

} // namespace varnatel
