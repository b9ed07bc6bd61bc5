#include "message_bar_placement.h"

#include "message_bar.h"
#include "usual_frame.h"
#include "wayland_platform.h"

#include <QEvent>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace varnatel {

MessageBarPlacement::MessageBarPlacement(QWidget &window, MessageBar &bar, const QWidget &box,
                                         int margin)
    : QObject(&window), m_window(window), m_bar(bar), m_box(box), m_margin(margin)
{
    connect(&bar, &MessageBar::heightChanged, this, &MessageBarPlacement::Fit);
    window.installEventFilter(this);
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
    // Resizing or moving a minimised window would restore it and take the keyboard.
    m_fitWhenShown = m_window.isMinimized();
    if (m_fitWhenShown) {
        return;
    }
    const int needed = m_bar.NeededHeight();
    const int extra = needed > 0 ? needed + m_margin : 0;
    Place(needed, extra, GrowsUpwards(extra) ? extra : 0);
}

bool MessageBarPlacement::GrowsUpwards(int extraHeight) const
{
    const QScreen *screen = m_window.screen();
    if (extraHeight == 0 || RunsNativelyOnWayland() || !screen) {
        return false;
    }
    const QRect area = screen->availableGeometry();
    // From the window's own place; before the window is mapped its frame is not known yet.
    const int ownTop = m_window.y() + m_shift;
    const int frameHeight = std::max(m_window.frameGeometry().height() - m_window.height(),
                                     UsualFrame().top() + UsualFrame().bottom());
    const int grownBottom = ownTop + frameHeight + m_designedClientSize.height() + extraHeight;
    return grownBottom > area.bottom() + 1 && ownTop - extraHeight >= area.top();
}

void MessageBarPlacement::Place(int barHeight, int extraHeight, int shift)
{
    // The controls and the window's top move by the same amount in opposite directions: on the
    // screen the controls stay where they are.
    const int moved = shift - m_shift;
    if (moved != 0) {
        for (QWidget *control : m_window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (control != &m_bar && !control->isWindow()) {
                control->move(control->x(), control->y() + moved);
            }
        }
    }
    m_bar.setGeometry(m_box.x(), shift > 0 ? m_margin : m_designedClientSize.height(),
                      m_box.width(), barHeight);
    const QPoint place = m_window.pos() - QPoint(0, moved);
    m_window.setFixedSize(m_designedClientSize.width(),
                          m_designedClientSize.height() + extraHeight);
    if (moved != 0) {
        m_window.move(place);
    }
    m_shift = shift;
}

void MessageBarPlacement::TakeBackShift()
{
    if (m_shift != 0) {
        const int needed = m_bar.NeededHeight();
        Place(needed, needed > 0 ? needed + m_margin : 0, 0);
    }
}

bool MessageBarPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window && event->type() == QEvent::WindowStateChange && m_fitWhenShown &&
        !m_window.isMinimized()) {
        Fit();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace varnatel
