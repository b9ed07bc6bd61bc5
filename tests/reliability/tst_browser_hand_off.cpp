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

#include "child_process.h"
#include "display_test_case.h"
#include "missing_tool.h"
#include "program_run.h"
#include "settings_text.h"
#include "user_home.h"
#include "wall_clock_wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <unistd.h>

using namespace varnatel::reliability;
using namespace varnatel::xtest;

namespace {

/// Deadline for the main window: the splash alone takes 2.6 s.
constexpr int kMainWindowMs = 30000;
/// Deadline for a tool, a hand-off or an end; only a hung program reaches it.
constexpr int kAnswerMs = 20000;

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

/// A piece of the long address as typed and as the program hands it over: mostly plain
/// characters, as a real address is, and each special one of the table.
const QByteArray kLongPieceTyped = QByteArray(90, 'x') + "a b'\"$(x);&`y`%27\xe6\x97\xa5/";
const QByteArray kLongPieceHanded = QByteArray(90, 'x') + "a%20b'%22$(x);&%60y%60%27%E6%97%A5/";

/// An address of 100 KB as typed, the typed piece repeated in its path, with the given piece
/// in its place. Encoded, it stays below the 128 KB that Linux allows for one argument.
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
    void cleanup();

private:
    bool PressKeys(WindowId window, const QString &keys);

    qint64 m_browserPid = 0;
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
    QTest::addColumn<QByteArray>("handed");

    QTest::newRow("spaces") << QByteArray("http://example.com/a b/img 01.jpg")
                            << QByteArray("http://example.com/a%20b/img%2001.jpg");
    QTest::newRow("quotes") << QByteArray(R"(http://example.com/"q"/it's.jpg)")
                            << QByteArray("http://example.com/%22q%22/it's.jpg");
    QTest::newRow("$(...)") << QByteArray("http://example.com/$(touch pwned)/a.jpg")
                            << QByteArray("http://example.com/$(touch%20pwned)/a.jpg");
    QTest::newRow("backticks") << QByteArray("http://example.com/`id`/a.jpg")
                               << QByteArray("http://example.com/%60id%60/a.jpg");
    QTest::newRow("; and &") << QByteArray("http://example.com/a;b.jpg?x=1&y=2;z")
                             << QByteArray("http://example.com/a;b.jpg?x=1&y=2;z");
    QTest::newRow("%27") << QByteArray("https://example.com/it%27s/img01.jpg")
                         << QByteArray("https://example.com/it%27s/img01.jpg");
    QTest::newRow("non-ASCII path") << QByteArray("http://example.com/日本語/画像01.jpg")
                                    << QByteArray("http://example.com/%E6%97%A5%E6%9C%AC%E8%AA%9E/"
                                                  "%E7%94%BB%E5%83%8F01.jpg");
    QTest::newRow("non-ASCII host") << QByteArray("https://例え.jp/img01.jpg")
                                    << QByteArray("https://xn--r8jz45g.jp/img01.jpg");
    QTest::newRow("100 KB") << LongAddress(kLongPieceTyped) << LongAddress(kLongPieceHanded);
}

void TestBrowserHandOff::realOpenerHandsOverExactly()
{
    QFETCH(QByteArray, typed);
    QFETCH(QByteArray, handed);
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

QTEST_GUILESS_MAIN(TestBrowserHandOff)
#include "tst_browser_hand_off.moc"
