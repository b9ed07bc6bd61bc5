#include "session_bus_check.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace varnatel {

namespace {

constexpr char kVariable[] = "DBUS_SESSION_BUS_ADDRESS";
/// Time between two tries to connect while the bus's queue is full.
constexpr int kRetryMilliseconds = 10;

/// The value of the key in a D-Bus address's list of "key=value" pairs, %-escapes decoded;
/// empty when it is missing.
QByteArray ValueOf(const QByteArray &pairs, const QByteArray &key)
{
    for (const QByteArray &pair : pairs.split(',')) {
        if (pair.startsWith(key + '=')) {
            return QByteArray::fromPercentEncoding(pair.mid(key.size() + 1));
        }
    }
    return {};
}

/// The start of every client's conversation with a bus: a NUL byte, then the request to
/// authenticate as this user, which any bus answers with a line (accepted or rejected).
QByteArray AuthenticationRequest()
{
    return QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(::getuid()).toHex() +
           "\r\n";
}

} // namespace

QByteArray SessionBusCheck::SocketAddressOf(const QByteArray &busAddress)
{
    const QByteArray first = busAddress.split(';').constFirst().trimmed();
    if (!first.startsWith("unix:")) {
        return {};
    }
    const QByteArray pairs = first.mid(5);
    if (const QByteArray path = ValueOf(pairs, "path"); !path.isEmpty()) {
        return path;
    }
    if (const QByteArray name = ValueOf(pairs, "abstract"); !name.isEmpty()) {
        return QByteArray(1, '\0') + name;
    }
    return {};
}

SessionBusCheck::SessionBusCheck() : m_socket(SocketAddressOf(qgetenv(kVariable)))
{
    m_since.start();
    m_settled = m_socket.isEmpty() || !TryConnect();
}

// Connects and asks; true while an answer can still come (asked, or the queue is full for now),
// false when the bus refused the connection or cannot be reached at all.
bool SessionBusCheck::TryConnect()
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (std::size_t(m_socket.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, m_socket.constData(), std::size_t(m_socket.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(m_socket.size()) +
                                  (m_socket.startsWith('\0') ? 0 : 1));
    m_connection = FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!m_connection.IsValid()) {
        return false;
    }
    if (::connect(m_connection.Get(), reinterpret_cast<const sockaddr *>(&address), length) != 0) {
        const bool full = errno == EAGAIN;
        m_connection.Reset();
        return full;
    }
    const QByteArray request = AuthenticationRequest();
    m_asked = ::send(m_connection.Get(), request.constData(), std::size_t(request.size()),
                     MSG_NOSIGNAL) == request.size();
    return m_asked;
}

// Waits for the first answer within the check's time; true when it came, or when the bus ended
// the connection (refused, not hung).
bool SessionBusCheck::Answered()
{
    for (;;) {
        const qint64 left = kAnswerMilliseconds - m_since.elapsed();
        pollfd entry{m_connection.Get(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, int(std::max<qint64>(left, 0)));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

void SessionBusCheck::Settle()
{
    if (m_settled) {
        return;
    }
    m_settled = true;
    while (!m_asked) {
        if (m_since.elapsed() + kRetryMilliseconds >= kAnswerMilliseconds) {
            PutBusOff();
            return;
        }
        ::poll(nullptr, 0, kRetryMilliseconds);
        if (!TryConnect()) {
            return;
        }
    }
    const bool answered = Answered();
    m_connection.Reset();
    if (!answered) {
        PutBusOff();
    }
}

void SessionBusCheck::PutBusOff() const
{
    // Qt keeps its session bus connection, made or failed, for the rest of the run: made now
    // with an address that is refused at once, it fails without waiting, and so does every use
    // of it later. The user's address is put back at once for the programs Varnatel starts.
    const QByteArray address = qgetenv(kVariable);
    qputenv(kVariable, QByteArrayLiteral("unix:path=/dev/null"));
    QDBusConnection::sessionBus();
    qputenv(kVariable, address);
    std::fprintf(stderr, "varnatel: %s\n",
                 qPrintable(QCoreApplication::translate(
                                "varnatel::SessionBusCheck",
                                "the session bus (%1) did not answer within a second; Varnatel "
                                "runs without desktop notifications and screen readers")
                                .arg(QString::fromLocal8Bit(address))));
}

} // namespace varnatel
