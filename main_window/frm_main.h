#pragma once

#include "application_object.h"
#include "system_component_library.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;

namespace varnatel {

class PictureButton;
class frmLogo;

/// The main window: the program's start-up object and its only working window. It holds one
/// address; BACK and NEXT step the number in it and open the result, RENEW opens it as it is.
/// Its lifecycle follows the classic form events: Initialize (start-up), Load (before it is
/// first shown), QueryUnload and Unload (closing), Terminate (destruction).
///
/// Example (what main() does):
///     frmMain form(ApplicationObject::current(), services);
///     if (!form.Initialize())
///         return 1;
///     form.Load();
///     form.show();
///     return app.exec();
class frmMain : public QWidget
{
    Q_OBJECT

public:
    /// What the window needs from outside: the system component library, and the way to end
    /// the program at once. Tests hand in fakes.
    struct Services
    {
        /// Loads the system component library; throws ComponentError when it cannot.
        std::function<SystemComponentLibrary &()> LoadComponentLibrary;
        /// Ends the program at once with the given exit status. In the program it does not
        /// return; when it does (tests), the window only stops what it was doing.
        std::function<void(int)> EndProgram;
    };

    frmMain(const ApplicationObject &application, Services services, QWidget *parent = nullptr);
    /// Terminate: releases the window component, then the application component.
    ~frmMain() override;

    /// Start-up: the single-instance test, both components, the start-up splash. Returns
    /// false when the program was ended instead (another instance, or a start-up error that
    /// was reported by message box).
    bool Initialize();

    /// Builds the controls, sets the caption, lays the window out from the stored box width,
    /// puts the stored address into the box and restores the saved placement.
    void Load();

    /// Stores placement, box width and address, as closing does. Also used when the desktop
    /// session ends, which does not close the window first.
    void StoreSettings();

    /// Ends the program on request from outside (a termination signal): a loaded window closes
    /// the ordinary way and stores its settings; before that, the program ends without storing
    /// anything, as an error during start-up does.
    void RequestEnd();

protected:
    void closeEvent(QCloseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    void CreateKeyboardCommands();
    void OpenMenuFromKeyboard();
    void RunStartupSplash();
    void ShowStartupError(const QString &message);
    void EndApplication(int exitStatus);
    void Unload();

    QString ReadSetting(const QString &key, const QString &defaultValue);
    void WriteSetting(const QString &key, const QString &value);

    void MeasureFrame();
    void SizeAddressBox(const QString &storedWidth);
    void ArrangeButtons();
    void FitFormToControl(QWidget &frmTarget, const QWidget &ctlTarget, std::int32_t lngMarginX,
                          std::int32_t lngMarginY);

    void cmdButton_Click(int index);
    void txtAddress_GotFocus();
    void popVersion_Click();
    frmLogo &Logo();

    ApplicationObject m_application;
    Services m_services;

    std::unique_ptr<SysApplication> objApplication;
    std::unique_ptr<SysWindow> objWindow;
    QString strProfilePath;
    std::int32_t lngBorderWidth = 0;
    std::int32_t lngCaptionHeight = 0;

    QLabel *lblName = nullptr;
    QLineEdit *txtAddress = nullptr;
    std::array<PictureButton *, 3> cmdButton{};
    QMenu *StdPopUp = nullptr;
    QAction *popVersion = nullptr;

    std::unique_ptr<frmLogo> m_logo;
    bool m_loaded = false;
    bool m_unloaded = false;
};

} // namespace varnatel
