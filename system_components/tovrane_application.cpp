#include "tovrane_application.h"

#include "application_object.h"
#include "component_code.h"
#include "component_error.h"
#include "link_client.h"
#include "page_search.h"
#include "tovrane_profile.h"
#include "web_address.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace varnatel {

namespace {

const QString kMakerFolder = QStringLiteral("Tovrane");

// The name becomes one path component, so a slash, which would point into another folder, and a
// NUL, which would cut the path short in system calls, are refused.
bool IsFileName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(QChar(0));
}

[[noreturn]] void NotInitialised()
{
    throw ComponentError(ComponentError::kInvalidArgument,
                         QStringLiteral("The application component is not initialised."));
}

} // namespace

TovraneApplication::TovraneApplication() = default;

TovraneApplication::~TovraneApplication() = default;

std::unique_ptr<SysProfile> TovraneApplication::Profile()
{
    return std::make_unique<TovraneProfile>();
}

void TovraneApplication::Init(QString &componentCode, ApplicationObject &application, QString &,
                              bool &, QString &, QVariant &outValue)
{
    CheckComponentCode(componentCode);
    if (!IsFileName(application.ProductName)) {
        throw ComponentError(ComponentError::kInvalidArgument,
                             QStringLiteral("The product name cannot name a settings file."));
    }
    m_productName = application.ProductName;
    const QByteArray product = QStringLiteral("%1/%2.%3")
                                   .arg(application.ProductName)
                                   .arg(application.Major)
                                   .arg(application.Minor)
                                   .toUtf8();
    m_pageSearch = std::make_unique<PageSearch>(
        product, [](const QString &candidate) { return AddressToOpen(candidate).toUtf8(); });
    outValue = true;
}

QString TovraneApplication::AddressToOpen(const QString &text)
{
    const WebAddress web = WebAddress::Of(text);
    switch (web.verdict) {
    case WebAddress::Verdict::NotWeb:
        throw ComponentError(
            ComponentError::kInvalidArgument,
            QCoreApplication::translate("varnatel::TovraneApplication",
                                        "Only http and https addresses can be opened."));
    case WebAddress::Verdict::NotValid:
        throw ComponentError(ComponentError::kInvalidArgument,
                             QCoreApplication::translate("varnatel::TovraneApplication",
                                                         "This address is not valid."));
    case WebAddress::Verdict::Opens:
        break;
    }
    // The address goes to the opener as it was written, in UTF-8, whatever the locale.
    const QByteArray argument = web.address.toUtf8();
    if (!BrowserLaunch::FitsOneArgument(argument)) {
        throw ComponentError(
            ComponentError::kInvalidArgument,
            QCoreApplication::translate("varnatel::TovraneApplication",
                                        "This address is too long to open: %L1 bytes, and at "
                                        "most %L2 can be handed to the browser.")
                .arg(argument.size())
                .arg(BrowserLaunch::kMaxArgumentBytes - 1));
    }
    return web.address;
}

void TovraneApplication::OpenAddress(QString address)
{
    const QString web = AddressToOpen(address);
    // A browser with Varnatel's link loads it into Varnatel's tab; without one, xdg-open.
    m_lastOpenedByLink = link::BrowserLinkClient::Open(web);
    if (m_lastOpenedByLink) {
        return;
    }
    if (const QString failure = m_launch.Start(web.toUtf8()); !failure.isEmpty()) {
        throw ComponentError(ComponentError::kCannotCreateComponent, BrowserFailure(failure));
    }
}

void TovraneApplication::SetOpenFailureReceiver(std::function<void(const QString &)> receiver)
{
    // The wrapper is installed even for an empty receiver, hence the test inside: calling an empty
    // std::function throws. It turns the bare reason into the sentence users see.
    m_launch.SetFailureReceiver([receiver = std::move(receiver)](const QString &reason) {
        if (receiver) {
            receiver(BrowserFailure(reason));
        }
    });
}

void TovraneApplication::WhenLastOpenEnds(std::function<void(const QString &)> receiver)
{
    // The link has handed the address to a running browser: there is no opener to wait for,
    // and an earlier xdg-open's end says nothing about this open.
    if (m_lastOpenedByLink) {
        // Runs before this method returns, so whatever the receiver uses must be ready by then.
        receiver(QString());
        return;
    }
    m_launch.WhenLastEnds([receiver = std::move(receiver)](const QString &failure) {
        // Empty text means success and is passed on as it is; BrowserFailure would turn it into a
        // failure sentence.
        receiver(failure.isEmpty() ? failure : BrowserFailure(failure));
    });
}

QString TovraneApplication::TakeBrowserAddress()
{
    return link::BrowserLinkClient::Take().value_or(QString());
}

QString TovraneApplication::BrowserFailure(const QString &reason)
{
    return QCoreApplication::translate("varnatel::TovraneApplication",
                                       "The browser could not be started: %1. Is a default web "
                                       "browser set?")
        .arg(reason);
}

QString TovraneApplication::ProfilePath()
{
    if (m_productName.isEmpty()) {
        NotInitialised();
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!QDir::isAbsolutePath(folder)) {
        throw ComponentError(ComponentError::kCannotCreateComponent,
                             QStringLiteral("The user's configuration folder is unknown."));
    }
    return QDir::cleanPath(folder + u'/' + kMakerFolder + u'/' + m_productName +
                           QStringLiteral(".ini"));
}

void TovraneApplication::FindPresentPage(QStringList candidates, std::function<void(int)> asking,
                                         std::function<void(const PageSearchResult &)> done)
{
    if (!m_pageSearch) {
        NotInitialised();
    }
    m_pageSearch->Start(std::move(candidates), std::move(asking), std::move(done));
}

void TovraneApplication::CancelPageSearch()
{
    if (m_pageSearch) {
        m_pageSearch->Cancel();
    }
}

} // namespace varnatel
