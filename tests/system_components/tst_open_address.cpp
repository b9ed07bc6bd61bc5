// OpenAddress against hostile texts: only http and https addresses reach the browser, each as
// the user wrote it (trimmed, a scheme put in front or lowered, nothing else), one address per
// call, as exactly one argument of xdg-open with no shell between; a refusal says its true
// reason.
// How a hand-off ends is watched: a failing xdg-open is reported with the last line it wrote to
// its standard error (a file of the runtime folder, never a pipe, gone from the folder at once),
// a good one is not.

#include "application_object.h"
#include "component_error.h"
#include "initialised_components.h"
#include "tovrane_application.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace varnatel;
using namespace varnatel::testing;

namespace {

const QString kRefusal = QStringLiteral("Only http and https addresses can be opened.");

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
    QTemporaryDir m_runtime;
    QString m_log;
    QByteArray m_path;
};

void TestOpenAddress::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_runtime.isValid());
    // The runtime folder the opener's standard error is kept in (closed to others, as the
    // program takes it).
    QVERIFY(QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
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
    qunsetenv("VARNATEL_BROWSER_SAYS");
    qputenv("PATH", m_path);
}

void TestOpenAddress::onlyWebAddressesReachTheBrowser_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("opened"); // empty: refused
    QTest::addColumn<QString>("refusal");

    const QByteArray refused;
    const auto opens = [](const char *name, const QString &text, const QString &opened) {
        QTest::newRow(name) << text << opened.toUtf8() << QString();
    };
    opens("http", "http://example.com/img007.jpg", "http://example.com/img007.jpg");
    opens("upper case scheme: lowered, the rest as written", "HTTPS://EXAMPLE.COM/Img007.JPG",
          "https://EXAMPLE.COM/Img007.JPG");
    opens("no scheme, read as the address bar does", "example.com/img007.jpg",
          "http://example.com/img007.jpg");
    opens("host and port without scheme", "localhost:8080/a.jpg", "http://localhost:8080/a.jpg");
    opens("edge blanks are trimmed", "  http://example.com/a.jpg \u3000",
          "http://example.com/a.jpg");
    opens("an invalid escape leaves every escape as written",
          "http://127.0.0.1/s/img007.jpg?x=%zz&y=%2F", "http://127.0.0.1/s/img007.jpg?x=%zz&y=%2F");
    opens("escapes of unreserved characters stay escaped", "http://e.com/s/%41%42c007.jpg",
          "http://e.com/s/%41%42c007.jpg");
    opens("lower case escapes stay lower case", "http://e.com/s/a%2fb007.jpg",
          "http://e.com/s/a%2fb007.jpg");
    opens("%7e stays", "http://e.com/s/%7euser/img007.jpg", "http://e.com/s/%7euser/img007.jpg");
    opens("a query holding an escaped address",
          "https://e.com/go?u=http%3A%2F%2Fx.org%2Fa%3Fb%3D1%26c%3D2&s=%E6%97%A5",
          "https://e.com/go?u=http%3A%2F%2Fx.org%2Fa%3Fb%3D1%26c%3D2&s=%E6%97%A5");
    opens("blanks, quotes and |{}^ as written", "http://example.com/a b\"c'd`e|{x}^.jpg",
          "http://example.com/a b\"c'd`e|{x}^.jpg");
    opens("shell characters stay inert", "http://example.com/$(touch x);a&b|c>d",
          "http://example.com/$(touch x);a&b|c>d");
    opens("user and password", "http://user:password@example.com/a.jpg",
          "http://user:password@example.com/a.jpg");
    opens("IDN host and non-ASCII path, in UTF-8", "http://例え.jp/画像007.jpg",
          "http://例え.jp/画像007.jpg");
    opens("IDN host without scheme", "bücher.de/a.jpg", "http://bücher.de/a.jpg");
    opens("right-to-left override as written", "http://example.com/\u202Egpj.exe",
          "http://example.com/\u202Egpj.exe");
    opens("IPv6 address alone", "::1", "http://[::1]");
    const QString start = QStringLiteral("http://example.com/");
    const QString longest = start + QString(131071 - start.size(), u'a');
    opens("131,071 bytes, the longest argument", longest, longest);

    const QString notWeb = kRefusal;
    const QString notValid = QStringLiteral("This address is not valid.");
    QTest::newRow("empty") << QString() << refused << notWeb;
    QTest::newRow("blanks only") << " \u3000 " << refused << notWeb;
    QTest::newRow("file") << "file:///etc/passwd" << refused << notWeb;
    QTest::newRow("local path") << "/etc/passwd" << refused << notWeb;
    QTest::newRow("javascript") << "javascript:alert(1)" << refused << notWeb;
    QTest::newRow("javascript, mixed case and blanks")
        << " JaVaScRiPt:alert(1)" << refused << notWeb;
    QTest::newRow("data") << "data:text/html,<script>alert(1)</script>" << refused << notWeb;
    QTest::newRow("vbscript") << "vbscript:msgbox(1)" << refused << notWeb;
    QTest::newRow("ftp") << "ftp://example.com/a.jpg" << refused << notWeb;
    QTest::newRow("ftp host without scheme") << "ftp.example.com/a.jpg" << refused << notWeb;
    QTest::newRow("mailto") << "mailto:a@example.com" << refused << notWeb;
    QTest::newRow("about") << "about:blank" << refused << notWeb;
    QTest::newRow("user:password@ without scheme")
        << "user:password@example.com" << refused << notWeb;
    QTest::newRow("home path") << "~/.ssh/id_rsa" << refused << notValid;
    QTest::newRow("Windows share") << "\\\\server\\share\\a.jpg" << refused << notValid;
    QTest::newRow("leading dash") << "-example.com" << refused << notValid;
    QTest::newRow("leading double dash") << "--help" << refused << notValid;
    QTest::newRow("option after the scheme") << "http://--help" << refused << notValid;
    QTest::newRow("blank in the host") << "http://exa mple.com/1.jpg" << refused << notValid;
    QTest::newRow("blank in the host without scheme")
        << "exa mple.com/1.jpg" << refused << notValid;
    QTest::newRow("port out of range") << "http://example.com:99999/1.jpg" << refused << notValid;
    QTest::newRow("port not a number") << "https://example.com:8o/1.jpg" << refused << notValid;
    QTest::newRow("no host") << "http:///a.jpg" << refused << notValid;
    QTest::newRow("scheme only") << "https://" << refused << notValid;
    QTest::newRow("host missing, path given") << "http:example.com" << refused << notValid;
    QTest::newRow("line feed inside") << "http://example.com/a\n.jpg" << refused << notValid;
    QTest::newRow("carriage return inside") << "http://example.com/\ra.jpg" << refused << notValid;
    QTest::newRow("tab") << "http://example.com/\ta.jpg" << refused << notValid;
    QTest::newRow("NUL") << QStringLiteral("http://example.com/a") + QChar(0) + "b" << refused
                         << notValid;
    QTest::newRow("escape") << "http://example.com/\x1B[2J" << refused << notValid;
    QTest::newRow("DEL") << "http://example.com/\x7F" << refused << notValid;
    QTest::newRow("C1 control") << "http://example.com/\u0085a" << refused << notValid;
    QTest::newRow("100,000 characters without a scheme")
        << QString(100000, u'-') << refused << notValid;
    const QString tooLong = QStringLiteral("This address is too long to open: %L1 bytes, and at "
                                           "most %L2 can be handed to the browser.");
    QTest::newRow("131,072 bytes: one too many")
        << longest + u'a' << refused << tooLong.arg(131072).arg(131071);
    const qsizetype characters = (131072 - start.size() + 2) / 3;
    QTest::newRow("131,072 bytes or more in three-byte characters")
        << start + QString(characters, u'日') << refused
        << tooLong.arg(start.size() + characters * 3).arg(131071);
}

