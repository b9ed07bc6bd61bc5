// How far BACK and NEXT step, and the skipping of missing pages, against the real program on a
// private X display and a local web server with a numbered series that has gaps
// (series_server.py on 127.0.0.1): the step size chosen in the menu, for the keys, the buttons
// and the commands from outside, --next=N once, the chosen number below zero; --next=N's
// misuses; ten missing pages in a row (nothing opens, the box holds the tenth, one Ctrl+Z takes
// the step back, the next NEXT goes on); steps N apart; a search ended by Escape, by another
// NEXT or by a command from outside, and the exit statuses of the commands that waited for it.
// The menu and the messages are photographed at 1x and 2x, in English and Japanese.

#include "message_ground.h"
#include "missing_tool.h"
#include "program_home.h"
#include "series_server_run.h"
#include "wall_clock_wait.h"
#include "x_session.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <memory>

using namespace varnatel;
using namespace varnatel::e2e;
using namespace varnatel::testing;
using namespace varnatel::xtest;

namespace {

/// Deadline for a start: the splash alone takes 2.6 s.
constexpr int kStartMs = 30000;
/// Deadline for a command line to end: its own bound is about 13 s.
constexpr int kRunMs = 30000;
/// Deadline for what a window or the server shows after a command.
constexpr int kAnswerMs = 5000;

/// Places in the main window's client area, in logical pixels.
constexpr QPoint kAddressBox{190, 42};
constexpr QPoint kBackButton{65, 75};
constexpr QPoint kNextButton{322, 75};
constexpr QPoint kFreeArea{380, 95};
constexpr int kLeftButton = 1;
constexpr int kRightButton = 3;

const QString kGallery = QStringLiteral("https://example.com/gallery/");

/// The messages as the window and the commands say them, in English ("C") and Japanese.
QByteArray Said(const QString &language, const char *english, const char *japanese)
{
    return language == u"ja" ? QByteArray(japanese) : QByteArray(english);
}

QList<QStringList> Opened(const QStringList &addresses)
{
    QList<QStringList> calls;
    for (const QString &address : addresses) {
        calls.append({address});
    }
    return calls;
}

/// The rows of a case photographed at 1x in English and at 2x in Japanese.
void AddScaleAndLanguageRows()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("language");
    QTest::newRow("1x English") << "1" << "C";
    QTest::newRow("2x Japanese") << "2" << "ja";
}

QString Target(const QJsonObject &request)
{
    return request.value(QLatin1String("target")).toString();
}

} // namespace

class TestSteps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void misuse_stepSizeIsAWholeNumber_data();
    void misuse_stepSizeIsAWholeNumber();
    void stepByN_menuKeysButtonsAndCommands_data();
    void stepByN_menuKeysButtonsAndCommands();
    void tenMissing_nothingOpensAndTheNextStepGoesOn_data();
    void tenMissing_nothingOpensAndTheNextStepGoesOn();
    void skipping_NApart();
    void search_endsWithoutOpening_data();
    void search_endsWithoutOpening();

private:
    ProgramHome &NewHome(const QByteArray &settings, const QString &scale = QStringLiteral("1"),
                         const QString &language = QStringLiteral("C"));
    /// Starts the program and returns its main window once it takes commands; program, when
    /// given, gets its process.
    WindowId StartMain(ProgramHome &home, const QString &address, QProcess **program = nullptr);
    QString Page(const QString &path) const;
    QString AddressText(WindowId main, int factor) const;
    /// Opens the window's menu with a right-click and photographs it; the pointer then leaves
    /// it, so that the keys choose from its first item.
    bool OpenMenu(qint64 pid, WindowId main, int factor, const QString &shot) const;
    void Shot(const QString &step) const;

    XSession m_x;
    SeriesServer m_server;
    std::unique_ptr<ProgramHome> m_home;
    QString m_shotFolder;
};

