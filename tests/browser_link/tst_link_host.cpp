// The browser link's host and client without a browser: the test stands in for the extension on
// the host's standard input and output. Which of several hosts gets an address, an open passed
// on once and in time, the browser's verdict told to the component library's callers, a take
// answered or not, the sockets' names, the host's end with its browser, who may start it, and
// the manifests it writes by hand. (The message frames have their own test in tests/local_ipc.)

#include "component_error.h"
#include "file_descriptor.h"
#include "frame_listener.h"
#include "link_client.h"
#include "link_messages.h"
#include "link_sockets.h"
#include "local_socket.h"
#include "message_frame.h"
#include "tovrane_application.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <vector>

using namespace varnatel;
using namespace varnatel::link;

namespace {

const QString kChromiumOrigin = QStringLiteral("chrome-extension://" LINK_CHROMIUM_ID "/");
/// The ID the extension had before it was packed, which copies loaded by hand still carry.
const QString kPreviousChromiumOrigin =
    QStringLiteral("chrome-extension://" LINK_PREVIOUS_CHROMIUM_ID "/");

/// One host as a browser starts it, with the test as its browser.
class FakeBrowser
{
public:
    explicit FakeBrowser(const QStringList &arguments = {kChromiumOrigin})
    {
        m_host.start(QStringLiteral(LINK_HOST_PROGRAM), arguments);
    }
    ~FakeBrowser()
    {
        m_host.closeWriteChannel();
        if (!m_host.waitForFinished(10000)) {
            m_host.kill();
            m_host.waitForFinished(10000);
        }
    }

    QProcess &Host() { return m_host; }
    /// The host's socket, named after its process id; a test program is no browser it knows.
    QString Socket() const
    {
        return HostSocketPath(qEnvironmentVariable("XDG_RUNTIME_DIR"), m_host.processId(),
                              Browser::Other);
    }
    void Send(const QJsonObject &message)
    {
        Write(Frame(message));
    }
    /// Writes the bytes whole before going on.
    void Write(const QByteArray &bytes)
    {
        m_host.write(bytes);
        while (m_host.bytesToWrite() > 0 && m_host.waitForBytesWritten(10000)) {
        }
    }
    /// The next message the host writes, or nothing within the time.
    std::optional<QJsonObject> Next(int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            if (std::optional<QJsonObject> message = m_reader.Next()) {
                return message;
            }
            if (deadline.hasExpired() ||
                !m_host.waitForReadyRead(int(deadline.remainingTime()))) {
                return std::nullopt;
            }
            m_reader.Append(m_host.readAllStandardOutput());
        }
    }

private:
    QProcess m_host;
    FrameReader m_reader{kMaxLinkMessageBytes};
};

/// The socket's modification time, which marks when its browser was active last.
qint64 MarkOf(const QString &socket)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(socket).constData(), &status) != 0) {
        return -1;
    }
    return qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

/// Whether the message is the host passing on an open of the address.
bool IsOpenOf(const std::optional<QJsonObject> &message, const QString &address)
{
    return message && message->value(u"type").toString() == u"open" &&
           message->value(u"address").toString() == address && message->value(u"id").isDouble();
}

/// Marks the host's browser as the one used last (later than the other's, when there is one),
/// and waits until its socket says so.
bool MakeActive(FakeBrowser &active, FakeBrowser *other = nullptr)
{
    const qint64 before = MarkOf(active.Socket());
    QTest::qWait(20); // a later mark than the other's, whatever the clock's grain
    active.Send({{QStringLiteral("type"), QStringLiteral("active")}});
    return QTest::qWaitFor(
        [&] {
            return MarkOf(active.Socket()) > before &&
                   (!other || MarkOf(active.Socket()) > MarkOf(other->Socket()));
        },
        10000);
}

} // namespace

class TestLinkHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void open_goesToTheBrowserActiveLast();
    void newHost_countsAsUsedLeast();
    void open_passedOnOnceAndInTime_data();
    void open_passedOnOnceAndInTime();
    void openHeldPastTheBound_opensOnce();
    void opensAwaitingTheirVerdict_leaveRoomForTheNext();
    void verdict_toldToWhoeverWaits_data();
    void verdict_toldToWhoeverWaits();
    void oversizedMessageFromTheBrowser_isPassedOver();
    void take_answeredOnlyWithAWebAddress_data();
    void take_answeredOnlyWithAWebAddress();
    void take_asksTheBrowserUsedLast();
    void help_saysWhatTheHostIs();
    void host_endsWithItsBrowser_andTakesItsSocket();
    void hostSocket_fitsWhereTheEarlierNameFitted();
    void linkedBrowsers_toldByTheSocketsNames_data();
    void linkedBrowsers_toldByTheSocketsNames();
    void host_startedForOurExtension_listens_data();
    void host_startedForOurExtension_listens();
    void host_startedByAnyoneElse_refuses_data();
    void host_startedByAnyoneElse_refuses();
    void userManifests_writtenAndRemoved_data();
    void userManifests_writtenAndRemoved();

private:
    QTemporaryDir m_runtime{QStringLiteral("/tmp/link-XXXXXX")};
};

// A runtime folder of the test's own with a short path, as /run/user/UID is: a socket's path
// must fit a socket address (108 bytes), which the build folder's may not.
void TestLinkHost::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    QVERIFY(QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

// Two browsers with the link: the address goes to the one whose window was active last, only
// there, exactly as given.
void TestLinkHost::open_goesToTheBrowserActiveLast()
{
    FakeBrowser first;
    FakeBrowser second;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(first.Socket()) && QFileInfo::exists(second.Socket()),
                             10000);
    for (FakeBrowser *active : {&first, &second, &first}) {
        FakeBrowser *other = active == &first ? &second : &first;
        QVERIFY(MakeActive(*active, other));
        const QString address = QStringLiteral("https://example.com/a%20b/img007.jpg?x=%2F#frag");
        QVERIFY(BrowserLinkClient::Open(address, true, 5000).delivered);
        const std::optional<QJsonObject> passedOn = active->Next();
        QVERIFY(IsOpenOf(passedOn, address));
        QCOMPARE(passedOn->value(u"focus").toBool(), true);
        QCOMPARE(other->Next(200), std::nullopt);
    }
}

// A browser started in the background (restored with its session) starts its host too; until
// one of its windows is active, the browser in use keeps the steps.
void TestLinkHost::newHost_countsAsUsedLeast()
{
    FakeBrowser inUse;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(inUse.Socket()), 10000);
    QVERIFY(MakeActive(inUse));
    FakeBrowser background;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(background.Socket()), 10000);
    const QString address = QStringLiteral("http://127.0.0.1/img001.jpg");
    QVERIFY(BrowserLinkClient::Open(address, false, 5000).delivered);
    QVERIFY(IsOpenOf(inUse.Next(), address));
    QCOMPARE(background.Next(200), std::nullopt);
}

void TestLinkHost::open_passedOnOnceAndInTime_data()
{
    QTest::addColumn<qint64>("deadlineFromNow");
    QTest::addColumn<bool>("sentTwice");
    QTest::addColumn<QString>("secondError");
    QTest::newRow("in time, once") << qint64(5000) << false << QString();
    QTest::newRow("past its deadline") << qint64(-1) << false << QString();
    QTest::newRow("the same ID again") << qint64(5000) << true << "repeated";
}

