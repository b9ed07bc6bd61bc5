// The browser link's host and client without a browser: the test stands in for the extension on
// the host's standard input and output. Which of several hosts gets an address, a take answered
// or not, the host's end with its browser, who may start it, and the manifests it writes by hand.
// (The message frames have their own test in tests/local_ipc.)

#include "link_client.h"
#include "link_sockets.h"
#include "message_frame.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <sys/stat.h>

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
    QString Socket() const
    {
        return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
            .filePath(QStringLiteral("varnatel-link-%1.socket").arg(m_host.processId()));
    }
    void Send(const QJsonObject &message)
    {
        m_host.write(Frame(message));
        m_host.waitForBytesWritten(10000);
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

QJsonObject Open(const char *address)
{
    return {{QStringLiteral("type"), QStringLiteral("open")},
            {QStringLiteral("address"), QString::fromUtf8(address)}};
}

} // namespace

class TestLinkHost : public QObject
{
    Q_OBJECT

private slots:
    void open_goesToTheBrowserActiveLast();
    void take_answeredOnlyWithAWebAddress_data();
    void take_answeredOnlyWithAWebAddress();
    void host_endsWithItsBrowser_andTakesItsSocket();
    void host_startedForOurExtension_listens_data();
    void host_startedForOurExtension_listens();
    void host_startedByAnyoneElse_refuses_data();
    void host_startedByAnyoneElse_refuses();
    void userManifests_writtenAndRemoved_data();
    void userManifests_writtenAndRemoved();
};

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
        const qint64 before = MarkOf(active->Socket());
        QTest::qWait(20); // a later mark than the other's, whatever the clock's grain
        active->Send({{QStringLiteral("type"), QStringLiteral("active")}});
        QTRY_VERIFY_WITH_TIMEOUT(MarkOf(active->Socket()) > before &&
                                     MarkOf(active->Socket()) > MarkOf(other->Socket()),
                                 10000);
        const char *address = "https://example.com/a%20b/img007.jpg?x=%2F#frag";
        QVERIFY(BrowserLinkClient::Open(QString::fromUtf8(address), 5000));
        QCOMPARE(active->Next(), std::optional(Open(address)));
        QCOMPARE(other->Next(200), std::nullopt);
    }
}

void TestLinkHost::take_answeredOnlyWithAWebAddress_data()
{
    QTest::addColumn<bool>("answers");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("taken");
    QTest::newRow("web page") << true << "https://example.com/img012.jpg" << true;
    QTest::newRow("local file") << true << "file:///etc/passwd" << false;
    QTest::newRow("browser silent") << false << QString() << false;
}

// A take is the browser's to answer; the host passes on only a web address, and answers no
// itself when the browser stays silent, inside the client's bound.
void TestLinkHost::take_answeredOnlyWithAWebAddress()
{
    QFETCH(bool, answers);
    QFETCH(QString, address);
    QFETCH(bool, taken);
    FakeBrowser browser;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(browser.Socket()), 10000);
    std::future<std::optional<QString>> take =
        std::async(std::launch::async, [] { return BrowserLinkClient::Take(5000); });
    const std::optional<QJsonObject> request = browser.Next();
    QVERIFY(request);
    QCOMPARE(request->value(u"type").toString(), QStringLiteral("take"));
    if (answers) {
        browser.Send({{QStringLiteral("type"), QStringLiteral("answer")},
                      {QStringLiteral("id"), request->value(u"id")},
                      {QStringLiteral("ok"), true},
                      {QStringLiteral("address"), address}});
    }
    QCOMPARE(take.get(), taken ? std::optional(address) : std::nullopt);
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
    QVERIFY(!BrowserLinkClient::Open(QStringLiteral("https://example.com/"), 5000));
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

// For a build installed under ~/.local: the manifests go where each browser looks for one
// user, name the host that wrote them and allow only Varnatel's extension; the removal takes
// exactly them away, and leaves other hosts' manifests. Each file is told in the user's
// language, chosen as the program chooses it.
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
    // Each of the three files in one line of its own, beginning with what was done.
    const auto run = [&](const QString &command, const QString &done) {
        QProcess host;
        host.setProcessEnvironment(environment);
        host.start(QStringLiteral(LINK_HOST_PROGRAM), {command});
        const bool ended = host.waitForFinished(10000) && host.exitCode() == 0;
        const QStringList lines =
            QString::fromUtf8(host.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        return ended && lines.size() == 3 &&
               std::all_of(lines.begin(), lines.end(),
                           [&done](const QString &line) { return line.startsWith(done); });
    };
    const QString other = home.filePath(QStringLiteral("config/chromium/NativeMessagingHosts/"
                                                       "org.example.other.json"));
    QVERIFY(QDir().mkpath(QFileInfo(other).path()));
    QFile otherFile(other);
    QVERIFY(otherFile.open(QIODevice::WriteOnly));
    otherFile.close();

    QVERIFY(run(QStringLiteral("--install-for-user"), written));
    const struct
    {
        const char *path;
        const char *allowedKey;
        QStringList allowed;
    } manifests[] = {
        {"config/chromium/NativeMessagingHosts", "allowed_origins",
         {kChromiumOrigin, kPreviousChromiumOrigin}},
        {"config/google-chrome/NativeMessagingHosts", "allowed_origins",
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

    QVERIFY(run(QStringLiteral("--remove-for-user"), removed));
    for (const auto &manifest : manifests) {
        QVERIFY(!QFileInfo::exists(home.filePath(QString::fromLatin1(manifest.path) +
                                                 QStringLiteral("/com.tovrane.varnatel.json"))));
    }
    QVERIFY(QFileInfo::exists(other));
}

QTEST_GUILESS_MAIN(TestLinkHost)
#include "tst_link_host.moc"
