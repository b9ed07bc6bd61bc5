#pragma once

#include "application_object.h"

#include <QObject>
#include <QPointer>

#include <cstdint>

class QWidget;

namespace varnatel {

/// The splash and version window: a small borderless topmost window with the product name,
/// its version and the software the program needs. One object lives for the whole run; its
/// native window and controls are built at each load and destroyed at each unload, while the
/// tick counters survive.
///
/// Example (the start-up splash):
///     frmLogo logo(ApplicationObject::current());
///     logo.StartUp();
///     logo.ShowModal(); // returns about 2.6 s later, or at once on a mouse release
class frmLogo : public QObject
{
    Q_OBJECT

public:
    explicit frmLogo(const ApplicationObject &application, QObject *parent = nullptr);
    ~frmLogo() override;

    /// Prepares the start-up splash: "NOW   LOADING !" blinks, then the window closes itself.
    void StartUp();
    /// Prepares the version display: no message, the window closes itself after ten ticks.
    void ShowVersion();
    /// Shows the window modally: returns once the window has hidden or unloaded itself, while
    /// its timers and mouse events keep running.
    void ShowModal();

    /// The loaded native window, or null when the window is unloaded.
    QWidget *window() const;
    bool IsLoaded() const;

    std::int32_t lngLoadTicks = 0;
    std::int32_t lngVersionTicks = 0;
};

} // namespace varnatel
