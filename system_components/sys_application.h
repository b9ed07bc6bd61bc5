#pragma once

#include "sys_profile.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace varnatel {

struct ApplicationObject;

/// What a search for the first page that is there (SysApplication::FindPresentPage) found.
/// The candidates before `candidate` were all found missing.
struct PageSearchResult
{
    enum class Outcome
    {
        /// The page of `candidate` is there.
        Present,
        /// Every candidate is missing; `candidate` is the last one.
        AllMissing,
        /// The check of `candidate` ended without a final answer: a network error, no final
        /// answer within its bound or the search's, too many redirects, an address that cannot
        /// be opened. `reason` says which. The caller opens `candidate`, and whatever is wrong
        /// shows there.
        Stopped,
    };

    Outcome outcome = Outcome::Stopped;
    /// An index into the candidates.
    int candidate = 0;
    /// For Stopped, why, as a sentence in the user's language, e.g. "The server did not answer
    /// within 2 seconds."; empty otherwise.
    QString reason;

    /// How many candidates were found missing, from the first on: those before `candidate`,
    /// and for AllMissing `candidate` too.
    int MissingCount() const { return outcome == Outcome::AllMissing ? candidate + 1 : candidate; }
};

/// Application services of the system component library: the settings file, opening a web
/// address, taking the one the browser shows and asking web servers which pages are there. Every operation reports a failure by
/// throwing ComponentError.
class SysApplication
{
public:
    virtual ~SysApplication() = default;

    /// A settings store for one read or write.
    virtual std::unique_ptr<SysProfile> Profile() = 0;

    /// Called once, right after creation, before any other operation.
    virtual void Init(QString &componentCode, ApplicationObject &application, QString &nullText,
                      bool &flag, QString &emptyText, QVariant &outValue) = 0;

    /// Opens the web address for the user to view.
    virtual void OpenAddress(QString address) = 0;

    /// Names whom to tell when an address that OpenAddress accepted could not be opened after
    /// all (the browser ended with an error after OpenAddress had returned). The receiver gets
    /// the reason as a sentence; it is called on the user-interface thread. Components that
    /// learn of no such failures keep this default, which does nothing.
    ///
    /// Example:
    ///     application.SetOpenFailureReceiver([](const QString &reason) { ShowHint(reason); });
    virtual void SetOpenFailureReceiver(std::function<void(const QString &reason)> receiver)
    {
        static_cast<void>(receiver);
    }

    /// Tells the receiver how the hand-off that the last successful OpenAddress started ends:
    /// an empty text once the address has reached the browser, or the reason as a sentence
    /// when it could not be opened after all (the same sentence that the open failure receiver
    /// gets). Called on the user-interface thread, perhaps at once, perhaps never (a hand-off
    /// that runs as long as the browser). Components that learn nothing of hand-offs keep
    /// this default, which tells success at once.
    ///
    /// Example:
    ///     application.OpenAddress(address);
    ///     application.WhenLastOpenEnds([](const QString &failure) { /* "" or the reason */ });
    virtual void WhenLastOpenEnds(std::function<void(const QString &failure)> receiver)
    {
        receiver(QString());
    }

    /// The address of the web page that the user's browser shows, for the address box: an empty
    /// text when no browser answers, or when its page has no http or https address. Called on
    /// the user-interface thread, which it holds up for a short bound at most. Components that
    /// know no browser keep this default, which finds none.
    ///
    /// Example:
    ///     if (const QString address = application.TakeBrowserAddress(); !address.isEmpty())
    ///         box.setText(address);
    virtual QString TakeBrowserAddress() { return {}; }

    /// The identity of the settings file, the same in every run.
    virtual QString ProfilePath() = 0;

    /// The most candidates one page search asks about.
    static constexpr int kMaxPageCandidates = 10;

    /// Asks the web servers about the candidates, one after another, until one of them is
    /// there, and tells `done` which (see PageSearchResult). A candidate is missing when the
    /// server's final answer is 404 or 410; any other final answer (after at most 5 redirects,
    /// within 2 s for the candidate in all) means it is there. A network error, or no final
    /// answer within those 2 s, ends the search at that candidate (Stopped); so does the
    /// search's own bound of 10 s in all. Each candidate is judged and handed over as
    /// OpenAddress would open it, so what is asked about is what would be opened; the search
    /// itself opens nothing.
    ///
    /// Returns at once; `asking` gets the index of each candidate as its check starts, and
    /// `done` gets the result once. Both are called from the event loop on the user-interface
    /// thread, never inside this call or CancelPageSearch. One search runs at a time: a new
    /// one cancels the one running. Throws ComponentError kInvalidArgument for no candidates
    /// or more than kMaxPageCandidates, and then nothing changes.
    ///
    /// Example (NEXT with skipping, the step N apart; the window writes the box once):
    ///     application.FindPresentPage(
    ///         {"http://x.org/img012.jpg", "http://x.org/img013.jpg", "http://x.org/img014.jpg"},
    ///         [](int candidate) { /* after a moment: "Looking for the next page: ..." */ },
    ///         [](const PageSearchResult &result) {
    ///             // Present or Stopped: open result.candidate; AllMissing: open nothing;
    ///             // result.MissingCount() candidates from the first were skipped.
    ///         });
    virtual void FindPresentPage(QStringList candidates, std::function<void(int candidate)> asking,
                                 std::function<void(const PageSearchResult &result)> done) = 0;

    /// Ends the running page search, if there is one: neither of its receivers is called
    /// afterwards. Nothing waits: its connections are dropped at once.
    virtual void CancelPageSearch() = 0;
};

} // namespace varnatel
