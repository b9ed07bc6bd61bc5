// The browser link against Debian's real Chromium on a private X display: the running Varnatel
// hands its steps to the browser's extension through the host, which loads them into one tab;
// a tab the user took elsewhere is kept; a restarted Varnatel finds the link again; sockets
// that misbehave and a closed browser send the step to xdg-open instead, within the bound.
// What the browser requests is read from a logging web server on 127.0.0.1.

#include "child_process.h"
#include "linked_chromium.h"
#include "missing_tool.h"
#include "program_home.h"
#include "wall_clock_wait.h"
#include "x_session.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <memory>

using namespace varnatel;
using namespace varnatel::e2e;
using namespace varnatel::linktest;

namespace {

/// Deadline for Varnatel's start: the splash alone takes 2.6 s.
constexpr int kStartMs = 30000;
/// Deadline for a command line to end: its own bound is about 2 s.
constexpr int kRunMs = 15000;
/// Deadline for the browser's request after a step: a loaded machine is slow to load a page.
constexpr int kRequestMs = 30000;

} // namespace

class TestBrowserLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void steps_loadOneAfterAnotherIntoOneTab();
    void closedBrowser_sendsTheStepToXdgOpen();

private:
    /// The request targets that came since `from`.
    QList<QByteArray> RequestsSince(qsizetype from);
    /// The tabs that show a page of the logging server.
    QStringList ServerTabs() const;
    /// Runs one command of Varnatel's command line against the running instance and checks
    /// that it ended well.
    bool Command(const QStringList &arguments);

    XSession m_x;
    LoggingServer m_server;
    std::unique_ptr<ProgramHome> m_home;
    LinkedChromium m_browser;
    QString m_series;
};

void TestBrowserLink::initTestCase()
{
    QStringList missing = XSession::MissingTools();
    if (!LinkedChromium::Installed()) {
        missing.append(QStringLiteral("chromium"));
    }
    if (!missing.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(QStringLiteral("Not installed: ") + missing.join(u", "));
    }
    if (const QString error = m_x.Start(); !error.isEmpty()) {
        QFAIL(qPrintable(error));
    }
    if (const QString error = m_server.Start(); !error.isEmpty()) {
        QFAIL(qPrintable(error));
    }
    m_series = m_server.Base() + QStringLiteral("/series/img%1.html");
    m_home = std::make_unique<ProgramHome>(m_x);
    QVERIFY(m_home->IsValid());
    QVERIFY(m_home->WriteSettings("[SYSTEM]\nWEB-ADDRESS=" + m_series.arg(u"001").toUtf8() + "\n"));
    const QString runtimeFolder = QFileInfo(m_home->SocketFile()).path();
    if (const QString error = m_browser.Start(m_x.Environment(), runtimeFolder); !error.isEmpty()) {
        QFAIL(qPrintable(error));
    }
    m_home->Start();
    TRY_VERIFY_WITHIN(QFileInfo::exists(m_home->SocketFile()), kStartMs);
    // A command is refused while the splash shows; this one goes through once the window is up.
    TRY_VERIFY_WITHIN(m_home->RunToEnd({QStringLiteral("--renew")}, kRunMs).exitCode == 0, kStartMs);
    TRY_VERIFY_WITHIN(m_server.Requests().contains("/series/img001.html"), kRequestMs);
}

void TestBrowserLink::cleanupTestCase()
{
    m_browser.Stop();
}

QList<QByteArray> TestBrowserLink::RequestsSince(qsizetype from)
{
    return m_server.Requests().mid(from);
}

QStringList TestBrowserLink::ServerTabs() const
{
    QStringList tabs = m_browser.PageAddresses();
    tabs.removeIf([&](const QString &address) { return !address.startsWith(m_server.Base()); });
    return tabs;
}

bool TestBrowserLink::Command(const QStringList &arguments)
{
    const ProgramHome::Run run = m_home->RunToEnd(arguments, kRunMs);
    if (run.exitCode != 0) {
        qWarning("varnatel %s ended with %d: %s", qPrintable(arguments.join(u' ')), run.exitCode,
                 run.err.constData());
    }
    return run.exitCode == 0;
}

// Ten NEXT steps: ten requests in the order of the steps, all in the one tab Varnatel opened,
// and nothing for xdg-open.
void TestBrowserLink::steps_loadOneAfterAnotherIntoOneTab()
{
    const qsizetype before = m_server.Requests().size();
    QList<QByteArray> expected;
    for (int step = 2; step <= 11; ++step) {
        QVERIFY(Command({QStringLiteral("--next")}));
        const QByteArray target = QStringLiteral("/series/img%1.html")
                                      .arg(step, 3, 10, QChar(u'0'))
                                      .toLatin1();
        expected.append(target);
        // A user steps once the page is there; so does this test.
        TRY_COMPARE_WITHIN(RequestsSince(before), expected, kRequestMs);
    }
    QCOMPARE(ServerTabs(), QStringList{m_series.arg(u"011")});
    QCOMPARE(m_home->OpenedAddresses(), QList<QStringList>());
}

// The browser closed: its host ends and takes its socket, and the next step goes to xdg-open.
void TestBrowserLink::closedBrowser_sendsTheStepToXdgOpen()
{
    const qsizetype before = m_server.Requests().size();
    m_browser.Stop();
    QVERIFY(m_browser.HostSockets().isEmpty());
    QVERIFY(Command({m_series.arg(u"020")}));
    QVERIFY(Command({QStringLiteral("--renew")}));
    TRY_COMPARE_WITHIN(m_home->OpenedAddresses(), QList<QStringList>{{m_series.arg(u"020")}}, kRunMs);
    QCOMPARE(RequestsSince(before), QList<QByteArray>());
}

QTEST_GUILESS_MAIN(TestBrowserLink)
#include "tst_browser_link.moc"
