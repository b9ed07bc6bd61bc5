// What the user learns of a command, against the real program on a private X display: the
// message bar under the buttons (never over a control, the stored place unchanged, near the
// screen's bottom edge too, at 1x and 2x); the exit status of a command covering the browser's
// start (an opener that fails, one that hangs); answers in the caller's language whatever the
// window speaks; a lasting warning beside a command's outcome; and desktop notifications, read
// from Debian's dunst on a private session bus, for failures the user cannot see.

#include "child_process.h"
#include "message_ground.h"
#include "missing_tool.h"
#include "program_home.h"
#include "wall_clock_wait.h"
#include "x_session.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

using namespace varnatel;
using namespace varnatel::e2e;
using namespace varnatel::xtest;

namespace {

/// Deadline for a start: the splash alone takes 2.6 s.
constexpr int kStartMs = 30000;
/// Deadline for a command line to end: its own bound is about 3 s.
constexpr int kRunMs = 15000;
/// Deadline for what a window or the notification server shows after a command.
constexpr int kAnswerMs = 5000;

const QString kGallery = QStringLiteral("https://example.com/gallery/");
const QString kNoNumber = QStringLiteral("https://example.com/gallery/index.html");
const QByteArray kBrowserFailure =
    "The browser could not be started: xdg-open ended with status 3. Is a default web browser "
    "set?\n";
const QByteArray kEmptyEnglish = "The address box is empty.\n";
const QByteArray kEmptyJapanese = "アドレス欄が空です。\n";

/// The bottom of the button row in the client area, in logical pixels (900 + 450 twips).
constexpr int kButtonsBottom = 90;

/// The box's ground while a drop would be taken.
const QColor kDropGround(214, 232, 255);
/// Where the drag source's window stands on the screen, and a point on it.
constexpr QPoint kDragSourcePoint{80, 40};

/// How many pixels of the image have the colour.
int PixelsOf(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += QColor(image.pixel(x, y)) == colour;
        }
    }
    return count;
}

/// Runs dunstctl with the arguments; its standard output, trimmed.
QByteArray Dunstctl(const QProcessEnvironment &environment, const QStringList &arguments)
{
    QProcess dunstctl;
    DieWithTestProgram(dunstctl);
    dunstctl.setProcessEnvironment(environment);
    dunstctl.start(QStringLiteral("dunstctl"), arguments);
    if (!dunstctl.waitForFinished(kAnswerMs)) {
        KillProcess(dunstctl);
        return {};
    }
    return dunstctl.readAllStandardOutput().trimmed();
}

/// The notifications dunst keeps in its history, newest first, as "application: text".
QStringList NotificationTexts(const QProcessEnvironment &environment)
{
    const auto field = [](const QJsonObject &notification, const char *name) {
        return notification[QLatin1String(name)].toObject()[QStringLiteral("data")].toString();
    };
    QStringList texts;
    const QJsonArray groups =
        QJsonDocument::fromJson(Dunstctl(environment, {QStringLiteral("history")}))
            .object()[QStringLiteral("data")]
            .toArray();
    for (const QJsonValue &group : groups) {
        for (const QJsonValue &entry : group.toArray()) {
            texts << field(entry.toObject(), "appname") + QStringLiteral(": ") +
                         field(entry.toObject(), "body");
        }
    }
    return texts;
}

} // namespace

class TestOutcomes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void messageBar_underTheButtonsAndNeverStored_data();
    void messageBar_underTheButtonsAndNeverStored();
    void exitStatus_coversTheBrowsersStart_data();
    void exitStatus_coversTheBrowsersStart();
    void answer_inTheCallersLanguage_data();
    void answer_inTheCallersLanguage();
    void lastingWarning_staysBesideTheOutcome();
    void failureOutOfSight_notifiedAndReplaced();
    void drop_announcedWhileOverTheWindow();

private:
    ProgramHome &NewHome(const QByteArray &settings);
    WindowId StartMain(ProgramHome &home, qint64 *pid = nullptr,
                       const QString &address = kGallery + QStringLiteral("img007.jpg"));
    QImage Screen(const QString &name) const;

    XSession m_x;
    std::unique_ptr<ProgramHome> m_home;
    QString m_shotFolder;
};

void TestOutcomes::initTestCase()
{
    const QStringList missing = XSession::MissingTools();
    if (!missing.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(
            QStringLiteral("Missing for the outcome tests: %1").arg(missing.join(u' ')));
    }
    QVERIFY2(QFileInfo(ProgramHome::Program()).isExecutable(), E2E_VARNATEL_PROGRAM);
    const QString error = m_x.Start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_shotFolder = QStringLiteral(E2E_OUTCOME_SHOT_FOLDER);
    QDir().mkpath(m_shotFolder);
}

