#include "desktop_notifications.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QThread>
#include <QVariantMap>
#include <optional>
#include <utility>

namespace varnatel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
/// The action a click on the notification itself invokes.
const QString kDefaultAction = QStringLiteral("default");
/// The desktop entry and icon that name Varnatel to the desktop.
const QString kDesktopEntry = QStringLiteral("com.tovrane.Varnatel");

QDBusMessage ServiceCall(const QString &method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

} // namespace

DesktopNotifications::DesktopNotifications(std::function<void()> activated, QObject *parent)
    : QObject(parent), m_activated(std::move(activated))
{
}

DesktopNotifications::~DesktopNotifications()
{
    if (m_shown != 0) {
        SendClose(m_shown, true);
    }
}

quint64 DesktopNotifications::Notify(const QString &text)
{
    m_wanted = text;
    ++m_wantedNumber;
    Update();
    return m_wantedNumber;
}

void DesktopNotifications::Withdraw(quint64 told)
{
    if (told != m_wantedNumber || m_wanted.isEmpty()) {
        return;
    }
    m_wanted.clear();
    Update();
}

void DesktopNotifications::Connect()
{
    // The session bus is reached only when there is something to tell, never at start-up, and
    // never on this thread: making the connection waits until the bus has answered.
    m_bus = Bus::Connecting;
    const auto bus = std::make_shared<std::optional<QDBusConnection>>();
    QThread *connecting = QThread::create([bus] { *bus = QDBusConnection::sessionBus(); });
    connecting->setObjectName(QStringLiteral("session bus"));
    connect(connecting, &QThread::finished, this, [this, bus] { TakeConnection(**bus); });
    connect(connecting, &QThread::finished, connecting, &QObject::deleteLater);
    connecting->start();
}

void DesktopNotifications::TakeConnection(const QDBusConnection &bus)
{
    if (!bus.isConnected()) {
        m_bus = Bus::Missing;
        return;
    }
    m_bus = Bus::Connected;
    m_connection = std::make_unique<QDBusConnection>(bus);
    // From any sender: the ids tell Varnatel's notifications apart.
    m_connection->connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                          SLOT(ActionInvoked(uint, QString)));
    m_connection->connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"),
                          this, SLOT(Closed(uint, uint)));
    Update();
}

void DesktopNotifications::Update()
{
    switch (m_bus) {
    case Bus::NotAsked:
        if (!m_wanted.isEmpty()) {
            Connect();
        }
        return;
    case Bus::Connecting:
    case Bus::Missing:
        return;
    case Bus::Connected:
        break;
    }
    // One call at a time: a notification replaces the last only once its id is known.
    if (m_answerPending) {
        return;
    }
    if (!m_wanted.isEmpty() && m_sentNumber != m_wantedNumber) {
        SendNotify();
    } else if (m_wanted.isEmpty() && m_shown != 0) {
        SendClose(std::exchange(m_shown, 0u), false);
    }
}

void DesktopNotifications::SendNotify()
{
    QDBusMessage call = ServiceCall(QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), kDesktopEntry},
                            {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))},
                            {QStringLiteral("transient"), true}};
    call << QCoreApplication::applicationName() << m_shown << kDesktopEntry
         << QCoreApplication::applicationName() << m_wanted
         << QStringList{kDefaultAction, tr("Show Varnatel")} << hints
         << int(kExpiryMilliseconds);
    m_sentNumber = m_wantedNumber;
    m_answerPending = true;
    auto *watcher =
        new QDBusPendingCallWatcher(m_connection->asyncCall(call, kCallMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *finished) {
                const QDBusPendingReply<uint> reply = *finished;
                if (!reply.isError()) {
                    m_shown = reply.value();
                }
                m_answerPending = false;
                finished->deleteLater();
                Update();
            });
}

void DesktopNotifications::SendClose(uint id, bool waitForAnswer)
{
    if (!m_connection) {
        return;
    }
    QDBusMessage call = ServiceCall(QStringLiteral("CloseNotification"));
    call << id;
    QDBusPendingCall closing = m_connection->asyncCall(
        call, waitForAnswer ? kWithdrawAtEndMilliseconds : kCallMilliseconds);
    if (waitForAnswer) {
        // At the end, so that the call is out before the program is gone; bounded by the call's
        // own timeout.
        closing.waitForFinished();
    }
}

void DesktopNotifications::ActionInvoked(uint id, const QString &action)
{
    if (id == m_shown && id != 0 && action == kDefaultAction && m_activated) {
        m_activated();
    }
}

void DesktopNotifications::Closed(uint id, uint)
{
    if (id == 0 || id != m_shown) {
        return;
    }
    // Gone from the desktop (expired, dismissed, taken back): told, unless a newer text waits.
    m_shown = 0;
    if (m_sentNumber == m_wantedNumber) {
        m_wanted.clear();
    }
}

} // namespace varnatel
