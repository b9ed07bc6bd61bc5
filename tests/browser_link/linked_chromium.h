#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace varnatel::linktest {

/// A web server on 127.0.0.1 that logs the target of every request as the browser sent it
/// (logging_server.py).
///
/// Example:
///     LoggingServer server;
///     if (const QString error = server.Start(); !error.isEmpty()) QFAIL(...);
///     server.Base();      // "http://127.0.0.1:41234"
///     server.Requests();  // {"/series/img002.html", ...}
class LoggingServer
{
public:
    ~LoggingServer();
    QString Start();
    QString Base() const { return m_base; }
    /// Every request target so far, in the order they came.
    QList<QByteArray> Requests();

private:
    QProcess m_process;
    QByteArray m_output;
    QString m_base;
};

/// Debian's Chromium on a test display with a private profile that knows Varnatel's browser
/// link: the host manifest in the profile's NativeMessagingHosts folder (pointing at the built
/// host), the built extension loaded with --load-extension, and a DevTools port to list tabs.
/// The browser runs in the given environment, whose XDG_RUNTIME_DIR is where the host puts its
/// socket for Varnatel.
///
/// Example:
///     LinkedChromium browser;
///     if (const QString error = browser.Start(environment, runtimeFolder); !error.isEmpty())
///         QFAIL(qPrintable(error));
///     browser.PageAddresses(); // {"about:blank", "http://127.0.0.1:41234/series/img002.html"}
class LinkedChromium
{
public:
    ~LinkedChromium();

    /// Whether Debian's chromium is installed.
    static bool Installed();

    /// Starts the browser and waits until its extension has started the host (the host's
    /// socket is in the runtime folder). Returns an empty text, or what went wrong.
    QString Start(const QProcessEnvironment &environment, const QString &runtimeFolder);
    /// Ends the browser as its window's close would (SIGTERM) and waits for it and its host.
    void Stop();
    bool Running() const { return m_process.state() != QProcess::NotRunning; }

    /// The addresses of the browser's tabs, in the DevTools list's order.
    QStringList PageAddresses() const;
    /// The hosts' sockets in the runtime folder.
    QStringList HostSockets() const;

private:
    QTemporaryDir m_profile;
    QProcess m_process;
    QString m_runtimeFolder;
    QString m_devToolsPort;
};

} // namespace varnatel::linktest
