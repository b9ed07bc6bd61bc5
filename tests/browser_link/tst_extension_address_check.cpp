// The browser extension's own judgement of an address (web_address.js, the file the extension
// loads) in Debian's real Chromium or Firefox ESR (ADDRESS_CHECK_BROWSER) on a private X
// display, held to the table of addresses that Varnatel's judgement is tested with
// (tests/system_components/web_addresses.json): a page served from 127.0.0.1
// (address_check_page.html) runs it over every address of the table and posts the verdicts
// back. No address of the table is ever loaded, and each names this machine as the browser
// reads it (checked here too), so that the link's tests can load them. The web server and the
// browser run in a network namespace of their own that has only the loopback interface, and
// the browser is told to make no background requests either.

#include "child_process.h"
#include "missing_tool.h"
#include "web_address_table.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>
#include <utility>

using namespace varnatel;
using namespace varnatel::testing;

namespace {

/// A browser's start and the page's run, on a loaded machine.
constexpr int kCheckMs = 120000;

const bool kFirefox = QStringLiteral(ADDRESS_CHECK_BROWSER) == u"firefox";

QString BrowserProgram()
{
    return kFirefox ? QStringLiteral("firefox-esr") : QStringLiteral("chromium");
}

/// Whether the host, as the browser's parser gives it, names this machine: none, localhost or
/// a name under it, a 127.0.0.0/8 address, ::1 or 127.0.0.0/8 inside IPv6.
bool NamesThisMachine(const QString &host)
{
    static const QRegularExpression loopback(
        QStringLiteral("^(|localhost|.*\\.localhost|127\\.\\d+\\.\\d+\\.\\d+|\\[::1\\]|"
                       "\\[::ffff:7f[0-9a-f]{2}:[0-9a-f]{1,4}\\])$"));
    return loopback.match(host).hasMatch();
}

/// Chromium's arguments besides its profile: a start without first-run pages, and no request
/// of its own (updates, components, sync, crash reports, pings).
const char *const kChromiumArguments[] = {
    "--remote-debugging-port=0",    "--no-first-run",
    "--no-default-browser-check",   "--disable-gpu",
    "--password-store=basic",       "--disable-background-networking",
    "--disable-component-update",   "--disable-sync",
    "--disable-default-apps",       "--disable-breakpad",
    "--disable-domain-reliability", "--no-pings",
};

/// The preferences of a Firefox profile that starts without a first-run page and makes no
/// request of its own: no updates, telemetry, studies, safe browsing, remote settings,
/// connectivity or captive-portal checks, and no guessing ahead.
const std::pair<const char *, const char *> kFirefoxPreferences[] = {
    {"browser.shell.checkDefaultBrowser", "false"},
    {"browser.startup.homepage_override.mstone", "'ignore'"},
    {"browser.aboutwelcome.enabled", "false"},
    {"startup.homepage_welcome_url", "''"},
    {"browser.newtabpage.enabled", "false"},
    {"app.update.enabled", "false"},
    {"app.normandy.enabled", "false"},
    {"app.shield.optoutstudies.enabled", "false"},
    {"datareporting.policy.dataSubmissionEnabled", "false"},
    {"datareporting.healthreport.uploadEnabled", "false"},
    {"toolkit.telemetry.enabled", "false"},
    {"toolkit.telemetry.unified", "false"},
    {"browser.safebrowsing.malware.enabled", "false"},
    {"browser.safebrowsing.phishing.enabled", "false"},
    {"browser.safebrowsing.downloads.enabled", "false"},
    {"browser.safebrowsing.update.enabled", "false"},
    {"services.settings.server", "'http://127.0.0.1:9/'"},
    {"extensions.update.enabled", "false"},
    {"extensions.getAddons.cache.enabled", "false"},
    {"extensions.systemAddon.update.enabled", "false"},
    {"browser.search.update", "false"},
    {"browser.region.update.enabled", "false"},
    {"network.connectivity-service.enabled", "false"},
    {"network.captive-portal-service.enabled", "false"},
    {"network.dns.disablePrefetch", "true"},
    {"network.prefetch-next", "false"},
    {"network.http.speculative-parallel-limit", "0"},
    {"network.trr.mode", "5"},
};

} // namespace

class TestExtensionAddressCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void tableRow_data();
    void tableRow();

private:
    /// Starts the web server in a network namespace of its own; returns its port, or nothing
    /// with `error` set.
    QString StartServer(QString &error);
    /// Starts the browser in the server's network namespace with the page.
    QString StartBrowser(const QString &display, const QString &page);
    /// Writes Firefox's preferences into the profile; Chromium takes its own as arguments.
    bool WriteProfile();
    void Stop();

    QList<WebAddressRow> m_rows;
    QHash<QString, QJsonObject> m_verdicts;
    QTemporaryDir m_profile;
    QProcess m_xvfb;
    QProcess m_server;
    QProcess m_browser;
};

void TestExtensionAddressCheck::initTestCase()
{
    QStringList missing;
    const QStringList folders = qEnvironmentVariable("PATH").split(u':') +
                                QStringList{QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
    for (const QString &program :
         {BrowserProgram(), QStringLiteral("python3"), QStringLiteral("Xvfb"),
          QStringLiteral("unshare"), QStringLiteral("nsenter"), QStringLiteral("ip")}) {
        if (QStandardPaths::findExecutable(program, folders).isEmpty()) {
            missing.append(program);
        }
    }
    if (!missing.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(QStringLiteral("Not installed: ") + missing.join(u", "));
    }
    if (::geteuid() != 0) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(
            QStringLiteral("A network namespace for the browser needs root"));
    }
    QString error;
    m_rows = ReadWebAddressTable(QStringLiteral(WEB_ADDRESS_TABLE), error);
    QVERIFY2(!m_rows.isEmpty(), qPrintable(error));
    QVERIFY(m_profile.isValid() && WriteProfile());

    const QString display = varnatel::xtest::StartXvfb(m_xvfb, {1280, 1024}, kCheckMs, error);
    QVERIFY2(!display.isEmpty(), qPrintable(error));
    const QString port = StartServer(error);
    QVERIFY2(!port.isEmpty(), qPrintable(error));
    error = StartBrowser(display, QStringLiteral("http://127.0.0.1:%1/").arg(port));
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const QByteArray line = varnatel::xtest::FirstLine(m_server, QDeadlineTimer(kCheckMs));
    const QJsonObject posted = QJsonDocument::fromJson(line).object();
    QFile log(m_profile.filePath(QStringLiteral("browser.log")));
    log.open(QIODevice::ReadOnly);
    QVERIFY2(!line.isEmpty(), qPrintable(QStringLiteral("the page posted no verdicts; the "
                                                        "browser's log ends with: ") +
                                         QString::fromLocal8Bit(log.readAll().right(2000))));
    QVERIFY2(!posted.contains(u"error"), qPrintable(posted.value(u"error").toString()));
    for (const QJsonValue &verdict : posted.value(u"verdicts").toArray()) {
        m_verdicts.insert(verdict[u"name"].toString(), verdict.toObject());
    }
    QCOMPARE(m_verdicts.size(), m_rows.size());
    Stop();
}

void TestExtensionAddressCheck::cleanupTestCase()
{
    Stop();
}

QString TestExtensionAddressCheck::StartServer(QString &error)
{
    varnatel::xtest::DieWithTestProgram(m_server);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Loopback is down in a new namespace; the server then runs in the shell's place.
    m_server.start(
        QStringLiteral("unshare"),
        {QStringLiteral("--net"), QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
         QStringLiteral("PATH=\"$PATH:/usr/sbin:/sbin\" && ip link set lo up && "
                        "exec python3 \"$0\" \"$@\""),
         QStringLiteral(ADDRESS_CHECK_SERVER), QStringLiteral(ADDRESS_CHECK_PAGE),
         QStringLiteral(LINK_EXTENSION "/web_address.js"), QStringLiteral(WEB_ADDRESS_TABLE)});
    const QByteArray port = varnatel::xtest::FirstLine(m_server, QDeadlineTimer(kCheckMs));
    if (port.toUShort() == 0) {
        error = QStringLiteral("the web server gave no port");
        return {};
    }
    return QString::fromLatin1(port);
}

