#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace varnatel {

class MessageBar;

/// Tells once, at the start and where the user looks, that the settings cannot be kept: the
/// settings file or the folder that stands in its way is not writable, or the file could not
/// be read. Without a word, settings that cannot be saved would come back unchanged at the next
/// start. The warning that they cannot be saved goes when the user comes back to the window
/// and it is no longer true (made writable meanwhile in a terminal or a file manager).
///
/// Example (at the end of Load, once the window has its place):
///     auto *report = new SettingsReport(window, bar, profilePath, &window);
///     report->Tell(readFailed);
class SettingsReport : public QObject
{
    Q_OBJECT

public:
    SettingsReport(QWidget &window, MessageBar &bar, QString profilePath, QObject *parent);

    /// Shows the warning that applies now, if any; readFailed: a setting could not be read.
    void Tell(bool readFailed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &m_window;
    MessageBar &m_bar;
    QString m_profilePath;
    /// The warning that the settings cannot be saved, while the bar shows it.
    QString m_warning;
};

} // namespace varnatel
