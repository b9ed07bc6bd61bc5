// OpenAddress against hostile texts: only http and https addresses reach the browser, one
// address per call, and on a real display xdg-open receives it as exactly one argument.

#include "application_object.h"
#include "component_error.h"
#include "initialised_components.h"
#include "tovrane_application.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace varnatel;
using namespace varnatel::testing;

namespace {

const QString kRefusal = QStringLiteral("Only http and https addresses can be opened.");

/// Stands in for the desktop's handlers: records every address handed to it.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};

/// Whether a launcher that splits its command line at blanks and double quotes (Qt's own
/// launcher on X11 does, QProcess::splitCommand) still sees the address as one argument that
/// is no option: ASCII without blanks, control characters or double quotes, starting with
/// the scheme.
bool IsOneSafeArgument(const QByteArray &encoded)
{
    if (!encoded.startsWith("http://") && !encoded.startsWith("https://")) {
        return false;
    }
    return std::none_of(encoded.cbegin(), encoded.cend(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte >= 0x7F || c == '"';
    });
}

} // namespace

class TestOpenAddress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void onlyWebAddressesReachTheBrowser_data();
    void onlyWebAddressesReachTheBrowser();
    void launcherReceivesOneArgument_data();
    void launcherReceivesOneArgument();

private:
    UrlRecorder m_recorder;
    const QStringList m_schemes{"http",     "https", "file",   "javascript", "data",
                                "vbscript", "ftp",   "mailto", "about",      "user"};
};

void TestOpenAddress::initTestCase()
{
    if (QGuiApplication::platformName() != u"offscreen") {
        return;
    }
    // Every scheme that might leak is caught, not only the two that may pass.
    for (const QString &scheme : m_schemes) {
        QDesktopServices::setUrlHandler(scheme, &m_recorder, "open");
    }
}

void TestOpenAddress::cleanupTestCase()
{
    for (const QString &scheme : m_schemes) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
}

void TestOpenAddress::onlyWebAddressesReachTheBrowser_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("opened"); // empty: refused

    const QByteArray refused;
    QTest::newRow("http") << "http://example.com/img007.jpg"
                          << QByteArray("http://example.com/img007.jpg");
    QTest::newRow("https, upper case scheme and host")
        << "HTTPS://EXAMPLE.COM/Img007.JPG" << QByteArray("https://example.com/Img007.JPG");
    QTest::newRow("no scheme, read as the address bar does")
        << "example.com/img007.jpg" << QByteArray("http://example.com/img007.jpg");
    QTest::newRow("host and port without scheme")
        << "localhost:8080/a.jpg" << QByteArray("http://localhost:8080/a.jpg");
    QTest::newRow("edge spaces are ignored")
        << "  http://example.com/a.jpg \u3000" << QByteArray("http://example.com/a.jpg");
    QTest::newRow("inner spaces and quotes are encoded")
        << "http://example.com/a b\"c'd`e.jpg"
        << QByteArray("http://example.com/a%20b%22c'd%60e.jpg");
    QTest::newRow("shell characters stay inert")
        << "http://example.com/$(touch x);a&b|c>d"
        << QByteArray("http://example.com/$(touch%20x);a&b%7Cc%3Ed");
    QTest::newRow("user and password") << "http://user:password@example.com/a.jpg"
                                       << QByteArray("http://user:password@example.com/a.jpg");
    QTest::newRow("IDN host") << "http://例え.jp/画像007.jpg"
                              << QByteArray("http://xn--r8jz45g.jp/%E7%94%BB%E5%83%8F007.jpg");
    QTest::newRow("IDN host without scheme")
        << "bücher.de/a.jpg" << QByteArray("http://xn--bcher-kva.de/a.jpg");
    QTest::newRow("right-to-left override in the path is encoded")
        << "http://example.com/\u202Egpj.exe" << QByteArray("http://example.com/%E2%80%AEgpj.exe");
    const QString longPath(100000, u'a');
    QTest::newRow("100,000 characters")
        << "http://example.com/" + longPath << "http://example.com/" + longPath.toLatin1();

    QTest::newRow("empty") << QString() << refused;
    QTest::newRow("blanks only") << " \u3000 " << refused;
    QTest::newRow("file") << "file:///etc/passwd" << refused;
    QTest::newRow("local path") << "/etc/passwd" << refused;
    QTest::newRow("home path") << "~/.ssh/id_rsa" << refused;
    QTest::newRow("Windows share") << "\\\\server\\share\\a.jpg" << refused;
    QTest::newRow("javascript") << "javascript:alert(1)" << refused;
    QTest::newRow("javascript, mixed case and blanks") << " JaVaScRiPt:alert(1)" << refused;
    QTest::newRow("data") << "data:text/html,<script>alert(1)</script>" << refused;
    QTest::newRow("vbscript") << "vbscript:msgbox(1)" << refused;
    QTest::newRow("ftp") << "ftp://example.com/a.jpg" << refused;
    QTest::newRow("mailto") << "mailto:a@example.com" << refused;
    QTest::newRow("about") << "about:blank" << refused;
    QTest::newRow("user:password@ without scheme") << "user:password@example.com" << refused;
    QTest::newRow("leading dash") << "-example.com" << refused;
    QTest::newRow("leading double dash") << "--help" << refused;
    QTest::newRow("option after the scheme") << "http://--help" << refused;
    QTest::newRow("blank in the host") << "http://exa mple.com/" << refused;
    QTest::newRow("no host") << "http:///a.jpg" << refused;
    QTest::newRow("scheme only") << "https://" << refused;
    QTest::newRow("host missing, path given") << "http:example.com" << refused;
    QTest::newRow("line feed") << "http://example.com/a\n.jpg" << refused;
    QTest::newRow("carriage return") << "http://example.com/\r" << refused;
    QTest::newRow("tab") << "http://example.com/\ta.jpg" << refused;
    QTest::newRow("NUL") << QStringLiteral("http://example.com/a") + QChar(0) + "b" << refused;
    QTest::newRow("escape") << "http://example.com/\x1B[2J" << refused;
    QTest::newRow("DEL") << "http://example.com/\x7F" << refused;
    QTest::newRow("C1 control") << "http://example.com/\u0085" << refused;
    QTest::newRow("100,000 characters without a scheme") << QString(100000, u'-') << refused;
}

