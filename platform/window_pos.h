#pragma once

#include <QFlags>
#include <QPoint>
#include <QSize>

class QWidget;

namespace varnatel {

/// Where SetWindowPos puts a top-level window in the stacking order.
enum class InsertAfter
{
    Topmost,    ///< above every window that is not topmost, and it stays there
    NotTopmost, ///< back among the ordinary windows
};

/// What SetWindowPos leaves as it is, and whether it hides the window.
enum class WindowPosOption : unsigned
{
    KeepSize = 0x1,     ///< the size argument is ignored
    KeepPosition = 0x2, ///< the position argument is ignored
    Hide = 0x4,         ///< the window is hidden afterwards
};
Q_DECLARE_FLAGS(WindowPosOptions, WindowPosOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(WindowPosOptions)

/// Changes a top-level window's place in the stacking order and, unless told to keep them,
/// its position and size (in device-independent pixels). A window made topmost stays above the
/// windows of other programs while it is shown (on X11 the window manager sees
/// _NET_WM_STATE_ABOVE). A visible window stays visible unless Hide is given.
///
/// Example (topmost, same place and size, hidden):
///     SetWindowPos(window, InsertAfter::Topmost, {0, 0}, {0, 0},
///                  WindowPosOption::KeepSize | WindowPosOption::KeepPosition |
///                      WindowPosOption::Hide);
void SetWindowPos(QWidget &window, InsertAfter insertAfter, QPoint position, QSize size,
                  WindowPosOptions options);

/// Shows a hidden top-level window without making it the active window, so that the keyboard
/// stays where it is: the window manager learns that no input of the user's asked for it (on
/// X11 a _NET_WM_USER_TIME of 0). Where the window comes in the stacking order is the window
/// manager's to choose (openbox maps it on top, as any window it maps). Later shows activate
/// the window as usual.
///
/// Example: ShowWithoutActivating(mainWindow); // the browser keeps the focus
void ShowWithoutActivating(QWidget &window);

} // namespace varnatel
