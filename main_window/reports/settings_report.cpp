#include "settings_report.h"

#include "message_bar.h"
#include "settings_access.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <utility>

namespace varnatel {

SettingsReport::SettingsReport(QWidget &window, MessageBar &bar, QString profilePath,
                               QObject *parent)
    : QObject(parent), m_window(window), m_bar(bar), m_profilePath(std::move(profilePath))
{
    m_window.installEventFilter(this);
}

void SettingsReport::Tell(bool readFailed)
{
    // The window's sentences, translated in the window's context with its other texts.
    const QString blocker = SettingsBlocker(m_profilePath);
    if (!blocker.isEmpty()) {
        m_warning = blocker == m_profilePath
                        ? QCoreApplication::translate(
                              "varnatel::frmMain", "The settings cannot be saved: %1 is not writable.")
                              .arg(m_profilePath)
                        : QCoreApplication::translate(
                              "varnatel::frmMain",
                              "The settings cannot be saved to %1: %2 is not writable.")
                              .arg(m_profilePath, blocker);
        m_bar.Show(MessageBar::Kind::Settings, MessageBar::Severity::Warning, m_warning,
                   {m_profilePath, blocker});
    } else if (readFailed) {
        m_bar.Show(MessageBar::Kind::Settings, MessageBar::Severity::Warning,
                   QCoreApplication::translate("varnatel::frmMain",
                                               "The settings could not be read from %1.")
                       .arg(m_profilePath),
                   {m_profilePath});
    }
}

bool SettingsReport::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window && event->type() == QEvent::ActivationChange &&
        m_window.isActiveWindow() && !m_warning.isEmpty() &&
        SettingsBlocker(m_profilePath).isEmpty()) {
        m_bar.Withdraw(MessageBar::Kind::Settings, std::exchange(m_warning, QString()));
    }
    return QObject::eventFilter(watched, event);
}

} // namespace varnatel