void TestOpenAddress::onlyWebAddressesReachTheBrowser()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, opened);
    if (QGuiApplication::platformName() != u"offscreen") {
        QSKIP("Runs on the offscreen platform, where the browser is a recorder");
    }
    m_recorder.urls.clear();
    auto application = NewApplication();

    try {
        application->OpenAddress(text);
        QVERIFY2(!opened.isEmpty(), "the address was not refused");
    } catch (const ComponentError &error) {
        QVERIFY2(opened.isEmpty(), qPrintable(error.description()));
        QCOMPARE(error.number(), ComponentError::kInvalidArgument);
        QCOMPARE(error.description(), kRefusal);
    }

    if (opened.isEmpty()) {
        QVERIFY(m_recorder.urls.isEmpty());
        return;
    }
    QCOMPARE(m_recorder.urls.size(), 1);
    const QByteArray encoded = m_recorder.urls.front().toEncoded();
    QCOMPARE(encoded, opened);
    QVERIFY(IsOneSafeArgument(encoded));
}

void TestOpenAddress::launcherReceivesOneArgument_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("argument"); // empty: nothing launched

    QTest::newRow("spaces, quotes and shell characters")
        << "http://example.com/a b\"c;$(touch MARK)`touch MARK`|x"
        << QByteArray("http://example.com/a%20b%22c;$(touch%20MARK)%60touch%20MARK%60%7Cx");
    QTest::newRow("user and password with a blank")
        << "http://us er:pa ss@example.com/" << QByteArray("http://us%20er:pa%20ss@example.com/");
    QTest::newRow("IDN host") << "例え.jp/a.jpg" << QByteArray("http://xn--r8jz45g.jp/a.jpg");
    QTest::newRow("leading double dash") << "--help" << QByteArray();
    QTest::newRow("file") << "file:///etc/passwd" << QByteArray();
    QTest::newRow("javascript") << "javascript:alert(1)" << QByteArray();
}

void TestOpenAddress::launcherReceivesOneArgument()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, argument);
    if (qEnvironmentVariableIsEmpty("VARNATEL_FAKE_BROWSER") ||
        QGuiApplication::platformName() == u"offscreen") {
        QSKIP("Needs an X display and the stand-in xdg-open (see tst_open_address_xdg_open)");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("arguments"));
    qputenv("VARNATEL_BROWSER_LOG", QFile::encodeName(log));
    const QString oldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    auto application = NewApplication();

    bool launched = true;
    try {
        application->OpenAddress(text);
    } catch (const ComponentError &error) {
        QCOMPARE(error.description(), kRefusal);
        launched = false;
    }

    if (argument.isEmpty()) {
        QVERIFY(!launched);
        QTest::qWait(300);
        QVERIFY(!QFile::exists(log));
    } else {
        QVERIFY(launched);
        QTRY_VERIFY(QFile::exists(log));
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), argument + '\0');
        // No shell ran the command substitutions.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("MARK"))));
    }
    QVERIFY(QDir::setCurrent(oldCurrent));
}

QTEST_MAIN(TestOpenAddress)
#include "tst_open_address.moc"
