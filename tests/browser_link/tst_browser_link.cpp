// The browser link against Debian's real Chromium or Firefox ESR (LINK_BROWSER) on a private X
// display: the running Varnatel hands its steps to the browser's extension through the host,
// which loads them into one tab; a tab the user took elsewhere is kept, also after a load of
// Varnatel's that ended without its page (stopped, 204, a download); keys pressed in
// Varnatel's window step and leave the keyboard there; a page that makes its own address too
// long is refused by a take and leaves the link working; every address of the table of web
// addresses ends in a tab at it or in Varnatel's message and exit status 1; a restarted
// Varnatel finds the link again; sockets that misbehave and a closed browser send the step to
// xdg-open instead, within the bound. What the browser requests is read from a logging web
// server on 127.0.0.1 (and, for the table, from listeners on the ports its addresses name).

#include "child_process.h"
#include "linked_browser.h"
#include "missing_tool.h"
#include "program_home.h"
#include "real_browser.h"
#include "wall_clock_wait.h"
#include "x_session.h"

#include "link_client.h"
#include "link_sockets.h"
#include "web_address_table.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QLocale>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace varnatel;
using namespace varnatel::e2e;
using namespace varnatel::linktest;
using varnatel::testing::WebAddressRow;

namespace {

/// Deadline for Varnatel's start: the splash alone takes 2.6 s.
constexpr int kStartMs = 30000;
/// Deadline for a command line to end: its own bound is about 2 s.
constexpr int kRunMs = 15000;
/// Deadline for the browser's request after a step: a loaded machine is slow to load a page.
constexpr int kRequestMs = 30000;
/// The longest text one argument of a command line can carry, with its terminating zero
/// (Linux's MAX_ARG_STRLEN).
constexpr qsizetype kMaxArgumentBytes = 128 * 1024;
/// How long a page makes its own address: far beyond what Varnatel opens (131,071 bytes) and
/// what the host takes from its browser (1 MiB), within what the browser keeps (Chromium 2 MiB,
/// Firefox 1 MiB).
constexpr int kLongAddressChromium = 2000000;
constexpr int kLongAddressFirefox = 1000000;

/// A socket in the runtime folder that passes for a host's, made to misbehave, and marked as
/// the most recently active one so that Varnatel tries it first.
class FakeHost
{
public:
    enum class Behaviour
    {
        Silent,      ///< takes connections and never answers
        ClosesAtOnce, ///< takes each connection and closes it at once, as a host that ends
        Stale,       ///< nobody listens any more: the socket of a host that was killed
    };

    FakeHost(const QString &path, Behaviour behaviour) : m_path(path)
    {
        m_descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        m_ready = ::bind(m_descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) ==
                      0 &&
                  ::listen(m_descriptor, 8) == 0;
        // Later than any real host's mark.
        struct timespec times[2] = {};
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec += 3600;
        times[1] = times[0];
        m_ready = m_ready && ::utimensat(AT_FDCWD, name.constData(), times, 0) == 0;
        if (behaviour == Behaviour::Stale) {
            ::close(m_descriptor);
            m_descriptor = -1;
        } else if (behaviour == Behaviour::ClosesAtOnce) {
            m_closer = std::thread([this] {
                for (;;) {
                    const int connection = ::accept4(m_descriptor, nullptr, nullptr, SOCK_CLOEXEC);
                    if (connection < 0) {
                        return;
                    }
                    ::close(connection);
                }
            });
        }
    }
    ~FakeHost()
    {
        if (m_descriptor >= 0) {
            ::shutdown(m_descriptor, SHUT_RDWR);
        }
        if (m_closer.joinable()) {
            m_closer.join();
        }
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
        ::unlink(QFile::encodeName(m_path).constData());
    }
    FakeHost(const FakeHost &) = delete;
    FakeHost &operator=(const FakeHost &) = delete;

    bool Ready() const { return m_ready; }

private:
    QString m_path;
    int m_descriptor = -1;
    bool m_ready = false;
    std::thread m_closer;
};

} // namespace

Q_DECLARE_METATYPE(FakeHost::Behaviour)

