#pragma once

class QWidget;

namespace varnatel {

/// Keeps a top-level window off the taskbar and the pager. Qt has no call for this. On X11
/// the window gets _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER: written into its
/// _NET_WM_STATE property while it is unmapped (Qt keeps atoms it finds there when it maps the
/// window), or asked of the window manager while it is mapped. Creates the native window if
/// there is none yet. On other platforms, the offscreen one included, it does nothing.
/// Returns true when the hint was given.
///
/// Example (in showEvent, before the window is mapped):
///     HideTaskbarButton(*this);
bool HideTaskbarButton(QWidget &window);

} // namespace varnatel
