// The page search through the real component library and the HTTP client's plugin it loads,
// against a local web server with a numbered series that has gaps (series_server.py): over
// HTTP, and over HTTPS with a certificate authority the test makes and names in SSL_CERT_FILE
// (never the system's store), with a certificate nobody trusts, through a proxy given in the
// environment. A table of answers and outcomes, each row also checked from the server's side
// (how many connections, the user agent, no cookies); then the search's own bound, cancelling,
// one search at a time, the GET that stands in for a refused HEAD, and the address as written.

#include "component_error.h"
#include "component_loader.h"
#include "initialised_components.h"
#include "missing_tool.h"
#include "series_server_run.h"
#include "sys_application.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

using namespace varnatel;
using namespace varnatel::testing;
using Outcome = PageSearchResult::Outcome;

namespace {

/// Longer than any search may take (10 s), for waits on what the search must do.
constexpr int kWaitMs = 20000;

/// What one search told its receivers.
struct SearchRun
{
    // Indexes into the candidate list in the order they were asked about. Tests compare it with
    // Range(n), so a skipped, repeated or reordered candidate shows.
    QList<int> asked;
    // Stays empty until the result receiver is called. A test has to check it before looking
    // inside, because Search also returns when its wait runs out.
    std::optional<PageSearchResult> result;
    // Counts the calls of the result receiver. A second result would just overwrite the first one
    // in result, and this number is what gives it away.
    int results = 0;
};

// A key that is absent or holds no string reads as an empty string, so a malformed event fails the
// comparison in the test instead of needing a check here.
QString Text(const QJsonObject &event, const char *key)
{
    return event.value(QLatin1String(key)).toString();
}

// The lookup in a QJsonObject is case-sensitive, so the name has to be given in lower case, as in
// "user-agent".
QString Header(const QJsonObject &request, const char *name)
{
    return request.value(QLatin1String("headers")).toObject().value(QLatin1String(name)).toString();
}

int Connection(const QJsonObject &event)
{
    // An event without a connection number reads as 0.
    return event.value(QLatin1String("connection")).toInt();
}

// A set, so its size is the number of different connections and not of requests: three requests
// that share a connection give 1, no requests give 0.
QSet<int> Connections(const QList<QJsonObject> &requests)
{
    QSet<int> connections;
    for (const QJsonObject &request : requests) {
        connections.insert(Connection(request));
    }
    return connections;
}

/// Starts a search whose receivers write into the run it returns.
std::shared_ptr<SearchRun> StartSearch(SysApplication &application, const QStringList &candidates)
{
    // Both receivers hold a share of the run. A test that leaves early on a failed check drops its
    // own share, and a search still going can then write into the run without touching freed
    // memory.
    auto run = std::make_shared<SearchRun>();
    application.FindPresentPage(
        candidates, [run](int candidate) { run->asked << candidate; },
        [run](const PageSearchResult &result) {
            run->result = result;
            ++run->results;
        });
    return run;
}

// Range(3) is 0, 1, 2 and Range(0) is empty: what SearchRun::asked holds after the first count
// candidates were asked about in order.
QList<int> Range(int count)
{
    QList<int> numbers;
    for (int i = 0; i < count; ++i) {
        numbers << i;
    }
    return numbers;
}

bool Maps(const char *library)
{
    // Linux lists the files mapped into this process here. The match is on a part of the path, so
    // "libcurl" finds the library whatever version its file name ends in. If the list cannot be
    // opened the answer is false, the same as for a library that is not mapped.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

class TestPageSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    // Has to stay the first test function. Qt Test runs the slots in the order declared, and a
    // search in an earlier one would already have loaded the HTTP client.
    void httpClientLoadsWithTheFirstSearch();
    void answersAndOutcomes_data();
    void answersAndOutcomes();
    void addressGoesAsWritten();
    void searchHasABoundInAll();
    void proxiesOfTheEnvironment();
    void cancelEndsTheSearch();
    void newSearchCancelsTheRunningOne();
    void getStandsInForARefusedHead_data();
    void getStandsInForARefusedHead();
    void candidatesAreCounted();
    void openingDuringASearchHandsOnNoDescriptor();
    void missingHttpClientStopsAtTheFirst();

private:
    bool MakeCertificates();
    bool Run(const QString &program, const QStringList &arguments);
    QString Base(const QString &listener) const;
    std::shared_ptr<SearchRun> StartSearch(const QStringList &candidates);
    std::shared_ptr<SearchRun> Search(const QStringList &candidates);
    void CheckRequests(const QList<QJsonObject> &requests);

    QTemporaryDir m_dir;
    QString m_python;
    SeriesServer m_server;
    std::unique_ptr<SysApplication> m_application;
    /// A port on 127.0.0.1 that is bound but not listening: connections to it are refused.
    int m_refusedSocket = -1;
    // In host byte order. The system picks the port in initTestCase, so it is 0 before that.
    int m_refusedPort = 0;
    // How many events the server had recorded when the current test function or table row began.
    // EventsSince(m_mark, ...) leaves out what earlier ones caused.
    qsizetype m_mark = 0;
};

// Runs a helper program to its end and tells whether it succeeded. A program that cannot be
// started, runs longer than 60 s, crashes or exits with a code other than 0 gives false, with its
// output in the test log.
bool TestPageSearch::Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // MakeCertificates names its files without a folder, so this is what puts them into the
    // temporary directory.
    process.setWorkingDirectory(m_dir.path());
    // Joins the error output to the normal one, so that the single readAll() below also shows what
    // openssl complained about.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ran = process.waitForFinished(60000) &&
                     process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ran) {
        qWarning().noquote() << program << arguments.join(u' ') << process.readAll();
    }
    return ran;
}

