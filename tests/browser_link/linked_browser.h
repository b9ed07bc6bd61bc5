#pragma once

#include "real_browser.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

namespace varnatel::linktest {

/// Debian's Chromium or Firefox ESR on a test display with a private profile that knows
/// Varnatel's browser link, and a port to list its tabs through:
/// - Chromium: the test support's RealBrowser with the host manifest in the profile's
///   NativeMessagingHosts folder and the built extension loaded with --load-extension, tabs
///   listed by DevTools (page_tabs.py);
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

    /// The addresses of the browser's tabs, in the DevTools list's order.
    QStringList PageAddresses() const;
    /// The hosts' sockets in the runtime folder.
    QStringList HostSockets() const;

private:
    QString StartChromium(QProcessEnvironment environment);
    QString StartFirefox(QProcessEnvironment environment);
    QString WriteFirefoxProfile(QStringList &arguments);

    Kind m_kind;
    std::optional<xtest::RealBrowser> m_chromium;
    QTemporaryDir m_firefoxProfile;
    QProcess m_firefox;
    QString m_runtimeFolder;
    QString m_devToolsPort;
};

} // namespace varnatel::linktest
