#include "link_client.h"

#include "link_sockets.h"
#include "local_socket.h"
#include "message_frame.h"
#include "runtime_folder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QUrl>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace varnatel::link {

namespace {

/// How one host took a request.
enum class Outcome {
    Answered,   ///< it answered (yes or no)
    Unreachable, ///< nobody listens there, or not this user: try the next one
    OutOfTime,  ///< the bound ran out while waiting for it
};

/// Waits until the socket is ready for `events` or the deadline passes.
bool WaitFor(int descriptor, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        struct pollfd entry = {descriptor, events, 0};
        const int ready = ::poll(&entry, 1, int(deadline.remainingTime()));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR || deadline.hasExpired()) {
            return false;
        }
    }
}

Outcome AskHost(const QString &path, const QByteArray &request, const QDeadlineTimer &deadline,
                QJsonObject &answer)
{
    const QByteArray name = QFile::encodeName(path);
    const std::optional<sockaddr_un> address = LocalSocketAddress(name);
    if (!address) {
        return Outcome::Unreachable;
    }
    const FileDescriptor socket = NewLocalSocket();
    const LocalConnection connection = ConnectLocal(socket, *address);
    if (connection == LocalConnection::Absent) {
        // Its host ended without removing it (killed, or its machine stopped).
        ::unlink(name.constData());
    }
    if (connection != LocalConnection::Made || !PeerIsThisUser(socket)) {
        return Outcome::Unreachable;
    }
    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t written = ::send(socket.Get(), request.constData() + sent,
                                       size_t(request.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            if (!WaitFor(socket.Get(), POLLOUT, deadline)) {
                return deadline.hasExpired() ? Outcome::OutOfTime : Outcome::Unreachable;
            }
        } else {
            return Outcome::Unreachable;
        }
    }
    FrameReader reader;
    for (;;) {
        if (const std::optional<QJsonObject> message = reader.Next()) {
            answer = *message;
            return Outcome::Answered;
        }
        if (reader.Broken()) {
            return Outcome::Unreachable;
        }
        if (!WaitFor(socket.Get(), POLLIN, deadline)) {
            return Outcome::OutOfTime;
        }
        char buffer[4096];
        const ssize_t got = ::recv(socket.Get(), buffer, sizeof buffer, 0);
        if (got > 0) {
            reader.Append(QByteArray(buffer, got));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            // The host went away in the middle (its browser closed).
            return Outcome::Unreachable;
        }
    }
}

} // namespace

std::optional<QJsonObject> BrowserLinkClient::Ask(const QJsonObject &request, int boundMs)
{
    const QDeadlineTimer deadline(boundMs);
    const QString folder = RuntimeFolder::ForThisUser().path;
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray frame = Frame(request);
    for (const QString &path : HostSocketsByActivity(folder)) {
        QJsonObject answer;
        const Outcome outcome = AskHost(path, frame, deadline, answer);
        if (outcome == Outcome::OutOfTime) {
            return std::nullopt;
        }
        if (outcome == Outcome::Answered && answer.value(u"ok").toBool()) {
            return answer;
        }
        if (deadline.hasExpired()) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool BrowserLinkClient::Open(const QString &address, int boundMs)
{
    return Ask({{QStringLiteral("type"), QStringLiteral("open")},
                {QStringLiteral("address"), address}},
               boundMs)
        .has_value();
}

std::optional<QString> BrowserLinkClient::Take(int boundMs)
{
    const std::optional<QJsonObject> answer =
        Ask({{QStringLiteral("type"), QStringLiteral("take")}}, boundMs);
    if (!answer) {
        return std::nullopt;
    }
    const QString address = answer->value(u"address").toString();
    const QUrl url(address);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https")) {
        return std::nullopt;
    }
    return address;
}

} // namespace varnatel::link
