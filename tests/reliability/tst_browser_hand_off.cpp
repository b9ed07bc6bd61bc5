// The hand-off to the browser, with the real program on a private X display:
// - The browser runs on its own: `xdg-open` (here the lingering stand-in, which records its
//   process id) has a session and process group of its own, so Ctrl+C in the program's
//   terminal or a closed terminal (SIGINT or SIGHUP to the program's process group) closes the
//   program the ordinary way and leaves the browser running.
// - Through the real `xdg-open` of the system, every address of a table reaches the browser
//   exactly as the program hands it over. The browser is a recording stub registered with
//   `xdg-mime default` as the http and https handler under private XDG_DATA_HOME and
//   XDG_CONFIG_HOME; XDG_CURRENT_DESKTOP=X-Generic sends `xdg-open` down its generic path,
//   which asks `xdg-mime query default x-scheme-handler/<scheme>` for the desktop entry and
//   runs its Exec line with the address in place of %u. Nothing else knows the stub, so an
//   address that arrives came that way.
// - With a real browser (Debian's Chromium as the default browser of the real `xdg-open`) and
//   a web server on 127.0.0.1 that logs the targets it is asked for, a RENEW of each hard
//   address of a table makes the browser ask for exactly what it asks for when the same
//   address is handed to `xdg-open` directly: the address reaches it as written.

#include "child_process.h"
#include "display_test_case.h"
#include "missing_tool.h"
#include "program_run.h"
#include "real_browser.h"
#include "settings_text.h"
#include "user_home.h"
#include "wall_clock_wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <unistd.h>

using namespace varnatel::reliability;
using namespace varnatel::xtest;

namespace {

/// Deadline for the main window: the splash alone takes 2.6 s.
constexpr int kMainWindowMs = 30000;
/// Deadline for a tool, a hand-off or an end; only a hung program reaches it.
constexpr int kAnswerMs = 20000;
/// Deadline for Chromium: a start, or an address handed to it through a start of its own.
constexpr int kChromiumMs = 90000;

/// A browser that writes down the arguments of each start, each ended by a NUL, in a file of
/// its own, registered as the http and https handler of a home.
class RecordingBrowser
{
public:
    RecordingBrowser()
    {
        const QDir root(m_folder.path());
        m_valid = root.mkpath(QStringLiteral("data/applications")) &&
                  root.mkpath(QStringLiteral("records"));
        const QString stub = root.filePath(QStringLiteral("browser"));
        QFile script(stub);
        m_valid = m_valid && script.open(QIODevice::WriteOnly) &&
                  script.write("#!/bin/sh\n"
                               "record=\"" +
                               QFile::encodeName(RecordsFolder()) +
                               "/$$\"\n"
                               "printf '%s\\0' \"$@\" > \"$record.part\" && "
                               "mv \"$record.part\" \"$record.args\"\n") > 0;
        script.close();
        m_valid = m_valid && script.setPermissions(script.permissions() | QFile::ExeOwner);
        QFile entry(root.filePath(QStringLiteral("data/applications/") + kEntry));
        m_valid = m_valid && entry.open(QIODevice::WriteOnly) &&
                  entry.write("[Desktop Entry]\nType=Application\nName=Recording browser\n"
                              "Exec=" +
                              QFile::encodeName(stub) +
                              " %u\n"
                              "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n") > 0;
    }

    bool IsValid() const { return m_valid; }

    /// What a program needs to find this browser, beyond its home's environment.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           QDir(m_folder.path()).filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("X-Generic"));
        return environment;
    }

    /// Registers the browser in the home's configuration folder, as a user does.
    bool Register(const UserHome &home, const QProcessEnvironment &base) const
    {
        QProcessEnvironment environment = home.Environment(base);
        environment.insert(Environment());
        return RunTool(QStringLiteral("xdg-mime"),
                       {QStringLiteral("default"), kEntry, QStringLiteral("x-scheme-handler/http"),
                        QStringLiteral("x-scheme-handler/https")},
                       environment, kAnswerMs);
    }

    /// The arguments of each start so far.
    QList<QList<QByteArray>> Starts() const
    {
        QList<QList<QByteArray>> starts;
        const QDir records(RecordsFolder());
        for (const QString &name : records.entryList({QStringLiteral("*.args")}, QDir::Files)) {
            QFile file(records.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                QList<QByteArray> arguments = file.readAll().split('\0');
                arguments.removeLast(); // after the last NUL
                starts.append(arguments);
            }
        }
        return starts;
    }

private:
    QString RecordsFolder() const
    {
        return QDir(m_folder.path()).filePath(QStringLiteral("records"));
    }

