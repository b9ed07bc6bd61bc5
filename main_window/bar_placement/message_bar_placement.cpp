#include "message_bar_placement.h"

#include "message_bar.h"
#include "usual_frame.h"
#include "wayland_platform.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace varnatel {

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
    m_bar.SetWidth(m_box.width());
    const int needed = m_bar.NeededHeight();
    const int extra = needed > 0 ? needed + m_margin : 0;
    m_bar.setGeometry(m_box.x(), m_designedClientSize.height(), m_box.width(), needed);
    m_window.setFixedSize(m_designedClientSize.width(), m_designedClientSize.height() + extra);
    KeepOnScreen(extra);
}

int MessageBarPlacement::ShiftOnScreen(int top, int height, const QRect &area, bool barShows)
{
    const int overflow = barShows ? top + height - (area.bottom() + 1) : 0;
    return std::clamp(overflow, 0, std::max(top - area.top(), 0));
}

void MessageBarPlacement::KeepOnScreen(int extraHeight)
{
    const QScreen *screen = m_window.screen();
    if (RunsNativelyOnWayland() || !screen) {
        return;
    }
    // The unshifted place is the window's own.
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