void TestOutcomes::cleanupTestCase()
{
    m_x.Stop();
}

void TestOutcomes::cleanup()
{
    if (QTest::currentTestFailed() && m_home) {
        Screen(QStringLiteral("failed"));
        qWarning("Program output:\n%s", m_home->Log().constData());
    }
    m_home.reset();
}

ProgramHome &TestOutcomes::NewHome(const QByteArray &settings)
{
    m_home = std::make_unique<ProgramHome>(m_x);
    m_home->WriteSettings(settings);
    return *m_home;
}

WindowId TestOutcomes::StartMain(ProgramHome &home, qint64 *pid, const QString &address)
{
    QProcess &program = home.Start();
    if (pid) {
        *pid = program.processId();
    }
    WindowId main = 0;
    WaitUntil([&] { return (main = m_x.MainWindowOf(program.processId())) != 0; }, kStartMs);
    // Taking commands once the address it is sent is taken.
    WaitUntil([&] { return home.RunToEnd({address}, kRunMs).exitCode == 0; }, kStartMs);
    return main;
}

QImage TestOutcomes::Screen(const QString &name) const
{
    const QString path = QDir(m_shotFolder)
                             .filePath(QString::fromLatin1(QTest::currentTestFunction()) + u'-' +
                                       QString::fromLatin1(QTest::currentDataTag()) + u'-' + name +
                                       QStringLiteral(".png"))
                             .replace(u' ', u'_');
    return m_x.Screenshot(path) ? QImage(path) : QImage();
}

void TestOutcomes::messageBar_underTheButtonsAndNeverStored_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<bool>("nearBottom");
    QTest::addColumn<QString>("language");
    QTest::newRow("1x") << "1" << false << "C";
    QTest::newRow("2x") << "2" << false << "C";
    QTest::newRow("1x near the bottom edge") << "1" << true << "C";
    QTest::newRow("2x near the bottom edge, Japanese") << "2" << true << "ja";
}

// A command's outcome shows in the bar under the buttons: the window grows by the bar and never
// lets it cover the label, the box or a button; near the screen's bottom edge the window moves
// up while the bar shows and back down when it goes; the stored place is the one it had.
void TestOutcomes::messageBar_underTheButtonsAndNeverStored()
{
    QFETCH(QString, scale);
    QFETCH(bool, nearBottom);
    QFETCH(QString, language);
    const int factor = scale.toInt();
    // LEFT and TOP are in the screen's own pixels; near the bottom, the designed window ends
    // 30 pixels above the screen's edge.
    const int top = nearBottom ? XSession::kScreenSize.height() - 30 - 160 * factor : 100;
    ProgramHome &home =
        NewHome("[SYSTEM]\nWEB-ADDRESS=" + kNoNumber.toUtf8() + "\n[PLACEMENT]\nLEFT=200\nTOP=" +
                QByteArray::number(top) + "\n");
    home.SetVariable(QStringLiteral("QT_SCALE_FACTOR"), scale);
    home.SetVariable(QStringLiteral("LANGUAGE"), language);
    home.SetVariable(QStringLiteral("LANG"),
                     language == u"ja" ? QStringLiteral("ja_JP.UTF-8") : QStringLiteral("C"));
    qint64 pid = 0;
    const WindowId main = StartMain(home, &pid, kNoNumber);
    QVERIFY(main != 0);
    std::optional<WindowInfo> before;
    TRY_VERIFY_WITHIN((before = m_x.Info(main)) && before->client.height() > 0, kAnswerMs);

    QCOMPARE(home.RunToEnd({QStringLiteral("--next")}, kRunMs).exitCode, 1);
    std::optional<WindowInfo> grown;
    TRY_VERIFY_WITHIN((grown = m_x.Info(main)) &&
                          grown->client.height() > before->client.height(),
                      kAnswerMs);
    QRect ground;
    TRY_VERIFY_WITHIN(!(ground = MessageGroundIn(Screen(QStringLiteral("bar")))).isEmpty(),
                      kAnswerMs);
    grown = m_x.Info(main);
    QVERIFY(grown);
    // Under the buttons, inside the client area, on the screen.
    QVERIFY2(ground.top() > grown->client.top() + kButtonsBottom * factor,
             qPrintable(QStringLiteral("bar at %1, client at %2")
                            .arg(ground.top())
                            .arg(grown->client.top())));
    QVERIFY(grown->client.contains(ground));
    QCOMPARE(grown->client.width(), before->client.width());
    QVERIFY(grown->client.bottom() < XSession::kScreenSize.height());
    if (nearBottom) {
        QVERIFY2(grown->client.top() < before->client.top(),
                 qPrintable(QStringLiteral("%1 -> %2")
                                .arg(before->client.top())
                                .arg(grown->client.top())));
    } else {
        // At a scale other than 1 the toolkit may round the place one pixel off.
        QVERIFY((grown->client.topLeft() - before->client.topLeft()).manhattanLength() <=
                factor - 1);
    }

    // An edit takes the outcome away: the window shrinks back to its place and design.
    QVERIFY(m_x.Activate(main));
    QVERIFY(m_x.Click(main, QPoint(190, 42) * factor, 1));
    QVERIFY(m_x.Type(QStringLiteral("x")));
    std::optional<WindowInfo> after;
    TRY_VERIFY_WITHIN((after = m_x.Info(main)) && after->client.size() == before->client.size() &&
                          (after->client.topLeft() - before->client.topLeft()).manhattanLength() <=
                              factor - 1,
                      kAnswerMs);

    // The bar shows again at the close: the place stored is still the window's own.
    QCOMPARE(home.RunToEnd({QStringLiteral("--next")}, kRunMs).exitCode, 1);
    TRY_VERIFY_WITHIN((grown = m_x.Info(main)) &&
                          grown->client.height() > before->client.height(),
                      kAnswerMs);
    ::kill(pid_t(pid), SIGTERM);
    // Stored at the close: the address with the typed letter, and the place.
    TRY_VERIFY_WITHIN(home.Setting(QStringLiteral("SYSTEM"), QStringLiteral("WEB-ADDRESS")) !=
                          kNoNumber,
                      kRunMs);
    QCOMPARE(home.Setting(QStringLiteral("PLACEMENT"), QStringLiteral("LEFT")),
             QStringLiteral("200"));
    QCOMPARE(home.Setting(QStringLiteral("PLACEMENT"), QStringLiteral("TOP")),
             QString::number(top));
}

