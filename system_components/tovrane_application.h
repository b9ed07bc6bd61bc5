#pragma once

#include "sys_application.h"

namespace varnatel {

/// The application services of the Tovrane system components.
/// - ProfilePath: "<user's configuration folder>/Tovrane/<product name>.ini", the
///   configuration folder being QStandardPaths::GenericConfigLocation ($XDG_CONFIG_HOME,
///   ~/.config by default), so the same absolute path in every run.
/// - OpenAddress: hands an http or https address to the desktop's browser (see
///   BrowsableWebAddress); anything else is refused with ComponentError kInvalidArgument.
///
/// Example:
///     TovraneApplication application;
///     application.Init(code, app, nullText, flag, emptyText, outValue);
///     QString path = application.ProfilePath(); // ~/.config/Tovrane/Varnatel.ini
class TovraneApplication : public SysApplication
{
public:
    std::unique_ptr<SysProfile> Profile() override;

    /// Checks the component code (ComponentError kInvalidArgument unless it is 20 decimal
    /// digits) and keeps the product name, which names the settings file. The null text, the
    /// flag and the empty text are not used; outValue is set to true.
    void Init(QString &componentCode, ApplicationObject &application, QString &nullText, bool &flag,
              QString &emptyText, QVariant &outValue) override;

    /// Opens an http or https address in the desktop's browser through QDesktopServices.
    /// Throws ComponentError kInvalidArgument, "Only http and https addresses can be opened.",
    /// for any other text, and kCannotCreateComponent when the browser cannot be started.
    void OpenAddress(QString address) override;

    /// The absolute path of the settings file. Throws ComponentError before Init, or when the
    /// user's configuration folder is unknown.
    QString ProfilePath() override;

private:
    QString m_productName;
};

} // namespace varnatel
