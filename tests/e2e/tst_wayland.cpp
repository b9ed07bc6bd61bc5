// End-to-end tests of the built program on a Wayland desktop: GNOME's compositor mutter,
// nested in a private Xvfb, with Xwayland and real pointer input (see WaylandSession). Through
// Xwayland the program must keep every promise of an X11 desktop; as a native Wayland client
// it must run, open and store as ever, and never overwrite the stored placement. Screenshots
// of mutter's screen go to <build>/wayland-shots.

#include "message_ground.h"
#include "missing_tool.h"
#include "program_home.h"
#include "wall_clock_wait.h"
#include "wayland_session.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <memory>
#include <optional>

using namespace varnatel;
using namespace varnatel::e2e;
using namespace varnatel::xtest;

namespace {

/// Deadline for a start: the splash alone takes 2.6 s.
constexpr int kStartMs = 30000;
/// Deadline for anything the program does at once in answer to an action.
constexpr int kAnswerMs = 10000;

constexpr QSize kSplashSize{273, 129};
constexpr QSize kMainClientSize{387, 100};
const QColor kMainBackground(192, 192, 192);
const QColor kPurple(128, 0, 128);

// Positions in the main window's client area, and the point LogoBandOnScreen finds in the
// splash (its band begins 240 pixels from the left), in pixels.
constexpr QPoint kNextButton{322, 75};
constexpr int kButtonsTop = 60;
constexpr int kButtonsBottom = 90;
constexpr QPoint kFreeArea{380, 95};
constexpr QPoint kLogoBand{240 + 12, 50};

constexpr int kLeftButton = 1;
constexpr int kRightButton = 3;

const QByteArray kStoredPlacement = QByteArrayLiteral("[PLACEMENT]\nLEFT=300\nTOP=200\n");

std::optional<int> NumberAfter(const QString &text, const QString &label)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QRegularExpression::escape(label) + QStringLiteral(R"(\s*(-?\d+))"))
            .match(text);
    return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
}

/// The main window's client area on the screen, found by its grey background: its bottom
/// row, the margin below the buttons, is the lowest run of that grey as wide as the client
/// area (the splash's shadow text has the same grey, in short runs).
std::optional<QRect> MainClientOnScreen(const QImage &screen)
{
    const QRgb grey = kMainBackground.rgb();
    for (int y = screen.height() - 1; y >= kMainClientSize.height() - 1; --y) {
        int run = 0;
        for (int x = 0; x < screen.width(); ++x) {
            run = screen.pixel(x, y) == grey ? run + 1 : 0;
            if (run == kMainClientSize.width()) {
                return QRect(QPoint(x - run + 1, y - kMainClientSize.height() + 1),
                             kMainClientSize);
            }
        }
    }
    return std::nullopt;
}

/// A point inside the splash or version window's purple band, wherever the window is on the
/// screen: a purple pixel with purple ones 100 pixels below and 25 to the right, as only the
/// band (33 by 129 pixels) has.
std::optional<QPoint> LogoBandOnScreen(const QImage &screen)
{
    const QRgb purple = kPurple.rgb();
    for (int y = 0; y + 100 < screen.height(); ++y) {
        for (int x = 0; x + 25 < screen.width(); ++x) {
            if (screen.pixel(x, y) == purple && screen.pixel(x, y + 100) == purple &&
                screen.pixel(x + 25, y) == purple && screen.pixel(x + 25, y + 100) == purple) {
                return QPoint(x + 12, y + 50);
            }
        }
    }
    return std::nullopt;
}

bool LogoOnScreen(const QImage &screen)
{
    return LogoBandOnScreen(screen).has_value();
}

} // namespace

class TestWayland : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void xwayland_keepsEveryPromise();
    void pureWayland_runsAndKeepsStoredPlacement();
    void userPlatform_isObeyed_data();
    void userPlatform_isObeyed();

private:
    ProgramHome &NewHome(const QProcessEnvironment &environment);
    void Shot(const QString &step) const;
    std::uint32_t XwaylandWindowOf(qint64 pid, const QString &type) const;
    std::uint32_t XwaylandMainWindowOf(qint64 pid) const;
    QRect XwaylandClient(std::uint32_t window) const;
    QStringList XwaylandAtoms(std::uint32_t window, const QString &property) const;
    QRect MainClientNow() const;

    WaylandSession m_session;
    std::unique_ptr<ProgramHome> m_home;
    QString m_shotFolder;
};

