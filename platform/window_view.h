#pragma once

class QWidget;

namespace varnatel {

/// How much of a top-level window the desktop shows the user, as far as the platform can tell.
enum class WindowView
{
    /// The platform cannot tell (Wayland, another platform, an X11 window manager that keeps no
    /// stacking list).
    Unknown,
    /// On the screen, with at least half of its client area in view.
    InView,
    /// Minimised, hidden, on another workspace, or with more than half of its client area under
    /// other windows.
    OutOfView,
};

/// What the desktop shows of the window. On X11, asked of the X server and the window manager
/// (EWMH): a window that is not viewable (minimised, on another workspace, hidden) or that
/// names a workspace other than the current one is out of view; otherwise the windows above it
/// in the window manager's stacking order (_NET_CLIENT_LIST_STACKING), each by the rectangle of
/// its frame and only where it is viewable and not hidden, are laid over its client area, and
/// more than half of that area under them is out of view. This program's own windows never
/// count as covering it. A few round trips to the X server, on the calling thread. Unknown on
/// every other platform, and on X11 without a window manager that keeps the stacking list.
///
/// Example:
///     if (ViewOf(window) == WindowView::OutOfView)
///         notifications.Notify(text);
WindowView ViewOf(const QWidget &window);

} // namespace varnatel