/// How a load of Varnatel's ends without showing its page.
enum class LoadEnd
{
    Stopped,  ///< the user stops it (Escape) before the server answers
    NoContent, ///< the server answers 204: the browser stays at the page before
    Download, ///< the server sends a file to save
};
Q_DECLARE_METATYPE(LoadEnd)

class TestBrowserLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void steps_loadOneAfterAnotherIntoOneTab();
    void hardAddresses_arriveAsWritten_data();
    void hardAddresses_arriveAsWritten();
    void navigatedTab_isKept_andItsAddressTaken();
    void restartedVarnatel_findsTheLinkAgain();
    void firstStartWithAStep_bringsTheBrowserForward();
    void loadEndedWithoutItsPage_tabIsTheUsersAfterwards_data();
    void loadEndedWithoutItsPage_tabIsTheUsersAfterwards();
    void keysInVarnatel_stepTwiceAndKeepTheKeyboard();
    void tooLongAddress_takeRefused_andTheLinkStaysOn();
    void addressTable_endsInATabOrAMessage_data();
    void addressTable_endsInATabOrAMessage();
    void misbehavingSocket_stepStillOpens_data();
    void misbehavingSocket_stepStillOpens();
    void host_refusesWhatIsNoWebAddress_data();
    void host_refusesWhatIsNoWebAddress();
    void closedBrowser_sendsTheStepToXdgOpen();

private:
    /// The request targets that came since `from`.
    QList<QByteArray> RequestsSince(qsizetype from);
    /// The tabs that show a page of the logging server.
    QStringList ServerTabs() const;
    /// Runs one command of Varnatel's command line against the running instance and checks
    /// that it ended well.
    bool Command(const QStringList &arguments);

    /// Starts Varnatel in the home and waits until its window takes commands.
    bool StartVarnatel();
    /// The browser's window that xdotool finds last, or 0.
    WindowId BrowserWindow() const;
    /// The window that has the focus, or 0.
    WindowId ActiveWindow() const;
    /// Takes the browser's active tab to the address as a user does: its window activated,
    /// the address typed into its location bar.
    bool NavigateAsTheUser(const QString &address);
    /// The lines of the table's port listeners that came since `from`.
    QList<QByteArray> PortLinesSince(qsizetype from);

    XSession m_x;
    varnatel::xtest::LoggingWebServer m_server;
    std::unique_ptr<ProgramHome> m_home;
    QProcess *m_varnatel = nullptr;
    QString m_runtimeFolder;
    LinkedBrowser m_browser{QStringLiteral(LINK_BROWSER) == u"firefox"
                                ? LinkedBrowser::Kind::Firefox
                                : LinkedBrowser::Kind::Chromium};
    QString m_series;
    /// Listeners on the ports the table of web addresses names (loopback_ports.py).
    QProcess m_ports;
    QList<QByteArray> m_portLines;
};

void TestBrowserLink::initTestCase()
{
    QStringList missing = XSession::MissingTools();
    if (!m_browser.Installed()) {
        missing.append(m_browser.Program());
    }
    if (!missing.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(QStringLiteral("Not installed: ") + missing.join(u", "));
    }
    if (const QString error = m_x.Start(); !error.isEmpty()) {
        QFAIL(qPrintable(error));
    }
    if (const QString error = m_server.Start(kRequestMs); !error.isEmpty()) {
        QFAIL(qPrintable(error));
    }
    m_series = m_server.Origin() + QStringLiteral("/series/img%1.html");
    m_home = std::make_unique<ProgramHome>(m_x);
    QVERIFY(m_home->IsValid());
    QVERIFY(m_home->WriteSettings("[SYSTEM]\nWEB-ADDRESS=" + m_series.arg(u"001").toUtf8() + "\n"));
    m_runtimeFolder = QFileInfo(m_home->SocketFile()).path();
    if (const QString error = m_browser.Start(m_x.Environment(), m_runtimeFolder);
        !error.isEmpty()) {
        QFAIL(qPrintable(error));
    }
    QVERIFY(StartVarnatel());
    QVERIFY(Command({QStringLiteral("--renew")}));
    TRY_VERIFY_WITHIN(m_server.Targets().contains("/series/img001.html"), kRequestMs);
}

