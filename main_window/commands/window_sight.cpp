/*
 * Decides visibility from Qt's window state and ViewOf, and holds one callback until the answer is
 * yes. WhenSeen starts the event filters, then checks at once. Later events queue Look, which
 * removes the filters before it runs the callback.
 */
#include "window_sight.h"

#include "window_view.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace varnatel {

WindowSight::WindowSight(QWidget &window, QObject *parent) : QObject(parent), m_window(window)
{
}

bool WindowSight::IsSeen() const
{
    if (!m_window.isVisible() || m_window.isMinimized()) {
        return false;
    }
    switch (ViewOf(m_window)) {
    case WindowView::InView:
        return true;
    case WindowView::OutOfView:
        return false;
    case WindowView::Unknown:
        break;
    }
    return m_window.isActiveWindow();
}

void WindowSight::WhenSeen(std::function<void()> seen)
{
    m_whenSeen = std::move(seen);
    // Watched only while someone waits: the window's events cost nothing otherwise.
    m_window.installEventFilter(this);
    // Expose reaches the QWindow, not the widget; the handle is null until the native window
    // exists.
    if (QWindow *handle = m_window.windowHandle(); handle && handle != m_watchedHandle) {
        handle->installEventFilter(this);
        m_watchedHandle = handle;
    }
    Look();
}

bool WindowSight::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
    case QEvent::Show:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
        // Looked at once the event has done its work: the state it changes is then in place.
        QMetaObject::invokeMethod(this, &WindowSight::Look, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void WindowSight::Look()
{
    // Several events may each have queued a Look; once one has run the callback, the rest stop
    // here.
    if (!m_whenSeen || !IsSeen()) {
        return;
    }
    m_window.removeEventFilter(this);
    if (m_watchedHandle) {
        m_watchedHandle->removeEventFilter(this);
        m_watchedHandle = nullptr;
    }
    // Emptied before the call, so that a callback calling WhenSeen again keeps its new wait.
    std::exchange(m_whenSeen, nullptr)();
}

} // namespace varnatel
