#pragma once

#include "sys_application.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

namespace varnatel {

class HttpProbe;
struct HttpAnswer;

/// The page search of TovraneApplication::FindPresentPage: asks about the candidates one
/// after another through an HttpProbe and decides from its answers. 404 and 410 are missing;
/// any other final answer is there; anything else stops the search at that candidate. Each
/// candidate has kAddressBound, the search kSearchBound in all (the HTTP client's loading
/// included). The HTTP client is a plugin beside the component library, loaded when the first
/// search starts (HttpProbeLibrary); a client that cannot be loaded stops the search at the
/// first candidate, with the reason.
///
/// All the search's work runs from the event loop; a new Start or a Cancel drops the running
/// search with its probe, its connections and its receivers, so none of them is called after.
///
/// Example:
///     PageSearch search("Varnatel/1.0", judge);
///     search.Start(candidates, [](int i) { /* asking about i */ },
///                  [](const PageSearchResult &result) { /* result.candidate */ });
class PageSearch
{
public:
    using Asking = std::function<void(int candidate)>;
    using Done = std::function<void(const PageSearchResult &result)>;
    /// Gives the bytes to hand to the server for a candidate, exactly what would be opened;
    /// throws ComponentError with the refusal when the candidate would not be opened.
    using Judge = std::function<QByteArray(const QString &candidate)>;

    static constexpr std::chrono::milliseconds kAddressBound{2000};
    static constexpr std::chrono::milliseconds kSearchBound{10000};

    PageSearch(QByteArray product, Judge judge);
    ~PageSearch();

    /// See SysApplication::FindPresentPage.
    void Start(QStringList candidates, Asking asking, Done done);
    /// See SysApplication::CancelPageSearch.
    void Cancel();

private:
    void Begin();
    void AskNext();
    void Answered(const HttpAnswer &answer, bool cutBySearchBound);
    void Finish(PageSearchResult::Outcome outcome, const QString &reason = {});

    QByteArray m_product;
    Judge m_judge;
    QStringList m_candidates;
    int m_candidate = 0;
    QDeadlineTimer m_deadline;
    Asking m_asking;
    Done m_done;
    std::unique_ptr<HttpProbe> m_probe;
    /// The receiver of the running search's posted steps: replaced at every Start and Cancel,
    /// which drops the steps still pending.
    std::unique_ptr<QObject> m_steps;
};

} // namespace varnatel
