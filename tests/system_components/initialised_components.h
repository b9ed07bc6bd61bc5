#pragma once

// Components set up the way the program sets them up at start-up, for the component tests.

#include "application_object.h"
#include "sys_application.h"
#include "sys_window.h"
#include "tovrane_application.h"

#include <memory>

namespace varnatel::testing {

/// A component code of the right form: 20 decimal digits.
inline QString TestComponentCode()
{
    return QStringLiteral("20041211000000000013");
}

/// Calls Init on the application component with the arguments the program passes.
inline void InitAsTheProgramDoes(SysApplication &application)
{
    QString code = TestComponentCode();
    ApplicationObject app = ApplicationObject::current();
    QString nullText;
    bool flag = true;
    QString emptyText = QStringLiteral("");
    QVariant outValue;
    application.Init(code, app, nullText, flag, emptyText, outValue);
}

/// Calls Init on the window component with the arguments the program passes.
inline void InitAsTheProgramDoes(SysWindow &window)
{
    QString code = TestComponentCode();
    ApplicationObject app = ApplicationObject::current();
    QString nullText;
    bool flag = true;
    window.Init(code, app, nullText, flag);
}

/// A new, initialised application component.
inline std::unique_ptr<TovraneApplication> NewApplication()
{
    auto application = std::make_unique<TovraneApplication>();
    InitAsTheProgramDoes(*application);
    return application;
}

} // namespace varnatel::testing
