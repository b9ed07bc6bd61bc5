#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;
class QWindow;

namespace varnatel {

/// The one decision whether the user can see the main window, which says whether a failure of a
/// command from outside needs a desktop notification besides the message bar, and when that
/// notification has done its work. The window is out of sight while it is hidden or minimised,
/// and where the platform can tell (X11, see ViewOf) while it is on another workspace or more
/// than half of its client area lies under other windows; a window in plain view is seen
/// whether or not it is the active window (a global shortcut leaves the browser active). Where
/// the platform cannot tell (Wayland), the window is seen only while it is the active window.
///
/// Example:
///     WindowSight sight(form);
///     if (!sight.IsSeen())
///         sight.WhenSeen([&] { notifications.Withdraw(told); });
class WindowSight : public QObject
{
    Q_OBJECT

public:
    explicit WindowSight(QWidget &window, QObject *parent = nullptr);

    /// Whether the user can see the window now.
    bool IsSeen() const;

    /// Calls seen once, as soon as the user can see the window: when it becomes the active
    /// window, or when it is shown, restored or uncovered (its area exposed anew) in sight; at
    /// once when it is seen now. A later call replaces the earlier one.
    void WhenSeen(std::function<void()> seen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Look();

    QWidget &m_window;
    QPointer<QWindow> m_watchedHandle;
    std::function<void()> m_whenSeen;
};

} // namespace varnatel
