#include "tovrane_application.h"

#include "application_object.h"
#include "component_code.h"
#include "component_error.h"
#include "link_client.h"
#include "link_messages.h"
#include "link_sockets.h"
#include "runtime_folder.h"
#include "page_search.h"
#include "tovrane_profile.h"
#include "web_address.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QStandardPaths>

namespace varnatel {

// What travels through the link and what xdg-open takes are the same addresses.
static_assert(link::kMaxLinkAddressBytes == BrowserLaunch::kMaxArgumentBytes - 1);

namespace {

const QString kMakerFolder = QStringLiteral("Tovrane");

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

QString TovraneApplication::NotValidSentence(WebAddress::Problem problem)
{
    using Problem = WebAddress::Problem;
    const char *sentence = QT_TRANSLATE_NOOP("varnatel::TovraneApplication",
                                             "This address is not valid.");
    switch (problem) {
    case Problem::NoSlashes:
        sentence = QT_TRANSLATE_NOOP("varnatel::TovraneApplication",
                                     "This address is not valid: “http:” or “https:” must be "
                                     "followed by “//”.");
        break;
    case Problem::ControlCharacter:
        sentence = QT_TRANSLATE_NOOP("varnatel::TovraneApplication",
                                     "This address is not valid: it holds a control character "
                                     "(a tab, a line break or the like).");
        break;
    case Problem::NoHost:
        sentence = QT_TRANSLATE_NOOP("varnatel::TovraneApplication",
                                     "This address is not valid: it names no host.");
        break;
    case Problem::BlankInHost:
        sentence = QT_TRANSLATE_NOOP("varnatel::TovraneApplication",
                                     "This address is not valid: there is a blank in its host.");
        break;
    case Problem::PortNotNumber:
        sentence = QT_TRANSLATE_NOOP("varnatel::TovraneApplication",
                                     "This address is not valid: its port is no number.");
        break;
    case Problem::PortTooLarge:
        sentence = QT_TRANSLATE_NOOP("varnatel::TovraneApplication",
                                     "This address is not valid: its port is above 65535.");
        break;
    case Problem::SeveralAtSigns:
        sentence = QT_TRANSLATE_NOOP("varnatel::TovraneApplication",
                                     "This address is not valid: it has more than one “@” "
                                     "before its host.");
        break;
    case Problem::BadIPv4:
        sentence = QT_TRANSLATE_NOOP("varnatel::TovraneApplication",
                                     "This address is not valid: its host ends in a number, so "
                                     "it must be an IPv4 address (at most four numbers, each "
                                     "up to 255), and it is none.");
        break;
    case Problem::IPv6Zone:
        sentence = QT_TRANSLATE_NOOP("varnatel::TovraneApplication",
                                     "This address is not valid: its IPv6 host names a zone, "
                                     "which browsers do not open.");
        break;
    case Problem::BadIPv6:
        sentence = QT_TRANSLATE_NOOP("varnatel::TovraneApplication",
                                     "This address is not valid: its host is no IPv6 address "
                                     "(which goes in square brackets).");
        break;
    case Problem::BadHostName:
        sentence = QT_TRANSLATE_NOOP("varnatel::TovraneApplication",
                                     "This address is not valid: its host name is none (an "
                                     "empty part, a hyphen in front, a character no host "
                                     "takes).");
        break;
    case Problem::None:
        break;
    }
    return QCoreApplication::translate("varnatel::TovraneApplication", sentence);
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
        throw ComponentError(ComponentError::kInvalidArgument, NotValidSentence(web.problem));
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
    // A browser with Varnatel's link loads it into Varnatel's tab; without one, xdg-open. A step
    // from Varnatel's own window leaves the keyboard there; one from outside (a shortcut, the
    // command line) brings the browser's window to the front, as xdg-open does.
    const bool fromOwnWindow = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) &&
                               QGuiApplication::applicationState() == Qt::ApplicationActive;
    link::LinkDelivery delivery = link::BrowserLinkClient::Open(web, !fromOwnWindow);
    m_lastOpenedByLink = delivery.delivered;
    if (m_lastOpenedByLink) {
        WatchVerdict(std::move(delivery.followUp));
        return;
    }
    if (const QString failure = m_launch.Start(web.toUtf8()); !failure.isEmpty()) {
        throw ComponentError(ComponentError::kCannotCreateComponent, BrowserFailure(failure));
    }
}

void TovraneApplication::WatchVerdict(std::unique_ptr<LocalFollowUp> followUp)
{
    // The watch before goes once it has told; a refusal that comes later still reaches the
    // failure receiver.
    if (m_lastVerdict && m_lastVerdict->Told()) {
        m_lastVerdict->deleteLater();
    }
    auto *verdict = new link::LinkVerdict(std::move(*followUp), kVerdictMilliseconds, &m_verdicts);
    QObject::connect(verdict, &link::LinkVerdict::Decided, verdict,
                     [this, verdict](const QJsonObject &told) {
                         if (const QString failure = VerdictFailure(told);
                             !failure.isEmpty() && m_openFailureReceiver) {
                             m_openFailureReceiver(failure);
                         }
                         if (verdict != m_lastVerdict) {
                             verdict->deleteLater();
                         }
                     });
    m_lastVerdict = verdict;
}

QString TovraneApplication::VerdictFailure(const QJsonObject &verdict)
{
    if (verdict.isEmpty() || verdict.value(u"ok").toBool()) {
        return {};
    }
    const QString error = verdict.value(u"error").toString();
    if (error == QLatin1String(link::errors::kInvalid)) {
        return QCoreApplication::translate(
            "varnatel::TovraneApplication", "The browser refused this address: by its own rules it is not valid.");
    }
    if (error == QLatin1String(link::errors::kGone)) {
        return QCoreApplication::translate(
            "varnatel::TovraneApplication", "The browser closed before it could open this address.");
    }
    const QString detail = verdict.value(u"detail").toString();
    return detail.isEmpty()
               ? QCoreApplication::translate("varnatel::TovraneApplication", "The browser did not open this address.")
               : QCoreApplication::translate("varnatel::TovraneApplication",
                                             "The browser did not open this address: %1")
                     .arg(detail);
}

void TovraneApplication::SetOpenFailureReceiver(std::function<void(const QString &)> receiver)
{
    m_openFailureReceiver = [receiver](const QString &reason) {
        if (receiver) {
            receiver(reason);
        }
    };
    m_launch.SetFailureReceiver([receiver = std::move(receiver)](const QString &reason) {
        if (receiver) {
            receiver(BrowserFailure(reason));
        }
    });
}

void TovraneApplication::WhenLastOpenEnds(std::function<void(const QString &)> receiver)
{
    // The link has handed the address to a running browser: its verdict ends the hand-off,
    // and an earlier xdg-open's end says nothing about this open.
    if (m_lastOpenedByLink) {
        if (!m_lastVerdict || m_lastVerdict->Told()) {
            receiver(m_lastVerdict ? VerdictFailure(m_lastVerdict->Verdict()) : QString());
            return;
        }
        QObject::connect(m_lastVerdict, &link::LinkVerdict::Decided, m_lastVerdict,
                         [receiver = std::move(receiver)](const QJsonObject &told) {
                             receiver(VerdictFailure(told));
                         });
        return;
    }
    m_launch.WhenLastEnds([receiver = std::move(receiver)](const QString &failure) {
        receiver(failure.isEmpty() ? failure : BrowserFailure(failure));
    });
}

QString TovraneApplication::TakeBrowserAddress()
{
    const link::LinkTake taken = link::BrowserLinkClient::Take();
    if (!taken.answered || !taken.address.isEmpty()) {
        return taken.address;
    }
    QString reason;
    if (taken.error == QLatin1String(link::errors::kTooLong)) {
        reason = QCoreApplication::translate("varnatel::TovraneApplication",
                                             "The address of the browser's active tab is too "
                                             "long to take: %L1 bytes, and at most %L2 can be "
                                             "opened.")
                     .arg(taken.bytes)
                     .arg(link::kMaxLinkAddressBytes);
    } else if (taken.error == QLatin1String(link::errors::kNoWebPage)) {
        reason = QCoreApplication::translate("varnatel::TovraneApplication",
                                             "The browser's active tab shows no web page.");
    } else if (taken.error == QLatin1String(link::errors::kNoAnswer)) {
        reason = QCoreApplication::translate("varnatel::TovraneApplication",
                                             "The browser did not give the address of its active "
                                             "tab in time; try again.");
    } else {
        reason = QCoreApplication::translate(
            "varnatel::TovraneApplication", "The browser did not give the address of its active tab.");
    }
    throw ComponentError(ComponentError::kInvalidArgument, reason);
}

QStringList TovraneApplication::LinkedBrowsers()
{
    const QString folder = RuntimeFolder::ForThisUser().path;
    return folder.isEmpty() ? QStringList() : link::LinkedBrowsers(folder);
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
