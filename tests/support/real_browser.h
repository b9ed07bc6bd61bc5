#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

namespace varnatel::xtest {

// A test program that uses these runs in a network namespace with only the loopback interface
// (loopback_network.h); their Start functions fail when it could not be made.

/// A small web server on 127.0.0.1 (logging_server.py, on Python's http.server) that writes
/// down the target of each request exactly as the request line gives it ("/s/a%2fb.jpg?x=%zz"),
/// byte for byte, and answers every GET with a small page that no cache keeps and that asks for
/// no favicon, so that each opening of an address makes exactly one request. It runs on a free
/// port of its own choosing and dies with the test program; what it says on its standard error
/// goes to the test's.
///
/// Example:
///     LoggingWebServer server;
///     QVERIFY2(server.Start(20000).isEmpty(), "no server");
///     RunTool("xdg-open", {server.Origin() + "/s/img007.jpg"}, environment, 20000);
///     server.NextTarget("/s/", 20000); // "/s/img007.jpg"
class LoggingWebServer
{
public:
    LoggingWebServer() = default;
    ~LoggingWebServer();
    LoggingWebServer(const LoggingWebServer &) = delete;
    LoggingWebServer &operator=(const LoggingWebServer &) = delete;

    /// Starts the server and waits until it listens. Returns an empty text on success,
    /// otherwise what went wrong.
    QString Start(int timeoutMs);
    /// Stops the server by its process id. Safe to call more than once.
    void Stop();

    /// The port it listens on; 0 before Start.
    quint16 Port() const { return m_port; }
    /// "http://127.0.0.1:PORT".
    QString Origin() const;

    /// Every request target received so far, in order.
    QList<QByteArray> Targets();
    /// The first target that starts with prefix among those received since the last one this
    /// returned, waiting for it up to timeoutMs; nothing when none came. Targets that do not
    /// start with prefix are passed over.
    std::optional<QByteArray> NextTarget(const QByteArray &prefix, int timeoutMs);

private:
    void ReadTargets();

    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_pending;
    QList<QByteArray> m_targets;
    qsizetype m_taken = 0;
};

/// Debian's Chromium with a profile of its own, made the default web browser of the real
/// `xdg-open` as a user does it: a desktop entry in a private XDG_DATA_HOME and a
/// mimeapps.list in a private XDG_CONFIG_HOME that names it for http and https.
/// XDG_CURRENT_DESKTOP=X-Generic sends `xdg-open` down its generic path, which reads those.
///
/// The generic `xdg-open` runs the browser in the foreground and waits for it, so Start runs
/// the browser once (with about:blank and a DevTools port); each later `xdg-open` starts a
/// Chromium that hands its address to that one and ends. Run as root, Chromium gets
/// --no-sandbox. The browser is stopped by its process id and dies with the test program.
/// The browser link's tests add their extension (extraArguments) and the host's manifest in
/// the profile's NativeMessagingHosts folder (UserDataDir) before Start.
///
/// Example:
///     RealBrowser browser;
///     QVERIFY2(browser.Start(display.Environment(), 60000).isEmpty(), "no browser");
///     const QProcessEnvironment environment = browser.Environment(display.Environment());
///     RunTool("xdg-open", {"http://127.0.0.1:8000/a.jpg"}, environment, 30000);
class RealBrowser
{
public:
    /// The programs a real browser needs that are not installed (chromium, xdg-open, xdg-mime,
    /// python3 for the server).
    static QStringList MissingPrograms();

    /// extraArguments go to every start of Chromium, e.g. {"--load-extension=DIR"}.
    explicit RealBrowser(const QStringList &extraArguments = {});
    ~RealBrowser();
    RealBrowser(const RealBrowser &) = delete;
    RealBrowser &operator=(const RealBrowser &) = delete;

    /// Writes the desktop entry and mimeapps.list, starts Chromium on the display that
    /// displayEnvironment names and waits until its DevTools port is open. Returns an empty
    /// text on success, otherwise what went wrong.
    QString Start(const QProcessEnvironment &displayEnvironment, int timeoutMs);
    /// Stops Chromium by its process id, SIGTERM first as a close of its window. Safe to call
    /// more than once.
    void Stop();
    /// The end of what Chromium wrote to its standard output and error, for a failure's message.
    QString LogTail() const;

    /// base with what makes this browser the default for `xdg-open`: XDG_DATA_HOME,
    /// XDG_CONFIG_HOME and XDG_CURRENT_DESKTOP set, BROWSER removed.
    QProcessEnvironment Environment(const QProcessEnvironment &base) const;
    /// Writes a mimeapps.list naming this browser for http and https into configFolder, for a
    /// program that keeps its own XDG_CONFIG_HOME. Returns whether it was written.
    bool MakeDefaultIn(const QString &configFolder) const;

    /// The browser's profile folder (--user-data-dir).
    QString UserDataDir() const;
    /// The DevTools port (http://127.0.0.1:PORT/json/list lists the open tabs); 0 before Start.
    quint16 DebuggingPort() const { return m_debuggingPort; }

private:
    QString Folder(const QString &name) const;
    bool WriteFiles();

    QStringList m_extraArguments;
    QTemporaryDir m_folder;
    QProcess m_browser;
    quint16 m_debuggingPort = 0;
};

} // namespace varnatel::xtest
