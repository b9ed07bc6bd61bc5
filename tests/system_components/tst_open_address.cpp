// OpenAddress against hostile texts: only http and https addresses reach the browser, one
// address per call, and xdg-open receives it as exactly one argument, with no shell between.
// How a hand-off ends is watched: a failing xdg-open is reported, a good one is not.

#include "application_object.h"
#include "component_error.h"
#include "initialised_components.h"
#include "tovrane_application.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace varnatel;
using namespace varnatel::testing;

namespace {

const QString kRefusal = QStringLiteral("Only http and https addresses can be opened.");

/// Whether a launcher that splits its command line at blanks and double quotes would still see
/// the address as one argument that is no option: ASCII without blanks, control characters or
/// double quotes, starting with the scheme.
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

/// What the stand-in xdg-open recorded: its arguments, each followed by a NUL byte.
QByteArray Recorded(const QString &log)
{
    QFile file(log);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The process ids of this process's children, ended ones not yet waited for included.
QSet<QByteArray> Children()
{
    QSet<QByteArray> children;
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile list(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (list.open(QIODevice::ReadOnly)) {
            for (const QByteArray &pid : list.readAll().simplified().split(' ')) {
                if (!pid.isEmpty()) {
                    children.insert(pid);
                }
            }
        }
    }
    return children;
}

} // namespace

class TestOpenAddress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void onlyWebAddressesReachTheBrowser_data();
    void onlyWebAddressesReachTheBrowser();
    void launcherReceivesOneArgument_data();
    void launcherReceivesOneArgument();
    void failedHandOffIsReported_data();
    void failedHandOffIsReported();

private:
    QTemporaryDir m_dir;
    QString m_log;
    QByteArray m_path;
};

void TestOpenAddress::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_path = qgetenv("PATH");
    // The stand-in xdg-open comes first on PATH (see CMakeLists.txt), never the real one.
    QVERIFY2(QFile::exists(QString::fromLocal8Bit(m_path.split(':').first()) +
                           QStringLiteral("/xdg-open")),
             m_path.constData());
}

void TestOpenAddress::init()
{
    static int call = 0;
    m_log = m_dir.filePath(QStringLiteral("arguments%1").arg(++call));
    qputenv("VARNATEL_BROWSER_LOG", QFile::encodeName(m_log));
    qunsetenv("VARNATEL_BROWSER_STATUS");
    qputenv("PATH", m_path);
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
    auto application = NewApplication();

    try {
        application->OpenAddress(text);
        QVERIFY2(!opened.isEmpty(), "the address was not refused");
    } catch (const ComponentError &error) {
        QVERIFY2(opened.isEmpty(), qPrintable(error.description()));
        QCOMPARE(error.number(), ComponentError::kInvalidArgument);
        QCOMPARE(error.description(), kRefusal);
        QVERIFY(!QFile::exists(m_log));
        return;
    }
    QTRY_VERIFY(QFile::exists(m_log));
    QCOMPARE(Recorded(m_log), opened + '\0');
    QVERIFY(IsOneSafeArgument(opened));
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
    const QString oldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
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
        QVERIFY(!QFile::exists(m_log));
    } else {
        QVERIFY(launched);
        QTRY_VERIFY(QFile::exists(m_log));
        QCOMPARE(Recorded(m_log), argument + '\0');
        // No shell ran the command substitutions.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("MARK"))));
    }
    QVERIFY(QDir::setCurrent(oldCurrent));
}

void TestOpenAddress::failedHandOffIsReported_data()
{
    QTest::addColumn<QByteArray>("status"); // how the stand-in ends; empty: it is missing
    QTest::addColumn<QString>("thrown");    // reported by OpenAddress itself
    QTest::addColumn<QString>("reported");  // reported later to the receiver

    QTest::newRow("ends with status 0: nothing to tell") << QByteArray("0") << ""
                                                         << "";
    QTest::newRow("ends with status 4") << QByteArray("4") << ""
                                        << "The browser could not be started: xdg-open ended with "
                                           "status 4. Is a default web browser set?";
    QTest::newRow("killed") << QByteArray("KILL") << ""
                            << "The browser could not be started: xdg-open was ended by signal 9 "
                               "(Killed). Is a default web browser set?";
    QTest::newRow("not on PATH")
        << QByteArray()
        << "The browser could not be started: xdg-open was not found. Is a default web browser set?"
        << "";
}

// A failure is told to the failure receiver, and to whoever asked how the last hand-off ends
// (an empty text when it ended well), before and after it has ended.
void TestOpenAddress::failedHandOffIsReported()
{
    QFETCH(QByteArray, status);
    QFETCH(QString, thrown);
    QFETCH(QString, reported);
    if (status.isEmpty()) {
        qputenv("PATH", QFile::encodeName(m_dir.path()));
    } else {
        qputenv("VARNATEL_BROWSER_STATUS", status);
    }
    auto application = NewApplication();
    const QSet<QByteArray> earlier = Children();
    QStringList reports;
    application->SetOpenFailureReceiver([&reports](const QString &reason) { reports << reason; });

    // How the hand-off ended, asked right after OpenAddress and again once it has ended.
    QStringList ends;
    const auto end = [&ends](const QString &failure) { ends << failure; };
    try {
        application->OpenAddress(QStringLiteral("https://example.com/img01.jpg"));
        QVERIFY2(thrown.isEmpty(), "the failure to start was not thrown");
        application->WhenLastOpenEnds(end);
    } catch (const ComponentError &error) {
        QCOMPARE(error.number(), ComponentError::kCannotCreateComponent);
        QCOMPARE(error.description(), thrown);
    }
    if (!status.isEmpty()) {
        QTRY_VERIFY(QFile::exists(m_log));
    }
    // The launcher waits for its child and reports in one step: once the child is gone, its
    // report has come.
    QTRY_VERIFY(earlier.contains(Children()));
    QCOMPARE(reports, reported.isEmpty() ? QStringList() : QStringList{reported});
    if (thrown.isEmpty()) {
        application->WhenLastOpenEnds(end);
        QCOMPARE(ends, (QStringList{reported, reported}));
    } else {
        QCOMPARE(ends, QStringList());
    }
}

QTEST_MAIN(TestOpenAddress)
#include "tst_open_address.moc"
