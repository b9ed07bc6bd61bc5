#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QDBusConnection;

namespace varnatel {

/// Tells the user through the desktop's notification service (org.freedesktop.Notifications on
/// the session bus) what a command from outside could not do while the window was out of
/// sight. Varnatel shows one notification at most at any time: each carries Varnatel's name and
/// icon, replaces the one shown before (also when a new one comes before the service has
/// answered for the last), is marked transient (a desktop that keeps a history of notifications
/// does not keep it there), expires on its own, and is taken back (CloseNotification) once
/// Withdraw is called for it. Its default action (a click on it) calls the activation receiver.
///
/// Nothing waits on the session bus on the calling thread: the bus is reached on a thread of
/// its own at the first notification, the service's signals are taken from any sender (a
/// service name would have Qt look its owner up with a call that waits for the bus), and every
/// call to the service is asynchronous, with an answer expected within kCallMilliseconds.
/// Where no service runs, or the session bus is missing or does not answer, nothing fails; the
/// text is then only in the window and on the command's standard error.
///
/// Example:
///     DesktopNotifications notifications([&form] { form.BringForward(); });
///     const quint64 told = notifications.Notify(QStringLiteral("The address box is empty."));
///     ...
///     notifications.Withdraw(told); // the user has seen the window
class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    /// How long a notification shows before it expires on its own.
    static constexpr int kExpiryMilliseconds = 10000;
    /// How long a call to the notification service may take before it counts as unanswered.
    static constexpr int kCallMilliseconds = 5000;
    /// How long the close of the program waits for the withdrawal of a notification it shows.
    static constexpr int kWithdrawAtEndMilliseconds = 200;

    explicit DesktopNotifications(std::function<void()> activated, QObject *parent = nullptr);
    /// Takes back the notification shown, waiting kWithdrawAtEndMilliseconds at most: what it
    /// tells goes with the program.
    ~DesktopNotifications() override;

    /// Shows the text as Varnatel's notification, replacing Varnatel's previous one, and returns
    /// the number that Withdraw takes it back by.
    quint64 Notify(const QString &text);

    /// Takes the notification of that number back, if it is still Varnatel's notification (not
    /// replaced by a later one); one not shown yet is never shown.
    void Withdraw(quint64 told);

private Q_SLOTS:
    void ActionInvoked(uint id, const QString &action);
    void Closed(uint id, uint reason);

private:
    enum class Bus
    {
        NotAsked,
        Connecting,
        Connected,
        Missing,
    };

    void Connect();
    void TakeConnection(const QDBusConnection &bus);
    /// Brings the service in line with what is wanted: sends the one call that is due, if any.
    void Update();
    void SendNotify();
    void SendClose(uint id, bool waitForAnswer);

    std::function<void()> m_activated;
    Bus m_bus = Bus::NotAsked;
    std::unique_ptr<QDBusConnection> m_connection;
    /// The text wanted on screen, and its number; an empty text when none is wanted.
    QString m_wanted;
    quint64 m_wantedNumber = 0;
    /// The number of the last notification sent to the service.
    quint64 m_sentNumber = 0;
    /// Whether the service has not answered the last Notify yet: the next waits for its id.
    bool m_answerPending = false;
    /// The id the service gave the notification on screen; 0 when none shows.
    uint m_shown = 0;
};

} // namespace varnatel