bool TestBrowserLink::StartVarnatel()
{
    m_varnatel = &m_home->Start();
    // A command given before the instance listens would start an instance of its own; one
    // given while the splash shows is refused. The start is over once an address command goes
    // through.
    const bool started =
        varnatel::xtest::WaitUntil([&] { return QFileInfo::exists(m_home->SocketFile()); },
                                   kStartMs) &&
        varnatel::xtest::WaitUntil(
            [&] { return m_home->RunToEnd({m_series.arg(u"001")}, kRunMs).exitCode == 0; },
            kStartMs, 500);
    if (!started) {
        qWarning("Varnatel did not start; its output ends with: %s",
                 m_home->Log().right(3000).constData());
    }
    return started;
}

void TestBrowserLink::cleanupTestCase()
{
    m_browser.Stop();
}

QList<QByteArray> TestBrowserLink::RequestsSince(qsizetype from)
{
    return m_server.Targets().mid(from);
}

QStringList TestBrowserLink::ServerTabs() const
{
    QStringList tabs = m_browser.PageAddresses();
    tabs.removeIf([&](const QString &address) { return !address.startsWith(m_server.Origin()); });
    return tabs;
}

WindowId TestBrowserLink::BrowserWindow() const
{
    const QList<WindowId> windows = m_x.Search(
        {QStringLiteral("--onlyvisible"), QStringLiteral("--class"), m_browser.WindowClass()});
    return windows.isEmpty() ? 0 : windows.constLast();
}

WindowId TestBrowserLink::ActiveWindow() const
{
    bool ok = false;
    const QByteArray active =
        m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &ok).trimmed();
    return ok ? active.toULongLong() : 0;
}

bool TestBrowserLink::NavigateAsTheUser(const QString &address)
{
    WindowId window = 0;
    return varnatel::xtest::WaitUntil([&] { return (window = BrowserWindow()) != 0; }, kRunMs) &&
           m_x.Activate(window) && m_x.Key({QStringLiteral("ctrl+l")}) && m_x.Type(address) &&
           m_x.Key({QStringLiteral("Return")});
}

QList<QByteArray> TestBrowserLink::PortLinesSince(qsizetype from)
{
    while (m_ports.canReadLine()) {
        m_portLines.append(m_ports.readLine().trimmed());
    }
    m_ports.waitForReadyRead(0);
    while (m_ports.canReadLine()) {
        m_portLines.append(m_ports.readLine().trimmed());
    }
    return m_portLines.mid(from);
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
    const qsizetype before = m_server.Targets().size();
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
    // The last request may come before the tab shows its page.
    TRY_COMPARE_WITHIN(ServerTabs(), QStringList{m_series.arg(u"011")}, kRequestMs);
    QCOMPARE(m_home->OpenedAddresses(), QList<QStringList>());
}

void TestBrowserLink::hardAddresses_arriveAsWritten_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("escaped space") << "/hard/a%20b/img001.jpg" << QByteArray("/hard/a%20b/img001.jpg");
    QTest::newRow("query with escapes")
        << "/hard/q?x=1&y=%2F&z=a+b" << QByteArray("/hard/q?x=1&y=%2F&z=a+b");
    QTest::newRow("escaped UTF-8")
        << "/hard/%E6%97%A5%E6%9C%AC/img9.jpg" << QByteArray("/hard/%E6%97%A5%E6%9C%AC/img9.jpg");
    QTest::newRow("sub-delimiters")
        << "/hard/~user/img(1)!$,;=.jpg" << QByteArray("/hard/~user/img(1)!$,;=.jpg");
    QTest::newRow("escaped percent and fragment")
        << "/hard/x?y=%25&z=%26#part" << QByteArray("/hard/x?y=%25&z=%26");
}

// Addresses whose bytes a careless hand-off would change arrive at the web server exactly as
// written (the fragment stays in the browser), and still into the one tab.
void TestBrowserLink::hardAddresses_arriveAsWritten()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, target);
    const qsizetype before = m_server.Targets().size();
    QVERIFY(Command({m_server.Origin() + path}));
    QVERIFY(Command({QStringLiteral("--renew")}));
    TRY_COMPARE_WITHIN(RequestsSince(before), QList<QByteArray>{target}, kRequestMs);
    TRY_COMPARE_WITHIN(ServerTabs().size(), 1, kRequestMs);
    QCOMPARE(m_home->OpenedAddresses(), QList<QStringList>());
}