void TestWayland::initTestCase()
{
    const QStringList missing = WaylandSession::MissingTools();
    if (!missing.isEmpty()) {
        const QString message =
            QStringLiteral("Missing for the Wayland tests: %1 (Debian: xvfb, mutter, xwayland, "
                           "dbus-daemon, xdotool, x11-utils, imagemagick, qt6-wayland).")
                .arg(missing.join(QStringLiteral(", ")));
        SKIP_OR_FAIL_FOR_MISSING_TOOL(message);
    }
    QVERIFY2(QFileInfo(ProgramHome::Program()).isExecutable(), E2E_VARNATEL_PROGRAM);

    m_shotFolder = QStringLiteral(E2E_WAYLAND_SHOT_FOLDER);
    QDir shots(m_shotFolder);
    QVERIFY(shots.removeRecursively() || !shots.exists());
    QVERIFY(QDir().mkpath(m_shotFolder));

    const QString error = m_session.Start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestWayland::cleanup()
{
    if (QTest::currentTestFailed()) {
        Shot(QStringLiteral("failure"));
        if (m_home) {
            qWarning("Program output:\n%s", m_home->Log().constData());
        }
    }
    m_home.reset();
}

ProgramHome &TestWayland::NewHome(const QProcessEnvironment &environment)
{
    m_home = std::make_unique<ProgramHome>(environment);
    return *m_home;
}

void TestWayland::Shot(const QString &step) const
{
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag()) {
        name += u'-' + QString::fromLatin1(tag);
    }
    name += u'-' + step;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("_"));
    if (!m_session.Screen().save(QDir(m_shotFolder).filePath(name + QStringLiteral(".png")))) {
        qWarning("No screenshot for step %s", qPrintable(step));
    }
}

std::uint32_t TestWayland::XwaylandWindowOf(qint64 pid, const QString &type) const
{
    for (const std::uint32_t window : m_session.XwaylandWindowsOf(pid)) {
        if (XwaylandAtoms(window, QStringLiteral("_NET_WM_WINDOW_TYPE")).contains(type)) {
            return window;
        }
    }
    return 0;
}

std::uint32_t TestWayland::XwaylandMainWindowOf(qint64 pid) const
{
    const QByteArray output = m_session.XwaylandTool(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
         QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
         QStringLiteral("^Varnatel Ver:1\\.0$")});
    return output.split('\n').first().trimmed().toUInt();
}

QRect TestWayland::XwaylandClient(std::uint32_t window) const
{
    bool ok = false;
    const QString text = QString::fromLatin1(m_session.XwaylandTool(
        QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)}, &ok));
    const std::optional<int> x = NumberAfter(text, QStringLiteral("Absolute upper-left X:"));
    const std::optional<int> y = NumberAfter(text, QStringLiteral("Absolute upper-left Y:"));
    const std::optional<int> width = NumberAfter(text, QStringLiteral("Width:"));
    const std::optional<int> height = NumberAfter(text, QStringLiteral("Height:"));
    if (!ok || !x || !y || !width || !height) {
        return {};
    }
    return {*x, *y, *width, *height};
}

QStringList TestWayland::XwaylandAtoms(std::uint32_t window, const QString &property) const
{
    const QString text = QString::fromUtf8(m_session.XwaylandTool(
        QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), property}));
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0) {
        return {};
    }
    QStringList atoms = text.mid(equals + 1).split(u',');
    for (QString &atom : atoms) {
        atom = atom.trimmed();
    }
    return atoms;
}

QRect TestWayland::MainClientNow() const
{
    return MainClientOnScreen(m_session.Screen()).value_or(QRect());
}