// The host passes an open on only before its deadline and only once for its ID, so that an
// open Varnatel has given up on (and opened through xdg-open) never reaches the browser too.
// One it passes on is acknowledged at once, and the browser's verdict follows on the same
// connection.
void TestLinkHost::open_passedOnOnceAndInTime()
{
    QFETCH(qint64, deadlineFromNow);
    QFETCH(bool, sentTwice);
    QFETCH(QString, secondError);
    FakeBrowser browser;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(browser.Socket()), 10000);
    const QString address = QStringLiteral("http://127.0.0.1/img007.jpg");
    const QByteArray open = Frame(
        LinkRequest::Open(address, QStringLiteral("id-1"),
                          LinkClockMilliseconds() + deadlineFromNow, false)
            .ToMessage());
    LocalFollowUp followUp;
    const LocalAnswer first =
        AskLocal(browser.Socket(), open, kMaxLinkMessageBytes, QDeadlineTimer(5000), &followUp);
    QCOMPARE(first.result.status, SocketResult::Status::Done);
    if (deadlineFromNow < 0) {
        QCOMPARE(first.message.value(u"ok").toBool(), false);
        QCOMPARE(first.message.value(u"error").toString(), QStringLiteral("late"));
        QCOMPARE(browser.Next(300), std::nullopt);
        return;
    }
    QCOMPARE(first.message.value(u"ok").toBool(), true);
    const std::optional<QJsonObject> passedOn = browser.Next();
    QVERIFY(IsOpenOf(passedOn, address));
    QCOMPARE(passedOn->value(u"focus").toBool(), false);
    if (sentTwice) {
        const LocalAnswer again =
            AskLocal(browser.Socket(), open, kMaxLinkMessageBytes, QDeadlineTimer(5000));
        QCOMPARE(again.message.value(u"ok").toBool(), false);
        QCOMPARE(again.message.value(u"error").toString(), secondError);
        QCOMPARE(browser.Next(300), std::nullopt);
    }
    // The verdict comes on the connection kept for it.
    browser.Send({{QStringLiteral("type"), QStringLiteral("opened")},
                  {QStringLiteral("id"), passedOn->value(u"id")},
                  {QStringLiteral("ok"), false},
                  {QStringLiteral("error"), QStringLiteral("invalid")}});
    LinkVerdict verdict(std::move(followUp), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(verdict.Told(), 10000);
    QCOMPARE(verdict.Verdict().value(u"type").toString(), QStringLiteral("verdict"));
    QCOMPARE(verdict.Verdict().value(u"error").toString(), QStringLiteral("invalid"));
}

// A socket that passes for the host used last reads the open, holds it past the client's
// bound and only then hands it to the real host: the client has taken it for not delivered
// (and opens it through xdg-open), and the real host, past the deadline, never passes it on.
// Exactly one open.
void TestLinkHost::openHeldPastTheBound_opensOnce()
{
    FakeBrowser browser;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(browser.Socket()), 10000);
    QVERIFY(MakeActive(browser));
    // The socket that holds the open: bound and listened on here, marked as used last.
    const QString relay =
        HostSocketPath(qEnvironmentVariable("XDG_RUNTIME_DIR"), 999999, Browser::Chromium);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un name = {};
    name.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(relay);
    std::memcpy(name.sun_path, path.constData(), size_t(path.size()));
    QVERIFY(::bind(listening, reinterpret_cast<sockaddr *>(&name), sizeof name) == 0 &&
            ::listen(listening, 4) == 0);
    QTest::qWait(20);
    MarkSocketActive(relay);
    const QString browserSocket = browser.Socket();
    std::future<LocalAnswer> forwarded = std::async(std::launch::async, [&] {
        FileDescriptor connection(::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC));
        FrameReader reader(kMaxLinkMessageBytes);
        std::optional<QJsonObject> request;
        while (!(request = reader.Next()) && !reader.Broken() &&
               reader.ReadFrom(connection.Get()) == FrameReader::Read::Took) {
        }
        std::this_thread::sleep_for(
            std::chrono::milliseconds(BrowserLinkClient::kOpenMilliseconds + 100));
        return AskLocal(browserSocket, Frame(request.value_or(QJsonObject())),
                        kMaxLinkMessageBytes, QDeadlineTimer(5000));
    });
    const QString address = QStringLiteral("http://127.0.0.1/img008.jpg");
    QCOMPARE(BrowserLinkClient::Open(address, false).delivered, false);
    const LocalAnswer late = forwarded.get();
    ::close(listening);
    ::unlink(path.constData());
    QCOMPARE(late.message.value(u"error").toString(), QStringLiteral("late"));
    QCOMPARE(browser.Next(300), std::nullopt);
}