/// A certificate authority (authority.pem), a certificate it signed for 127.0.0.1
/// (server.pem, server.key), and one for 127.0.0.1 that signed itself (stranger.pem,
/// stranger.key), which nobody trusts.
bool TestPageSearch::MakeCertificates()
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        return false;
    }
    // An elliptic curve key is made quickly, and -nodes leaves it unencrypted, so nothing has to
    // supply a passphrase when the key is used.
    const QStringList newKey{
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    const QStringList twoDays{QStringLiteral("-days"), QStringLiteral("2")};
    // The addresses of the tests carry an IP address as their host, so the certificates name it in
    // an IP: entry and not in a DNS: one.
    const QString forLoopback = QStringLiteral("subjectAltName=IP:127.0.0.1");
    QFile extensions(m_dir.filePath(QStringLiteral("server.ext")));
    // The steps run from left to right and end at the first that fails. Their order matters: the
    // authority and the signing request must exist before the x509 step joins them. close()
    // returns nothing, so the comma expression supplies the true, and it writes the extension file
    // out before openssl reads it. That file is needed because x509 does not take over extensions
    // from a request by itself.
    return extensions.open(QIODevice::WriteOnly) && extensions.write(forLoopback.toLatin1()) > 0 &&
           (extensions.close(), true) &&
           Run(openssl, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey +
                            twoDays +
                            QStringList{QStringLiteral("-subj"),
                                        QStringLiteral("/CN=Varnatel test authority"),
                                        QStringLiteral("-keyout"), QStringLiteral("authority.key"),
                                        QStringLiteral("-out"), QStringLiteral("authority.pem")}) &&
           Run(openssl, QStringList{QStringLiteral("req")} + newKey +
                            QStringList{QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                        QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                        QStringLiteral("-out"), QStringLiteral("server.csr")}) &&
           Run(openssl, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                         QStringLiteral("server.csr"), QStringLiteral("-CA"),
                         QStringLiteral("authority.pem"), QStringLiteral("-CAkey"),
                         QStringLiteral("authority.key"), QStringLiteral("-CAcreateserial"),
                         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                         QStringLiteral("server.ext"), QStringLiteral("-out"),
                         QStringLiteral("server.pem")}) &&
           Run(openssl, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey +
                            twoDays +
                            QStringList{QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                        QStringLiteral("-addext"), forLoopback,
                                        QStringLiteral("-keyout"), QStringLiteral("stranger.key"),
                                        QStringLiteral("-out"), QStringLiteral("stranger.pem")});
}

