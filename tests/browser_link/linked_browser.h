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

/// Debian's Chromium or Firefox ESR on a test display with a private profile that knows
/// Varnatel's browser link, and a port to list its tabs through:
/// - Chromium: the host manifest in the profile's NativeMessagingHosts folder, the built
///   extension loaded with --load-extension, tabs listed by DevTools (page_tabs.py);
/// - Firefox: the host manifest in $HOME/.mozilla/native-messaging-hosts ($HOME being the
///   profile), the built extension packed into the profile's extensions folder as an unsigned
///   add-on (allowed by xpinstall.signatures.required false in user.js), tabs listed by
///   WebDriver BiDi (firefox_tabs.py).
/// Both manifests point at the built host. The browser runs in the given environment, whose
/// XDG_RUNTIME_DIR is where the host puts its socket for Varnatel.
///
/// Example:
///     LinkedBrowser browser(LinkedBrowser::Kind::Chromium);
///     if (const QString error = browser.Start(environment, runtimeFolder); !error.isEmpty())
///         QFAIL(qPrintable(error));
///     browser.PageAddresses(); // {"about:blank", "http://127.0.0.1:41234/series/img002.html"}
class LinkedBrowser
{
public:
    enum class Kind
    {
        Chromium,
        Firefox,
    };

    explicit LinkedBrowser(Kind kind) : m_kind(kind) {}
    ~LinkedBrowser();

    /// The browser's program: "chromium" or "firefox-esr".
    QString Program() const;
    /// The class of its windows, for xdotool.
    QString WindowClass() const;
    /// Whether the browser is installed.
    bool Installed() const;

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
    QString WriteChromiumProfile(QStringList &arguments) const;
    QString WriteFirefoxProfile(QStringList &arguments);

    Kind m_kind;
    QTemporaryDir m_profile;
    QProcess m_process;
    QString m_runtimeFolder;
    QString m_devToolsPort;
};

} // namespace varnatel::linktest