// Steps come faster than a busy browser tells its verdicts: each open waits on its connection for
// its verdict, and still the next one, and the one after the host's limit of connections, is
// taken in, never sent to xdg-open instead.
void TestLinkHost::opensAwaitingTheirVerdict_leaveRoomForTheNext()
{
    FakeBrowser browser;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(browser.Socket()), 10000);
    std::vector<LinkDelivery> waiting;
    for (int step = 1; step <= 3 * FrameListener::kMaxConnections; ++step) {
        const QString address = QStringLiteral("http://127.0.0.1/img%1.jpg").arg(step);
        waiting.push_back(BrowserLinkClient::Open(address, false, 5000));
        QVERIFY2(waiting.back().delivered, qPrintable(address));
        QVERIFY(IsOpenOf(browser.Next(), address));
    }
}

void TestLinkHost::verdict_toldToWhoeverWaits_data()
{
    QTest::addColumn<QJsonObject>("verdict"); // the browser's; empty: it ends without one
    QTest::addColumn<QString>("told");
    QTest::newRow("taken") << QJsonObject{{QStringLiteral("ok"), true}} << QString();
    QTest::newRow("refused by the browser's parser")
        << QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("invalid")}}
        << "The browser refused this address: by its own rules it is not valid.";
    QTest::newRow("failed, in the browser's words")
        << QJsonObject{{QStringLiteral("ok"), false},
                       {QStringLiteral("error"), QStringLiteral("failed")},
                       {QStringLiteral("detail"), QStringLiteral("No tab with id: 7.")}}
        << "The browser did not open this address: No tab with id: 7.";
    // Passed on, so taken: the browser ended before it could say.
    QTest::newRow("the browser ends without a verdict") << QJsonObject() << QString();
}

// A step through the link is delivered at once, and the browser's verdict follows: the
// component library tells it to a command waiting for the hand-off's end, and a refusal to the
// failure receiver too (the message bar), in Varnatel's own sentence. Nothing goes to xdg-open.
void TestLinkHost::verdict_toldToWhoeverWaits()
{
    QFETCH(QJsonObject, verdict);
    QFETCH(QString, told);
    auto browser = std::make_unique<FakeBrowser>();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(browser->Socket()), 10000);
    // No xdg-open to be found: a step that missed the link fails instead of opening a browser.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(m_runtime.path()));
    TovraneApplication application;
    QStringList failures;
    QStringList ends;
    application.SetOpenFailureReceiver([&failures](const QString &reason) { failures << reason; });
    const QString address = QStringLiteral("http://127.0.0.1/img001.jpg");
    QString thrown;
    try {
        application.OpenAddress(address);
    } catch (const ComponentError &error) {
        thrown = error.description();
    }
    qputenv("PATH", path);
    QCOMPARE(thrown, QString());
    application.WhenLastOpenEnds([&ends](const QString &failure) { ends << failure; });
    const std::optional<QJsonObject> passedOn = browser->Next();
    QVERIFY(IsOpenOf(passedOn, address));
    // No window of Varnatel's is active here: a step from outside brings the browser forward.
    QCOMPARE(passedOn->value(u"focus").toBool(), true);
    if (verdict.isEmpty()) {
        browser.reset();
    } else {
        verdict.insert(QStringLiteral("type"), QStringLiteral("opened"));
        verdict.insert(QStringLiteral("id"), passedOn->value(u"id"));
        browser->Send(verdict);
    }
    QTRY_COMPARE_WITH_TIMEOUT(ends, QStringList{told}, 10000);
    QCOMPARE(failures, told.isEmpty() ? QStringList() : QStringList{told});
    // Asked again once told, it is told at once.
    application.WhenLastOpenEnds([&ends](const QString &failure) { ends << failure; });
    QCOMPARE(ends, (QStringList{told, told}));
}

