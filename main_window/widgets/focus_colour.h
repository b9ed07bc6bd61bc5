#pragma once

#include <QColor>

namespace varnatel {

/// The colour that shows where the keyboard's focus is in the main window: the focused address
/// box's frame and its selections, the ring of a message's focused close button. A deeper blue
/// than the style's own, so that it stands out at better than 3:1 from the window's grey (the
/// style's frame reached 2.96:1) and from every message's pale ground (above 5:1).
inline QColor FocusColour()
{
    return QColor(0, 90, 160);
}

} // namespace varnatel