// The steps build on each other: the server is started with the certificate files, and the
// environment is settled before the component library is loaded and the first search runs.
void TestPageSearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Kept in a member because proxiesOfTheEnvironment starts a second server with it.
    m_python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (m_python.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(QStringLiteral("python3 is not installed"));
    }
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(QStringLiteral("openssl is not installed"));
    }
    QVERIFY(MakeCertificates());
    // Each --tls adds a listener by name, followed by its certificate and key. Base passes the
    // same names, "https" and "stranger", to Port() to find where they listen.
    QVERIFY(m_server.Start(m_python, {QStringLiteral("--tls"), QStringLiteral("https"),
                                      m_dir.filePath(QStringLiteral("server.pem")),
                                      m_dir.filePath(QStringLiteral("server.key")),
                                      QStringLiteral("--tls"), QStringLiteral("stranger"),
                                      m_dir.filePath(QStringLiteral("stranger.pem")),
                                      m_dir.filePath(QStringLiteral("stranger.key"))}));

    // Only the test's authority is trusted, and no proxy of the surroundings is used.
    qputenv("SSL_CERT_FILE", QFile::encodeName(m_dir.filePath(QStringLiteral("authority.pem"))));
    // A certificate folder from the surroundings could add further authorities, and a proxy would
    // stand between the search and the server that counts its connections. HTTP_PROXY in capitals
    // is not listed, since libcurl reads only the lower-case form of that one.
    for (const char *name : {"SSL_CERT_DIR", "http_proxy", "https_proxy", "HTTPS_PROXY",
                             "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        qunsetenv(name);
    }

    // Close-on-exec matters for openingDuringASearchHandsOnNoDescriptor, which expects no socket
    // at all among the descriptors of the started browser. This one, open through the whole test,
    // must not turn up there either.
    m_refusedSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the zeroed address is 0, so the system chooses a free one. Nothing calls
    // listen() on the socket, hence the refusals, and keeping it bound stops another program from
    // taking the port.
    QVERIFY(bind(m_refusedSocket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    // Reads back the port that was chosen. The length goes in as the size of the buffer and comes
    // out as the size of the address.
    QVERIFY(getsockname(m_refusedSocket, reinterpret_cast<sockaddr *>(&address), &length) == 0);
    m_refusedPort = ntohs(address.sin_port);

    // The component library as the program loads it, with its HTTP client beside it.
    m_application =
        LoadComponentLibrary(QStringLiteral(TOVRANE_SYSTEM_FILE)).CreateSysApplication();
    InitAsTheProgramDoes(*m_application);
}

// Also runs when initTestCase left early, for example over a missing tool. Then there may be no
// application, which reset() accepts, and no socket, which the -1 tells.
void TestPageSearch::cleanupTestCase()
{
    m_application.reset();
    if (m_refusedSocket >= 0) {
        close(m_refusedSocket);
    }
}

// Qt Test calls this before each test function and again before each row of a table, so a row
// counts just its own requests.
void TestPageSearch::init()
{
    m_mark = m_server.Events().size();
}

// The result ends in a slash, so paths are appended without one in front: Base("http") +
// "series/img001.jpg". The listeners "http" and "refused" get plain HTTP, other names HTTPS.
QString TestPageSearch::Base(const QString &listener) const
{
    // "refused" is no listener of the server but the port held by m_refusedSocket.
    const int port = listener == u"refused" ? m_refusedPort : m_server.Port(listener);
    const QString scheme = listener == u"http" || listener == u"refused" ? QStringLiteral("http")
                                                                         : QStringLiteral("https");
    return QStringLiteral("%1://127.0.0.1:%2/").arg(scheme).arg(port);
}

std::shared_ptr<SearchRun> TestPageSearch::StartSearch(const QStringList &candidates)
{
    // The :: is needed: inside the class the plain name finds the member function, which hides the
    // one above that takes an application.
    return ::StartSearch(*m_application, candidates);
}

/// Runs a search to its end, or to the test's wait running out: the caller checks the result.
std::shared_ptr<SearchRun> TestPageSearch::Search(const QStringList &candidates)
{
    std::shared_ptr<SearchRun> run = StartSearch(candidates);
    // Events are processed while this waits, and the 20 s leave room beyond the search's own 10 s.
    // A timeout is not reported here: the run comes back without a result, and the caller's
    // QVERIFY(run->result) fails.
    static_cast<void>(QTest::qWaitFor([&run] { return run->results > 0; }, kWaitMs));
    return run;
}

/// What every request of the search shows the server: HEAD (GET only where HEAD is refused),
/// Varnatel's name, and no cookie.
void TestPageSearch::CheckRequests(const QList<QJsonObject> &requests)
{
    for (const QJsonObject &request : requests) {
        const bool headRefused = Text(request, "target").startsWith(u"/nohead/");
        const QString method = Text(request, "method");
        // CONNECT is what a proxy is sent to open a tunnel for HTTPS. A GET passes for the
        // /nohead/ targets alone, so a search that used GET without having been refused would be
        // caught.
        QVERIFY2(method == u"HEAD" || (headRefused && method == u"GET") || method == u"CONNECT",
                 qPrintable(method + u' ' + Text(request, "target")));
        // The version of libcurl follows the slash and differs between machines, so just the
        // beginning is compared.
        QVERIFY2(Header(request, "user-agent").startsWith(u"Varnatel/1.0 libcurl/"),
                 qPrintable(Header(request, "user-agent")));
        QVERIFY2(!request.value(QLatin1String("headers")).toObject().contains(u"cookie"),
                 qPrintable(Text(request, "target")));
    }
}

void TestPageSearch::httpClientLoadsWithTheFirstSearch()
{
    // The component library is loaded and its application component made, as at every start.
    QVERIFY(!Maps("libtovrane_http"));
    // Checked apart from the client's own library: linking the component library itself against
    // curl would already map it here.
    QVERIFY(!Maps("libcurl"));
    // A page that is there, so the search needs one request and the client has certainly done its
    // work when the maps are read again.
    const auto run = Search({Base(QStringLiteral("http")) + QStringLiteral("series/img001.jpg")});
    QVERIFY(run->result);
    QCOMPARE(run->result->outcome, Outcome::Present);
    QVERIFY(Maps("libtovrane_http"));
    QVERIFY(Maps("libcurl"));
}

void TestPageSearch::answersAndOutcomes_data()
{
    QTest::addColumn<QString>("listener");
    // Appended to Base(listener), in the order in which the search is to ask about them.
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<Outcome>("outcome");
    // The index in paths at which the search ended: the page found, the last one missing, or the
    // one it stopped at.
    QTest::addColumn<int>("candidate");
    // Compared word for word. It is empty when the search found a page or found them all missing.
    QTest::addColumn<QString>("reason");
    /// How many candidates were asked about.
    QTest::addColumn<int>("asked");
    /// How many connections the server saw.
    QTest::addColumn<int>("connections");

    const QString http = QStringLiteral("http");
    // The 2 seconds are the bound for one address. The bound for the whole search has its own text
    // in searchHasABoundInAll.
    const QString noAnswer = QStringLiteral("The server did not answer within 2 seconds.");
    // The second page exists as well, but the search ends at the first one present, so it asks
    // about one candidate.
    QTest::newRow("present") << http << QStringList{"series/img001.jpg", "series/img002.jpg"}
                             << Outcome::Present << 0 << QString() << 1 << 1;
    // Images 4 to 6 are missing and 7 is there: index 3, found with the fourth question. Image 8
    // is left unasked, and the four requests share one connection.
    QTest::newRow("a run of 404s")
        << http
        << QStringList{"series/img004.jpg", "series/img005.jpg", "series/img006.jpg",
                       "series/img007.jpg", "series/img008.jpg"}
        << Outcome::Present << 3 << QString() << 4 << 1;
    // 410 counts as missing just as 404 does, so the search goes on to the next candidate.
    QTest::newRow("410") << http << QStringList{"status/410/img1.jpg", "series/img002.jpg"}
                         << Outcome::Present << 1 << QString() << 2 << 1;
    // When nothing is found the result names the last candidate, index 9 of the ten.
    QTest::newRow("ten missing in a row")
        << http << QStringList{"series/img008.jpg", "series/img009.jpg", "series/img010.jpg",
                               "series/img011.jpg", "series/img012.jpg", "series/img013.jpg",
                               "series/img014.jpg", "series/img015.jpg", "series/img016.jpg",
                               "series/img017.jpg"}
        << Outcome::AllMissing << 9 << QString() << 10 << 1;
    // redirect/N leads through N + 1 redirects before the path behind it, so 0 stands for one. A
    // candidate is counted once in asked, however many requests its redirects take.
    QTest::newRow("redirect to a present page")
        << http << QStringList{"redirect/0/series/img001.jpg"} << Outcome::Present << 0 << QString()
        << 1 << 1;
    // The answer at the end of the redirects decides. Image 4 is missing, so the search moves on
    // to index 1.
    QTest::newRow("redirect to a missing page")
        << http << QStringList{"redirect/0/series/img004.jpg", "series/img007.jpg"}
        << Outcome::Present << 1 << QString() << 2 << 1;
    // N is 4, so there are five redirects, the number still followed. The 404 behind them is
    // reached and counts as missing.
    QTest::newRow("five redirects") << http << QStringList{"redirect/4/series/img004.jpg"}
                                    << Outcome::AllMissing << 0 << QString() << 1 << 1;
    // The sixth redirect is one too many. That does not count as missing: the search stops at
    // index 0 and does not ask about the second page, although it is there.
    QTest::newRow("six redirects in a row")
        << http << QStringList{"redirect/5/series/img004.jpg", "series/img001.jpg"}
        << Outcome::Stopped << 0 << QStringLiteral("The server redirected more than 5 times.") << 1
        << 1;
    // Being refused or a server error is not the same as being missing: the search takes such a
    // page as present and ends there.
    for (const char *status : {"401", "403", "500"}) {
        QTest::addRow("%s is there", status)
            << http
            << QStringList{"series/img004.jpg", QStringLiteral("status/%1/img.jpg").arg(status)}
            << Outcome::Present << 1 << QString() << 2 << 1;
    }
    // The refused HEAD and the GET after it belong to one candidate, so asked is 2 while the
    // server sees three requests.
    QTest::newRow("HEAD refused with 405, GET answers 200")
        << http << QStringList{"series/img004.jpg", "nohead/405/200/img.jpg"} << Outcome::Present
        << 1 << QString() << 2 << 1;
    // The GET's connection is closed, so the next candidate comes on a new one.
    QTest::newRow("HEAD refused with 501, GET answers 404")
        << http << QStringList{"nohead/501/404/img.jpg", "series/img001.jpg"} << Outcome::Present
        << 1 << QString() << 2 << 2;
    // The first two addresses are the server's cookie pages. CheckRequests then looks for a cookie
    // header in the requests that follow, and the single connection shows that they came from the
    // same client session.
    QTest::newRow("cookies are not sent back")
        << http << QStringList{"cookie/404/img1.jpg", "cookie/404/img2.jpg", "series/img007.jpg"}
        << Outcome::Present << 2 << QString() << 3 << 1;
    // Silence says nothing about whether the page exists, so the search stops at index 1 and
    // leaves the third page unasked, although it is there.
    QTest::newRow("a server that never answers")
        << http << QStringList{"series/img004.jpg", "silent/img.jpg", "series/img001.jpg"}
        << Outcome::Stopped << 1 << noAnswer << 2 << 1;
    // The candidate counts as asked about, since the attempt was made, but the server recorded
    // nothing: the port is not one of its own.
    QTest::newRow("refused connection")
        << QStringLiteral("refused") << QStringList{"series/img001.jpg"} << Outcome::Stopped << 0
        << QStringLiteral("The server could not be reached.") << 1 << 0;
    // Works because SSL_CERT_FILE names the authority that signed the certificate of this
    // listener.
    QTest::newRow("https present")
        << QStringLiteral("https") << QStringList{"series/img004.jpg", "series/img007.jpg"}
        << Outcome::Present << 1 << QString() << 2 << 1;
    QTest::newRow("https missing")
        << QStringLiteral("https") << QStringList{"series/img005.jpg", "series/img006.jpg"}
        << Outcome::AllMissing << 1 << QString() << 2 << 1;
    // The handshake fails before a request is sent. Connections are counted from the requests
    // recorded, hence 0.
    QTest::newRow("https, a certificate nobody trusts")
        << QStringLiteral("stranger") << QStringList{"series/img001.jpg"} << Outcome::Stopped << 0
        << QStringLiteral("The server's certificate is not trusted.") << 1 << 0;
}

void TestPageSearch::answersAndOutcomes()
{
    QFETCH(QString, listener);
    QFETCH(QStringList, paths);
    QFETCH(Outcome, outcome);
    QFETCH(int, candidate);
    QFETCH(QString, reason);
    QFETCH(int, asked);
    QFETCH(int, connections);

    QStringList candidates;
    for (const QString &path : paths) {
        candidates << Base(listener) + path;
    }
    const auto run = Search(candidates);
    QVERIFY(run->result);
    QCOMPARE(run->result->outcome, outcome);
    QCOMPARE(run->result->candidate, candidate);
    QCOMPARE(run->result->reason, reason);
    // Checks the order as well as the number: for 4 the receiver must have been told 0, 1, 2, 3.
    QCOMPARE(run->asked, Range(asked));

    // Taken from the requests, so a connection that never carried one is not counted.
    const QList<QJsonObject> requests = m_server.EventsSince(m_mark, QStringLiteral("request"));
    QCOMPARE(Connections(requests).size(), connections);
    CheckRequests(requests);
}

void TestPageSearch::addressGoesAsWritten()
{
    // Escapes, valid or not, reach the server as written; blanks and other scripts as a
    // browser sends them; the fragment stays behind.
    const QString path = QStringLiteral("status/404/a%2fb%7E%zz|^ é.jpg?x=%41 é#part");
    // The status/404 in the path makes the server answer with 404, so a single candidate ends as
    // AllMissing after one HEAD.
    const auto run = Search({Base(QStringLiteral("http")) + path});
    QVERIFY(run->result);
    QCOMPARE(run->result->outcome, Outcome::AllMissing);
    const QList<QJsonObject> requests = m_server.EventsSince(m_mark, QStringLiteral("request"));
    QCOMPARE(requests.size(), 1);
    // The escape %2f keeps its small letter, %7E is not turned into a tilde, and %zz, |, and ^
    // pass unchanged. The blank becomes %20 and é the two bytes of its UTF-8 form, %C3%A9, in the
    // path and the query alike. #part is gone.
    QCOMPARE(Text(requests.first(), "target"),
             QStringLiteral("/status/404/a%2fb%7E%zz|^%20%C3%A9.jpg?x=%41%20%C3%A9"));
    QCOMPARE(Text(requests.first(), "method"), QStringLiteral("HEAD"));

    // A candidate that would not be opened is not asked about; the search stops there.
    const auto refused = Search({Base(QStringLiteral("http")) + QStringLiteral("series/img004.jpg"),
                                 QStringLiteral("http://exa mple.org/img005.jpg")});
    QVERIFY(refused->result);
    QCOMPARE(refused->result->outcome, Outcome::Stopped);
    // The result names index 1 although asked holds just 0: the blank in the host is found before
    // the receiver is told about that candidate. The first page is missing on purpose, or the
    // search would not get that far.
    QCOMPARE(refused->result->candidate, 1);
    QCOMPARE(refused->result->reason, QStringLiteral("This address is not valid."));
    QCOMPARE(refused->asked, Range(1));
}

void TestPageSearch::searchHasABoundInAll()
{
    // Each answer takes a second, within the bound of 2 s for one address, but ten of them
    // outlast the search's 10 s: it stops at the candidate being asked about then.
    QStringList candidates;
    for (int i = 0; i < SysApplication::kMaxPageCandidates; ++i) {
        candidates << Base(QStringLiteral("http")) +
                          QStringLiteral("slow/1000/404/img%1.jpg").arg(i);
    }
    const auto run = Search(candidates);
    QVERIFY(run->result);
    QCOMPARE(run->result->outcome, Outcome::Stopped);
    QCOMPARE(run->result->reason, QStringLiteral("The search took longer than 10 seconds."));
    // Even if each answer took the full 2 s allowed for one address, candidates 0 to 3 would be
    // done after 8 s, so a stop after 10 s cannot come before index 4. At about one second each it
    // comes much later; the low limit leaves room for a slow machine.
    QVERIFY2(run->result->candidate >= 4, qPrintable(QString::number(run->result->candidate)));
    // The candidate under way when time ran out was asked about too: a stop at index 9 goes with
    // ten questions.
    QCOMPARE(run->asked, Range(run->result->candidate + 1));
}

void TestPageSearch::proxiesOfTheEnvironment()
{
    // A second server process that acts as the proxy and keeps its own record, so its requests can
    // be told from those of m_server.
    SeriesServer proxy;
    QVERIFY(proxy.Start(m_python, {QStringLiteral("--proxy")}));
    const QByteArray proxyAddress = "http://127.0.0.1:" + QByteArray::number(proxy.Port("proxy"));
    // Set long after the application was made, so the search has to look at the environment when
    // it runs and not just when the library is loaded.
    qputenv("http_proxy", proxyAddress);
    qputenv("https_proxy", proxyAddress);
    // Runs on each way out, also after a failed check, so that later tests do not go through a
    // proxy that has ended. Being declared after the proxy, it clears the variables before the
    // proxy is destroyed.
    const auto unsetProxies = qScopeGuard([] {
        qunsetenv("http_proxy");
        qunsetenv("https_proxy");
        qunsetenv("no_proxy");
    });

    const QString http = Base(QStringLiteral("http"));
    const auto run = Search(
        {http + QStringLiteral("series/img004.jpg"), http + QStringLiteral("series/img001.jpg")});
    QVERIFY(run->result);
    QCOMPARE(run->result->outcome, Outcome::Present);
    QCOMPARE(run->result->candidate, 1);
    // The proxy is new, so its events are read from 0 and the counts add up over this test: 2,
    // then 3, then still 3.
    QList<QJsonObject> forwarded = proxy.EventsSince(0, QStringLiteral("request"));
    QCOMPARE(forwarded.size(), 2);
    QCOMPARE(Text(forwarded.at(0), "method"), QStringLiteral("HEAD"));
    // A proxy is sent the whole address as the target, not just the path as the server would be.
    QCOMPARE(Text(forwarded.at(0), "target"), http + QStringLiteral("series/img004.jpg"));
    CheckRequests(forwarded);

    const QString https = Base(QStringLiteral("https"));
    const auto secure = Search({https + QStringLiteral("series/img002.jpg")});
    QVERIFY(secure->result);
    QCOMPARE(secure->result->outcome, Outcome::Present);
    forwarded = proxy.EventsSince(0, QStringLiteral("request"));
    QCOMPARE(forwarded.size(), 3);
    // For HTTPS the proxy learns no more than the host and port to connect to. The HEAD itself
    // travels inside the tunnel and does not appear in its record.
    QCOMPARE(Text(forwarded.at(2), "method"), QStringLiteral("CONNECT"));
    QCOMPARE(Text(forwarded.at(2), "target"),
             QStringLiteral("127.0.0.1:%1").arg(m_server.Port(QStringLiteral("https"))));

    // The hosts of no_proxy are asked directly.
    qputenv("no_proxy", "127.0.0.1");
    const auto direct = Search({http + QStringLiteral("series/img003.jpg")});
    QVERIFY(direct->result);
    QCOMPARE(direct->result->outcome, Outcome::Present);
    // The count has not moved, so the last search went past the proxy.
    QCOMPARE(proxy.EventsSince(0, QStringLiteral("request")).size(), 3);
}

void TestPageSearch::cancelEndsTheSearch()
{
    // The first address keeps the search waiting. The second is a page that exists, so a cancel
    // that merely skipped the current candidate would go on to it and find it.
    const auto run =
        StartSearch({Base(QStringLiteral("http")) + QStringLiteral("silent/img.jpg"),
                     Base(QStringLiteral("http")) + QStringLiteral("series/img001.jpg")});
    // Cancelling before the request has reached the server would not test a search in the middle
    // of its work.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.EventsSince(m_mark, QStringLiteral("request")).size(), 1,
                              kWaitMs);
    QCOMPARE(run->asked, Range(1));
    m_application->CancelPageSearch();
    // The connection is dropped, and the search says nothing more, also past its bounds.
    const int connection =
        Connection(m_server.EventsSince(m_mark, QStringLiteral("request")).first());
    QTRY_VERIFY_WITH_TIMEOUT(m_server.Closed(connection), kWaitMs);
    // Longer than the 2 s for one address, after which a search that was still running would
    // report that the server did not answer.
    QTest::qWait(3000);
    QCOMPARE(run->results, 0);
    QCOMPARE(run->asked, Range(1));
    QCOMPARE(m_server.EventsSince(m_mark, QStringLiteral("request")).size(), 1);
}

void TestPageSearch::newSearchCancelsTheRunningOne()
{
    const QString http = Base(QStringLiteral("http"));
    const auto first = StartSearch({http + QStringLiteral("silent/img.jpg")});
    // Makes sure that the first search is under way before the second one replaces it.
    QTRY_COMPARE_WITH_TIMEOUT(first->asked, Range(1), kWaitMs);
    const auto second = Search(
        {http + QStringLiteral("series/img005.jpg"), http + QStringLiteral("series/img007.jpg")});
    QVERIFY(second->result);
    QCOMPARE(second->result->outcome, Outcome::Present);
    QCOMPARE(second->result->candidate, 1);
    // Outlasts the 2 s the first search would have waited for its silent page, so a result it
    // still meant to deliver would have come by now.
    QTest::qWait(3000);
    QCOMPARE(first->results, 0);
    QCOMPARE(second->results, 1);
}

void TestPageSearch::getStandsInForARefusedHead_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::newRow("405") << QStringLiteral("405");
    QTest::newRow("501") << QStringLiteral("501");
}