// A browser may send its host far more than the host takes (a page can make its own address
// megabytes long): the host passes such a message over and goes on.
void TestLinkHost::oversizedMessageFromTheBrowser_isPassedOver()
{
    FakeBrowser browser;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(browser.Socket()), 10000);
    const std::uint32_t length = 2 * 1024 * 1024;
    browser.Write(QByteArray(reinterpret_cast<const char *>(&length), sizeof length) +
                  QByteArray(length, 'a'));
    const QString address = QStringLiteral("http://127.0.0.1/img009.jpg");
    QVERIFY(BrowserLinkClient::Open(address, false, 5000).delivered);
    QVERIFY(IsOpenOf(browser.Next(), address));
    QCOMPARE(browser.Host().state(), QProcess::Running);
}

void TestLinkHost::take_answeredOnlyWithAWebAddress_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("error");
    const auto with = [](bool ok, const QString &address) {
        return QJsonObject{{QStringLiteral("ok"), ok}, {QStringLiteral("address"), address}};
    };
    QTest::newRow("web page") << with(true, "https://example.com/img012.jpg") << true
                              << "https://example.com/img012.jpg" << QString();
    QTest::newRow("local file") << with(true, "file:///etc/passwd") << true << QString()
                                << "no web page";
    QTest::newRow("too long for the extension")
        << QJsonObject{{QStringLiteral("ok"), false},
                       {QStringLiteral("error"), QStringLiteral("too long")},
                       {QStringLiteral("bytes"), 2097153}}
        << true << QString() << "too long";
    QTest::newRow("one byte too long, sent all the same")
        << with(true, QStringLiteral("http://127.0.0.1/") + QString(131071 - 17 + 1, u'a'))
        << true << QString() << "too long";
    QTest::newRow("browser silent") << QJsonObject() << true << QString() << "no answer";
}

// A take is the browser's to answer, and its answer is told, "no web page" included; the host
// passes on only a web address that can be opened, and answers no itself when the browser
// stays silent, inside the client's bound.
void TestLinkHost::take_answeredOnlyWithAWebAddress()
{
    QFETCH(QJsonObject, answer);
    QFETCH(bool, answered);
    QFETCH(QString, address);
    QFETCH(QString, error);
    FakeBrowser browser;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(browser.Socket()), 10000);
    std::future<LinkTake> take =
        std::async(std::launch::async, [] { return BrowserLinkClient::Take(5000); });
    const std::optional<QJsonObject> request = browser.Next();
    QVERIFY(request);
    QCOMPARE(request->value(u"type").toString(), QStringLiteral("take"));
    if (!answer.isEmpty()) {
        answer.insert(QStringLiteral("type"), QStringLiteral("answer"));
        answer.insert(QStringLiteral("id"), request->value(u"id"));
        browser.Send(answer);
    }
    const LinkTake taken = take.get();
    QCOMPARE(taken.answered, answered);
    QCOMPARE(taken.address, address);
    QCOMPARE(taken.error, error);
}

// With two browsers, a take asks the one used last and tells its answer: a tab with no web
// page there is not made up for by the other browser's tab.
void TestLinkHost::take_asksTheBrowserUsedLast()
{
    FakeBrowser last;
    FakeBrowser other;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(last.Socket()) && QFileInfo::exists(other.Socket()),
                             10000);
    QVERIFY(MakeActive(last, &other));
    std::future<LinkTake> take =
        std::async(std::launch::async, [] { return BrowserLinkClient::Take(5000); });
    const std::optional<QJsonObject> request = last.Next();
    QVERIFY(request);
    last.Send({{QStringLiteral("type"), QStringLiteral("answer")},
               {QStringLiteral("id"), request->value(u"id")},
               {QStringLiteral("ok"), false},
               {QStringLiteral("error"), QStringLiteral("no web page")}});
    const LinkTake taken = take.get();
    QVERIFY(taken.answered);
    QCOMPARE(taken.error, QStringLiteral("no web page"));
    QCOMPARE(other.Next(200), std::nullopt);
}

