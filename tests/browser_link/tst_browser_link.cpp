// The browser link against Debian's real Chromium or Firefox ESR (LINK_BROWSER) on a private X
// display: the running Varnatel
// hands its steps to the browser's extension through the host, which loads them into one tab;
// a tab the user took elsewhere is kept; a restarted Varnatel finds the link again; sockets
// that misbehave and a closed browser send the step to xdg-open instead, within the bound.
// What the browser requests is read from a logging web server on 127.0.0.1.

#include "child_process.h"
#include "linked_browser.h"
#include "missing_tool.h"
#include "program_home.h"
#include "real_browser.h"
#include "wall_clock_wait.h"
#include "x_session.h"

#include "link_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <atomic>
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

namespace {

/// Deadline for Varnatel's start: the splash alone takes 2.6 s.
constexpr int kStartMs = 30000;
/// Deadline for a command line to end: its own bound is about 2 s.
constexpr int kRunMs = 15000;
/// Deadline for the browser's request after a step: a loaded machine is slow to load a page.
constexpr int kRequestMs = 30000;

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

    XSession m_x;
    varnatel::xtest::LoggingWebServer m_server;
    std::unique_ptr<ProgramHome> m_home;
    QProcess *m_varnatel = nullptr;
    QString m_runtimeFolder;
    LinkedBrowser m_browser{QStringLiteral(LINK_BROWSER) == u"firefox"
                                ? LinkedBrowser::Kind::Firefox
                                : LinkedBrowser::Kind::Chromium};
    QString m_series;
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
    QList<WindowId> browserWindows;
    TRY_VERIFY_WITHIN(
        !(browserWindows = m_x.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                                       m_browser.WindowClass()}))
             .isEmpty(),
        kRunMs);
    QVERIFY(m_x.Activate(browserWindows.constLast()));
    QVERIFY(m_x.Key({QStringLiteral("ctrl+l")}));
    QVERIFY(m_x.Type(elsewhere));
    QVERIFY(m_x.Key({QStringLiteral("Return")}));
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
    const QString fake = m_runtimeFolder + QStringLiteral("/varnatel-link-999999-chromium.socket");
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
