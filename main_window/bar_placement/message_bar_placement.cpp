#include "message_bar_placement.h"

#include "message_bar.h"
#include "usual_frame.h"
#include "wayland_platform.h"

#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace varnatel {

namespace {

/// How far a window whose own top is top and whose outer height, grown by a bar, is height
/// moves up to end above the bottom edge of the screen's available area: never above its top.
/// Nothing (0) when no bar shows.
/// Example: ShiftOnScreen(700, 200, QRect(0, 0, 800, 800), true) gives 100.
int ShiftOnScreen(int top, int height, const QRect &area, bool barShows)
{
    const int overflow = barShows ? top + height - (area.bottom() + 1) : 0;
    return std::clamp(overflow, 0, std::max(top - area.top(), 0));
}

} // namespace

MessageBarPlacement::MessageBarPlacement(QWidget &window, MessageBar &bar, const QWidget &box,
                                         int margin)
    : QObject(&window), m_window(window), m_bar(bar), m_box(box), m_margin(margin)
{
    connect(&bar, &MessageBar::heightChanged, this, &MessageBarPlacement::Fit);
}

void MessageBarPlacement::SetDesignedClientSize(QSize size)
{
    m_designedClientSize = size;
    Fit();
}

void MessageBarPlacement::Fit()
{
    if (!m_designedClientSize.isValid()) {
        return;
    }
    // Under the controls, as wide as the box, with the window's margin below it as well.
    m_bar.SetWidth(m_box.width());
    const int needed = m_bar.NeededHeight();
    const int extra = needed > 0 ? needed + m_margin : 0;
    m_bar.setGeometry(m_box.x(), m_designedClientSize.height(), m_box.width(), needed);
    m_window.setFixedSize(m_designedClientSize.width(), m_designedClientSize.height() + extra);
    KeepOnScreen(extra);
}

void MessageBarPlacement::KeepOnScreen(int extraHeight)
{
    const QScreen *screen = m_window.screen();
    if (RunsNativelyOnWayland() || !screen) {
        return;
    }
    // Up as far as the grown window needs, and back down as the bar shrinks; the unshifted
    // place is the window's own.
    const int top = m_window.y() + m_shift;
    const int frameHeight = std::max(m_window.frameGeometry().height() - m_window.height(),
                                     UsualFrame().top() + UsualFrame().bottom());
    const int height = m_designedClientSize.height() + extraHeight + frameHeight;
    const int shift = ShiftOnScreen(top, height, screen->availableGeometry(), extraHeight > 0);
    if (shift != m_shift) {
        m_window.move(m_window.x(), top - shift);
        m_shift = shift;
    }
}

void MessageBarPlacement::TakeBackShift()
{
    if (m_shift != 0) {
        m_window.move(m_window.x(), m_window.y() + m_shift);
        m_shift = 0;
    }
}

} // namespace varnatel