// The user takes Varnatel's tab to another page: --take brings that page's address into the
// box, and the next step opens a new tab, which becomes Varnatel's, leaving the user's page.
void TestBrowserLink::navigatedTab_isKept_andItsAddressTaken()
{
    const qsizetype before = m_server.Targets().size();
    const QString elsewhere = m_server.Origin() + QStringLiteral("/elsewhere/img050.html");
    QVERIFY(NavigateAsTheUser(elsewhere));
    TRY_COMPARE_WITHIN(RequestsSince(before), QList<QByteArray>{"/elsewhere/img050.html"},
                       kRequestMs);
    TRY_COMPARE_WITHIN(ServerTabs(), QStringList{elsewhere}, kRequestMs);

    const ProgramHome::Run take = m_home->RunToEnd({QStringLiteral("--take")}, kRunMs);
    QCOMPARE(take.exitCode, 0);
    QCOMPARE(take.out, elsewhere.toUtf8() + '\n');

    QVERIFY(Command({QStringLiteral("--next")}));
    TRY_COMPARE_WITHIN(RequestsSince(before),
                       (QList<QByteArray>{"/elsewhere/img050.html", "/elsewhere/img051.html"}),
                       kRequestMs);
    QStringList tabs;
    TRY_COMPARE_WITHIN((tabs = ServerTabs(), tabs.sort(), tabs),
                       (QStringList{elsewhere, m_server.Origin() + "/elsewhere/img051.html"}),
                       kRequestMs);
    // The new tab is Varnatel's now: the next step goes there too.
    QVERIFY(Command({QStringLiteral("--next")}));
    TRY_COMPARE_WITHIN((tabs = ServerTabs(), tabs.sort(), tabs),
                       (QStringList{elsewhere, m_server.Origin() + "/elsewhere/img052.html"}),
                       kRequestMs);
    QCOMPARE(m_home->OpenedAddresses(), QList<QStringList>());
}

// Varnatel closed and started again finds the running browser's link and its tab.
void TestBrowserLink::restartedVarnatel_findsTheLinkAgain()
{
    const QStringList tabsBefore = ServerTabs();
    varnatel::xtest::StopProcess(*m_varnatel, 15000);
    QVERIFY(!QFileInfo::exists(m_home->SocketFile()));
    QVERIFY(StartVarnatel());
    const qsizetype before = m_server.Targets().size();
    QVERIFY(Command({m_series.arg(u"100")}));
    QVERIFY(Command({QStringLiteral("--next")}));
    TRY_COMPARE_WITHIN(RequestsSince(before), QList<QByteArray>{"/series/img101.html"},
                       kRequestMs);
    TRY_COMPARE_WITHIN(ServerTabs().size(), tabsBefore.size(), kRequestMs);
    QVERIFY(ServerTabs().contains(m_series.arg(u"101")));
    QCOMPARE(m_home->OpenedAddresses(), QList<QStringList>());
}

