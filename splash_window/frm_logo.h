#pragma once

#include "application_object.h"

#include <QObject>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QTimer;
class QWidget;

namespace varnatel {

/// The splash and version window: a small borderless topmost window with the product name,
/// its version and the software the program needs. One object lives for the whole run; its
/// native window and controls are built at each load and destroyed at each unload, while the
/// tick counters survive.
///
/// Example (the start-up splash):
///     frmLogo logo(ApplicationObject::current(), services.EndProgram);
///     logo.StartUp();
///     logo.ShowModal(); // returns about 2.6 s later, or at once on a mouse release
class frmLogo : public QObject
{
    Q_OBJECT

public:
    /// Creates the window object (not the window). When another instance of the program is
    /// already running (application.PrevInstance), the program ends at once, with no message,
    /// through endProgram with status 0: the same road the main window ends the program by.
    frmLogo(const ApplicationObject &application, const std::function<void(int)> &endProgram,
            QObject *parent = nullptr);
    ~frmLogo() override;

    /// Prepares the start-up splash: "NOW   LOADING !" blinks, then the window closes itself.
    void StartUp();
    /// Prepares the version display: no message, the window closes itself after ten ticks.
    /// Every display counts its ten ticks afresh.
    void ShowVersion();
    /// Shows the window modally: returns once the window has hidden or unloaded itself, while
    /// its timers and mouse events keep running. Loads the window first if it is not loaded.
    void ShowModal();

    /// The loaded native window, or null when the window is unloaded.
    QWidget *window() const;
    bool IsLoaded() const;

    /// The tick of `tim1`, the start-up animation. The timer calls it; tests may call it
    /// directly to step through the schedule. Does nothing while the window is unloaded.
    ///
    /// Example: logo.StartUp(); logo.tim1_Timer(); // "NOW   LOADING !" shows, next tick in 400 ms
    void tim1_Timer();
    /// The tick of `tim2`, the version display's countdown; the tenth tick unloads the window.
    /// Does nothing while the window is unloaded.
    void tim2_Timer();

    /// The caption of `lblName(2)`: the runtime library the program needs, with the version of
    /// it that the program runs on, e.g. "Qt Runtime Version:6.4.2".
    static QString RuntimeLibraryCaption();

    std::int32_t lngLoadTicks = 0;
    std::int32_t lngVersionTicks = 0;

signals:
    /// The window has hidden or unloaded itself; a modal show ends here.
    void WindowClosed();

private:
    class Form;

    void Load();
    void Unload();
    void CreateControls();
    QLabel *CreateLabel(const char *name);
    /// Fits lblMsg to its caption, condensed where the caption runs wider than designed.
    void FitLoadingMessage();

    void Form_MouseUp();
    void Form_Hidden();
    void Form_Unload();

    ApplicationObject m_application;

    // The window and its controls while loaded; all null while unloaded.
    Form *m_form = nullptr;
    QLabel *lblMsg = nullptr;
    QLabel *lblVer = nullptr;
    std::array<QLabel *, 2> lblSoft{};
    std::array<QLabel *, 4> lblName{};
    QLabel *imgIcon = nullptr;
    QTimer *tim1 = nullptr;
    QTimer *tim2 = nullptr;

    /// An unloaded window that Qt has not deleted yet; deleted once its own handler returned.
    QPointer<QWidget> m_unloadedForm;
};

} // namespace varnatel