// A Wayland session with Xwayland, qt6-wayland installed, no platform chosen: the program runs
// through X11 and prints nothing; its splash is centred, above other windows and off the
// taskbar; a place the window is dragged to is stored and the next start restores it.
void TestWayland::xwayland_keepsEveryPromise()
{
    ProgramHome &home = NewHome(m_session.ProgramEnvironment(WaylandSession::WithXwayland));
    QVERIFY(home.IsValid());
    QProcess &first = home.Start();

    const QString splashType = QStringLiteral("_NET_WM_WINDOW_TYPE_SPLASH");
    std::uint32_t splash = 0;
    QVERIFY2(QTest::qWaitFor(
                 [&] { return (splash = XwaylandWindowOf(first.processId(), splashType)) != 0; },
                 kStartMs),
             "no splash on Xwayland");
    // What the user sees: the splash's band on the screen. The window exists before its first
    // frame reaches the compositor, so the band is awaited while the program runs (the splash
    // shows for 2.6 s); held before that first frame, the program would never show it.
    std::optional<QPoint> band;
    TRY_VERIFY_WITHIN((band = LogoBandOnScreen(m_session.Screen())).has_value(), kAnswerMs);
    // The X tools are too slow for the rest of the splash's time on a busy machine: the
    // program is held while its window is read (the window stays on the screen meanwhile).
    ::kill(pid_t(first.processId()), SIGSTOP);
    const QRect centred(QPoint((WaylandSession::kScreenSize.width() - kSplashSize.width()) / 2,
                               (WaylandSession::kScreenSize.height() - kSplashSize.height()) / 2),
                        kSplashSize);
    const QRect place = XwaylandClient(splash);
    QVERIFY2((place.topLeft() - centred.topLeft()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("the splash lies at %1,%2").arg(place.x()).arg(place.y())));
    QCOMPARE(place.size(), kSplashSize);
    const QStringList state = XwaylandAtoms(splash, QStringLiteral("_NET_WM_STATE"));
    QVERIFY2(state.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(state.join(u' ')));
    QVERIFY2(state.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")),
             qPrintable(state.join(u' ')));
    // The band lies where a centred splash has it.
    QVERIFY2((*band - (centred.topLeft() + kLogoBand)).manhattanLength() <= 8,
             qPrintable(QStringLiteral("band at %1,%2").arg(band->x()).arg(band->y())));
    Shot(QStringLiteral("1-splash"));
    ::kill(pid_t(first.processId()), SIGCONT);

    std::uint32_t main = 0;
    TRY_VERIFY2_WITHIN((main = XwaylandMainWindowOf(first.processId())) != 0,
                       "no main window on Xwayland", kStartMs);
    TRY_VERIFY_WITHIN(XwaylandClient(main).size() == kMainClientSize, kAnswerMs);
    Shot(QStringLiteral("2-main-window"));

    // Dragged by its title bar, in the middle of mutter's frame above the client area.
    const QRect before = XwaylandClient(main);
    const QPoint grip = before.topLeft() + QPoint(60, -12);
    const QPoint offset(180, 150);
    QVERIFY(m_session.Drag(grip, grip + offset));
    TRY_COMPARE_WITHIN(XwaylandClient(main).topLeft(), before.topLeft() + offset, kAnswerMs);
    const QRect moved = XwaylandClient(main);
    Shot(QStringLiteral("3-moved"));

    ::kill(pid_t(first.processId()), SIGTERM);
    TRY_COMPARE_WITHIN(first.state(), QProcess::NotRunning, kAnswerMs);
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    QVERIFY(!home.Setting(QStringLiteral("PLACEMENT"), QStringLiteral("LEFT")).isNull());
    QVERIFY(!home.Setting(QStringLiteral("PLACEMENT"), QStringLiteral("TOP")).isNull());

    QProcess &next = home.Start();
    TRY_VERIFY_WITHIN((main = XwaylandMainWindowOf(next.processId())) != 0, kStartMs);
    TRY_COMPARE_WITHIN(XwaylandClient(main), moved, kAnswerMs);
    Shot(QStringLiteral("4-restored"));
    ::kill(pid_t(next.processId()), SIGTERM);
    TRY_COMPARE_WITHIN(next.state(), QProcess::NotRunning, kAnswerMs);
    QCOMPARE(home.Log(), QByteArray());
}