// The browser closing the host's input ends the host, which removes its socket; an address
// then finds no link.
void TestLinkHost::host_endsWithItsBrowser_andTakesItsSocket()
{
    auto browser = std::make_unique<FakeBrowser>();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(browser->Socket()), 10000);
    const QString socket = browser->Socket();
    browser->Host().closeWriteChannel();
    QVERIFY(browser->Host().waitForFinished(10000));
    QCOMPARE(browser->Host().exitStatus(), QProcess::NormalExit);
    QCOMPARE(browser->Host().exitCode(), 0);
    QVERIFY(!QFileInfo::exists(socket));
    QVERIFY(!BrowserLinkClient::Open(QStringLiteral("https://example.com/"), false, 5000).delivered);
}

// A socket's path must fit the 107 bytes of a socket's address: a runtime folder that left room
// for the name hosts had before ("varnatel-link-<decimal pid>.socket", for the largest process
// id this machine gives) leaves room for a host's name now, which tells its browser too.
void TestLinkHost::hostSocket_fitsWhereTheEarlierNameFitted()
{
    QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
    QVERIFY(pidMax.open(QIODevice::ReadOnly));
    const qint64 largestPid = pidMax.readAll().trimmed().toLongLong() - 1;
    QVERIFY(largestPid >= 100);
    const qsizetype earlierName =
        QStringLiteral("varnatel-link-%1.socket").arg(largestPid).toUtf8().size();

    // The longest folder that the earlier name fitted: the path and its "/" and name, 107 bytes.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QString folder = m_runtime.path() + QStringLiteral("/deep");
    folder += QString(107 - earlierName - 1 - folder.size(), u'd');
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    {
        FakeBrowser browser;
        const bool listens =
            QTest::qWaitFor([&] { return QFileInfo::exists(browser.Socket()); }, 10000);
        const bool opened =
            listens && BrowserLinkClient::Open(QStringLiteral("http://127.0.0.1/img001.jpg"),
                                               false, 5000)
                           .delivered;
        qputenv("XDG_RUNTIME_DIR", runtime);
        QVERIFY2(listens, qPrintable(QString::fromLocal8Bit(browser.Host().readAllStandardError())));
        QVERIFY(opened);
        QVERIFY(IsOpenOf(browser.Next(), QStringLiteral("http://127.0.0.1/img001.jpg")));
    }
    QDir(m_runtime.path() + QStringLiteral("/deep")).removeRecursively();
}

void TestLinkHost::linkedBrowsers_toldByTheSocketsNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("linked");
    const auto name = [](qint64 pid, Browser browser) {
        return QFileInfo(HostSocketPath(QStringLiteral("/x"), pid, browser)).fileName();
    };
    QTest::newRow("none") << QStringList() << QStringList();
    QTest::newRow("Chromium") << QStringList{name(4242, Browser::Chromium)}
                              << QStringList{QStringLiteral("Chromium")};
    // Listed in the order they were used; each browser once.
    QTest::newRow("three browsers, two Chromium profiles")
        << QStringList{name(31, Browser::Firefox), name(4194303, Browser::Chromium),
                       name(100, Browser::Chrome), name(7, Browser::Chromium)}
        << QStringList{QStringLiteral("Firefox"), QStringLiteral("Chromium"),
                       QStringLiteral("Google Chrome")};
    // A browser the host did not know, and a host of an earlier version, count, with no name.
    QTest::newRow("another browser and an earlier host")
        << QStringList{name(300, Browser::Other), QStringLiteral("varnatel-link-4242.socket")}
        << QStringList{QString()};
    // Sockets of other names are no hosts'.
    QTest::newRow("other names")
        << QStringList{QStringLiteral("varnatel.socket"), QStringLiteral("varnatel-link-.socket"),
                       QStringLiteral("varnatel-link-C12.socket"),
                       QStringLiteral("varnatel-link-c12.socket.new")}
        << QStringList();
}