void TestPageSearch::getStandsInForARefusedHead()
{
    QFETCH(QString, refusal);
    const QString http = Base(QStringLiteral("http"));
    // Written with the leading slash, as the server records its targets. mid(1) takes it off again
    // below, because Base already ends in one.
    const QString refusing = QStringLiteral("/nohead/%1/200/img.jpg").arg(refusal);
    // The missing image in front puts a plain HEAD on the connection first, so the checks can tell
    // whether the refused HEAD and the GET reuse it.
    const auto run = Search({http + QStringLiteral("series/img004.jpg"), http + refusing.mid(1)});
    QVERIFY(run->result);
    QCOMPARE(run->result->outcome, Outcome::Present);
    QCOMPARE(run->result->candidate, 1);

    // One connection for the HEADs and the GET, which the client closes without the body.
    const QList<QJsonObject> requests = m_server.EventsSince(m_mark, QStringLiteral("request"));
    // HEAD for image 4, HEAD for the refusing page, then GET for the same page.
    QCOMPARE(requests.size(), 3);
    QCOMPARE(Connections(requests).size(), 1);
    QCOMPARE(Text(requests.at(1), "method"), QStringLiteral("HEAD"));
    QCOMPARE(Text(requests.at(2), "method"), QStringLiteral("GET"));
    QCOMPARE(Text(requests.at(2), "target"), refusing);
    // The server notices the closed connection some time after the search has its result, so this
    // has to be waited for.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.EventsSince(m_mark, QStringLiteral("body cut")).size(), 1,
                              kWaitMs);
    QVERIFY(m_server.Closed(Connection(requests.first())));
}