// With no Varnatel running, a step from a global shortcut starts it: the step goes through the
// link into Varnatel's tab, and Varnatel's window shows without taking the keyboard. Chromium's
// window comes forward, as for a step from outside a running Varnatel; Firefox ESR asks for its
// window too, but openbox, as other window managers that keep windows from stealing the focus,
// leaves the keyboard where the user is.
void TestBrowserLink::firstStartWithAStep_bringsTheBrowserForward()
{
    const qsizetype stored = m_server.Targets().size();
    QVERIFY(Command({m_series.arg(u"200")}));
    QVERIFY(Command({QStringLiteral("--renew")}));
    TRY_VERIFY_WITHIN(RequestsSince(stored).contains("/series/img200.html"), kRequestMs);
    varnatel::xtest::StopProcess(*m_varnatel, 15000);
    QVERIFY(!QFileInfo::exists(m_home->SocketFile()));

    // The user is in another program's window.
    QProcess other;
    const WindowId otherWindow = m_x.ShowStandIn(other, QStringLiteral("another program"), kRunMs);
    QVERIFY(otherWindow != 0);
    TRY_VERIFY_WITHIN(m_x.Activate(otherWindow), kRunMs);
    TRY_COMPARE_WITHIN(ActiveWindow(), otherWindow, kRunMs);

    const qsizetype before = m_server.Targets().size();
    QProcess &command = m_home->Start(ProgramHome::Program(), {QStringLiteral("--next")});
    TRY_COMPARE_WITHIN(command.state(), QProcess::NotRunning, kStartMs);
    QCOMPARE(command.exitCode(), 0);
    TRY_COMPARE_WITHIN(RequestsSince(before), QList<QByteArray>{"/series/img201.html"},
                       kRequestMs);
    TRY_VERIFY_WITHIN(m_x.MainWindowOf(m_home->InstancePid()) != 0, kStartMs);
    if (m_browser.Program() == u"firefox-esr") {
        TRY_COMPARE_WITHIN(ServerTabs().count(m_series.arg(u"201")), 1, kRequestMs);
        TRY_COMPARE_WITHIN(ActiveWindow(), otherWindow, kRunMs);
    } else {
        TRY_VERIFY_WITHIN(ActiveWindow() != 0 && ActiveWindow() == BrowserWindow(), kRunMs);
    }
    QCOMPARE(m_home->OpenedAddresses(), QList<QStringList>());
    varnatel::xtest::KillProcess(other);

    // The tests after this one talk to a Varnatel of their own.
    ::kill(pid_t(m_home->InstancePid()), SIGTERM);
    TRY_COMPARE_WITHIN(m_home->InstancePid(), 0, kRunMs);
    QVERIFY(StartVarnatel());
}

void TestBrowserLink::loadEndedWithoutItsPage_tabIsTheUsersAfterwards_data()
{
    QTest::addColumn<LoadEnd>("end");
    QTest::addColumn<QString>("folder");
    QTest::newRow("stopped") << LoadEnd::Stopped << "hold";
    QTest::newRow("204 No Content") << LoadEnd::NoContent << "nothing";
    QTest::newRow("download") << LoadEnd::Download << "download";
}

// A load of Varnatel's that ends with the tab still at the page before it (the user stopped
// it, the server answered 204, the address was a file to save) ends Varnatel's claim on the
// tab: the user then goes elsewhere in that tab, and the next step opens a new tab, leaving
// the user's page.
void TestBrowserLink::loadEndedWithoutItsPage_tabIsTheUsersAfterwards()
{
    QFETCH(LoadEnd, end);
    QFETCH(QString, folder);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).split(u' ').constFirst();
    const QString shown = m_server.Origin() + QStringLiteral("/shown-%1/img001.html").arg(tag);
    const QString ending = m_server.Origin() + QStringLiteral("/%1/img002.html").arg(folder);
    const QString users = m_server.Origin() + QStringLiteral("/users-%1/img050.html").arg(tag);
    const QString next = m_server.Origin() + QStringLiteral("/next-%1/img003.html").arg(tag);

    // Varnatel's tab shows its page.
    QVERIFY(Command({shown}));
    QVERIFY(Command({QStringLiteral("--renew")}));
    TRY_VERIFY_WITHIN(ServerTabs().contains(shown), kRequestMs);
    const qsizetype tabs = ServerTabs().size();

    // The next load of Varnatel's ends without its page.
    qsizetype before = m_server.Targets().size();
    QVERIFY(Command({ending}));
    QVERIFY(Command({QStringLiteral("--renew")}));
    const QByteArray target = QUrl(ending).path().toUtf8();
    TRY_VERIFY_WITHIN(RequestsSince(before).contains(target), kRequestMs);
    if (end == LoadEnd::Stopped) {
        const WindowId window = BrowserWindow();
        QVERIFY(window != 0 && m_x.Activate(window));
        QVERIFY(m_x.Key({QStringLiteral("Escape")}));
        TRY_VERIFY_WITHIN(RequestsSince(before).contains(target + "#gone"), kRequestMs);
    }
    TRY_VERIFY_WITHIN(ServerTabs().contains(shown), kRequestMs);

    // The user goes elsewhere in that tab; the next step leaves it there.
    before = m_server.Targets().size();
    QVERIFY(NavigateAsTheUser(users));
    TRY_VERIFY_WITHIN(RequestsSince(before).contains(QUrl(users).path().toUtf8()), kRequestMs);
    TRY_VERIFY_WITHIN(ServerTabs().contains(users) && !ServerTabs().contains(shown), kRequestMs);
    QVERIFY(Command({next}));
    QVERIFY(Command({QStringLiteral("--renew")}));
    TRY_VERIFY_WITHIN(ServerTabs().contains(next), kRequestMs);
    QCOMPARE(ServerTabs().count(users), 1);
    QCOMPARE(ServerTabs().size(), tabs + 1);
    QCOMPARE(m_home->OpenedAddresses(), QList<QStringList>());
}