void TestOutcomes::exitStatus_coversTheBrowsersStart_data()
{
    QTest::addColumn<QByteArray>("openerEnd");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    const QByteArray stepped = (kGallery + QStringLiteral("img008.jpg\n")).toUtf8();
    QTest::newRow("opener ends well") << QByteArray() << 0 << stepped << QByteArray();
    QTest::newRow("opener fails with 3 (no browser)")
        << QByteArray("3") << 1 << QByteArray() << kBrowserFailure;
    QTest::newRow("opener still running after the bound")
        << QByteArray("hang") << 0 << stepped << QByteArray();
}

// A command's exit status says whether the browser could be started: an opener that fails
// within the bound is exit 1 with the reason; one still running then counts as started.
void TestOutcomes::exitStatus_coversTheBrowsersStart()
{
    QFETCH(QByteArray, openerEnd);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);

    ProgramHome &home = NewHome("[SYSTEM]\nWEB-ADDRESS=" + kGallery.toUtf8() + "img007.jpg\n");
    QVERIFY(StartMain(home) != 0);
    QVERIFY(home.SetOpenerEnd(openerEnd));
    const ProgramHome::Run run = home.RunToEnd({QStringLiteral("--next")}, kRunMs);
    QVERIFY2(run.ended, run.err.constData());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, out);
    QCOMPARE(run.err, err);
    // Waiting for the opener took the bound at most, plus a start's own time.
    if (openerEnd == "hang") {
        QVERIFY2(run.milliseconds >= 900, qPrintable(QString::number(run.milliseconds)));
    }
    QCOMPARE(home.OpenedAddresses().size(), 1);
}

void TestOutcomes::answer_inTheCallersLanguage_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("Japanese window, English caller") << "ja" << "C" << kEmptyEnglish;
    QTest::newRow("English window, Japanese caller") << "C" << "ja" << kEmptyJapanese;
}

// The answer is written in the caller's language, whatever the running window speaks.
void TestOutcomes::answer_inTheCallersLanguage()
{
    QFETCH(QString, window);
    QFETCH(QString, caller);
    QFETCH(QByteArray, err);
    const auto speak = [](ProgramHome &home, const QString &language) {
        const bool japanese = language == u"ja";
        home.SetVariable(QStringLiteral("LANGUAGE"), japanese ? language : QString());
        home.SetVariable(QStringLiteral("LANG"),
                         japanese ? QStringLiteral("ja_JP.UTF-8") : QStringLiteral("C"));
        home.SetVariable(QStringLiteral("LC_ALL"), QString());
    };
    ProgramHome &home = NewHome("[SYSTEM]\nWEB-ADDRESS=" + kGallery.toUtf8() + "img007.jpg\n");
    speak(home, window);
    QVERIFY(StartMain(home) != 0);
    QCOMPARE(home.RunToEnd({QString()}, kRunMs).exitCode, 0);
    speak(home, caller);
    const ProgramHome::Run run = home.RunToEnd({QStringLiteral("--renew")}, kRunMs);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, err);
}