void TestPageSearch::candidatesAreCounted()
{
    const QString page = Base(QStringLiteral("http")) + QStringLiteral("series/img001.jpg");
    QStringList tooMany;
    // The <= makes the list one longer than the limit. The addresses may repeat, as it is their
    // number that is refused.
    for (int i = 0; i <= SysApplication::kMaxPageCandidates; ++i) {
        tooMany << page;
    }
    // Both sides of the allowed range, nothing and one too many, must be refused by an exception
    // out of the call itself and not through the result receiver.
    for (const QStringList &candidates : {QStringList(), tooMany}) {
        try {
            StartSearch(candidates);
            QFAIL("a search of no candidates or too many was started");
        } catch (const ComponentError &error) {
            QCOMPARE(error.number(), ComponentError::kInvalidArgument);
        }
    }
    // A refused search leaves the running one alone.
    const auto run = StartSearch({page});
    // The arguments must be checked before the running search is cancelled, in contrast to
    // newSearchCancelsTheRunningOne, where a valid search replaces it. The error number was
    // already checked in the loop above.
    try {
        StartSearch(tooMany);
    } catch (const ComponentError &) {
    }
    QTRY_COMPARE_WITH_TIMEOUT(run->results, 1, kWaitMs);
    QCOMPARE(run->result->outcome, Outcome::Present);
}