// Wayland without X11: the program runs natively; a message opens under the buttons and moves
// no control; NEXT hands the stepped address to the browser; the version display leaves the
// main window where it is; a close stores address and width but leaves the stored place alone.
void TestWayland::pureWayland_runsAndKeepsStoredPlacement()
{
    ProgramHome &home = NewHome(m_session.ProgramEnvironment(WaylandSession::WithoutXwayland));
    QVERIFY(home.IsValid());
    QVERIFY(home.WriteSettings(kStoredPlacement +
                               "[SYSTEM]\nWEB-ADDRESS=https://example.com/photos/img0099.jpg\n"));
    QProcess &program = home.Start();

    QVERIFY2(QTest::qWaitFor([this] { return LogoOnScreen(m_session.Screen()); }, kStartMs),
             "no splash on the screen");
    Shot(QStringLiteral("1-splash"));
    QRect client;
    TRY_VERIFY2_WITHIN(!(client = MainClientNow()).isEmpty() && !LogoOnScreen(m_session.Screen()),
                       "no main window on the screen", kStartMs);
    QVERIFY(m_session.XwaylandWindowsOf(program.processId()).isEmpty());
    Shot(QStringLiteral("2-main-window"));

    // A message (nothing to take from a browser): the compositor places the window, so the bar
    // stands under the buttons and the window grows downwards; no control moves on the screen.
    const QRect buttonRow(client.topLeft() + QPoint(0, kButtonsTop),
                          QSize(client.width(), kButtonsBottom - kButtonsTop));
    const QImage buttons = m_session.Screen().copy(buttonRow);
    QCOMPARE(home.RunToEnd({QStringLiteral("--take")}, kAnswerMs).exitCode, 1);
    QRect ground;
    TRY_VERIFY2_WITHIN(!(ground = MessageGroundIn(m_session.Screen())).isEmpty(), "no message",
                       kAnswerMs);
    Shot(QStringLiteral("2-message"));
    QVERIFY(ground.top() > buttonRow.bottom());
    QCOMPARE(m_session.Screen().copy(buttonRow), buttons);

    // NEXT takes the message away.
    QVERIFY(m_session.Click(client.topLeft() + kNextButton, kLeftButton));
    TRY_COMPARE_WITHIN(
        home.OpenedAddresses(),
        QList<QStringList>{{QStringLiteral("https://example.com/photos/img0100.jpg")}}, kAnswerMs);
    TRY_COMPARE_WITHIN(MainClientNow(), client, kAnswerMs);

    // "Version" from the popup: the version window shows while the main window stays put.
    QVERIFY(m_session.Click(client.topLeft() + kFreeArea, kRightButton));
    QTest::qWait(500);
    QVERIFY(m_session.Click(client.topLeft() + kFreeArea + QPoint(30, 12), kLeftButton));
    TRY_VERIFY2_WITHIN(LogoOnScreen(m_session.Screen()), "no version window", kAnswerMs);
    QCOMPARE(MainClientNow(), client);
    Shot(QStringLiteral("3-version"));
    const std::optional<QPoint> band = LogoBandOnScreen(m_session.Screen());
    QVERIFY(band);
    QVERIFY(m_session.Click(*band, kLeftButton));
    TRY_VERIFY_WITHIN(!LogoOnScreen(m_session.Screen()), kAnswerMs);
    QCOMPARE(MainClientNow(), client);
    Shot(QStringLiteral("4-after-version"));

    ::kill(pid_t(program.processId()), SIGTERM);
    TRY_COMPARE_WITHIN(program.state(), QProcess::NotRunning, kAnswerMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(home.Setting(QStringLiteral("SYSTEM"), QStringLiteral("WEB-ADDRESS")),
             QStringLiteral("https://example.com/photos/img0100.jpg"));
    QCOMPARE(home.Setting(QStringLiteral("SYSTEM"), QStringLiteral("TEXT-WIDTH")),
             QStringLiteral("5500"));
    QCOMPARE(home.Setting(QStringLiteral("PLACEMENT"), QStringLiteral("LEFT")),
             QStringLiteral("300"));
    QCOMPARE(home.Setting(QStringLiteral("PLACEMENT"), QStringLiteral("TOP")),
             QStringLiteral("200"));
    QCOMPARE(home.Log(), QByteArray());
}

void TestWayland::userPlatform_isObeyed_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("withXwayland");
    QTest::addColumn<bool>("starts");

    // Xwayland would be preferred, but the user asks for Wayland.
    QTest::newRow("wayland while Xwayland runs") << QStringLiteral("wayland") << true << true;
    // Wayland would be the fallback, but the user asks for X11 alone, which has no display.
    QTest::newRow("xcb without an X display") << QStringLiteral("xcb") << false << false;
}

// A platform the user names in QT_QPA_PLATFORM is the one Qt is asked for, also where the
// program would choose another.
void TestWayland::userPlatform_isObeyed()
{
    QFETCH(QString, platform);
    QFETCH(bool, withXwayland);
    QFETCH(bool, starts);

    QProcessEnvironment environment = m_session.ProgramEnvironment(
        withXwayland ? WaylandSession::WithXwayland : WaylandSession::WithoutXwayland);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    ProgramHome &home = NewHome(environment);
    QVERIFY(home.WriteSettings(kStoredPlacement));
    QProcess &program = home.Start();

    if (!starts) {
        TRY_COMPARE_WITHIN(program.state(), QProcess::NotRunning, kStartMs);
        QVERIFY(program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0);
        QVERIFY2(home.Log().contains("xcb"), home.Log().constData());
        return;
    }
    TRY_VERIFY2_WITHIN(!MainClientNow().isEmpty() && !LogoOnScreen(m_session.Screen()),
                       "no main window on the screen", kStartMs);
    QVERIFY(m_session.XwaylandWindowsOf(program.processId()).isEmpty());
    Shot(QStringLiteral("main-window"));
    ::kill(pid_t(program.processId()), SIGTERM);
    TRY_COMPARE_WITHIN(program.state(), QProcess::NotRunning, kAnswerMs);
    QCOMPARE(home.Setting(QStringLiteral("PLACEMENT"), QStringLiteral("LEFT")),
             QStringLiteral("300"));
    QCOMPARE(home.Setting(QStringLiteral("PLACEMENT"), QStringLiteral("TOP")),
             QStringLiteral("200"));
}

QTEST_GUILESS_MAIN(TestWayland)

#include "tst_wayland.moc"