void TestSteps::initTestCase()
{
    const QStringList missing = XSession::MissingTools();
    if (!missing.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(
            QStringLiteral("Missing for the step tests: %1").arg(missing.join(u' ')));
    }
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(QStringLiteral("python3 is not installed"));
    }
    QVERIFY2(QFileInfo(ProgramHome::Program()).isExecutable(), E2E_VARNATEL_PROGRAM);
    QVERIFY(m_server.Start(python, {}));
    m_shotFolder = QStringLiteral(E2E_STEP_SHOT_FOLDER);
    QDir shots(m_shotFolder);
    QVERIFY(shots.removeRecursively() || !shots.exists());
    QVERIFY(QDir().mkpath(m_shotFolder));
    const QString error = m_x.Start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestSteps::cleanupTestCase()
{
    m_x.Stop();
}

void TestSteps::init()
{
    m_x.MovePointer(QPoint(5, 5));
}

void TestSteps::cleanup()
{
    if (QTest::currentTestFailed() && m_home) {
        Shot(QStringLiteral("failed"));
        qWarning("Program output:\n%s", m_home->Log().constData());
    }
    m_home.reset();
}

ProgramHome &TestSteps::NewHome(const QByteArray &settings, const QString &scale,
                                const QString &language)
{
    m_home = std::make_unique<ProgramHome>(m_x);
    m_home->WriteSettings(settings);
    m_home->SetVariable(QStringLiteral("QT_SCALE_FACTOR"), scale);
    m_home->SetVariable(QStringLiteral("LANGUAGE"), language);
    m_home->SetVariable(QStringLiteral("LANG"),
                        language == u"ja" ? QStringLiteral("ja_JP.UTF-8") : QStringLiteral("C"));
    // The local server is asked directly, whatever proxy the machine names.
    m_home->SetVariable(QStringLiteral("no_proxy"), QStringLiteral("127.0.0.1"));
    return *m_home;
}

WindowId TestSteps::StartMain(ProgramHome &home, const QString &address, QProcess **program)
{
    QProcess &started = home.Start();
    if (program) {
        *program = &started;
    }
    WindowId main = 0;
    WaitUntil([&] { return (main = m_x.MainWindowOf(started.processId())) != 0; }, kStartMs);
    // Taking commands once the address it is sent is taken.
    WaitUntil([&] { return home.RunToEnd({address}, kRunMs).exitCode == 0; }, kStartMs);
    return main;
}

QString TestSteps::Page(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2")
        .arg(m_server.Port(QStringLiteral("http")))
        .arg(path);
}

QString TestSteps::AddressText(WindowId main, int factor) const
{
    return m_x.CopyText(main, kAddressBox * factor, QStringLiteral(E2E_CLIPBOARD_TEXT));
}

bool TestSteps::OpenMenu(qint64 pid, WindowId main, int factor, const QString &shot) const
{
    const auto popup = [&] {
        for (const WindowId window : m_x.VisibleWindowsOf(pid)) {
            const std::optional<WindowInfo> info = m_x.Info(window);
            if (info && info->overrideRedirect && info->client.width() > 50) {
                return true;
            }
        }
        return false;
    };
    if (!m_x.Click(main, kFreeArea * factor, kRightButton) || !WaitUntil(popup, kAnswerMs) ||
        !m_x.MovePointer(QPoint(5, 5))) {
        return false;
    }
    QTest::qWait(300);
    Shot(shot);
    return true;
}

void TestSteps::Shot(const QString &step) const
{
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag()) {
        name += u'-' + QString::fromLatin1(tag);
    }
    name += u'-' + step;
    name.replace(u' ', u'_');
    if (!m_x.Screenshot(QDir(m_shotFolder).filePath(name + QStringLiteral(".png")))) {
        qWarning("No screenshot for %s", qPrintable(name));
    }
}

