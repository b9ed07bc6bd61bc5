#pragma once

#include <QGuiApplication>
#include <QLatin1StringView>

namespace varnatel {

/// Whether the program runs as a native Wayland client (Qt's wayland plugins, whose names all
/// begin with "wayland"), not through Xwayland. There a client cannot place its windows, keep
/// them on top or off the taskbar, and the positions Qt reports are not where they are.
///
/// Example:
///     if (RunsNativelyOnWayland())
///         return; // nothing to store: the compositor told us no place
inline bool RunsNativelyOnWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1StringView("wayland"));
}

} // namespace varnatel
