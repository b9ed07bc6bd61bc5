#pragma once

#include "browser_launch.h"
#include "sys_application.h"
#include "web_address.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <memory>

namespace varnatel {

class PageSearch;
struct LocalFollowUp;
namespace link {
class LinkVerdict;
}

/// The application services of the Tovrane system components.
/// - ProfilePath: "<user's configuration folder>/Tovrane/<product name>.ini", the
///   configuration folder being QStandardPaths::GenericConfigLocation ($XDG_CONFIG_HOME,
///   ~/.config by default), so the same absolute path in every run.
/// - OpenAddress: hands an http or https address as the user wrote it (see WebAddress) to the
///   browser with Varnatel's link that was used last, into Varnatel's tab (see
///   link::BrowserLinkClient), or where no host takes it within the bound to `xdg-open` (see
///   BrowserLaunch); anything else is refused with ComponentError kInvalidArgument. How the
///   hand-off ends is watched without waiting: the browser's verdict (the tab took the
///   address, or the browser refused it) or the end of `xdg-open` ends it for
///   WhenLastOpenEnds, and a refusal or a failure goes to SetOpenFailureReceiver. The
///   browser's window takes the focus with the tab unless the open comes from Varnatel's own
///   window (the application is active): then only the tab becomes active, so that the next
///   key pressed in Varnatel's window steps again.
/// - TakeBrowserAddress: the address of the active tab of the browser with the link that was
///   used last, asked within link::BrowserLinkClient::kTakeMilliseconds.
/// - LinkedBrowsers: the browsers whose link's host has its socket in the runtime folder.
/// - FindPresentPage: asks the web servers with HEAD requests through the HTTP client's plugin
///   beside the component library, loaded at the first search (see PageSearch).
///
/// Example:
///     TovraneApplication application;
///     application.Init(code, app, nullText, flag, emptyText, outValue);
///     QString path = application.ProfilePath(); // ~/.config/Tovrane/Varnatel.ini
class TovraneApplication : public SysApplication
{
public:
    TovraneApplication();
    ~TovraneApplication() override;

    std::unique_ptr<SysProfile> Profile() override;

    /// Checks the component code (ComponentError kInvalidArgument unless it is 20 decimal
    /// digits) and keeps the product name, which names the settings file. The null text, the
    /// flag and the empty text are not used; outValue is set to true.
    void Init(QString &componentCode, ApplicationObject &application, QString &nullText, bool &flag,
              QString &emptyText, QVariant &outValue) override;

    /// Hands the http or https address on as written (see WebAddress): to the browser with
    /// Varnatel's link that was used last, which may hold the caller up for
    /// link::BrowserLinkClient::kOpenMilliseconds at most, until its host has the request;
    /// where no host has it by then, to a new `xdg-open` as its one argument, without waiting
    /// for it to end. Throws ComponentError kInvalidArgument for an address that is refused
    /// before anything starts: "Only http and https addresses can be opened." for any other
    /// scheme, "This address is not valid: there is a blank in its host." for an http or https
    /// address that cannot be one ("http://exa mple.com/"; NotValidSentence), "This address is
    /// too long to open: 140,000 bytes, and at most 131,071 can be handed to the browser." for
    /// one longer than an argument may be (BrowserLaunch::kMaxArgumentBytes). Throws
    /// kCannotCreateComponent, "The browser could not be started: xdg-open was not found. Is a
    /// default web browser set?", when it cannot be started at all. A non-zero exit status or a
    /// crash of `xdg-open` reaches the receiver of SetOpenFailureReceiver later, with the last line
    /// it wrote to its standard error, as "The browser could not be started: xdg-open ended with
    /// status 3, saying “xdg-open: no method available for opening 'https://example.com/'”. Is a
    /// default web browser set?"
    void OpenAddress(QString address) override;

    void SetOpenFailureReceiver(std::function<void(const QString &reason)> receiver) override;

    void WhenLastOpenEnds(std::function<void(const QString &failure)> receiver) override;

    /// Asks the browser with Varnatel's link that was used last for its active tab's address;
    /// an empty text when none answers within the bound. Throws ComponentError kInvalidArgument
    /// when it answers without one: "The browser's active tab shows no web page.", or "The
    /// address of the browser's active tab is too long to take: 2,097,153 bytes, and at most
    /// 131,071 can be opened."
    QString TakeBrowserAddress() override;

    QStringList LinkedBrowsers() override;

    /// The absolute path of the settings file. Throws ComponentError before Init, or when the
    /// user's configuration folder is unknown.
    QString ProfilePath() override;

    /// See SysApplication::FindPresentPage and PageSearch. The requests' user agent begins with
    /// the product name and version of Init's application object ("Varnatel/1.0"). Throws
    /// ComponentError before Init.
    void FindPresentPage(QStringList candidates, std::function<void(int candidate)> asking,
                         std::function<void(const PageSearchResult &result)> done) override;

    void CancelPageSearch() override;

    /// The address that OpenAddress hands on for the text (see WebAddress); throws
    /// ComponentError kInvalidArgument with the refusal OpenAddress gives for a text it does
    /// not open.
    /// Example: AddressToOpen(" HTTP://x.org/%7e ") is "http://x.org/%7e".
    static QString AddressToOpen(const QString &text);

    /// The sentence that says what is wrong with an address that is not valid, e.g. "This
    /// address is not valid: its port is no number."
    static QString NotValidSentence(WebAddress::Problem problem);

    /// The sentences that report a failed hand-off with the step to take, e.g. "The browser
    /// could not be started: xdg-open was not found. Is a default web browser set?"
    static QString BrowserFailure(const QString &reason);

    /// The sentence that reports the browser's verdict on an open through the link; empty when
    /// the browser took the address (or said nothing).
    /// Example: VerdictFailure({{"ok", false}, {"error", "invalid"}})
    ///          // "The browser refused this address: by its own rules it is not valid."
    static QString VerdictFailure(const QJsonObject &verdict);

    /// How long the browser's verdict on an open through the link is waited for.
    static constexpr int kVerdictMilliseconds = 3000;

private:
    void WatchVerdict(std::unique_ptr<LocalFollowUp> followUp);

    QString m_productName;
    std::unique_ptr<PageSearch> m_pageSearch;
    BrowserLaunch m_launch;
    /// Whether the last address went to a browser through the link rather than to xdg-open.
    bool m_lastOpenedByLink = false;
    std::function<void(const QString &reason)> m_openFailureReceiver;
    /// Holds the watches of the link's verdicts; the last open's stays once told.
    QObject m_verdicts;
    QPointer<link::LinkVerdict> m_lastVerdict;
};

} // namespace varnatel