bool TestExtensionAddressCheck::WriteProfile()
{
    if (!kFirefox) {
        return true;
    }
    QByteArray lines;
    for (const auto &[name, value] : kFirefoxPreferences) {
        lines += "user_pref('" + QByteArray(name) + "', " + value + ");\n";
    }
    QFile preferences(m_profile.filePath(QStringLiteral("user.js")));
    return preferences.open(QIODevice::WriteOnly) && preferences.write(lines) == lines.size();
}

QString TestExtensionAddressCheck::StartBrowser(const QString &display, const QString &page)
{
    QStringList arguments{
        QStringLiteral("--net=/proc/%1/ns/net").arg(m_server.processId()),
        QStringLiteral("--"),
        BrowserProgram(),
    };
    if (kFirefox) {
        arguments << QStringLiteral("--no-remote") << QStringLiteral("--profile")
                  << m_profile.path();
    } else {
        arguments << QStringLiteral("--user-data-dir=") + m_profile.path();
        for (const char *argument : kChromiumArguments) {
            arguments << QString::fromLatin1(argument);
        }
        if (::geteuid() == 0) {
            arguments << QStringLiteral("--no-sandbox");
        }
    }
    arguments << page;
    QProcessEnvironment environment = varnatel::xtest::DesktopFreeEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("HOME"), m_profile.path());
    m_browser.setProcessEnvironment(environment);
    m_browser.setStandardOutputFile(m_profile.filePath(QStringLiteral("browser.log")));
    m_browser.setStandardErrorFile(m_profile.filePath(QStringLiteral("browser.log")),
                                   QIODevice::Append);
    varnatel::xtest::DieWithTestProgram(m_browser);
    m_browser.start(QStringLiteral("nsenter"), arguments);
    return m_browser.waitForStarted(kCheckMs) ? QString()
                                              : BrowserProgram() + QStringLiteral(" did not start");
}

void TestExtensionAddressCheck::Stop()
{
    // SIGTERM is what a close of its window does; a loaded machine makes the end slow.
    varnatel::xtest::StopProcess(m_browser, 15000);
    varnatel::xtest::StopProcess(m_server);
    varnatel::xtest::StopProcess(m_xvfb);
}

void TestExtensionAddressCheck::tableRow_data()
{
    QTest::addColumn<bool>("opens");
    for (const WebAddressRow &row : std::as_const(m_rows)) {
        const QJsonValue extension = row.columns.value(u"extension");
        QTest::newRow(qPrintable(row.name))
            << (extension.isObject() ? extension[QStringLiteral(ADDRESS_CHECK_BROWSER)].toBool()
                                     : extension.toBool());
    }
}

void TestExtensionAddressCheck::tableRow()
{
    QFETCH(bool, opens);
    const QJsonObject verdict = m_verdicts.value(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY2(!verdict.isEmpty(), "the page gave no verdict");
    const QString parsed =
        verdict.value(u"parsed").isNull()
            ? QStringLiteral("the browser's parser refuses it")
            : QStringLiteral("the browser reads it as ") + verdict.value(u"parsed").toString();
    QVERIFY2(NamesThisMachine(verdict.value(u"host").toString()),
             qPrintable(QStringLiteral("names another machine: ") + parsed));
    QVERIFY2(
        verdict.value(u"opens").toBool() == opens,
        qPrintable((opens ? QStringLiteral("refused; ") : QStringLiteral("taken; ")) + parsed));
}

QTEST_GUILESS_MAIN(TestExtensionAddressCheck)
#include "tst_extension_address_check.moc"