// Settings that cannot be saved, then a command from a desktop action: the warning stays and
// the command's own outcome shows beside it; the command answers for itself (it opened).
void TestOutcomes::lastingWarning_staysBesideTheOutcome()
{
    QTemporaryDir blocked;
    QVERIFY(blocked.isValid());
    ProgramHome &home = NewHome({});
    // A folder where the settings file should be: nothing can be saved there.
    QVERIFY(QDir().mkpath(blocked.filePath(QStringLiteral("Tovrane/Varnatel.ini"))));
    home.SetVariable(QStringLiteral("XDG_CONFIG_HOME"), blocked.path());
    home.Start(ProgramHome::Program(), {QStringLiteral("--renew")});
    WindowId main = 0;
    TRY_VERIFY_WITHIN((main = m_x.MainWindowOf(home.InstancePid())) != 0, kStartMs);
    TRY_COMPARE_WITHIN(home.OpenedAddresses().size(), 1, kAnswerMs);
    QCOMPARE(home.RunToEnd({kNoNumber}, kRunMs).exitCode, 0);
    const ProgramHome::Run next = home.RunToEnd({QStringLiteral("--next")}, kRunMs);
    QCOMPARE(next.exitCode, 1);
    QVERIFY(next.err.startsWith("BACK and NEXT"));
    // Two messages, one above the other: the warning's ground and the outcome's.
    const QImage screen = Screen(QStringLiteral("both"));
    const std::optional<WindowInfo> info = m_x.Info(main);
    QVERIFY(info);
    int warningRows = 0;
    int outcomeRows = 0;
    for (int y = info->client.top(); y <= info->client.bottom(); ++y) {
        const QColor colour(screen.pixel(info->client.left() + 40, y));
        warningRows += colour == QColor(253, 240, 213);
        outcomeRows += colour == QColor(219, 233, 249);
    }
    QVERIFY2(warningRows > 10 && outcomeRows > 10,
             qPrintable(QStringLiteral("%1 %2").arg(warningRows).arg(outcomeRows)));
}

