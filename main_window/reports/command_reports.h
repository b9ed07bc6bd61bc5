#pragma once

#include "command_window.h"

#include <QObject>
#include <QString>

namespace varnatel {

class MessageBar;
class SysApplication;

/// Opens the window's addresses through the application component and tells in the message
/// bar how each command ended: its outcome (one at a time, taken away by the next command or an
/// edit of the box), and the lasting condition that no browser could be started, which stays
/// until an address opens again. A hand-off that fails after OpenAddress returned is told too.
///
/// Example (BACK with nothing to step, then RENEW):
///     CommandReports reports(bar, application);
///     reports.NothingToStep("https://example.com/gallery/"); // "This address has no number."
///     reports.Open(box.text());                                  // {true, box.text()}
class CommandReports : public QObject
{
    Q_OBJECT

public:
    CommandReports(MessageBar &bar, SysApplication &application, QObject *parent = nullptr);

    /// Opens the address as a command does, and tells how that went.
    CommandOutcome Open(const QString &address);
    /// Why BACK or NEXT found nothing to step in the address: the box is empty, the address
    /// has no number, or its numbers are elsewhere (then with the way to choose one). Shown,
    /// and returned as the command's outcome.
    CommandOutcome NothingToStep(const QString &address);
    /// Shows the outcome in the message bar as a command's outcome.
    void Show(const CommandOutcome &outcome);
    /// Takes the last command's outcome away.
    void Withdraw();
    /// A number has been chosen: that the address has none in front of its extension is no
    /// longer true, and goes.
    void NumberChosen();

private:
    /// Shows one of the window's own sentences as the command's outcome, and returns it.
    CommandOutcome Say(const char *sentence);
    void ShowBrowserFailure(const QString &reason);

    MessageBar &m_bar;
    SysApplication &m_application;
};

} // namespace varnatel
