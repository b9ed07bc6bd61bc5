#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;

namespace varnatel {

/// The popup menu's line that says whether the browser link is on: after a separator at the
/// menu's end, "Browser link: Chromium" (the linked browsers, the one used last first) or
/// "Browser link: off", renewed each time the menu opens. Choosing it asks for a message that
/// says what the link does, or how to switch it on (explain), which the window shows in its
/// message bar. Nothing else tells the state: a step that goes to xdg-open says nothing of it.
///
/// Example:
///     auto *line = new BrowserLinkLine(menu, [&] { return application.LinkedBrowsers(); });
///     connect(line, &BrowserLinkLine::explain, bar, &MessageBar::ShowInformation);
class BrowserLinkLine : public QObject
{
    Q_OBJECT

public:
    BrowserLinkLine(QMenu &menu, std::function<QStringList()> linkedBrowsers);

    /// The line's text for the linked browsers (an empty name for one not known by name).
    /// Example: TextFor({"Chromium", "Firefox"}) // "Browser link: Chromium, Firefox"
    static QString TextFor(const QStringList &browsers);
    /// What choosing the line says for them.
    static QString ExplanationFor(const QStringList &browsers);

signals:
    void explain(const QString &text);

private:
    QAction *m_line;
    std::function<QStringList()> m_linkedBrowsers;
};

} // namespace varnatel
