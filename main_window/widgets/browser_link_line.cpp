/*
 * Adds a separator and one line to a menu, and words that line and its explanation from a list of
 * browser names fetched anew at each opening and each choice.
 */
#include "browser_link_line.h"

#include <QAction>
#include <QMenu>

namespace varnatel {

namespace {

// An empty name still counts as a linked browser: {"Chromium", ""} gives "Chromium, another
// browser" when untranslated.
QString Names(const QStringList &browsers)
{
    QStringList names;
    for (const QString &browser : browsers) {
        names.append(browser.isEmpty() ? BrowserLinkLine::tr("another browser") : browser);
    }
    return names.join(BrowserLinkLine::tr(", ", "between browsers' names"));
}

} // namespace

// The menu is the parent and deletes this object, so whatever linkedBrowsers captures by reference
// must outlive the menu.
BrowserLinkLine::BrowserLinkLine(QMenu &menu, std::function<QStringList()> linkedBrowsers)
    : QObject(&menu), m_linkedBrowsers(std::move(linkedBrowsers))
{
    menu.addSeparator();
    // Without text until aboutToShow fills it in, before the menu is seen.
    m_line = menu.addAction(QString());
    m_line->setObjectName(QStringLiteral("popBrowserLink"));
    // Looked at only as the menu opens: the link's state costs nothing otherwise.
    connect(&menu, &QMenu::aboutToShow, this,
            [this] { m_line->setText(TextFor(m_linkedBrowsers())); });
    // Asked again here, so the explanation fits the link's state at the choice, even if it changed
    // while the menu stood open.
    connect(m_line, &QAction::triggered, this,
            [this] { emit explain(ExplanationFor(m_linkedBrowsers())); });
}

QString BrowserLinkLine::TextFor(const QStringList &browsers)
{
    return browsers.isEmpty() ? tr("Browser link: off")
                              : tr("Browser link: %1").arg(Names(browsers));
}

QString BrowserLinkLine::ExplanationFor(const QStringList &browsers)
{
    if (!browsers.isEmpty()) {
        return tr("The browser link is on in %1: steps load into one tab there, and Ctrl+T "
                  "takes the address of its active tab.")
            .arg(Names(browsers));
    }
    return tr("The browser link is off: no browser with Varnatel's extension is running, so each "
              "step opens a new tab through xdg-open. Chromium, Google Chrome and Firefox ESR "
              "take the extension in at their next start once Varnatel's package is installed "
              "(Firefox ESR with a profile from before at the start after that); Firefox from "
              "mozilla.org needs it added by hand.");
}

} // namespace varnatel