    inline static const QString kEntry = QStringLiteral("varnatel-recording-browser.desktop");
    QTemporaryDir m_folder;
    bool m_valid = false;
};

/// The settings of a home whose box holds the address.
QByteArray SettingsWithAddress(const QByteArray &address)
{
    return WriteSettingsText({{kAddressKey, address}});
}

/// A piece of the long address: mostly plain characters, as a real address is, and each
/// special one of the table.
const QByteArray kLongPieceTyped = QByteArray(90, 'x') + "a b'\"$(x);&`y`%27\xe6\x97\xa5/";

/// An address of 100 KB, the given piece repeated in its path: below the 128 KB that Linux
/// allows for one argument.
QByteArray LongAddress(const QByteArray &piece)
{
    const QByteArray start = "http://example.com/";
    const QByteArray end = "img01.jpg";
    const qsizetype pieces = (100 * 1024 - start.size() - end.size()) / kLongPieceTyped.size();
    return start + piece.repeated(pieces) + end;
}

} // namespace

class TestBrowserHandOff : public DisplayTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void browserOutlivesTheTerminalsSignals_data();
    void browserOutlivesTheTerminalsSignals();
    void realOpenerHandsOverExactly_data();
    void realOpenerHandsOverExactly();
    void realBrowserIsAskedForTheAddressAsWritten_data();
    void realBrowserIsAskedForTheAddressAsWritten();
    void cleanup();
    void cleanupTestCase();

private:
    bool PressKeys(WindowId window, const QString &keys);
    QString StartRealBrowser();

    qint64 m_browserPid = 0;
    /// Started once for the whole table of the real-browser test, in its first row.
    std::unique_ptr<RealBrowser> m_realBrowser;
    std::unique_ptr<LoggingWebServer> m_server;
    std::unique_ptr<UserHome> m_realBrowserHome;
    std::unique_ptr<ProgramRun> m_realBrowserProgram;
    std::optional<WindowId> m_realBrowserWindow;
};

void TestBrowserHandOff::cleanup()
{
    if (m_browserPid > 0) {
        ::kill(pid_t(m_browserPid), SIGKILL);
        m_browserPid = 0;
    }
}

bool TestBrowserHandOff::PressKeys(WindowId window, const QString &keys)
{
    return RunTool(QStringLiteral("xdotool"),
                   {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                    QString::number(window), QStringLiteral("key"), keys},
                   m_display.Environment(), kAnswerMs);
}

void TestBrowserHandOff::browserOutlivesTheTerminalsSignals_data()
{
    QTest::addColumn<int>("signalNumber");

    QTest::newRow("Ctrl+C: SIGINT to the program's process group") << SIGINT;
    QTest::newRow("a closed terminal: SIGHUP to the program's process group") << SIGHUP;
}

void TestBrowserHandOff::browserOutlivesTheTerminalsSignals()
{
    QFETCH(int, signalNumber);
    if (const QStringList missing = XDisplay::MissingPrograms({QStringLiteral("xdotool")});
        !missing.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(
            QStringLiteral("needs %1").arg(missing.join(QStringLiteral(", "))));
    }
    UserHome home;
    QVERIFY(home.IsValid());
    QVERIFY(home.WriteSettings(SettingsWithAddress("http://example.com/p/img01.jpg")));
    QVERIFY(home.AddLingeringBrowser());
    // As a terminal starts a command: the program leads a process group of its own.
    ProgramRun::Options options;
    options.ownSession = true;
    ProgramRun program(m_display, home, options);
    const std::optional<WindowId> window = program.WaitForMainWindow(kMainWindowMs);
    QVERIFY2(window.has_value(), qPrintable(program.Ending()));
    QCOMPARE(::getpgid(pid_t(program.Pid())), pid_t(program.Pid()));

    // NEXT (Alt+Right) hands img02 to the browser.
    QVERIFY(PressKeys(*window, QStringLiteral("alt+Right")));
    TRY_VERIFY_WITHIN(home.ReadBrowserRecord().has_value(), kAnswerMs);
    m_browserPid = home.ReadBrowserRecord()->pid;
    QCOMPARE(::getsid(pid_t(m_browserPid)), pid_t(m_browserPid));
    QVERIFY(::getpgid(pid_t(m_browserPid)) != pid_t(program.Pid()));

    QCOMPARE(::kill(-pid_t(program.Pid()), signalNumber), 0);
    QVERIFY2(program.WaitForEnd(kAnswerMs), "the program did not end");
    QVERIFY2(program.Exited() && program.ExitCode() == 0, qPrintable(program.Ending()));
    const std::optional<SettingsValues> stored =
        ReadWrittenSettings(home.ReadSettings().value_or("no file"));
    QVERIFY(stored.has_value());
    QCOMPARE(stored->value(kAddressKey), QByteArray("http://example.com/p/img02.jpg"));
    QVERIFY2(::kill(pid_t(m_browserPid), 0) == 0, "the browser ended with the program");
}

