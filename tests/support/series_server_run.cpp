/*
 * Runs the Python series server as a child process and reads its standard output as one JSON
 * object per line. Start has to come first, since it takes the first line as the ports; Events
 * gathers the later lines, and EventsSince and Closed search what it has gathered without waiting
 * for more.
 */
#include "series_server_run.h"

#include <QJsonDocument>
#include <algorithm>
#include <csignal>
#include <sys/prctl.h>

namespace varnatel::testing {

SeriesServer::~SeriesServer()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool SeriesServer::Start(const QString &python, const QStringList &arguments)
{
    // The server goes with the test program, whatever ends it.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(python, QStringList{QStringLiteral(VARNATEL_SERIES_SERVER)} + arguments);
    // A line may come in pieces, so this goes on until one is whole; the 15 seconds count anew for
    // each piece. A first line that is no JSON object leaves the ports empty and gives false.
    while (m_process.waitForReadyRead(15000)) {
        if (m_process.canReadLine()) {
            m_ports = QJsonDocument::fromJson(m_process.readLine()).object();
            return !m_ports.isEmpty();
        }
    }
    return false;
}

const QList<QJsonObject> &SeriesServer::Events()
{
    // A timeout of 0 takes in what has already arrived without blocking, even when no event loop
    // runs.
    m_process.waitForReadyRead(0);
    while (m_process.canReadLine()) {
        m_events << QJsonDocument::fromJson(m_process.readLine()).object();
    }
    return m_events;
}

QList<QJsonObject> SeriesServer::EventsSince(qsizetype from, const QString &kind)
{
    QList<QJsonObject> found;
    const QList<QJsonObject> &events = Events();
    // With three events noted earlier, a `from` of 3 gives only newer ones, or an empty list when
    // none came.
    for (qsizetype i = from; i < events.size(); ++i) {
        if (events.at(i).value(QLatin1String("event")).toString() == kind) {
            found << events.at(i);
        }
    }
    return found;
}

bool SeriesServer::Closed(int connection)
{
    const QList<QJsonObject> closed = EventsSince(0, QStringLiteral("closed"));
    return std::any_of(closed.cbegin(), closed.cend(), [connection](const QJsonObject &event) {
        return event.value(QLatin1String("connection")).toInt() == connection;
    });
}

} // namespace varnatel::testing
