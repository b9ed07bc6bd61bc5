#pragma once

#include "file_descriptor.h"

#include <QElapsedTimer>
#include <QString>

namespace varnatel {

/// Makes sure that a session bus that does not answer never stalls the program. Qt reaches the
/// session bus on the user-interface thread the first time anything asks for it (the screen
/// readers' bridge does so when the first window is made), and waits for it without a bound:
/// a bus whose socket accepts and never answers would hold the start forever, deaf even to
/// SIGTERM. So before Qt asks, the first start asks the bus itself, in the way every client
/// begins (authentication), and gives it kAnswerMilliseconds, counted from its construction,
/// while the start goes on. A bus that has not answered by then is off for this run: Qt's
/// session bus connection is made to fail at once (no notifications, no screen readers), which
/// is said in one line on standard error. A bus that answers, one that refuses the connection
/// at once and an address of another kind than a local socket are left to Qt as they are.
///
/// Example (main):
///     SessionBusCheck busCheck;          // asks, without waiting
///     QApplication app(argc, argv);
///     ProgramTranslations translations;
///     busCheck.Settle();                 // before the first window
class SessionBusCheck
{
public:
    /// How long the session bus has to answer.
    static constexpr int kAnswerMilliseconds = 1000;

    /// Connects to the first address of $DBUS_SESSION_BUS_ADDRESS, if it is a local socket
    /// (unix:path= or unix:abstract=), and sends the start of an authentication; waits for
    /// nothing.
    SessionBusCheck();

    /// Waits for the bus's first answer until kAnswerMilliseconds have passed since the
    /// construction, then puts the bus off for the run if none came (see above). Call it once
    /// the QCoreApplication and the translations exist, before anything of Qt's may reach the
    /// session bus.
    void Settle();

    /// The local socket's address in a D-Bus address, e.g. "/run/user/1000/bus" for
    /// "unix:path=/run/user/1000/bus"; a leading NUL byte for an abstract one ("unix:abstract=")
    /// and its value's %-escapes decoded. Empty where the first address is of another kind.
    static QByteArray SocketAddressOf(const QByteArray &busAddress);

private:
    bool TryConnect();
    bool Answered();
    void PutBusOff() const;

    QByteArray m_socket;
    FileDescriptor m_connection;
    /// Whether the request has been sent, and whether the check is over.
    bool m_asked = false;
    bool m_settled = false;
    QElapsedTimer m_since;
};

} // namespace varnatel
