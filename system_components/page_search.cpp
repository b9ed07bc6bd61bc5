#include "page_search.h"

#include "component_error.h"
#include "http_probe.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>
#include <QTimer>
#include <algorithm>
#include <dlfcn.h>

namespace varnatel {

namespace {

/// The folder of the library this code is linked into: the component library's folder.
QString OwnFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&OwnFolder), &info) == 0 || !info.dli_fname) {
        return {};
    }
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

/// The HTTP client's plugin beside the component library, loaded at the first call and kept
/// until the program ends; null with `failure` saying why when it cannot be loaded.
HttpProbeLibrary *HttpClient(QString &failure)
{
    static HttpProbeLibrary *client = nullptr;
    if (client) {
        return client;
    }
    const QString path = OwnFolder() + u'/' + QStringLiteral(VARNATEL_HTTP_CLIENT_FILE);
    if (!QFileInfo(path).isFile()) {
        failure = QStringLiteral("%1 was not found").arg(path);
        return nullptr;
    }
    QPluginLoader loader(path);
    const QString iid = loader.metaData().value(QLatin1String("IID")).toString();
    if (iid != QLatin1String(VARNATEL_HTTP_PROBE_IID)) {
        failure = QStringLiteral("%1 offers \"%2\", not %3")
                      .arg(path, iid, QLatin1String(VARNATEL_HTTP_PROBE_IID));
        return nullptr;
    }
    client = qobject_cast<HttpProbeLibrary *>(loader.instance());
    if (!client) {
        failure = loader.errorString();
    }
    return client;
}

bool IsMissing(int status)
{
    return status == 404 || status == 410;
}

QString SearchTooLong()
{
    return QCoreApplication::translate("varnatel::PageSearch",
                                       "The search took longer than 10 seconds.");
}

QString Reason(const HttpAnswer &answer, bool cutBySearchBound)
{
    switch (answer.kind) {
    case HttpAnswer::Kind::Final:
        break;
    case HttpAnswer::Kind::TimedOut:
        return cutBySearchBound
                   ? SearchTooLong()
                   : QCoreApplication::translate("varnatel::PageSearch",
                                                 "The server did not answer within 2 seconds.");
    case HttpAnswer::Kind::TooManyRedirects:
        return QCoreApplication::translate("varnatel::PageSearch",
                                           "The server redirected more than 5 times.");
    case HttpAnswer::Kind::NameNotFound:
        return QCoreApplication::translate("varnatel::PageSearch",
                                           "The server's name was not found.");
    case HttpAnswer::Kind::NotReached:
        return QCoreApplication::translate("varnatel::PageSearch",
                                           "The server could not be reached.");
    case HttpAnswer::Kind::NotTrusted:
        return QCoreApplication::translate("varnatel::PageSearch",
                                           "The server's certificate is not trusted.");
    case HttpAnswer::Kind::Failed:
        break;
    }
    return QCoreApplication::translate("varnatel::PageSearch", "The page could not be checked: %1")
        .arg(answer.detail);
}

} // namespace

PageSearch::PageSearch(QByteArray product, Judge judge)
    : m_product(std::move(product)), m_judge(std::move(judge))
{
}

PageSearch::~PageSearch() = default;

void PageSearch::Start(QStringList candidates, Asking asking, Done done)
{
    if (candidates.isEmpty() || candidates.size() > SysApplication::kMaxPageCandidates) {
        throw ComponentError(ComponentError::kInvalidArgument,
                             QStringLiteral("A page search takes 1 to %1 addresses, not %2.")
                                 .arg(SysApplication::kMaxPageCandidates)
                                 .arg(candidates.size()));
    }
    Cancel();
    m_candidates = std::move(candidates);
    m_candidate = 0;
    m_deadline = QDeadlineTimer(kSearchBound);
    m_asking = std::move(asking);
    m_done = std::move(done);
    m_steps = std::make_unique<QObject>();
    QTimer::singleShot(0, m_steps.get(), [this] { Begin(); });
}

void PageSearch::Cancel()
{
    m_steps.reset();
    m_probe.reset();
    m_asking = nullptr;
    m_done = nullptr;
}

void PageSearch::Begin()
{
    QString failure;
    HttpProbeLibrary *client = HttpClient(failure);
    if (client) {
        m_probe = client->CreateProbe(m_product);
        if (!m_probe) {
            failure = QStringLiteral("the HTTP client did not start");
        }
    }
    if (!m_probe) {
        Finish(PageSearchResult::Outcome::Stopped,
               QCoreApplication::translate("varnatel::PageSearch", "Pages cannot be checked: %1")
                   .arg(failure));
        return;
    }
    AskNext();
}

void PageSearch::AskNext()
{
    const auto remaining = std::chrono::milliseconds(m_deadline.remainingTime());
    if (m_deadline.hasExpired()) {
        Finish(PageSearchResult::Outcome::Stopped, SearchTooLong());
        return;
    }
    QByteArray address;
    try {
        address = m_judge(m_candidates.at(m_candidate));
    } catch (const ComponentError &refusal) {
        Finish(PageSearchResult::Outcome::Stopped, refusal.description());
        return;
    }
    const bool cut = remaining < kAddressBound;
    m_probe->Ask(address, std::min(remaining, kAddressBound),
                 [this, cut](const HttpAnswer &answer) { Answered(answer, cut); });
    // Told last: the receiver may cancel or start another search.
    const Asking asking = m_asking;
    if (asking) {
        asking(m_candidate);
    }
}

void PageSearch::Answered(const HttpAnswer &answer, bool cutBySearchBound)
{
    if (answer.kind != HttpAnswer::Kind::Final) {
        Finish(PageSearchResult::Outcome::Stopped, Reason(answer, cutBySearchBound));
    } else if (!IsMissing(answer.status)) {
        Finish(PageSearchResult::Outcome::Present);
    } else if (m_candidate + 1 == m_candidates.size()) {
        Finish(PageSearchResult::Outcome::AllMissing);
    } else {
        ++m_candidate;
        AskNext();
    }
}

void PageSearch::Finish(PageSearchResult::Outcome outcome, const QString &reason)
{
    const PageSearchResult result{outcome, m_candidate, reason};
    const Done done = std::move(m_done);
    Cancel();
    // Told last: the receiver may start another search.
    if (done) {
        done(result);
    }
}

} // namespace varnatel