void TestOpenAddress::onlyWebAddressesReachTheBrowser()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, opened);
    QFETCH(QString, refusal);
    auto application = NewApplication();

    try {
        application->OpenAddress(text);
        QVERIFY2(!opened.isEmpty(), "the address was not refused");
    } catch (const ComponentError &error) {
        QVERIFY2(opened.isEmpty(), qPrintable(error.description()));
        QCOMPARE(error.number(), ComponentError::kInvalidArgument);
        QCOMPARE(error.description(), refusal);
        QVERIFY(!QFile::exists(m_log));
        return;
    }
    QTRY_VERIFY(QFile::exists(m_log));
    QCOMPARE(Recorded(m_log), opened + '\0');
}

void TestOpenAddress::launcherReceivesOneArgument_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("argument"); // empty: nothing launched

    QTest::newRow("spaces, quotes and shell characters")
        << "http://example.com/a b\"c;$(touch MARK)`touch MARK`|x"
        << QByteArray("http://example.com/a b\"c;$(touch MARK)`touch MARK`|x");
    QTest::newRow("user and password with a blank")
        << "http://us er:pa ss@example.com/" << QByteArray("http://us er:pa ss@example.com/");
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
    } catch (const ComponentError &) {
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
    QTest::addColumn<QByteArray>("says");   // what it writes to its standard error first
    QTest::addColumn<QString>("thrown");    // reported by OpenAddress itself
    QTest::addColumn<QString>("reported");  // reported later to the receiver, as a pattern

    const auto failure = [](const QString &reason) {
        return QRegularExpression::escape(QStringLiteral("The browser could not be started: ")) +
               reason + QRegularExpression::escape(QStringLiteral(". Is a default web browser set?"));
    };
    QTest::newRow("ends with status 0: nothing to tell") << QByteArray("0") << QByteArray() << ""
                                                         << "";
    QTest::newRow("ends with status 0 after a warning: nothing to tell")
        << QByteArray("0") << QByteArray("gio: a warning\\n") << "" << "";
    QTest::newRow("ends with status 4") << QByteArray("4") << QByteArray() << ""
                                        << failure("xdg-open ended with status 4");
    QTest::newRow("ends with status 3, saying why in its last line")
        << QByteArray("3")
        << QByteArray("/usr/bin/xdg-open: 882: lynx: not found\\nxdg-open: no method available "
                      "for opening 'https://example.com/img01.jpg'\\n\\n")
        << ""
        << failure(QRegularExpression::escape(
               QStringLiteral("xdg-open ended with status 3, saying “xdg-open: no method available "
                              "for opening 'https://example.com/img01.jpg'”")));
    // Its standard error is a file of the runtime folder, removed from the folder already.
    QTest::newRow("ends with status 3, naming its standard error")
        << QByteArray("3") << QByteArray("DESCRIPTOR") << ""
        << failure(QStringLiteral("xdg-open ended with status 3, saying “") +
                   QRegularExpression::escape(m_runtime.path()) +
                   QStringLiteral("/xdg-open-error\\.\\w{6} \\(deleted\\)”"));
    QTest::newRow("killed") << QByteArray("KILL") << QByteArray() << ""
                            << failure(QRegularExpression::escape(
                                   QStringLiteral("xdg-open was ended by signal 9 (Killed)")));
    QTest::newRow("killed after saying something")
        << QByteArray("KILL") << QByteArray("going down") << ""
        << failure(QRegularExpression::escape(
               QStringLiteral("xdg-open was ended by signal 9 (Killed), saying “going down”")));
    QTest::newRow("not on PATH")
        << QByteArray() << QByteArray()
        << "The browser could not be started: xdg-open was not found. Is a default web browser set?"
        << "";
}