// Alt+Right pressed twice in Varnatel's window steps twice through the link: the browser's tab
// becomes active, but its window neither rises nor takes the focus, so that the second key goes
// to Varnatel too and never to the browser (where it would move through the tab's history).
void TestBrowserLink::keysInVarnatel_stepTwiceAndKeepTheKeyboard()
{
    const QString first = m_server.Origin() + QStringLiteral("/keys/img010.html");
    const qsizetype beforeFirst = m_server.Targets().size();
    QVERIFY(Command({first}));
    QVERIFY(Command({QStringLiteral("--renew")}));
    TRY_VERIFY_WITHIN(RequestsSince(beforeFirst).contains("/keys/img010.html") &&
                          ServerTabs().contains(first),
                      kRequestMs);
    const QStringList tabsBefore = ServerTabs();
    const WindowId varnatel = m_x.MainWindowOf(m_varnatel->processId());
    QVERIFY(varnatel != 0);
    QVERIFY(m_x.Activate(varnatel));
    TRY_COMPARE_WITHIN(ActiveWindow(), varnatel, kRunMs);

    const qsizetype before = m_server.Targets().size();
    QList<QByteArray> expected;
    for (const char *target : {"/keys/img011.html", "/keys/img012.html"}) {
        QVERIFY(m_x.Key({QStringLiteral("alt+Right")}));
        expected.append(target);
        TRY_COMPARE_WITHIN(RequestsSince(before), expected, kRequestMs);
        TRY_VERIFY_WITHIN(ServerTabs().contains(m_server.Origin() + QLatin1String(target)),
                          kRequestMs);
        QCOMPARE(ActiveWindow(), varnatel);
    }
    // The same tab took both steps, and nothing else moved it.
    QCOMPARE(ServerTabs().size(), tabsBefore.size());
    QVERIFY(!ServerTabs().contains(first));
    QCOMPARE(RequestsSince(before), expected);
    QCOMPARE(m_home->OpenedAddresses(), QList<QStringList>());
}

// A page can make its own address far longer than Varnatel opens (history.replaceState): a
// take of it is refused with the reason and the length, and the host keeps running, so that
// the next step still goes through the link.
void TestBrowserLink::tooLongAddress_takeRefused_andTheLinkStaysOn()
{
    const int length = m_browser.Program() == u"firefox-esr" ? kLongAddressFirefox
                                                              : kLongAddressChromium;
    const QString page = m_server.Origin() + QStringLiteral("/long/%1/img001.html").arg(length);
    const QStringList sockets = m_browser.HostSockets();
    QVERIFY(Command({page}));
    QVERIFY(Command({QStringLiteral("--renew")}));
    const auto madeLong = [&] {
        const QStringList tabs = ServerTabs();
        return std::any_of(tabs.cbegin(), tabs.cend(),
                           [&](const QString &tab) { return tab.size() >= length; });
    };
    TRY_VERIFY_WITHIN(madeLong(), kRequestMs);

    // Chromium stays busy with such an address for a while (its extension's messages wait in
    // line), and a take it cannot answer within the host's bound is refused as late: the user
    // tries again, as this test does, until the browser answers. Every take is a refusal that
    // says why, and the one answered says that the address is too long, with its length.
    const QByteArray tooLong = "The address of the browser's active tab is too long to take: " +
                               QLocale(QLocale::English).toString(length).toUtf8() +
                               " bytes, and at most 131,071 can be opened.\n";
    const QByteArray late =
        "The browser did not give the address of its active tab in time; try again.\n";
    ProgramHome::Run take;
    TRY_VERIFY_WITHIN((take = m_home->RunToEnd({QStringLiteral("--take")}, kRunMs),
                       take.exitCode != 1 || take.err != late),
                      kRequestMs);
    QCOMPARE(take.exitCode, 1);
    QCOMPARE(take.err, tooLong);
    QVERIFY(take.out.isEmpty());
    QCOMPARE(m_browser.HostSockets(), sockets);

    const qsizetype before = m_server.Targets().size();
    const QString after = m_server.Origin() + QStringLiteral("/after-long/img001.html");
    QVERIFY(Command({after}));
    QVERIFY(Command({QStringLiteral("--renew")}));
    TRY_COMPARE_WITHIN(RequestsSince(before), QList<QByteArray>{"/after-long/img001.html"},
                       kRequestMs);
    TRY_VERIFY_WITHIN(ServerTabs().contains(after), kRequestMs);
    QCOMPARE(m_home->OpenedAddresses(), QList<QStringList>());
}