void TestBrowserHandOff::realOpenerHandsOverExactly_data()
{
    QTest::addColumn<QByteArray>("typed");

    QTest::newRow("spaces") << QByteArray("http://example.com/a b/img 01.jpg");
    QTest::newRow("quotes") << QByteArray(R"(http://example.com/"q"/it's.jpg)");
    QTest::newRow("$(...)") << QByteArray("http://example.com/$(touch pwned)/a.jpg");
    QTest::newRow("backticks") << QByteArray("http://example.com/`id`/a.jpg");
    QTest::newRow("; and &") << QByteArray("http://example.com/a;b.jpg?x=1&y=2;z");
    QTest::newRow("%27 and an invalid escape")
        << QByteArray("https://example.com/it%27s/img01.jpg?x=%zz");
    QTest::newRow("non-ASCII path") << QByteArray("http://example.com/日本語/画像01.jpg");
    QTest::newRow("non-ASCII host") << QByteArray("https://例え.jp/img01.jpg");
    QTest::newRow("100 KB") << LongAddress(kLongPieceTyped);
}

void TestBrowserHandOff::realOpenerHandsOverExactly()
{
    QFETCH(QByteArray, typed);
    const QByteArray &handed = typed;
    if (const QStringList missing = XDisplay::MissingPrograms(
            {QStringLiteral("xdotool"), QStringLiteral("xdg-open"), QStringLiteral("xdg-mime")});
        !missing.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(
            QStringLiteral("needs %1").arg(missing.join(QStringLiteral(", "))));
    }
    UserHome home;
    QVERIFY(home.IsValid());
    QVERIFY(home.WriteSettings(SettingsWithAddress(typed)));
    const RecordingBrowser browser;
    QVERIFY(browser.IsValid());
    QVERIFY(browser.Register(home, m_display.Environment()));
    ProgramRun::Options options;
    options.environment = browser.Environment();
    ProgramRun program(m_display, home, options);
    const std::optional<WindowId> window = program.WaitForMainWindow(kMainWindowMs);
    QVERIFY2(window.has_value(), qPrintable(program.Ending()));

    // RENEW (F5) opens the address as the box holds it.
    QVERIFY(PressKeys(*window, QStringLiteral("F5")));
    TRY_VERIFY2_WITHIN(!browser.Starts().isEmpty(), qPrintable(program.Ending()), kAnswerMs);
    program.Signal(SIGTERM);
    QVERIFY2(program.WaitForEnd(kAnswerMs), "the program did not end");
    QVERIFY2(program.Exited() && program.ExitCode() == 0, qPrintable(program.Ending()));
    const QList<QList<QByteArray>> starts = browser.Starts();
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts.front().size(), 1);
    QCOMPARE(starts.front().front().size(), handed.size());
    QCOMPARE(starts.front().front(), handed);
}

QString TestBrowserHandOff::StartRealBrowser()
{
    m_server = std::make_unique<LoggingWebServer>();
    if (QString error = m_server->Start(kAnswerMs); !error.isEmpty()) {
        return error;
    }
    // The browser runs before the first hand-off: the generic xdg-open would otherwise wait
    // for the browser it starts until that ends.
    m_realBrowser = std::make_unique<RealBrowser>();
    if (QString error = m_realBrowser->Start(m_display.Environment(), kChromiumMs);
        !error.isEmpty()) {
        return error;
    }
    // One program for the whole table: each row puts its address into the box from the command
    // line, as a user may, and presses RENEW.
    m_realBrowserHome = std::make_unique<UserHome>();
    if (!m_realBrowserHome->IsValid() ||
        !m_realBrowser->MakeDefaultIn(QFileInfo(m_realBrowserHome->SettingsFolder()).path())) {
        return QStringLiteral("the program's home could not be made");
    }
    ProgramRun::Options options;
    options.environment = m_realBrowser->Environment({});
    options.environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    m_realBrowserProgram = std::make_unique<ProgramRun>(m_display, *m_realBrowserHome, options);
    m_realBrowserWindow = m_realBrowserProgram->WaitForMainWindow(kMainWindowMs);
    return m_realBrowserWindow ? QString() : m_realBrowserProgram->Ending();
}