void TestSteps::misuse_stepSizeIsAWholeNumber_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("told");

    const QByteArray tryHelp = "Try 'varnatel --help' for more information.\n";
    const QByteArray wholeNumber = "'; give a whole number from 1 to 2147483647\n";
    for (const char *size : {"0", "-1", "abc", "2147483648"}) {
        QTest::newRow(size) << QStringLiteral("--next=%1").arg(QLatin1String(size)) << "C"
                            << "varnatel: invalid step '" + QByteArray(size) + "' for '--next" +
                                   wholeNumber + tryHelp;
    }
    QTest::newRow("--back=0.5, Japanese")
        << "--back=0.5" << "ja"
        << QByteArray("varnatel: 「--back」の値「0.5」は使えません。1 から 2147483647 までの整数を"
                      "指定してください\n詳しくは「varnatel --help」を実行してください。\n");
}

// A step size that is no whole number from 1 to 2,147,483,647 is a misuse: told as every misuse
// is, in one line and the way to the usage, with status 2, and nothing starts.
void TestSteps::misuse_stepSizeIsAWholeNumber()
{
    QFETCH(QString, argument);
    QFETCH(QString, language);
    QFETCH(QByteArray, told);

    ProgramHome &home = NewHome(QByteArray(), QStringLiteral("1"), language);
    const ProgramHome::Run run = home.RunToEnd({argument}, kRunMs);
    QVERIFY(run.ended);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, told);
    QCOMPARE(run.out, QByteArray());
    QVERIFY(!QFileInfo::exists(home.SocketFile()));
}

void TestSteps::stepByN_menuKeysButtonsAndCommands_data()
{
    AddScaleAndLanguageRows();
}

// "Step by 5" chosen in the menu counts for the keys, the buttons and --back; --next=3 steps by
// 3 once; 7 typed into the menu's dialog counts next; the width stays zero-filled, and a chosen
// number goes below zero as with one; the close stores the size chosen.
void TestSteps::stepByN_menuKeysButtonsAndCommands()
{
    QFETCH(QString, scale);
    QFETCH(QString, language);
    const int factor = scale.toInt();
    ProgramHome &home = NewHome(
        "[SYSTEM]\nWEB-ADDRESS=" + (kGallery + "img0098.jpg").toUtf8() + '\n', scale, language);
    QProcess *program = nullptr;
    const WindowId main = StartMain(home, kGallery + "img0098.jpg", &program);
    QVERIFY(main != 0);
    const qint64 pid = program->processId();

    // "Version", then "Step by 1", 2, 5.
    QVERIFY(OpenMenu(pid, main, factor, QStringLiteral("menu")));
    QVERIFY(m_x.Key({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                     QStringLiteral("Down"), QStringLiteral("Return")}));
    QStringList opened;
    const auto expectOpened = [&](const QString &address) {
        opened.append(address);
        return WaitUntil([&] { return home.OpenedAddresses() == Opened(opened); }, kAnswerMs);
    };
    QVERIFY(m_x.Activate(main));
    QVERIFY(m_x.Key({QStringLiteral("alt+Right")}));
    QVERIFY2(expectOpened(kGallery + "img0103.jpg"), home.Log().constData());
    QVERIFY(m_x.Click(main, kBackButton * factor, kLeftButton));
    QVERIFY(expectOpened(kGallery + "img0098.jpg"));
    const ProgramHome::Run three = home.RunToEnd({QStringLiteral("--next=3")}, kRunMs);
    QCOMPARE(three.exitCode, 0);
    QCOMPARE(three.out, (kGallery + "img0101.jpg\n").toUtf8());
    QVERIFY(expectOpened(kGallery + "img0101.jpg"));
    const ProgramHome::Run back = home.RunToEnd({QStringLiteral("--back")}, kRunMs);
    QCOMPARE(back.out, (kGallery + "img0096.jpg\n").toUtf8());
    QVERIFY(expectOpened(kGallery + "img0096.jpg"));

    // "Step by another number…", the sixth item, asks for 7 in a dialog of the window's.
    QVERIFY(OpenMenu(pid, main, factor, QStringLiteral("menu at 5")));
    QVERIFY(
        m_x.Key(QStringList(6, QStringLiteral("Down")) + QStringList{QStringLiteral("Return")}));
    const QString dialogTitle =
        language == u"ja" ? QStringLiteral("増減の幅") : QStringLiteral("Step size");
    const auto dialogShows = [&] {
        const QList<WindowId> windows = m_x.VisibleWindowsOf(pid);
        return std::any_of(windows.cbegin(), windows.cend(),
                           [&](WindowId window) { return m_x.Title(window) == dialogTitle; });
    };
    TRY_VERIFY_WITHIN(dialogShows(), kAnswerMs);
    QTest::qWait(300);
    Shot(QStringLiteral("dialog"));
    QVERIFY(m_x.Key({QStringLiteral("ctrl+a")}));
    QVERIFY(m_x.Type(QStringLiteral("7")));
    QVERIFY(m_x.Key({QStringLiteral("Return")}));
    QVERIFY(m_x.Activate(main));
    QVERIFY(m_x.Click(main, kBackButton * factor, kLeftButton));
    QVERIFY(expectOpened(kGallery + "img0089.jpg"));

    // The month chosen with Shift+Right, seven back from 03.
    const QString month = QStringLiteral("https://example.com/2024/03/img0098.jpg");
    QCOMPARE(home.RunToEnd({month}, kRunMs).exitCode, 0);
    QVERIFY(m_x.Click(main, kAddressBox * factor, kLeftButton));
    QVERIFY(m_x.Key({QStringLiteral("Home")}));
    QVERIFY(m_x.Key(QStringList(25, QStringLiteral("Right"))));
    QVERIFY(m_x.Key({QStringLiteral("shift+Right"), QStringLiteral("shift+Right")}));
    QVERIFY(m_x.Key({QStringLiteral("alt+Left")}));
    QVERIFY(expectOpened(QStringLiteral("https://example.com/2024/-04/img0098.jpg")));

    QVERIFY(m_x.Key({QStringLiteral("ctrl+q")}));
    TRY_COMPARE_WITHIN(program->state(), QProcess::NotRunning, kRunMs);
    QCOMPARE(home.Setting(QStringLiteral("SYSTEM"), QStringLiteral("STEP-SIZE")),
             QStringLiteral("7"));
    QCOMPARE(home.Setting(QStringLiteral("SYSTEM"), QStringLiteral("SKIP-MISSING")),
             QStringLiteral("0"));
}

