#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace varnatel::testing {

/// A run of tests/support/series_server.py (a web server on 127.0.0.1 with a numbered series
/// that has gaps): its ports and the events it logged, one JSON object each ("request",
/// "closed", "body cut"). It ends with its owner, or with the test program, whatever ends it.
///
/// Example:
///     SeriesServer server;
///     QVERIFY(server.Start(python, {}));
///     const QString page = QStringLiteral("http://127.0.0.1:%1/series/img007.jpg")
///                              .arg(server.Port(QStringLiteral("http")));
///     server.EventsSince(0, QStringLiteral("request")); // what it was asked, in order
class SeriesServer
{
public:
    SeriesServer() = default;
    ~SeriesServer();
    SeriesServer(const SeriesServer &) = delete;
    SeriesServer &operator=(const SeriesServer &) = delete;

    /// Starts the server with its arguments ("--tls NAME CERTIFICATE KEY", "--proxy") and
    /// waits for its ports; false when it did not start.
    bool Start(const QString &python, const QStringList &arguments);

    /// The port of the listener ("http", a TLS listener's name, "proxy").
    int Port(const QString &listener) const { return m_ports.value(listener).toInt(); }

    /// Every event logged so far, in order.
    const QList<QJsonObject> &Events();

    /// The events of the kind logged from the index `from` of Events() on.
    QList<QJsonObject> EventsSince(qsizetype from, const QString &kind);

    /// Whether the server logged that the connection ended.
    bool Closed(int connection);

private:
    QProcess m_process;
    QJsonObject m_ports;
    QList<QJsonObject> m_events;
};

} // namespace varnatel::testing
