#include "command_reports.h"

#include "component_error.h"
#include "message_bar.h"
#include "step_address_number.h"
#include "sys_application.h"

#include <QCoreApplication>
#include <QPointer>

namespace varnatel {

namespace {

// The window's own sentences, translated in the window's context with its other texts, where
// a caller in another language finds them again (CommandOutcome::context).
constexpr const char *kContext = "varnatel::frmMain";
const char *const kEmptyBox = QT_TRANSLATE_NOOP("varnatel::frmMain", "The address box is empty.");
const char *const kNoNumber = QT_TRANSLATE_NOOP("varnatel::frmMain", "This address has no number.");
const char *const kNumberElsewhere = QT_TRANSLATE_NOOP(
    "varnatel::frmMain", "BACK and NEXT step the number just before the file name's extension "
                         "(img007.jpg); this address has none. Select the number to step, or "
                         "choose one with Alt+Up.");

QString Translated(const char *sentence)
{
    return QCoreApplication::translate(kContext, sentence);
}

} // namespace

CommandReports::CommandReports(MessageBar &bar, SysApplication &application, QObject *parent)
    : QObject(parent), m_bar(bar), m_application(application)
{
    m_application.SetOpenFailureReceiver([reports = QPointer<CommandReports>(this)](
                                             const QString &reason) {
        if (reports) {
            reports->ShowBrowserFailure(reason);
        }
    });
}

CommandOutcome CommandReports::Open(const QString &address)
{
    try {
        m_application.OpenAddress(address);
    } catch (const ComponentError &refused) {
        if (address.trimmed().isEmpty()) {
            return Say(kEmptyBox);
        }
        if (refused.number() == ComponentError::kCannotCreateComponent) {
            ShowBrowserFailure(refused.description());
        } else {
            Show({false, refused.description()});
        }
        return {false, refused.description()};
    }
    // A browser that starts again ends the condition that it could not be started.
    m_application.WhenLastOpenEnds([reports = QPointer<CommandReports>(this)](
                                       const QString &failure) {
        if (reports && failure.isEmpty()) {
            reports->m_bar.Withdraw(MessageBar::Kind::Browser);
        }
    });
    return {true, address};
}

CommandOutcome CommandReports::NothingToStep(const QString &address)
{
    if (address.trimmed().isEmpty()) {
        return Say(kEmptyBox);
    }
    // Where the address has numbers, only not in front of the extension, the way to choose one
    // is named.
    return Say(FindDigitRuns(address.toStdU16String()).empty() ? kNoNumber : kNumberElsewhere);
}

void CommandReports::Show(const CommandOutcome &outcome)
{
    m_bar.Show(MessageBar::Kind::Outcome, MessageBar::Severity::Information, outcome.text);
}

void CommandReports::Withdraw()
{
    m_bar.Withdraw(MessageBar::Kind::Outcome);
}

void CommandReports::NumberChosen()
{
    m_bar.Withdraw(MessageBar::Kind::Outcome, Translated(kNumberElsewhere));
}

CommandOutcome CommandReports::Say(const char *sentence)
{
    const CommandOutcome outcome{false, Translated(sentence), kContext, sentence};
    Show(outcome);
    return outcome;
}

void CommandReports::ShowBrowserFailure(const QString &reason)
{
    // A lasting condition: no address opens until a browser can be started.
    m_bar.Show(MessageBar::Kind::Browser, MessageBar::Severity::Error, reason);
}

} // namespace varnatel
