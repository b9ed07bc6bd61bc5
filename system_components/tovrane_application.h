#pragma once

#include "browser_launch.h"
#include "sys_application.h"

#include <memory>

namespace varnatel {

class PageSearch;

/// The application services of the Tovrane system components.
/// - ProfilePath: "<user's configuration folder>/Tovrane/<product name>.ini", the
///   configuration folder being QStandardPaths::GenericConfigLocation ($XDG_CONFIG_HOME,
///   ~/.config by default), so the same absolute path in every run.
/// - OpenAddress: hands an http or https address as the user wrote it (see WebAddress) to the
///   browser with Varnatel's link that was active last, into Varnatel's tab (see
///   link::BrowserLinkClient), or where none answers to `xdg-open` (see BrowserLaunch); anything
///   else is refused with ComponentError kInvalidArgument. How an `xdg-open` ends is watched
///   without waiting: a failure goes to SetOpenFailureReceiver.
/// - TakeBrowserAddress: the address of the active tab of the browser with the link that was
///   used last, asked within link::BrowserLinkClient::kTakeMilliseconds.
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
    /// Varnatel's link that was active last, which may hold the caller up for
    /// link::BrowserLinkClient::kOpenMilliseconds at most; where none says it took the address,
    /// to a new `xdg-open` as its one argument, without waiting for it to end. Throws
    /// ComponentError kInvalidArgument for an address that is refused before anything starts: "Only http and https addresses can be opened."
    /// for any other scheme, "This address is not valid." for an http or https address that
    /// cannot be one ("http://exa mple.com/"), "This address is too long to open: 140,000
    /// bytes, and at most 131,071 can be handed to the browser." for one longer than an
    /// argument may be (BrowserLaunch::kMaxArgumentBytes). Throws kCannotCreateComponent, "The
    /// browser could not be started: xdg-open was not found. Is a default web browser set?", when
    /// it cannot be started at all. A non-zero exit status or a crash of `xdg-open` reaches the
    /// receiver of SetOpenFailureReceiver later, with the last line it wrote to its standard
    /// error, as "The browser could not be started: xdg-open ended with status 3, saying
    /// “xdg-open: no method available for opening 'https://example.com/'”. Is a default web
    /// browser set?"
    void OpenAddress(QString address) override;

    void SetOpenFailureReceiver(std::function<void(const QString &reason)> receiver) override;

    void WhenLastOpenEnds(std::function<void(const QString &failure)> receiver) override;

    /// Asks the browser with Varnatel's link that was used last for its active tab's address;
    /// an empty text when none answers within the bound or its tab shows no web page.
    QString TakeBrowserAddress() override;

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

    /// The sentences that report a failed hand-off with the step to take, e.g. "The browser
    /// could not be started: xdg-open was not found. Is a default web browser set?"
    static QString BrowserFailure(const QString &reason);

private:
    QString m_productName;
    std::unique_ptr<PageSearch> m_pageSearch;
    BrowserLaunch m_launch;
    /// Whether the last address went to a browser through the link rather than to xdg-open.
    bool m_lastOpenedByLink = false;
};

} // namespace varnatel