// The menu's line is told from the hosts' sockets alone, with no connection made.
void TestLinkHost::linkedBrowsers_toldByTheSocketsNames()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, linked);
    QTemporaryDir folder(m_runtime.path() + QStringLiteral("/names-XXXXXX"));
    QVERIFY(folder.isValid());
    std::vector<FileDescriptor> sockets;
    qint64 mark = 1000;
    for (const QString &name : std::as_const(names)) {
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        sockets.emplace_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        QVERIFY(::bind(sockets.back().Get(), reinterpret_cast<sockaddr *>(&address),
                       sizeof address) == 0);
        // The first one used last.
        const struct timespec times[2] = {{mark, 0}, {mark, 0}};
        QVERIFY(::utimensat(AT_FDCWD, path.constData(), times, 0) == 0);
        --mark;
    }
    QCOMPARE(LinkedBrowsers(folder.path()), linked);
}

void TestLinkHost::host_startedForOurExtension_listens_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("Chromium, the packed extension") << QStringList{kChromiumOrigin};
    QTest::newRow("Chromium, a copy loaded by hand before") << QStringList{kPreviousChromiumOrigin};
    QTest::newRow("Firefox") << QStringList{
        QStringLiteral("/usr/lib/mozilla/native-messaging-hosts/com.tovrane.varnatel.json"),
        QStringLiteral(LINK_FIREFOX_ID)};
}

// Run by hand with --help, the host says what it is and how it is used.
void TestLinkHost::help_saysWhatTheHostIs()
{
    QProcess host;
    host.start(QStringLiteral(LINK_HOST_PROGRAM), {QStringLiteral("--help")});
    QVERIFY(host.waitForFinished(10000));
    QCOMPARE(host.exitCode(), 0);
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    QVERIFY2(out.startsWith(u"Usage: varnatel-browser-link"), qPrintable(out));
    QVERIFY(out.contains(u"--install-for-user") && out.contains(u"browser link"));
    QVERIFY(host.readAllStandardError().isEmpty());
}

// The browser starting it for Varnatel's extension, under either of its Chromium IDs, gets a
// host that listens.
void TestLinkHost::host_startedForOurExtension_listens()
{
    QFETCH(QStringList, arguments);
    FakeBrowser browser(arguments);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(browser.Socket()), 10000);
}

void TestLinkHost::host_startedByAnyoneElse_refuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no arguments") << QStringList();
    QTest::newRow("another extension")
        << QStringList{QStringLiteral("chrome-extension://abcdefghijklmnopabcdefghijklmnop/")};
    QTest::newRow("another Firefox add-on")
        << QStringList{QStringLiteral("/path/manifest.json"), QStringLiteral("other@example.com")};
}

// Only the browser starting it for Varnatel's extension gets a host that listens.
void TestLinkHost::host_startedByAnyoneElse_refuses()
{
    QFETCH(QStringList, arguments);
    FakeBrowser browser(arguments);
    QVERIFY(browser.Host().waitForFinished(10000));
    QCOMPARE(browser.Host().exitCode(), 2);
    QVERIFY(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
                .entryList({QStringLiteral("varnatel-link-*")}, QDir::System)
                .isEmpty());
}

void TestLinkHost::userManifests_writtenAndRemoved_data()
{
    QTest::addColumn<QString>("languages");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("removed");
    QTest::newRow("English") << QString() << "C.UTF-8" << "Written: " << "Removed: ";
    QTest::newRow("Japanese") << "ja" << "C.UTF-8" << "書き込みました: " << "削除しました: ";
    QTest::newRow("English first in a Japanese session")
        << "en_US:ja" << "ja_JP.UTF-8" << "Written: " << "Removed: ";
}