void TestSteps::tenMissing_nothingOpensAndTheNextStepGoesOn_data()
{
    AddScaleAndLanguageRows();
}

// With skipping on, NEXT from img007.jpg asks about img008.jpg to img017.jpg, all missing:
// nothing opens, the command fails with the message, the box holds img017.jpg; the next NEXT
// goes on from there and opens img020.jpg, skipping two; each step is one Ctrl+Z. The server
// was asked with HEAD, by Varnatel, without cookies.
void TestSteps::tenMissing_nothingOpensAndTheNextStepGoesOn()
{
    QFETCH(QString, scale);
    QFETCH(QString, language);
    const int factor = scale.toInt();
    const QString first = Page(QStringLiteral("series/img007.jpg"));
    ProgramHome &home =
        NewHome("[SYSTEM]\nWEB-ADDRESS=" + first.toUtf8() + "\nSKIP-MISSING=1\n", scale, language);
    QProcess *program = nullptr;
    const WindowId main = StartMain(home, first, &program);
    QVERIFY(main != 0);
    QVERIFY(OpenMenu(program->processId(), main, factor, QStringLiteral("menu")));
    QVERIFY(m_x.Key({QStringLiteral("Escape")}));

    const qsizetype asked = m_server.Events().size();
    const ProgramHome::Run missing = home.RunToEnd({QStringLiteral("--next")}, kRunMs);
    QCOMPARE(missing.exitCode, 1);
    QCOMPARE(missing.err,
             Said(language,
                  "The next 10 pages are missing: img008.jpg to img017.jpg. The box holds the "
                  "last of them; NEXT goes on from there.\n",
                  "次の 10 ページ（img008.jpg ～ img017.jpg）は見つかりませんでした。アドレス欄には"
                  "最後のページが入っています。「次へ」でその続きから探します。\n"));
    QCOMPARE(missing.out, QByteArray());
    TRY_VERIFY_WITHIN(!MessageGroundIn(m_x.Capture(main)).isEmpty(), kAnswerMs);
    Shot(QStringLiteral("all missing"));
    QCOMPARE(home.OpenedAddresses(), QList<QStringList>());
    QStringList targets;
    for (const QJsonObject &request : m_server.EventsSince(asked, QStringLiteral("request"))) {
        targets << request.value(QLatin1String("method")).toString() + u' ' + Target(request);
        const QJsonObject headers = request.value(QLatin1String("headers")).toObject();
        QVERIFY(headers.value(QLatin1String("user-agent")).toString().startsWith(u"Varnatel/1.0"));
        QVERIFY(!headers.contains(QLatin1String("cookie")));
    }
    QStringList expected;
    for (int number = 8; number <= 17; ++number) {
        expected << QStringLiteral("HEAD /series/img%1.jpg").arg(number, 3, 10, QChar(u'0'));
    }
    QCOMPARE(targets, expected);
    const QString tenth = Page(QStringLiteral("series/img017.jpg"));
    QCOMPARE(AddressText(main, factor), tenth);

    const ProgramHome::Run next = home.RunToEnd({QStringLiteral("--next")}, kRunMs);
    const QString twentieth = Page(QStringLiteral("series/img020.jpg"));
    QCOMPARE(next.exitCode, 0);
    QCOMPARE(next.out, (twentieth + u'\n').toUtf8());
    TRY_COMPARE_WITHIN(home.OpenedAddresses(), Opened({twentieth}), kAnswerMs);
    QTest::qWait(300);
    Shot(QStringLiteral("skipped"));

    QCOMPARE(AddressText(main, factor), twentieth);
    QVERIFY(m_x.Key({QStringLiteral("ctrl+z")}));
    QCOMPARE(AddressText(main, factor), tenth);
    QVERIFY(m_x.Key({QStringLiteral("ctrl+z")}));
    QCOMPARE(AddressText(main, factor), first);
}