// A failure is told to the failure receiver, and to whoever asked how the last hand-off ends
// (an empty text when it ended well), before and after it has ended.
void TestOpenAddress::failedHandOffIsReported()
{
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, says);
    QFETCH(QString, thrown);
    QFETCH(QString, reported);
    if (status.isEmpty()) {
        qputenv("PATH", QFile::encodeName(m_dir.path()));
    } else {
        qputenv("VARNATEL_BROWSER_STATUS", status);
        qputenv("VARNATEL_BROWSER_SAYS", says);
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
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(reported));
    QCOMPARE(reports.size(), reported.isEmpty() ? 0 : 1);
    if (!reported.isEmpty()) {
        QVERIFY2(pattern.match(reports.constFirst()).hasMatch(), qPrintable(reports.constFirst()));
    }
    if (thrown.isEmpty()) {
        application->WhenLastOpenEnds(end);
        QCOMPARE(ends.size(), 2);
        QCOMPARE(ends.constFirst(), ends.constLast());
        QVERIFY2(reported.isEmpty() ? ends.constFirst().isEmpty()
                                    : pattern.match(ends.constFirst()).hasMatch(),
                 qPrintable(ends.constFirst()));
    } else {
        QCOMPARE(ends, QStringList());
    }
    // Nothing of the hand-off is left in the runtime folder.
    QCOMPARE(QDir(m_runtime.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList());
}

QTEST_MAIN(TestOpenAddress)
#include "tst_open_address.moc"