void TestBrowserLink::addressTable_endsInATabOrAMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("port");
    QString error;
    const QList<WebAddressRow> rows =
        varnatel::testing::ReadWebAddressTable(QStringLiteral(WEB_ADDRESS_TABLE), error);
    QVERIFY2(!rows.isEmpty(), qPrintable(error));
    for (const WebAddressRow &row : rows) {
        // What a command line cannot carry as one address: a line break or NUL inside, nothing
        // but blanks, more than one argument holds. Varnatel's own check refuses each of them
        // before anything travels (tst_web_address, tst_open_address).
        const QString trimmed = row.address.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'-') || row.address.contains(u'\n') ||
            row.address.contains(u'\r') || row.address.contains(QChar(0)) ||
            row.address.toUtf8().size() >= kMaxArgumentBytes) {
            continue;
        }
        const QJsonValue outcome = row.columns.value(u"throughTheLink");
        const QUrl handedOn(row.columns.value(u"handsOn").toString(trimmed), QUrl::TolerantMode);
        QTest::newRow(qPrintable(row.name))
            << row.address
            << (outcome.isObject() ? outcome[QStringLiteral(LINK_BROWSER)].toString()
                                   : outcome.toString())
            << handedOn.port(handedOn.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443
                                                                                           : 80);
    }
}

// Every address of the table, put into the box and opened with RENEW: it ends in the browser's
// tab at it (tab: exit 0, the browser went for the address) or in Varnatel's message and exit
// status 1, before anything travels (refused) or with the browser's refusal (browserRefuses);
// never exit 0 with no tab. Each address names this machine, on ports listened on here.
void TestBrowserLink::addressTable_endsInATabOrAMessage()
{
    QFETCH(QString, text);
    QFETCH(QString, outcome);
    QFETCH(int, port);
    QVERIFY2(outcome == u"tab" || outcome == u"refused" || outcome == u"browserRefuses",
             qPrintable(QStringLiteral("the table gives no outcome through the link: ") + outcome));
    if (m_ports.state() != QProcess::Running) {
        varnatel::xtest::DieWithTestProgram(m_ports);
        m_ports.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_ports.start(QStringLiteral("python3"), {QStringLiteral(LINK_LOOPBACK_PORTS),
                                                  QStringLiteral("80"), QStringLiteral("8080"),
                                                  QStringLiteral("8443"), QStringLiteral("65535")});
        QCOMPARE(varnatel::xtest::FirstLine(m_ports, QDeadlineTimer(kRunMs)), QByteArray("ready"));
    }
    const QStringList tabsBefore = m_browser.PageAddresses();
    const qsizetype portLines = PortLinesSince(0).size();
    QVERIFY(Command({text}));
    const ProgramHome::Run renew = m_home->RunToEnd({QStringLiteral("--renew")}, kRunMs);
    if (outcome == u"tab") {
        QVERIFY2(renew.exitCode == 0, renew.err.constData());
        const QByteArray atPort = QByteArray::number(port) + ' ';
        const auto wentThere = [&] {
            const QList<QByteArray> lines = PortLinesSince(portLines);
            return std::any_of(lines.cbegin(), lines.cend(),
                               [&](const QByteArray &line) { return line.startsWith(atPort); });
        };
        TRY_VERIFY_WITHIN(wentThere(), kRequestMs);
    } else {
        QCOMPARE(renew.exitCode, 1);
        QVERIFY2(renew.err.startsWith("This address is not valid") ||
                     renew.err.startsWith("The browser refused this address") ||
                     renew.err == "Only http and https addresses can be opened.\n",
                 renew.err.constData());
        QCOMPARE(m_browser.PageAddresses(), tabsBefore);
    }
    QCOMPARE(m_home->OpenedAddresses(), QList<QStringList>());
}

