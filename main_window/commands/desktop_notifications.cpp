#include "desktop_notifications.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace varnatel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
/// The action a click on the notification itself invokes.
const QString kDefaultAction = QStringLiteral("default");
/// The desktop entry and icon that name Varnatel to the desktop.
const QString kDesktopEntry = QStringLiteral("com.tovrane.Varnatel");

} // namespace

DesktopNotifications::DesktopNotifications(std::function<void()> activated, QObject *parent)
    : QObject(parent), m_activated(std::move(activated))
{
}

void DesktopNotifications::Notify(const QString &text)
{
    // The session bus is reached only when there is something to tell, never at start-up.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    if (!m_listening) {
        m_listening = true;
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(ActionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(Closed(uint, uint)));
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), kDesktopEntry},
                            {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}};
    call << QCoreApplication::applicationName() << m_shown << kDesktopEntry
         << QCoreApplication::applicationName() << text
         << QStringList{kDefaultAction, tr("Show Varnatel")} << hints
         << int(kExpiryMilliseconds);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *finished) {
                const QDBusPendingReply<uint> reply = *finished;
                if (!reply.isError()) {
                    m_shown = reply.value();
                }
                finished->deleteLater();
            });
}

void DesktopNotifications::ActionInvoked(uint id, const QString &action)
{
    if (id == m_shown && id != 0 && action == kDefaultAction && m_activated) {
        m_activated();
    }
}

void DesktopNotifications::Closed(uint id, uint)
{
    if (id == m_shown) {
        m_shown = 0;
    }
}

} // namespace varnatel