// Steps of 2 ask about the pages 2 apart, each from the one before, and no other.
void TestSteps::skipping_NApart()
{
    const QString third = Page(QStringLiteral("series/img003.jpg"));
    const QString seventh = Page(QStringLiteral("series/img007.jpg"));
    ProgramHome &home =
        NewHome("[SYSTEM]\nWEB-ADDRESS=" + third.toUtf8() + "\nSTEP-SIZE=2\nSKIP-MISSING=1\n");
    QVERIFY(StartMain(home, third) != 0);

    qsizetype asked = m_server.Events().size();
    const auto targets = [&] {
        QStringList found;
        for (const QJsonObject &request : m_server.EventsSince(asked, QStringLiteral("request"))) {
            found << Target(request);
        }
        asked = m_server.Events().size();
        return found;
    };
    const ProgramHome::Run next = home.RunToEnd({QStringLiteral("--next")}, kRunMs);
    QCOMPARE(next.out, (seventh + u'\n').toUtf8());
    QCOMPARE(targets(), (QStringList{"/series/img005.jpg", "/series/img007.jpg"}));
    const ProgramHome::Run back = home.RunToEnd({QStringLiteral("--back=3")}, kRunMs);
    QCOMPARE(back.out, (Page(QStringLiteral("series/img001.jpg")) + u'\n').toUtf8());
    QCOMPARE(targets(), (QStringList{"/series/img004.jpg", "/series/img001.jpg"}));
    TRY_COMPARE_WITHIN(home.OpenedAddresses(),
                       Opened({seventh, Page(QStringLiteral("series/img001.jpg"))}), kAnswerMs);
}

