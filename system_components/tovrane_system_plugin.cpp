/*
 * Creates a new application or window component on each call and passes its ownership to the
 * caller.
 */
#include "tovrane_system_plugin.h"

#include "tovrane_application.h"
#include "tovrane_window.h"

namespace varnatel {

std::unique_ptr<SysApplication> TovraneSystemPlugin::CreateSysApplication()
{
    return std::make_unique<TovraneApplication>();
}

std::unique_ptr<SysWindow> TovraneSystemPlugin::CreateSysWindow()
{
    return std::make_unique<TovraneWindow>();
}

} // namespace varnatel