// A failure of a command from outside while the window is out of sight (minimised) is also a
// desktop notification with Varnatel's name, replacing the one before; a click on it brings the
// window back; successes stay quiet.
void TestOutcomes::failureOutOfSight_notifiedAndReplaced()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dunst")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(
            QStringLiteral("Missing for the notification test: dunst, dbus-daemon"));
    }
    // A session bus of the test's own with Debian's dunst on it.
    QProcess bus;
    DieWithTestProgram(bus);
    bus.setProcessEnvironment(m_x.Environment());
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"),
                                              QStringLiteral("--nofork"),
                                              QStringLiteral("--print-address=1")});
    QVERIFY(bus.waitForReadyRead(kAnswerMs));
    const QString address = QString::fromLocal8Bit(bus.readLine()).trimmed();
    QProcessEnvironment environment = m_x.Environment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    QTemporaryDir dunstConfig;
    QVERIFY(dunstConfig.isValid());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dunstConfig.path());
    QProcess dunst;
    DieWithTestProgram(dunst);
    dunst.setProcessEnvironment(environment);
    dunst.setProcessChannelMode(QProcess::MergedChannels);
    dunst.start(QStringLiteral("dunst"), {});
    QVERIFY(dunst.waitForStarted(kAnswerMs));
    TRY_COMPARE_WITHIN(Dunstctl(environment, {QStringLiteral("is-paused")}), "false", kAnswerMs);

    ProgramHome &home = NewHome("[SYSTEM]\nWEB-ADDRESS=" + kNoNumber.toUtf8() + "\n");
    home.SetVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    QProcess &program = home.Start();
    WindowId main = 0;
    TRY_VERIFY_WITHIN((main = m_x.MainWindowOf(program.processId())) != 0, kStartMs);
    TRY_VERIFY_WITHIN(home.RunToEnd({kNoNumber}, kRunMs).exitCode == 0, kStartMs);

    // Seen: the bar alone tells it.
    QVERIFY(m_x.Activate(main));
    TRY_VERIFY_WITHIN(m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})
                              .trimmed() == QByteArray::number(main),
                      kAnswerMs);
    QCOMPARE(home.RunToEnd({QStringLiteral("--next")}, kRunMs).exitCode, 1);
    QTest::qWait(500);
    QCOMPARE(Dunstctl(environment, {QStringLiteral("count"), QStringLiteral("displayed")}), "0");

    // Out of sight: told by the desktop, each failure replacing the one before.
    m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(main)});
    TRY_VERIFY_WITHIN(!m_x.Info(main) || !m_x.Info(main)->viewable, kAnswerMs);
    const QString noNumber =
        QStringLiteral("Varnatel: BACK and NEXT step the number just before the file name's "
                       "extension (img007.jpg); this address has none. Select the number to step.");
    QCOMPARE(home.RunToEnd({QStringLiteral("--next")}, kRunMs).exitCode, 1);
    TRY_COMPARE_WITHIN(Dunstctl(environment, {QStringLiteral("count"), QStringLiteral("displayed")}),
                       "1", kAnswerMs);
    QCOMPARE(home.RunToEnd({QStringLiteral("--back")}, kRunMs).exitCode, 1);
    QTest::qWait(500);
    QCOMPARE(Dunstctl(environment, {QStringLiteral("count"), QStringLiteral("displayed")}), "1");
    // A success stays quiet.
    QCOMPARE(home.RunToEnd({kGallery + QStringLiteral("img007.jpg")}, kRunMs).exitCode, 0);
    m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(main)});
    TRY_VERIFY_WITHIN(!m_x.Info(main) || !m_x.Info(main)->viewable, kAnswerMs);
    QCOMPARE(home.RunToEnd({QStringLiteral("--next")}, kRunMs).exitCode, 0);
    QTest::qWait(500);
    QCOMPARE(Dunstctl(environment, {QStringLiteral("count"), QStringLiteral("displayed")}), "1");

    // The notification's default action brings the window back.
    Dunstctl(environment, {QStringLiteral("action"), QStringLiteral("0")});
    TRY_VERIFY_WITHIN(m_x.Info(main) && m_x.Info(main)->viewable, kAnswerMs);
    Dunstctl(environment, {QStringLiteral("close-all")});
    TRY_VERIFY_WITHIN(NotificationTexts(environment).contains(noNumber), kAnswerMs);
    KillProcess(dunst);
    KillProcess(bus);
}

// While a link dragged from another program is over the window, the box shows that a drop will
// be taken; once it is dropped (or gone) the box looks as before.
void TestOutcomes::drop_announcedWhileOverTheWindow()
{
    ProgramHome &home = NewHome("[SYSTEM]\nWEB-ADDRESS=" + kNoNumber.toUtf8() +
                                "\n[PLACEMENT]\nLEFT=400\nTOP=300\n");
    const WindowId main = StartMain(home, nullptr, kNoNumber);
    QVERIFY(main != 0);
    QProcess source;
    DieWithTestProgram(source);
    source.setProcessEnvironment(m_x.Environment());
    source.start(QStringLiteral(E2E_DRAG_SOURCE),
                 {QStringLiteral("uri-list"), QStringLiteral("https://example.net/img001.jpg\r\n")});
    TRY_VERIFY_WITHIN(!m_x.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                   QString::number(source.processId())})
                           .isEmpty(),
                      kStartMs);
    const std::optional<WindowInfo> info = m_x.Info(main);
    QVERIFY(info);
    QCOMPARE(PixelsOf(m_x.Capture(main), kDropGround), 0);

    // Pressed on the source and moved onto the window's free area, not yet released.
    const QPoint over = info->client.topLeft() + QPoint(380, 95);
    QStringList hold{QStringLiteral("mousemove"), QStringLiteral("--sync"),
                     QString::number(kDragSourcePoint.x()), QString::number(kDragSourcePoint.y()),
                     QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int step = 1; step <= 8; ++step) {
        const QPoint at = kDragSourcePoint + (over - kDragSourcePoint) * step / 8;
        hold << QStringLiteral("mousemove") << QStringLiteral("--sync") << QString::number(at.x())
             << QString::number(at.y()) << QStringLiteral("sleep") << QStringLiteral("0.05");
    }
    m_x.Tool(QStringLiteral("xdotool"), hold);
    TRY_VERIFY_WITHIN(PixelsOf(m_x.Capture(main), kDropGround) > 1000, kAnswerMs);
    Screen(QStringLiteral("over"));
    m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
    TRY_VERIFY_WITHIN(PixelsOf(m_x.Capture(main), kDropGround) == 0, kAnswerMs);
    KillProcess(source);
}

QTEST_GUILESS_MAIN(TestOutcomes)
#include "tst_outcomes.moc"