void TestBrowserLink::misbehavingSocket_stepStillOpens_data()
{
    QTest::addColumn<FakeHost::Behaviour>("behaviour");
    QTest::addColumn<bool>("throughTheBrowser");
    // A socket that takes the request and never answers costs the whole bound: xdg-open then.
    QTest::newRow("silent") << FakeHost::Behaviour::Silent << false;
    // One that closes at once, or that nobody listens on, is passed over for the real host.
    QTest::newRow("closes at once") << FakeHost::Behaviour::ClosesAtOnce << true;
    QTest::newRow("stale") << FakeHost::Behaviour::Stale << true;
}

// A socket in the runtime folder that looks like the most recently used host but misbehaves
// never loses the step: the real browser or xdg-open opens it, once.
void TestBrowserLink::misbehavingSocket_stepStillOpens()
{
    QFETCH(FakeHost::Behaviour, behaviour);
    QFETCH(bool, throughTheBrowser);
    const QString fake = link::HostSocketPath(m_runtimeFolder, 999999, link::Browser::Chromium);
    const FakeHost host(fake, behaviour);
    QVERIFY(host.Ready());
    const qsizetype before = m_server.Targets().size();
    const qsizetype openedBefore = m_home->OpenedAddresses().size();
    const QString address = m_series.arg(QStringLiteral("2%1").arg(int(behaviour)));
    QVERIFY(Command({address}));
    QVERIFY(Command({QStringLiteral("--renew")}));
    if (throughTheBrowser) {
        TRY_COMPARE_WITHIN(RequestsSince(before).size(), 1, kRequestMs);
        // Loaded to the end, so that no later case sees this page arrive.
        TRY_VERIFY_WITHIN(ServerTabs().contains(address), kRequestMs);
        QCOMPARE(m_home->OpenedAddresses().size(), openedBefore);
    } else {
        TRY_COMPARE_WITHIN(m_home->OpenedAddresses().size(), openedBefore + 1, kRunMs);
        QCOMPARE(m_home->OpenedAddresses().constLast(), QStringList{address});
        QCOMPARE(RequestsSince(before), QList<QByteArray>());
    }
    if (behaviour == FakeHost::Behaviour::Stale) {
        QVERIFY(!QFileInfo::exists(fake));
    }
}

void TestBrowserLink::host_refusesWhatIsNoWebAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("file") << "file:///etc/passwd";
    QTest::newRow("javascript") << "javascript:alert(1)";
    QTest::newRow("data") << "data:text/html,<p>x</p>";
    QTest::newRow("not an address") << "http://[not";
}

// What Varnatel's own checks would refuse is refused by the host too, whoever asks.
void TestBrowserLink::host_refusesWhatIsNoWebAddress()
{
    QFETCH(QString, address);
    const QStringList tabsBefore = m_browser.PageAddresses();
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeFolder));
    const bool opened = link::BrowserLinkClient::Open(address, true, 5000).delivered;
    qputenv("XDG_RUNTIME_DIR", runtime);
    QVERIFY(!opened);
    QCOMPARE(m_browser.PageAddresses(), tabsBefore);
}

// The browser closed: its host ends and takes its socket, and the next step goes to xdg-open.
void TestBrowserLink::closedBrowser_sendsTheStepToXdgOpen()
{
    const qsizetype before = m_server.Targets().size();
    const qsizetype openedBefore = m_home->OpenedAddresses().size();
    m_browser.Stop();
    QVERIFY(m_browser.HostSockets().isEmpty());
    QVERIFY(Command({m_series.arg(u"020")}));
    QVERIFY(Command({QStringLiteral("--renew")}));
    TRY_COMPARE_WITHIN(m_home->OpenedAddresses().size(), openedBefore + 1, kRunMs);
    QCOMPARE(m_home->OpenedAddresses().constLast(), QStringList{m_series.arg(u"020")});
    QCOMPARE(RequestsSince(before), QList<QByteArray>());
}

QTEST_GUILESS_MAIN(TestBrowserLink)
#include "tst_browser_link.moc"