void TestSteps::search_endsWithoutOpening_data()
{
    // way: what ends the search that --next started.
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("language");
    QTest::newRow("Escape, 1x English") << "Escape" << "1" << "C";
    QTest::newRow("Escape, 2x Japanese") << "Escape" << "2" << "ja";
    QTest::newRow("NEXT clicked, which asks from the box again") << "NEXT" << "1" << "C";
    QTest::newRow("--renew from outside") << "--renew" << "1" << "C";
}

// A search whose pages answer slowly (1.5 s each), started by --next: while the window says
// which page it looks for, Escape, a click on NEXT or --renew from outside ends it. The command
// that waited ends at once with status 1; nothing of that search opens; a NEXT clicked asks
// from the box as it stands; --renew opens the box and exits 0, and so does one after it.
void TestSteps::search_endsWithoutOpening()
{
    QFETCH(QString, way);
    QFETCH(QString, scale);
    QFETCH(QString, language);
    const int factor = scale.toInt();
    const QString slow = Page(QStringLiteral("slow/1500/404/img001.jpg"));
    ProgramHome &home =
        NewHome("[SYSTEM]\nWEB-ADDRESS=" + slow.toUtf8() + "\nSKIP-MISSING=1\n", scale, language);
    const WindowId main = StartMain(home, slow);
    QVERIFY(main != 0);

    const qsizetype asked = m_server.Events().size();
    QProcess &waiting = home.Start(ProgramHome::Program(), {QStringLiteral("--next")});
    TRY_VERIFY_WITHIN(!MessageGroundIn(m_x.Capture(main)).isEmpty(), kRunMs);
    Shot(QStringLiteral("looking"));
    QStringList renewed;
    if (way == u"Escape") {
        QVERIFY(m_x.Activate(main));
        QVERIFY(m_x.Key({QStringLiteral("Escape")}));
    } else if (way == u"NEXT") {
        QVERIFY(m_x.Click(main, kNextButton * factor, kLeftButton));
    } else {
        const ProgramHome::Run renew = home.RunToEnd({way}, kRunMs);
        QCOMPARE(renew.exitCode, 0);
        QCOMPARE(renew.out, (slow + u'\n').toUtf8());
        renewed << slow;
    }
    TRY_COMPARE_WITHIN(waiting.state(), QProcess::NotRunning, kRunMs);
    QCOMPARE(waiting.exitCode(), 1);
    QVERIFY(home.Log().contains(Said(language, "Stopped looking for the next page.\n",
                                     "次のページの確認を中止しました。\n")));

    const auto requests = [&] {
        QStringList found;
        for (const QJsonObject &request : m_server.EventsSince(asked, QStringLiteral("request"))) {
            found << Target(request);
        }
        return found;
    };
    if (way == u"NEXT") {
        // The click's own search starts from the box again: img002 asked a second time.
        TRY_COMPARE_WITHIN(requests().count(QStringLiteral("/slow/1500/404/img002.jpg")), 2,
                           kAnswerMs);
        QVERIFY(m_x.Activate(main));
        QVERIFY(m_x.Key({QStringLiteral("Escape")}));
    }
    // The searches' connections are dropped, nothing of them opens, and nothing more is asked.
    const QList<QJsonObject> made = m_server.EventsSince(asked, QStringLiteral("request"));
    TRY_VERIFY_WITHIN(std::all_of(made.cbegin(), made.cend(),
                                  [&](const QJsonObject &request) {
                                      return m_server.Closed(
                                          request.value(QLatin1String("connection")).toInt());
                                  }),
                      kRunMs);
    QCOMPARE(requests().size(), made.size());
    QCOMPARE(home.OpenedAddresses(), Opened(renewed));
    const ProgramHome::Run renew = home.RunToEnd({QStringLiteral("--renew")}, kRunMs);
    QCOMPARE(renew.exitCode, 0);
    QCOMPARE(renew.out, (slow + u'\n').toUtf8());
}

QTEST_GUILESS_MAIN(TestSteps)
#include "tst_steps.moc"