// For a build installed under ~/.local: the manifests go where each installed browser looks
// for one user (here Chromium and Firefox ESR, not Google Chrome, which gets no folder), name
// the host that wrote them and allow only Varnatel's extension; the removal takes exactly them
// away, and the folders made for them, and leaves other hosts' manifests. Each file is told in
// the user's language, chosen as the program chooses it.
void TestLinkHost::userManifests_writtenAndRemoved()
{
    QFETCH(QString, languages);
    QFETCH(QString, locale);
    QFETCH(QString, written);
    QFETCH(QString, removed);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("LANGUAGE"), languages);
    environment.insert(QStringLiteral("LANG"), locale);
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("LC_MESSAGES"));
    // The browsers installed: a program of each name on PATH.
    const QString programs = home.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(programs));
    for (const char *program : {"chromium", "firefox-esr"}) {
        QFile file(programs + u'/' + QLatin1String(program));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("#!/bin/sh\n") > 0);
        QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
    }
    environment.insert(QStringLiteral("PATH"), programs);
    // Each file in one line of its own, beginning with what was done, and a line for the
    // browser passed over.
    const auto run = [&](const QString &command, const QString &done, int others) {
        QProcess host;
        host.setProcessEnvironment(environment);
        host.start(QStringLiteral(LINK_HOST_PROGRAM), {command});
        const bool ended = host.waitForFinished(10000) && host.exitCode() == 0;
        const QStringList lines =
            QString::fromUtf8(host.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        return ended && lines.size() == 2 + others &&
               std::count_if(lines.begin(), lines.end(), [&done](const QString &line) {
                   return line.startsWith(done);
               }) == 2;
    };
    const QString other = home.filePath(QStringLiteral("config/chromium/NativeMessagingHosts/"
                                                       "org.example.other.json"));
    QVERIFY(QDir().mkpath(QFileInfo(other).path()));
    QFile otherFile(other);
    QVERIFY(otherFile.open(QIODevice::WriteOnly));
    otherFile.close();

    QVERIFY(run(QStringLiteral("--install-for-user"), written, 1));
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("config/google-chrome"))));
    const struct
    {
        const char *path;
        const char *allowedKey;
        QStringList allowed;
    } manifests[] = {
        {"config/chromium/NativeMessagingHosts", "allowed_origins",
         {kChromiumOrigin, kPreviousChromiumOrigin}},
        {".mozilla/native-messaging-hosts", "allowed_extensions",
         {QStringLiteral(LINK_FIREFOX_ID)}},
    };
    for (const auto &manifest : manifests) {
        QFile file(home.filePath(QString::fromLatin1(manifest.path) +
                                 QStringLiteral("/com.tovrane.varnatel.json")));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(json.value(u"name").toString(), QStringLiteral("com.tovrane.varnatel"));
        QCOMPARE(json.value(u"path").toString(), QStringLiteral(LINK_HOST_PROGRAM));
        QCOMPARE(json.value(u"type").toString(), QStringLiteral("stdio"));
        QCOMPARE(json.value(QLatin1String(manifest.allowedKey)).toArray(),
                 QJsonArray::fromStringList(manifest.allowed));
    }

    QVERIFY(run(QStringLiteral("--remove-for-user"), removed, 0));
    for (const auto &manifest : manifests) {
        QVERIFY(!QFileInfo::exists(home.filePath(QString::fromLatin1(manifest.path) +
                                                 QStringLiteral("/com.tovrane.varnatel.json"))));
    }
    QVERIFY(QFileInfo::exists(other));
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral(".mozilla/native-messaging-hosts"))));
}

QTEST_GUILESS_MAIN(TestLinkHost)
#include "tst_link_host.moc"
