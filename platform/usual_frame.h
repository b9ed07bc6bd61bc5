#pragma once

#include <QMargins>

namespace varnatel {

/// The frame, in pixels, that a window manager usually puts around a window: its sides, its
/// caption bar with the top edge, its bottom edge. The toolkit learns a window's real frame only
/// once the window manager has framed the mapped window, so a window that is not shown yet is
/// taken to get this one. It errs on the large side: a window placed or sized with it near a
/// screen's edge still fits once its real frame is there.
///
/// Example (the outer size a window that is not shown yet will have):
///     const QSize outer = window.size().grownBy(UsualFrame());
constexpr QMargins UsualFrame()
{
    return {8, 40, 8, 8};
}

} // namespace varnatel
