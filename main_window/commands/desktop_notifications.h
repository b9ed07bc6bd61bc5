#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace varnatel {

/// Tells the user through the desktop's notification service (org.freedesktop.Notifications on
/// the session bus) what a command from outside could not do while the window was out of
/// sight. Each notification carries Varnatel's name and icon, replaces the one shown before
/// (instead of stacking up), expires on its own, and its default action (a click on it) calls
/// the activation receiver. Calls are asynchronous: where no service runs, or the session bus
/// is missing, nothing waits and nothing fails; the text is then only in the window and on the
/// command's standard error.
///
/// Example:
///     DesktopNotifications notifications([&form] { form.BringForward(); });
///     notifications.Notify(QStringLiteral("The address box is empty."));
class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    /// How long a notification shows before it expires on its own.
    static constexpr int kExpiryMilliseconds = 10000;

    explicit DesktopNotifications(std::function<void()> activated, QObject *parent = nullptr);

    /// Shows the text as Varnatel's notification, replacing Varnatel's previous one.
    void Notify(const QString &text);

private Q_SLOTS:
    void ActionInvoked(uint id, const QString &action);
    void Closed(uint id, uint reason);

private:

    std::function<void()> m_activated;
    /// The id the service gave the notification shown last; 0 when none shows.
    uint m_shown = 0;
    /// Whether the notification server's signals are connected (at the first notification).
    bool m_listening = false;
};

} // namespace varnatel