void TestPageSearch::openingDuringASearchHandsOnNoDescriptor()
{
    // The HTTP client keeps sockets of its own while a search runs (curl makes some without
    // close-on-exec); the browser started meanwhile gets none of them. The stand-in xdg-open
    // comes first on PATH (see CMakeLists.txt), never the real one.
    QVERIFY(QStandardPaths::findExecutable(QStringLiteral("xdg-open"))
                .endsWith(u"/descriptor_browser/xdg-open"));
    const QString log = m_dir.filePath(QStringLiteral("descriptors"));
    qputenv("VARNATEL_BROWSER_LOG", QFile::encodeName(log));
    const QString http = Base(QStringLiteral("http"));
    const auto run = StartSearch({http + QStringLiteral("silent/img.jpg")});
    // Once the server has the request, the client's sockets are certainly open, and the silent
    // page keeps them so while the browser starts.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.EventsSince(m_mark, QStringLiteral("request")).size(), 1,
                              kWaitMs);
    m_application->OpenAddress(http + QStringLiteral("series/img001.jpg"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), kWaitMs);
    QFile descriptors(log);
    QVERIFY(descriptors.open(QIODevice::ReadOnly));
    const QByteArray targets = descriptors.readAll();
    // Linux shows an open socket as a link to "socket:[number]", so that text in the list means
    // that one was handed on.
    QVERIFY2(!targets.contains("socket:"), targets.constData());
    // Ends the search on the silent page here, so that it does not reach into the next test.
    m_application->CancelPageSearch();
}

