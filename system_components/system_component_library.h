#pragma once

#include "sys_application.h"
#include "sys_window.h"

#include <QtPlugin>

#include <memory>

namespace varnatel {

/// The entry point of the system component library: creates its components. The library is a
/// plugin; its interface id carries the library's version, so that a library of another
/// version is recognised before any of its code runs.
class SystemComponentLibrary
{
public:
    virtual ~SystemComponentLibrary() = default;

    virtual std::unique_ptr<SysApplication> CreateSysApplication() = 0;
    virtual std::unique_ptr<SysWindow> CreateSysWindow() = 0;
};

} // namespace varnatel

#define VARNATEL_SYSTEM_COMPONENTS_IID "com.tovrane.SystemComponents/1.6"
Q_DECLARE_INTERFACE(varnatel::SystemComponentLibrary, VARNATEL_SYSTEM_COMPONENTS_IID)