void TestBrowserHandOff::realBrowserIsAskedForTheAddressAsWritten_data()
{
    // ORIGIN stands for http://127.0.0.1:PORT of the logging server.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("direct"); // what xdg-open is given directly

    const auto same = [](const char *name, const QString &address) {
        QTest::newRow(name) << address << address;
    };
    same("an invalid escape", QStringLiteral("ORIGIN/s/img007.jpg?x=%zz&y=%2F"));
    same("escaped unreserved letters", QStringLiteral("ORIGIN/s/%41%42c007.jpg"));
    same("a lower case escaped slash", QStringLiteral("ORIGIN/s/a%2fb007.jpg"));
    same("an escaped tilde", QStringLiteral("ORIGIN/s/%7euser/img007.jpg"));
    same("upper case escapes", QStringLiteral("ORIGIN/s/%E6%97%A5%2F007.jpg"));
    same("non-ASCII", QStringLiteral("ORIGIN/s/日本語/画像007.jpg?q=検索"));
    same("blanks", QStringLiteral("ORIGIN/s/a b/img 007.jpg"));
    same("|{}^", QStringLiteral("ORIGIN/s/a|b{c}d^e/img007.jpg"));
    same("a query holding an escaped address",
         QStringLiteral("ORIGIN/s/go?u=http%3A%2F%2Fexample.com%2Fa%3Fb%3D1%26c%3D2&n=007"));
    QTest::newRow("an upper case scheme, lowered")
        << QStringLiteral("HTTP://127.0.0.1:PORT/s/upper/img007.jpg")
        << QStringLiteral("ORIGIN/s/upper/img007.jpg");
    QTest::newRow("no scheme") << QStringLiteral("127.0.0.1:PORT/s/bare/img007.jpg")
                               << QStringLiteral("ORIGIN/s/bare/img007.jpg");
}

void TestBrowserHandOff::realBrowserIsAskedForTheAddressAsWritten()
{
    QFETCH(QString, typed);
    QFETCH(QString, direct);
    if (const QStringList missing = XDisplay::MissingPrograms(
            QStringList{QStringLiteral("xdotool")} + RealBrowser::MissingPrograms());
        !missing.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(
            QStringLiteral("needs %1").arg(missing.join(QStringLiteral(", "))));
    }
    if (!m_realBrowserProgram) {
        const QString error = StartRealBrowser();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    QVERIFY2(m_realBrowserWindow.has_value(), "the program did not start");
    const auto fill = [this](QString address) {
        return address.replace(QStringLiteral("ORIGIN"), m_server->Origin())
            .replace(QStringLiteral("PORT"), QString::number(m_server->Port()));
    };
    typed = fill(typed);
    direct = fill(direct);

    // The address into the box from the command line, then RENEW (F5).
    QVERIFY(RunTool(ProgramRun::Program(), {typed},
                    m_realBrowserHome->Environment(m_display.Environment()), kAnswerMs));
    QVERIFY(PressKeys(*m_realBrowserWindow, QStringLiteral("F5")));
    const std::optional<QByteArray> renewed = m_server->NextTarget("/s/", kChromiumMs);
    QVERIFY2(renewed.has_value(), qPrintable(m_realBrowserProgram->Ending()));

    QVERIFY(RunTool(QStringLiteral("xdg-open"), {direct},
                    m_realBrowser->Environment(m_display.Environment()), kChromiumMs));
    const std::optional<QByteArray> handedDirectly = m_server->NextTarget("/s/", kChromiumMs);
    QVERIFY(handedDirectly.has_value());
    QCOMPARE(*renewed, *handedDirectly);
}

void TestBrowserHandOff::cleanupTestCase()
{
    if (m_realBrowserProgram) {
        m_realBrowserProgram->Signal(SIGTERM);
        QVERIFY(m_realBrowserProgram->WaitForEnd(kAnswerMs));
    }
    m_realBrowserProgram.reset();
    m_realBrowser.reset();
    m_server.reset();
}

QTEST_GUILESS_MAIN(TestBrowserHandOff)
#include "tst_browser_hand_off.moc"