void TestPageSearch::missingHttpClientStopsAtTheFirst()
{
    // A component library whose folder lacks the HTTP client: the search cannot ask, and ends
    // at the first candidate with the reason, so that the caller opens it.
    const QString folder = m_dir.filePath(QStringLiteral("without-http-client"));
    QVERIFY(QDir().mkpath(folder));
    const QString copy = folder + QStringLiteral("/libtovrane_system.so");
    // The library is copied alone, without the HTTP client that lies beside the original.
    // m_application's library would find its client, which is why this test loads one of its own.
    QVERIFY(QFile::copy(QStringLiteral(TOVRANE_SYSTEM_FILE), copy));
    std::unique_ptr<SysApplication> application = LoadComponentLibrary(copy).CreateSysApplication();
    InitAsTheProgramDoes(*application);
    // The function outside the class, because the search has to run on this application and not on
    // m_application.
    const auto run = ::StartSearch(
        *application, {Base(QStringLiteral("http")) + QStringLiteral("series/img001.jpg")});
    QTRY_COMPARE_WITH_TIMEOUT(run->results, 1, kWaitMs);
    QCOMPARE(run->result->outcome, Outcome::Stopped);
    QCOMPARE(run->result->candidate, 0);
    // The reason joins a fixed beginning with the loader's message, of which just the library's
    // name is checked.
    QVERIFY2(run->result->reason.startsWith(u"Pages cannot be checked: ") &&
                 run->result->reason.contains(u"libtovrane_http.so"),
             qPrintable(run->result->reason));
    // Unlike with a refused connection, nothing was asked: without its client the search ends
    // before the first candidate is announced.
    QVERIFY(run->asked.isEmpty());
    QVERIFY(m_server.EventsSince(m_mark, QStringLiteral("request")).isEmpty());
}

// The waits need an application object for their event loop, but no display.
QTEST_GUILESS_MAIN(TestPageSearch)
#include "tst_page_search.moc"
