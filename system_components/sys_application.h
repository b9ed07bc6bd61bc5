#pragma once

#include "sys_profile.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace varnatel {

struct ApplicationObject;

/// Application services of the system component library: the settings file and opening a
/// web address. Every operation reports a failure by throwing ComponentError.
class SysApplication
{
public:
    virtual ~SysApplication() = default;

    /// A settings store for one read or write.
    virtual std::unique_ptr<SysProfile> Profile() = 0;

    /// Called once, right after creation, before any other operation.
    virtual void Init(QString &componentCode, ApplicationObject &application, QString &nullText,
                      bool &flag, QString &emptyText, QVariant &outValue) = 0;

    /// Opens the web address for the user to view.
    virtual void OpenAddress(QString address) = 0;

    /// The identity of the settings file, the same in every run.
    virtual QString ProfilePath() = 0;
};

} // namespace varnatel
