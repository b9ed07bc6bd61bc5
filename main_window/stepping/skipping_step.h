#pragma once

#include "command_window.h"
#include "number_choice.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

class QShortcut;
class QWidget;

namespace varnatel {

class AddressBox;
class MessageBar;
class NumberChoiceControl;
class SysApplication;
struct PageSearchResult;

/// A BACK or NEXT that skips missing pages: the addresses N apart from the box's (at most
/// SysApplication::kMaxPageCandidates, each stepped from the one before, as the number choice
/// steps) go to the component library's page search (FindPresentPage), and the window lands
/// on the first that is there: the box holds it, as one edit, and the window opens it. The
/// message bar tells what was skipped; while the search runs the window stays responsive and,
/// once a check takes longer than a moment, says which page it is looking for. When all of
/// them are missing nothing opens, the box holds the last one (the next step goes on from
/// there) and the message says so.
///
/// Escape, the close button of the message, an edit of the box (a change of its text by
/// anyone) or Cancel end the search: nothing opens and nothing waits. Each step tells how it
/// ended once through `ended`, a cancelled one included. It belongs to the window.
///
/// Example:
///     auto *skipping = new SkippingStep(window, *box, *choice, *bar, application);
///     connect(skipping, &SkippingStep::ended, &window, &frmMain::CommandEnded);
///     if (!skipping->Start(+2, [&](const QString &address) { return Open(address); }))
///         ; // no number to step
class SkippingStep : public QObject
{
    Q_OBJECT

public:
    /// Opens the address the step landed on, as the window opens any, and tells how that went.
    using Open = std::function<CommandOutcome(const QString &address)>;

    /// How long a check runs before the window says which page it is looking for.
    static constexpr int kMomentMilliseconds = 400;

    SkippingStep(QWidget &window, AddressBox &box, NumberChoiceControl &choice, MessageBar &bar,
                 SysApplication &application);

    /// Starts a step of the box's address by step; false, and nothing started, when it has no
    /// number to step. A search still running is cancelled first.
    bool Start(std::int32_t step, Open open);

    /// Ends the running search, if there is one, without opening anything; its step ends as
    /// stopped (`ended`).
    void Cancel();

    bool IsRunning() const { return m_running; }

Q_SIGNALS:
    /// The step has ended: opened (the address), or why nothing was opened.
    void ended(const CommandOutcome &outcome);

private:
    void Asking(int candidate);
    void SayLooking();
    void Found(const PageSearchResult &result);
    /// Leaves the running state: the search is over, however it ended.
    void Stop();
    /// Puts the candidate into the box, as one edit.
    void Land(int candidate);
    /// The candidate's file name, as the messages name it.
    QString NameOf(int candidate) const;
    /// The outcome of one of this class's sentences, with the arguments filled in.
    CommandOutcome Said(bool opened, const char *sentence, const QStringList &arguments) const;

    AddressBox &m_box;
    NumberChoiceControl &m_choice;
    MessageBar &m_bar;
    SysApplication &m_application;
    QShortcut *m_escape = nullptr;
    QTimer m_moment;

    bool m_running = false;
    /// Counts the searches started, so that what was posted for one is told apart.
    unsigned m_search = 0;
    int m_direction = +1;
    std::vector<NumberChoice::Stepped> m_candidates;
    int m_asking = 0;
    Open m_open;
    /// The text of the looking message this search shows, empty while it shows none.
    QString m_looking;
};

} // namespace varnatel
