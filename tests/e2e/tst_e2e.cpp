// End-to-end tests of the built program as a user meets it: a real X display with a real
// window manager, real clicks and keys, the real hand-off of addresses to xdg-open (recorded,
// never opened) and the real settings file. Every step that shows something is saved as a
// screenshot in <build>/e2e-shots, and a failing step's screen as <case>-failure.png.

#include "built_in_settings.h"
#include "child_process.h"
#include "client_list_spy.h"
#include "missing_tool.h"
#include "message_ground.h"
#include "program_home.h"
#include "wall_clock_wait.h"
#include "x_session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <csignal>
#include <memory>

using namespace varnatel;
using namespace varnatel::e2e;
using namespace varnatel::xtest;

namespace {

/// Deadline for a start: the splash alone takes 2.6 s.
constexpr int kStartMs = 20000;
/// Deadline for anything the program does at once in answer to an action.
constexpr int kAnswerMs = 5000;
/// How long a window that must not appear is given to appear anyway.
constexpr int kSettleMs = 600;

const QString kMainTitle = QStringLiteral("Varnatel Ver:1.0");
constexpr QSize kSplashSize{273, 129};
constexpr QSize kDefaultClientSize{387, 100};

// Positions in the main window's client area, in pixels, with the default box width.
constexpr QPoint kAddressBox{190, 42};
constexpr QPoint kBackButton{65, 75};
constexpr QPoint kRenewButton{193, 75};
constexpr QPoint kNextButton{322, 75};
constexpr QPoint kFreeArea{380, 95};
constexpr QPoint kLabel{20, 15};

// Positions in the splash and version window, in pixels.
constexpr QPoint kLogoBand{256, 64};
constexpr QRect kLogoMessage{67, 40, 83, 13};

constexpr int kLeftButton = 1;
/// "Version", the popup menu's first item, lies this far below the menu's top edge at 1x.
constexpr int kVersionItemTop = 10;
constexpr int kRightButton = 3;

/// How many pixels of the image have the address box's highlight colour.
/// Where to click "Version" in the popup menu whose client area is menu.
QPoint VersionItem(const QRect &menu)
{
    return {menu.center().x(), menu.top() + kVersionItemTop};
}

int HighlightPixels(const QImage &image)
{
    const QRgb highlight = qRgb(0, 90, 160);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += (image.pixel(x, y) & 0xFFFFFF) == (highlight & 0xFFFFFF) ? 1 : 0;
        }
    }
    return count;
}

bool IsDark(QRgb pixel)
{
    return qGray(pixel) < 100;
}

/// The lines of text in the left part of a message box, where its OK button is not: runs of
/// pixel rows with dark pixels, separated by rows without any.
int TextLinesOf(const QImage &box)
{
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < box.height(); ++y) {
        bool dark = false;
        for (int x = 0; x < box.width() * 2 / 5 && !dark; ++x) {
            dark = IsDark(box.pixel(x, y));
        }
        lines += dark && !inLine ? 1 : 0;
        inLine = dark;
    }
    return lines;
}

bool IsClose(QRgb pixel, QColor expected)
{
    return qAbs(qRed(pixel) - expected.red()) < 24 && qAbs(qGreen(pixel) - expected.green()) < 24 &&
           qAbs(qBlue(pixel) - expected.blue()) < 24;
}

/// Whether the splash or version window's picture is on the screen: its purple band is.
bool LogoIsPainted(const QImage &logo)
{
    return logo.rect().contains(kLogoBand) && IsClose(logo.pixel(kLogoBand), QColor(128, 0, 128));
}

/// Whether the splash or version window shows text on its message line.
bool LogoShowsMessage(const QImage &logo)
{
    const QImage line = logo.copy(kLogoMessage);
    for (int y = 0; y < line.height(); ++y) {
        for (int x = 0; x < line.width(); ++x) {
            if (IsDark(line.pixel(x, y))) {
                return true;
            }
        }
    }
    return false;
}

/// The test's session manager (e2e_session_manager): programs started with its Address()
/// register with it, and End() ends the desktop session as a logout does.
class SessionManager
{
public:
    SessionManager() { DieWithTestProgram(m_process); }
    ~SessionManager()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kAnswerMs)) {
            KillProcess(m_process);
        }
    }
    SessionManager(const SessionManager &) = delete;
    SessionManager &operator=(const SessionManager &) = delete;

    /// Starts it and waits until it listens; false when it did not.
    bool Start()
    {
        m_process.start(QStringLiteral(E2E_SESSION_MANAGER), {});
        m_process.waitForStarted(kAnswerMs);
        QDeadlineTimer deadline(kAnswerMs);
        while (Address().isEmpty() && !deadline.hasExpired() &&
               m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(100);
        }
        return !Address().isEmpty();
    }

    /// The value of SESSION_MANAGER for the programs of this session.
    QString Address()
    {
        static const QRegularExpression line(QStringLiteral("^SESSION_MANAGER=(.*)$"),
                                             QRegularExpression::MultilineOption);
        return line.match(Output()).captured(1);
    }

    /// Whether it has reported this line ("registered", "saved", "die sent", "closed").
    bool Reported(const QString &report) { return Output().split(u'\n').contains(report); }

    /// Asks every registered program to save itself for the shutdown, then to die.
    bool End() { return m_process.write("end\n") == 4 && m_process.waitForBytesWritten(kAnswerMs); }

private:
    QString Output()
    {
        m_output += QString::fromLocal8Bit(m_process.readAllStandardOutput());
        return m_output;
    }

    QProcess m_process;
    QString m_output;
};

/// Where the drag source (e2e_drag_source) stands on the screen, and a point on it.
constexpr QPoint kDragSourcePoint{80, 40};

/// The resident memory of a process in kB (VmRSS), or -1.
qint64 ResidentKilobytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    static const QRegularExpression line(QStringLiteral("^VmRSS:\\s*(\\d+) kB"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

QString FrameText(QRect frame)
{
    return QStringLiteral("%1x%2 at %3,%4")
        .arg(frame.width())
        .arg(frame.height())
        .arg(frame.x())
        .arg(frame.y());
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void firstStart_showsSplashThenHomePage();
    void commands_handOnlySteppedWebAddresses();
    void storedWidth_sizesWindow_data();
    void storedWidth_sizesWindow();
    void focusComingBack_keepsCaret();
    void closeButton_storesAndNextStartRestores();
    void secondStart_endsSilently();
    void versionItem_hidesMainWindowWhileVersionShows_data();
    void versionItem_hidesMainWindowWhileVersionShows();
    void startupError_showsMessageAndStoresNothing_data();
    void startupError_showsMessageAndStoresNothing();
    void killedStart_nextStartTakesOverItsLock();
    void everyStateEndsOnRequest_data();
    void everyStateEndsOnRequest();
    void everyStateAnswersACommandFromOutside_data();
    void everyStateAnswersACommandFromOutside();
    void drop_replacesWholeAddress_data();
    void drop_replacesWholeAddress();
    void hint_staysInsideItsWindow_data();
    void hint_staysInsideItsWindow();
    void step_leavesCaretBehindNewNumber();
    void step_leavesPercentEscapesAlone_data();
    void step_leavesPercentEscapesAlone();
    void chosenRun_steppedByClicksKeysAndCommands_data();
    void chosenRun_steppedByClicksKeysAndCommands();
    void scaleFactor_keepsPlaceAndCtrlQStores_data();
    void scaleFactor_keepsPlaceAndCtrlQStores();
    void manySteps_onLongAddress_costNoMemory();

private:
    ProgramHome &NewHome();
    ProgramHome &NewHomeWith(const QByteArray &settings);
    QString ShotPath(const QString &step) const;
    void Shot(const QString &step) const;

    WindowId PopupOf(qint64 pid) const;
    WindowId MessageBoxOf(qint64 pid) const;
    QRect ClientOf(WindowId window) const;
    bool IsViewable(WindowId window) const;
    QImage WindowImage(WindowId window, const QString &step = QString()) const;

    bool SetAddress(WindowId main, const QString &text) const;
    QString AddressText(WindowId main) const;
    QString ClipboardText() const;
    bool ClickCloseButton(WindowId window) const;
    static QString CopyOfProgram(const QTemporaryDir &tree, const QString &library);
    WindowId StartMain(ProgramHome &home, qint64 *pid = nullptr);
    QRect OuterOf(WindowId window) const;
    QProcess &StartDragSource(const QString &kind, const QString &payload);

    XSession m_x;
    std::unique_ptr<ProgramHome> m_home;
    std::unique_ptr<QProcess, KillProgram> m_dragSource;
    QString m_shotFolder;
};

void TestEndToEnd::initTestCase()
{
    const QStringList missing = XSession::MissingTools();
    if (!missing.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(
            QStringLiteral(
                "The X test tools are not installed (missing: %1); install xvfb, "
                "openbox, xdotool, x11-utils and imagemagick to run the end-to-end tests.")
                .arg(missing.join(QStringLiteral(", "))));
    }
    QVERIFY2(QFileInfo(ProgramHome::Program()).isExecutable(), E2E_VARNATEL_PROGRAM);

    m_shotFolder = QStringLiteral(E2E_SHOT_FOLDER);
    QDir shots(m_shotFolder);
    QVERIFY(shots.removeRecursively() || !shots.exists());
    QVERIFY(QDir().mkpath(m_shotFolder));

    const QString error = m_x.Start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    qInfo("X display %s, screenshots in %s", qPrintable(m_x.Name()), qPrintable(m_shotFolder));
}

void TestEndToEnd::cleanupTestCase()
{
    m_x.Stop();
}

void TestEndToEnd::init()
{
    // The pointer starts every case away from the windows, as a hand would.
    m_x.MovePointer(QPoint(5, 5));
}

void TestEndToEnd::cleanup()
{
    if (QTest::currentTestFailed()) {
        Shot(QStringLiteral("failure"));
        if (m_home) {
            QFile settings(m_home->SettingsFile());
            qWarning("Settings file:\n%s", settings.open(QIODevice::ReadOnly)
                                               ? settings.readAll().constData()
                                               : "(none)");
            qWarning("Program output:\n%s", m_home->Log().constData());
        }
    }
    m_dragSource.reset();
    m_home.reset();
}

ProgramHome &TestEndToEnd::NewHome()
{
    m_home = std::make_unique<ProgramHome>(m_x);
    return *m_home;
}

ProgramHome &TestEndToEnd::NewHomeWith(const QByteArray &settings)
{
    ProgramHome &home = NewHome();
    if (!settings.isEmpty()) {
        home.WriteSettings(settings);
    }
    return home;
}

QString TestEndToEnd::ShotPath(const QString &step) const
{
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag()) {
        name += u'-' + QString::fromLatin1(tag);
    }
    name += u'-' + step;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("_"));
    return QDir(m_shotFolder).filePath(name + QStringLiteral(".png"));
}

void TestEndToEnd::Shot(const QString &step) const
{
    if (!m_x.Screenshot(ShotPath(step))) {
        qWarning("No screenshot for step %s", qPrintable(step));
    }
}

WindowId TestEndToEnd::PopupOf(qint64 pid) const
{
    for (const WindowId window : m_x.VisibleWindowsOf(pid)) {
        const std::optional<WindowInfo> info = m_x.Info(window);
        if (info && info->overrideRedirect) {
            return window;
        }
    }
    return 0;
}

WindowId TestEndToEnd::MessageBoxOf(qint64 pid) const
{
    for (const WindowId window : m_x.VisibleWindowsOf(pid)) {
        if (m_x.Title(window) == QStringLiteral("Varnatel") &&
            !m_x.Atoms(window, QStringLiteral("_NET_WM_WINDOW_TYPE"))
                 .contains(QStringLiteral("_NET_WM_WINDOW_TYPE_SPLASH"))) {
            return window;
        }
    }
    return 0;
}

QRect TestEndToEnd::ClientOf(WindowId window) const
{
    const std::optional<WindowInfo> info = m_x.Info(window);
    return info ? info->client : QRect();
}

bool TestEndToEnd::IsViewable(WindowId window) const
{
    const std::optional<WindowInfo> info = m_x.Info(window);
    return info && info->viewable;
}

QImage TestEndToEnd::WindowImage(WindowId window, const QString &step) const
{
    const QImage image = m_x.Capture(window);
    if (!step.isEmpty() && !image.isNull() && !image.save(ShotPath(step))) {
        qWarning("No screenshot for step %s", qPrintable(step));
    }
    return image;
}

bool TestEndToEnd::SetAddress(WindowId main, const QString &text) const
{
    return m_x.Click(main, kAddressBox, kLeftButton) &&
           m_x.Key({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}) && m_x.Type(text);
}

QString TestEndToEnd::AddressText(WindowId main) const
{
    return m_x.CopyText(main, kAddressBox, QStringLiteral(E2E_CLIPBOARD_TEXT));
}

QString TestEndToEnd::ClipboardText() const
{
    return m_x.ClipboardText(QStringLiteral(E2E_CLIPBOARD_TEXT));
}

// The program finds its library and its translations beside it: a copy in a tree of its own,
// with the translations, and with the library left out (library empty) or replaced under the
// real library's file name. Empty when it failed.
QString TestEndToEnd::CopyOfProgram(const QTemporaryDir &tree, const QString &library)
{
    return ProgramHome::CopyOfProgram(tree, QFileInfo(E2E_COMPONENT_LIBRARY).fileName(), library);
}

bool TestEndToEnd::ClickCloseButton(WindowId window) const
{
    // openbox puts the close button last in the title bar, a square as high as the bar
    // without its edges.
    const std::optional<WindowInfo> info = m_x.Info(window);
    const QMargins frame = m_x.FrameExtents(window);
    if (!info || frame.top() <= 0) {
        return false;
    }
    const QRect outer = info->client.marginsAdded(frame);
    const int bar = frame.top() - frame.bottom();
    return m_x.ClickAt(
        QPoint(outer.right() - frame.right() - bar / 2, outer.top() + frame.bottom() + bar / 2),
        kLeftButton);
}

// A first start with no settings: the splash, topmost, centred and without a taskbar button,
// runs its loading display and is gone about 2.6 s later; then the main window shows the
// home page address at the default size.
void TestEndToEnd::firstStart_showsSplashThenHomePage()
{
    ProgramHome &home = NewHome();
    QVERIFY(home.IsValid());
    // The splash's clock starts after the program has started and before the splash is first
    // seen: the time since the start bounds it from above, the time since it was first seen
    // from below.
    QElapsedTimer started;
    started.start();
    QProcess &program = home.Start();
    const qint64 pid = program.processId();

    WindowId logo = 0;
    TRY_VERIFY2_WITHIN((logo = m_x.LogoWindowOf(pid)) != 0, "no splash appeared", kStartMs);
    QElapsedTimer shown;
    shown.start();
    QCOMPARE(m_x.MainWindowOf(pid), WindowId(0));

    const std::optional<WindowInfo> splash = m_x.Info(logo);
    QVERIFY(splash);
    QCOMPARE(splash->client.size(), kSplashSize);
    const QPoint centred((XSession::kScreenSize.width() - kSplashSize.width()) / 2,
                         (XSession::kScreenSize.height() - kSplashSize.height()) / 2);
    QVERIFY2((splash->client.topLeft() - centred).manhattanLength() <= 2,
             qPrintable(FrameText(splash->client)));
    QCOMPARE(m_x.FrameExtents(logo), QMargins());
    const QStringList state = m_x.Atoms(logo, QStringLiteral("_NET_WM_STATE"));
    QVERIFY2(state.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(state.join(u' ')));
    QVERIFY2(state.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")),
             qPrintable(state.join(u' ')));

    // "NOW   LOADING !" stays hidden for the first second, then shows. Each check looks at
    // the picture saved for its step; a busy machine may paint the splash only after the
    // first second, when the message may already be in the first picture.
    QImage picture;
    TRY_VERIFY_WITHIN(LogoIsPainted(picture = WindowImage(logo, QStringLiteral("1-splash"))),
                      kAnswerMs);
    if (started.elapsed() < 900) {
        QVERIFY2(!LogoShowsMessage(picture), "the loading message showed within the first second");
    } else {
        qInfo("The splash was first painted %lld ms after the start: too late to see the first "
              "second without the loading message.",
              started.elapsed());
    }
    Shot(QStringLiteral("1-splash-screen"));
    if (!LogoShowsMessage(picture)) {
        TRY_VERIFY2_WITHIN(LogoShowsMessage(WindowImage(logo, QStringLiteral("2-splash-loading"))),
                           "the loading message never showed", kAnswerMs);
    }

    // About 2.6 s.
    TRY_VERIFY_WITHIN(m_x.LogoWindowOf(pid) == 0, kStartMs);
    QVERIFY2(started.elapsed() >= 2400,
             qPrintable(
                 QStringLiteral("the splash closed %1 ms after the start").arg(started.elapsed())));
    QVERIFY2(shown.elapsed() <= 4500,
             qPrintable(QStringLiteral("the splash closed %1 ms after it was first seen")
                            .arg(shown.elapsed())));

    WindowId main = 0;
    TRY_VERIFY2_WITHIN((main = m_x.MainWindowOf(pid)) != 0, "no main window appeared", kStartMs);
    const std::optional<WindowInfo> window = m_x.Info(main);
    QVERIFY(window);
    QCOMPARE(window->client.size(), kDefaultClientSize);
    QCOMPARE(m_x.Title(main), kMainTitle);
    Shot(QStringLiteral("3-main-window"));
    TRY_COMPARE_WITHIN(AddressText(main), HomePageAddress(), kAnswerMs);
}

// NEXT, BACK and RENEW hand exactly the stepped addresses to the browser, in order; BACK on
// an address without a number and addresses that are no web addresses hand over nothing.
void TestEndToEnd::commands_handOnlySteppedWebAddresses()
{
    ProgramHome &home = NewHome();
    QVERIFY(home.WriteSettings("[SYSTEM]\nWEB-ADDRESS=https://example.com/photos/img0099.jpg\n"));
    QProcess &program = home.Start();
    WindowId main = 0;
    TRY_VERIFY_WITHIN((main = m_x.MainWindowOf(program.processId())) != 0, kStartMs);

    QList<QStringList> expected;
    const auto clickAndExpect = [&](QPoint button, const QString &address) {
        expected.append({address});
        return m_x.Click(main, button, kLeftButton);
    };
    QVERIFY(clickAndExpect(kNextButton, QStringLiteral("https://example.com/photos/img0100.jpg")));
    TRY_COMPARE_WITHIN(home.OpenedAddresses(), expected, kAnswerMs);
    QVERIFY(clickAndExpect(kBackButton, QStringLiteral("https://example.com/photos/img0099.jpg")));
    TRY_COMPARE_WITHIN(home.OpenedAddresses(), expected, kAnswerMs);
    QVERIFY(clickAndExpect(kBackButton, QStringLiteral("https://example.com/photos/img0098.jpg")));
    TRY_COMPARE_WITHIN(home.OpenedAddresses(), expected, kAnswerMs);
    QVERIFY(clickAndExpect(kRenewButton, QStringLiteral("https://example.com/photos/img0098.jpg")));
    TRY_COMPARE_WITHIN(home.OpenedAddresses(), expected, kAnswerMs);
    Shot(QStringLiteral("1-stepped"));
    TRY_COMPARE_WITHIN(AddressText(main), QStringLiteral("https://example.com/photos/img0098.jpg"),
                       kAnswerMs);

    // Nothing to step: the box stays as it was and nothing is opened. The RENEW after it
    // shows both: its address comes next, unchanged.
    const QString cover = QStringLiteral("https://example.com/photos/cover.jpg");
    QVERIFY(SetAddress(main, cover));
    QVERIFY(m_x.Click(main, kBackButton, kLeftButton));
    TRY_COMPARE_WITHIN(AddressText(main), cover, kAnswerMs);
    Shot(QStringLiteral("2-back-without-number"));
    QVERIFY(clickAndExpect(kRenewButton, cover));
    TRY_COMPARE_WITHIN(home.OpenedAddresses(), expected, kAnswerMs);

    // Addresses that are no web addresses are refused, stepped or not.
    const struct
    {
        const char *step;
        const char *address;
        QPoint button;
    } refused[] = {
        {"3-file-address", "file:///etc/img001.txt", kNextButton},
        {"4-script-address", "javascript:alert(1)//img001.jpg", kRenewButton},
    };
    for (const auto &attempt : refused) {
        QVERIFY(SetAddress(main, QString::fromLatin1(attempt.address)));
        QVERIFY(m_x.Click(main, attempt.button, kLeftButton));
        QTest::qWait(kSettleMs);
        Shot(QString::fromLatin1(attempt.step));
    }
    const QString after = QStringLiteral("https://example.com/photos/after.jpg");
    QVERIFY(SetAddress(main, after));
    QVERIFY(clickAndExpect(kRenewButton, after));
    TRY_COMPARE_WITHIN(home.OpenedAddresses(), expected, kAnswerMs);
}

void TestEndToEnd::storedWidth_sizesWindow_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("clientWidth");
    QTest::addColumn<QString>("storedBack");

    // 0 stands for "as wide as the screen lets the window be".
    QTest::newRow("6000 twips") << QByteArray("6000") << 420 << "6000";
    QTest::newRow("letters read as 0, the minimum") << QByteArray("abc") << 387 << "5500";
    QTest::newRow("1e4 read as 10000") << QByteArray("1e4") << 687 << "10000";
    QTest::newRow("18000 twips fit the screen whole") << QByteArray("18000") << 1220 << "18000";
    // The 1280-pixel screen bounds the box for this run only: the setting survives.
    QTest::newRow("30000 twips, wider than the screen") << QByteArray("30000") << 0 << "30000";
    QTest::newRow("far wider than the screen") << QByteArray("99999999999") << 0 << "99999999999";
}

// The stored "TEXT-WIDTH" decides the window's width; the window stays on the screen, and the
// width goes back to the file as it was unless the program changed it.
void TestEndToEnd::storedWidth_sizesWindow()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, clientWidth);
    QFETCH(QString, storedBack);

    ProgramHome &home = NewHome();
    QVERIFY(home.WriteSettings("[SYSTEM]\nTEXT-WIDTH=" + stored +
                               "\nWEB-ADDRESS=https://example.com/img01.jpg\n"));
    QProcess &program = home.Start();
    WindowId main = 0;
    TRY_VERIFY_WITHIN((main = m_x.MainWindowOf(program.processId())) != 0, kStartMs);
    const std::optional<WindowInfo> window = m_x.Info(main);
    QVERIFY(window);
    Shot(QStringLiteral("main-window"));

    const QMargins frame = m_x.FrameExtents(main);
    const QRect outer = window->client.marginsAdded(frame);
    QVERIFY2(QRect(QPoint(0, 0), XSession::kScreenSize).contains(outer),
             qPrintable(QStringLiteral("the window lies at %1").arg(FrameText(outer))));
    QCOMPARE(window->client.height(), kDefaultClientSize.height());
    if (clientWidth == 0) {
        // As wide as the screen allows, less the room the program keeps for a frame it cannot
        // measure before the window maps (8 pixels a side) and a pixel or two of rounding.
        QVERIFY2(outer.width() >= XSession::kScreenSize.width() - 2 * 8 - 2,
                 qPrintable(FrameText(outer)));
    } else {
        QCOMPARE(window->client.width(), clientWidth);
    }

    QVERIFY(m_x.RequestClose(main));
    TRY_COMPARE_WITHIN(program.state(), QProcess::NotRunning, kAnswerMs);
    QCOMPARE(home.Setting(QStringLiteral("SYSTEM"), QStringLiteral("TEXT-WIDTH")), storedBack);
}

// The address box keeps caret and selection when the focus comes back to it from a menu or
// from another window: typing then goes on at the caret, and Paste from the box's own edit
// menu inserts there instead of replacing the address.
void TestEndToEnd::focusComingBack_keepsCaret()
{
    ProgramHome &home = NewHome();
    QProcess &program = home.Start();
    const qint64 pid = program.processId();
    WindowId main = 0;
    TRY_VERIFY_WITHIN((main = m_x.MainWindowOf(pid)) != 0, kStartMs);
    QString expected = HomePageAddress();
    QVERIFY(m_x.Click(main, kAddressBox, kLeftButton) && m_x.Key({QStringLiteral("End")}));

    // The window's popup menu, dismissed with Escape.
    QVERIFY(m_x.Click(main, kFreeArea, kRightButton));
    TRY_VERIFY2_WITHIN(PopupOf(pid) != 0, "no popup menu", kAnswerMs);
    Shot(QStringLiteral("1-popup"));
    QVERIFY(m_x.Key({QStringLiteral("Escape")}));
    TRY_VERIFY_WITHIN(PopupOf(pid) == 0, kAnswerMs);
    QVERIFY(m_x.Type(QStringLiteral("Z")));
    expected += QStringLiteral("Z");

    // Another program's window takes the focus, then this window gets it back.
    QProcess other;
    DieWithTestProgram(other);
    other.setProcessEnvironment(m_x.Environment());
    other.start(QStringLiteral("xmessage"),
                {QStringLiteral("-geometry"), QStringLiteral("+600+500"),
                 QStringLiteral("another program")});
    WindowId otherWindow = 0;
    TRY_VERIFY_WITHIN(
        (otherWindow = m_x.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                   QStringLiteral("^xmessage$")})
                           .value(0)) != 0,
        kAnswerMs);
    TRY_VERIFY_WITHIN(m_x.Activate(otherWindow), kAnswerMs);
    Shot(QStringLiteral("2-other-window-active"));
    TRY_VERIFY_WITHIN(m_x.Activate(main), kAnswerMs);
    QVERIFY(m_x.Type(QStringLiteral("Q")));
    expected += QStringLiteral("Q");
    KillProcess(other);

    // Cut a tail into the clipboard, then Paste it back from the box's edit menu.
    QVERIFY(m_x.Type(QStringLiteral("#pasted")));
    QVERIFY(m_x.Key(QStringList(7, QStringLiteral("shift+Left")) << QStringLiteral("ctrl+x")));
    QVERIFY(m_x.Click(main, kAddressBox, kRightButton));
    TRY_VERIFY2_WITHIN(PopupOf(pid) != 0, "no edit menu", kAnswerMs);
    Shot(QStringLiteral("3-edit-menu"));
    QVERIFY(m_x.Key({QStringLiteral("p")}));
    TRY_VERIFY_WITHIN(PopupOf(pid) == 0, kAnswerMs);
    expected += QStringLiteral("#pasted");
    Shot(QStringLiteral("4-pasted"));

    TRY_COMPARE_WITHIN(AddressText(main), expected, kAnswerMs);
}

// Closing with the close button stores the width and the box's text, also an edited one that
// was never opened; the next start shows both again, at the place the window was moved to.
void TestEndToEnd::closeButton_storesAndNextStartRestores()
{
    ProgramHome &home = NewHome();
    const QString stored = QStringLiteral("https://例え.jp/写真/ｱﾙﾊﾞﾑ 2/pic;07.png");
    QVERIFY(home.WriteSettings("[SYSTEM]\nWEB-ADDRESS=" + stored.toUtf8() + '\n'));
    QProcess &first = home.Start();
    WindowId main = 0;
    TRY_VERIFY_WITHIN((main = m_x.MainWindowOf(first.processId())) != 0, kStartMs);

    // Drag the window by its title bar to another place.
    const QRect before = ClientOf(main);
    const QMargins frame = m_x.FrameExtents(main);
    const QPoint grip = before.topLeft() + QPoint(60, -frame.top() / 2);
    const QPoint offset(-240, -210);
    QVERIFY(m_x.Drag(grip, grip + offset));
    TRY_COMPARE_WITHIN(ClientOf(main).topLeft(), before.topLeft() + offset, kAnswerMs);
    const QRect moved = ClientOf(main);

    // The address box has kept the focus: add to the address without opening it. (Only
    // characters of the keyboard map are typed; xdotool loses others under load.)
    const QString edited = stored + QStringLiteral("?page=2");
    QVERIFY(m_x.Key({QStringLiteral("End")}) && m_x.Type(QStringLiteral("?page=2")));
    Shot(QStringLiteral("1-moved-and-edited"));

    QVERIFY(ClickCloseButton(main));
    TRY_COMPARE_WITHIN(first.state(), QProcess::NotRunning, kAnswerMs);
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(home.Setting(QStringLiteral("SYSTEM"), QStringLiteral("WEB-ADDRESS")), edited);
    QCOMPARE(home.Setting(QStringLiteral("SYSTEM"), QStringLiteral("TEXT-WIDTH")),
             QStringLiteral("5500"));
    QVERIFY(home.OpenedAddresses().isEmpty());

    QProcess &next = home.Start();
    TRY_VERIFY_WITHIN((main = m_x.MainWindowOf(next.processId())) != 0, kStartMs);
    QCOMPARE(ClientOf(main), moved);
    Shot(QStringLiteral("2-next-start"));
    TRY_COMPARE_WITHIN(AddressText(main), edited, kAnswerMs);
}

// A second start while the first runs ends at once with status 0: no window, no file touched.
void TestEndToEnd::secondStart_endsSilently()
{
    ProgramHome &home = NewHome();
    QProcess &first = home.Start();
    WindowId main = 0;
    TRY_VERIFY_WITHIN((main = m_x.MainWindowOf(first.processId())) != 0, kStartMs);

    ClientListSpy spy(m_x);
    QVERIFY(spy.Start());
    const QSet<WindowId> listed = spy.Seen();
    const QByteArray files = home.Snapshot();

    QProcess &second = home.Start();
    TRY_VERIFY2_WITHIN(second.state() == QProcess::NotRunning,
                       "the second start did not end within a second", 1000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    QTest::qWait(kSettleMs);
    QCOMPARE(spy.Seen(), listed);
    QCOMPARE(home.Snapshot(), files);
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(IsViewable(main));
    Shot(QStringLiteral("after-second-start"));
}

void TestEndToEnd::versionItem_hidesMainWindowWhileVersionShows_data()
{
    QTest::addColumn<bool>("clickToClose");
    QTest::newRow("closed by a click") << true;
    QTest::newRow("closed by itself after ten seconds") << false;
}

// The popup opens over the window's free area only; "Version" hides the main window while the
// version window (without the loading message) shows, and brings it back at the same place.
void TestEndToEnd::versionItem_hidesMainWindowWhileVersionShows()
{
    QFETCH(bool, clickToClose);

    ProgramHome &home = NewHome();
    QProcess &program = home.Start();
    const qint64 pid = program.processId();
    WindowId main = 0;
    TRY_VERIFY_WITHIN((main = m_x.MainWindowOf(pid)) != 0, kStartMs);
    const QRect place = ClientOf(main);

    // Not over the label, and not with the left button.
    QVERIFY(m_x.Click(main, kLabel, kRightButton));
    QVERIFY(m_x.Click(main, kFreeArea, kLeftButton));
    QTest::qWait(kSettleMs);
    QCOMPARE(PopupOf(pid), WindowId(0));

    QVERIFY(m_x.Click(main, kFreeArea, kRightButton));
    WindowId popup = 0;
    TRY_VERIFY2_WITHIN((popup = PopupOf(pid)) != 0, "no popup menu", kAnswerMs);
    Shot(QStringLiteral("1-popup"));
    const std::optional<WindowInfo> menu = m_x.Info(popup);
    QVERIFY(menu);
    // The version window's countdown starts after this click and before the window is first
    // seen.
    QElapsedTimer chosen;
    chosen.start();
    QVERIFY(m_x.ClickAt(VersionItem(menu->client), kLeftButton));

    WindowId logo = 0;
    TRY_VERIFY2_WITHIN((logo = m_x.LogoWindowOf(pid)) != 0, "no version window", kAnswerMs);
    QElapsedTimer shown;
    shown.start();
    QVERIFY(!IsViewable(main));
    QVERIFY(m_x.Atoms(logo, QStringLiteral("_NET_WM_STATE"))
                .contains(QStringLiteral("_NET_WM_STATE_ABOVE")));

    // Well past the moment the start-up splash shows its message, none shows.
    TRY_VERIFY_WITHIN(LogoIsPainted(WindowImage(logo)), kAnswerMs);
    QTest::qWait(int(qMax<qint64>(0, 2000 - shown.elapsed())));
    QVERIFY2(!LogoShowsMessage(WindowImage(logo, QStringLiteral("2-version"))),
             "the version window shows a message");
    QVERIFY(!IsViewable(main));
    Shot(QStringLiteral("2-version-screen"));

    if (clickToClose) {
        QVERIFY(m_x.Click(logo, kLogoBand, kLeftButton));
        TRY_VERIFY_WITHIN(m_x.LogoWindowOf(pid) == 0, kAnswerMs);
    } else {
        // Ten ticks of one second.
        TRY_VERIFY_WITHIN(m_x.LogoWindowOf(pid) == 0, 20000);
        QVERIFY2(chosen.elapsed() >= 9000,
                 qPrintable(QStringLiteral("the version window closed %1 ms after it was chosen")
                                .arg(chosen.elapsed())));
        QVERIFY2(shown.elapsed() <= 12500,
                 qPrintable(QStringLiteral("the version window closed %1 ms after it was seen")
                                .arg(shown.elapsed())));
    }
    TRY_VERIFY_WITHIN(IsViewable(main), kAnswerMs);
    QCOMPARE(ClientOf(main), place);
    Shot(QStringLiteral("3-main-window-back"));
}

void TestEndToEnd::startupError_showsMessageAndStoresNothing_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<int>("textLines");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("cause");

    const QString missing = QStringLiteral(
        "The system component library was not found: .*/lib/varnatel/libtovrane_system\\.so");
    const QString otherVersion =
        QStringLiteral("The system component library .*/lib/varnatel/libtovrane_system\\.so "
                       "offers .*, not .*\\.");
    // "予期しないエラーが発生しました！　": one line.
    QTest::newRow("component library missing") << QString() << 1 << "C.UTF-8" << missing;
    // "ErrNo.430 : Class Automation Error!", an empty line, then the two lines that start with
    // "・": three lines of text, the empty one between them.
    QTest::newRow("component library of another interface version")
        << QStringLiteral(E2E_WRONG_VERSION_LIBRARY) << 3 << "C.UTF-8" << otherVersion;
    // The messages are the same in a Japanese session, and so is the cause in English.
    QTest::newRow("component library missing, Japanese session")
        << QString() << 1 << "ja_JP.UTF-8" << missing;
    QTest::newRow("component library of another interface version, Japanese session")
        << QStringLiteral(E2E_WRONG_VERSION_LIBRARY) << 3 << "ja_JP.UTF-8" << otherVersion;
}

// Without a usable component library the program says so in a box titled "Varnatel" and, in
// English, in one line on its standard error that names the library and the cause; it never
// shows its main window, ends with a failure status once the box is confirmed and writes no
// settings file.
void TestEndToEnd::startupError_showsMessageAndStoresNothing()
{
    QFETCH(QString, library);
    QFETCH(int, textLines);
    QFETCH(QString, lang);
    QFETCH(QString, cause);

    QTemporaryDir tree;
    const QString program = CopyOfProgram(tree, library);
    QVERIFY(!program.isEmpty());

    ProgramHome &home = NewHome();
    home.SetVariable(QStringLiteral("LANG"), lang);
    ClientListSpy spy(m_x);
    QVERIFY(spy.Start());
    const QSet<WindowId> listed = spy.Seen();
    QProcess &process = home.Start(program);

    WindowId box = 0;
    TRY_VERIFY2_WITHIN((box = MessageBoxOf(process.processId())) != 0,
                       "no message box titled Varnatel", kStartMs);
    TRY_VERIFY_WITHIN(m_x.Activate(box), kAnswerMs);
    Shot(QStringLiteral("message"));

    TRY_COMPARE_WITHIN(TextLinesOf(WindowImage(box)), textLines, kAnswerMs);

    QVERIFY(m_x.Key({QStringLiteral("Return")}));
    TRY_COMPARE_WITHIN(process.state(), QProcess::NotRunning, kAnswerMs);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY(process.exitCode() != 0);
    QCOMPARE(spy.Seen() - listed, QSet<WindowId>{box});
    QCOMPARE(home.SettingsFolderFiles(), QStringList());
    const QString log = QString::fromUtf8(home.Log());
    QVERIFY2(QRegularExpression(QStringLiteral("^varnatel: the program cannot start: ") + cause +
                                    QStringLiteral("$"),
                                QRegularExpression::MultilineOption)
                 .match(log)
                 .hasMatch(),
             qPrintable(log));
}

// A start killed outright leaves its lock file behind; the next start takes it over and runs.
void TestEndToEnd::killedStart_nextStartTakesOverItsLock()
{
    ProgramHome &home = NewHome();
    QProcess &program = home.Start();
    TRY_VERIFY_WITHIN(m_x.LogoWindowOf(program.processId()) != 0, kStartMs);
    ::kill(pid_t(program.processId()), SIGKILL);
    TRY_COMPARE_WITHIN(program.state(), QProcess::NotRunning, kAnswerMs);
    QVERIFY(QFileInfo::exists(home.LockFile()));

    QProcess &next = home.Start();
    TRY_VERIFY2_WITHIN(m_x.MainWindowOf(next.processId()) != 0,
                       "the start after a killed one did not show its main window", kStartMs);
    Shot(QStringLiteral("main-window"));
}

namespace {

const QString kSplash = QStringLiteral("splash");
const QString kIdle = QStringLiteral("main window idle");
const QString kPopupOpen = QStringLiteral("popup menu open");
const QString kEditMenuOpen = QStringLiteral("edit menu open");
const QString kVersionDisplay = QStringLiteral("version display");
const QString kStartupError = QStringLiteral("start-up error box");

const QString kWindowManagerClose = QStringLiteral("window manager's close");
const QString kSessionEnd = QStringLiteral("end of session");

} // namespace

void TestEndToEnd::everyStateEndsOnRequest_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("stored");

    const QList<QPair<QString, int>> endings{{kWindowManagerClose, 0},
                                             {QStringLiteral("SIGTERM"), SIGTERM},
                                             {QStringLiteral("SIGHUP"), SIGHUP},
                                             {QStringLiteral("SIGINT"), SIGINT},
                                             {kSessionEnd, 0}};
    for (const QString &state :
         {kSplash, kIdle, kPopupOpen, kEditMenuOpen, kVersionDisplay, kStartupError}) {
        for (const auto &[ending, signalNumber] : endings) {
            // The window manager can close only the splash or version window then, which ends
            // that display early, as a click does; the program goes on and a SIGTERM ends it.
            const bool goesOn =
                ending == kWindowManagerClose && (state == kSplash || state == kVersionDisplay);
            const bool startupError = state == kStartupError;
            QTest::addRow("%s, %s", qPrintable(state), qPrintable(ending))
                << state << ending << signalNumber << goesOn << (startupError ? 1 : 0)
                << (!startupError && (state != kSplash || goesOn));
        }
    }
}

// Every way out ends the program in every state: within a bound, with status 0 (1 after a
// start-up error), with the box's address and width stored where the main window was loaded
// and nothing stored before; the next start shows its window.
void TestEndToEnd::everyStateEndsOnRequest()
{
    QFETCH(QString, state);
    QFETCH(QString, ending);
    QFETCH(int, signalNumber);
    QFETCH(bool, goesOn);
    QFETCH(int, exitCode);
    QFETCH(bool, stored);

    ProgramHome &home = NewHome();
    std::unique_ptr<SessionManager> session;
    if (ending == kSessionEnd) {
        session = std::make_unique<SessionManager>();
        QVERIFY2(session->Start(), "the session manager did not start");
        home.SetVariable(QStringLiteral("SESSION_MANAGER"), session->Address());
    }
    QTemporaryDir tree;
    const QString program =
        state == kStartupError ? CopyOfProgram(tree, QString()) : ProgramHome::Program();
    QVERIFY(!program.isEmpty());

    QElapsedTimer sinceStart;
    sinceStart.start();
    QProcess &process = home.Start(program);
    const qint64 pid = process.processId();
    WindowId target = 0;
    TRY_VERIFY_WITHIN(
        (target = state == kStartupError ? MessageBoxOf(pid) : m_x.LogoWindowOf(pid)) != 0,
        kStartMs);
    // Ending takes far less than showing the first window; a second on a quiet machine, and
    // in proportion more where this machine was slower to show the first window.
    const qint64 endBound = 1000 + 2 * sinceStart.elapsed();
    if (session) {
        TRY_VERIFY_WITHIN(session->Reported(QStringLiteral("registered")), kAnswerMs);
    }

    QString address = HomePageAddress();
    if (state != kSplash && state != kStartupError) {
        WindowId main = 0;
        TRY_VERIFY_WITHIN((main = m_x.MainWindowOf(pid)) != 0, kStartMs);
        target = main;
        // An edit that was never opened: it is what must be stored.
        QVERIFY(m_x.Click(main, kAddressBox, kLeftButton));
        QVERIFY(m_x.Key({QStringLiteral("End")}) && m_x.Type(QStringLiteral("#edited")));
        address += QStringLiteral("#edited");
        if (state == kPopupOpen || state == kVersionDisplay) {
            QVERIFY(m_x.Click(main, kFreeArea, kRightButton));
        } else if (state == kEditMenuOpen) {
            QVERIFY(m_x.Click(main, kAddressBox, kRightButton));
        }
        if (state != kIdle) {
            TRY_VERIFY2_WITHIN(PopupOf(pid) != 0, "no menu opened", kAnswerMs);
        }
        if (state == kVersionDisplay) {
            const std::optional<WindowInfo> menu = m_x.Info(PopupOf(pid));
            QVERIFY(menu && m_x.ClickAt(VersionItem(menu->client), kLeftButton));
            TRY_VERIFY_WITHIN((target = m_x.LogoWindowOf(pid)) != 0 && !IsViewable(main),
                              kAnswerMs);
        }
    }
    Shot(QStringLiteral("1-state"));

    QElapsedTimer sinceEnd;
    sinceEnd.start();
    if (ending == kWindowManagerClose) {
        QVERIFY(m_x.RequestClose(target));
    } else if (session) {
        QVERIFY(session->End());
    } else {
        QCOMPARE(::kill(pid_t(pid), signalNumber), 0);
    }
    if (goesOn) {
        WindowId main = 0;
        TRY_VERIFY2_WITHIN((main = m_x.MainWindowOf(pid)) != 0 && IsViewable(main),
                           "the main window did not show", kStartMs);
        QCOMPARE(process.state(), QProcess::Running);
        QCOMPARE(home.SettingsFolderFiles(), QStringList());
        Shot(QStringLiteral("2-goes-on"));
        sinceEnd.restart();
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    }
    TRY_VERIFY2_WITHIN(process.state() == QProcess::NotRunning, "the program did not end",
                       kStartMs);
    qInfo("ended %lld ms after the request (bound %lld ms)", sinceEnd.elapsed(), endBound);
    QVERIFY2(sinceEnd.elapsed() <= endBound,
             qPrintable(QStringLiteral("ended %1 ms after the request; bound %2 ms")
                            .arg(sinceEnd.elapsed())
                            .arg(endBound)));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    if (stored) {
        QCOMPARE(home.Setting(QStringLiteral("SYSTEM"), QStringLiteral("WEB-ADDRESS")), address);
        QCOMPARE(home.Setting(QStringLiteral("SYSTEM"), QStringLiteral("TEXT-WIDTH")),
                 QStringLiteral("5500"));
    } else {
        QCOMPARE(home.SettingsFolderFiles(), QStringList());
    }
    QVERIFY(home.OpenedAddresses().isEmpty());
    if (session && !goesOn) {
        QVERIFY(session->Reported(QStringLiteral("die sent")));
    }

    // Nothing of this run is left to block the next start: it shows its splash.
    QProcess &next = home.Start();
    TRY_VERIFY2_WITHIN(m_x.LogoWindowOf(next.processId()) != 0, "the next start showed nothing",
                       kStartMs);
    QCOMPARE(::kill(pid_t(next.processId()), SIGTERM), 0);
    TRY_COMPARE_WITHIN(next.state(), QProcess::NotRunning, kAnswerMs);
    QCOMPARE(next.exitCode(), 0);
}

void TestEndToEnd::everyStateAnswersACommandFromOutside_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("err");

    // The splash is a state of the start-up, which tst_frm_main asks in; here it may end
    // before a command arrives.
    for (const QString &state : {kIdle, kPopupOpen, kEditMenuOpen, kVersionDisplay}) {
        QTest::newRow(qPrintable(state)) << state << 0 << QByteArray();
    }
    QTest::newRow(qPrintable(kStartupError))
        << kStartupError << 1 << QByteArray("Varnatel could not start; see its message.\n");
}

// A command from outside (here `varnatel --next`, as a global shortcut runs it) in every state
// of the running program: refused at once with the reason after a start-up error; carried out
// while the main window is up, with a menu open too; during the version display the version
// window closes as a click would, the main window shows again without taking the keyboard from
// the window the user is in, and then the command runs. Later shows of the main window
// activate it as before.
void TestEndToEnd::everyStateAnswersACommandFromOutside()
{
    QFETCH(QString, state);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, err);

    const QString stepped = QStringLiteral("https://example.com/gallery/img008.jpg");
    ProgramHome &home =
        NewHomeWith("[SYSTEM]\nWEB-ADDRESS=https://example.com/gallery/img007.jpg\n");
    QTemporaryDir tree;
    const QString program =
        state == kStartupError ? CopyOfProgram(tree, QString()) : ProgramHome::Program();
    QVERIFY(!program.isEmpty());
    const qint64 pid = home.Start(program).processId();
    WindowId main = 0;
    if (state == kStartupError) {
        TRY_VERIFY_WITHIN(MessageBoxOf(pid) != 0, kStartMs);
    } else {
        TRY_VERIFY_WITHIN((main = m_x.MainWindowOf(pid)) != 0, kStartMs);
    }
    if (state == kPopupOpen || state == kVersionDisplay) {
        QVERIFY(m_x.Click(main, kFreeArea, kRightButton));
    } else if (state == kEditMenuOpen) {
        QVERIFY(m_x.Click(main, kAddressBox, kRightButton));
    }
    if (state == kPopupOpen || state == kEditMenuOpen || state == kVersionDisplay) {
        TRY_VERIFY2_WITHIN(PopupOf(pid) != 0, "no menu opened", kAnswerMs);
    }
    const auto active = [this] {
        return m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
    };
    // The user has gone on to another program's window (the browser's, here a stand-in).
    QProcess browser;
    WindowId other = 0;
    if (state == kVersionDisplay) {
        const std::optional<WindowInfo> menu = m_x.Info(PopupOf(pid));
        QVERIFY(menu && m_x.ClickAt(VersionItem(menu->client), kLeftButton));
        TRY_VERIFY_WITHIN(m_x.LogoWindowOf(pid) != 0 && !IsViewable(main), kAnswerMs);
        other = m_x.ShowStandIn(browser, QStringLiteral("stand-in browser"), kAnswerMs);
        QVERIFY(other != 0);
        TRY_VERIFY_WITHIN(m_x.Activate(other), kAnswerMs);
        TRY_COMPARE_WITHIN(active(), QByteArray::number(other), kAnswerMs);
    }
    Shot(QStringLiteral("1-state"));

    const ProgramHome::Run run = home.RunToEnd({QStringLiteral("--next")}, kStartMs);
    QVERIFY2(run.ended, run.err.constData());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.err, err);
    QCOMPARE(run.out, exitCode == 0 ? stepped.toUtf8() + '\n' : QByteArray());
    TRY_COMPARE_WITHIN(home.OpenedAddresses(),
                       exitCode == 0 ? QList<QStringList>{{stepped}} : QList<QStringList>(),
                       kAnswerMs);
    Shot(QStringLiteral("2-after"));
    if (state != kVersionDisplay) {
        return;
    }
    QCOMPARE(m_x.LogoWindowOf(pid), WindowId(0));
    TRY_VERIFY_WITHIN(IsViewable(main), kAnswerMs);
    // Where it comes in the stacking order is the window manager's to say (openbox maps every
    // window on top); the keyboard stays with the user's window.
    QTest::qWait(kSettleMs);
    QCOMPARE(active(), QByteArray::number(other));

    // The user's own Version, closed by a click, brings the main window back active.
    QVERIFY(m_x.Activate(main));
    QVERIFY(m_x.Click(main, kFreeArea, kRightButton));
    TRY_VERIFY2_WITHIN(PopupOf(pid) != 0, "no menu opened", kAnswerMs);
    const std::optional<WindowInfo> menu = m_x.Info(PopupOf(pid));
    QVERIFY(menu && m_x.ClickAt(VersionItem(menu->client), kLeftButton));
    WindowId logo = 0;
    TRY_VERIFY_WITHIN((logo = m_x.LogoWindowOf(pid)) != 0, kAnswerMs);
    QVERIFY(m_x.Click(logo, kLogoBand, kLeftButton));
    TRY_VERIFY_WITHIN(IsViewable(main), kAnswerMs);
    TRY_COMPARE_WITHIN(active(), QByteArray::number(main), kAnswerMs);
    KillProcess(browser);
}

WindowId TestEndToEnd::StartMain(ProgramHome &home, qint64 *pid)
{
    QProcess &program = home.Start();
    if (pid) {
        *pid = program.processId();
    }
    WindowId main = 0;
    WaitUntil([&] { return (main = m_x.MainWindowOf(program.processId())) != 0; }, kStartMs);
    return main;
}

QRect TestEndToEnd::OuterOf(WindowId window) const
{
    const std::optional<WindowInfo> info = m_x.Info(window);
    return info ? info->client.marginsAdded(m_x.FrameExtents(window)) : QRect();
}

QProcess &TestEndToEnd::StartDragSource(const QString &kind, const QString &payload)
{
    m_dragSource.reset(new QProcess);
    DieWithTestProgram(*m_dragSource);
    m_dragSource->setProcessEnvironment(m_x.Environment());
    m_dragSource->start(QStringLiteral(E2E_DRAG_SOURCE), {kind, payload});
    m_dragSource->waitForStarted(kAnswerMs);
    return *m_dragSource;
}

void TestEndToEnd::drop_replacesWholeAddress_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QPoint>("target");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a link on the address box")
        << "uri-list"
        << "https://example.net/set/img042.jpg\r\n"
        << kAddressBox << "https://example.net/set/img042.jpg";
    QTest::newRow("two links on the free area: the first one")
        << "uri-list"
        << "# from a list\r\nhttps://example.net/a%20b/img7.jpg\r\nhttps://x.example/\r\n"
        << kFreeArea << "https://example.net/a%20b/img7.jpg";
    QTest::newRow("text with white space and line breaks on the label")
        << "text"
        << "\n  https://example.net/set/img042.jpg \r\n"
        << kLabel << "https://example.net/set/img042.jpg";
    QTest::newRow("a link on NEXT opens nothing")
        << "uri-list"
        << "https://example.net/set/img042.jpg" << kNextButton
        << "https://example.net/set/img042.jpg";
}

// A link or text dragged from another program and dropped on the box, the label, a button or
// the window's free area replaces the whole address, opens nothing, and Ctrl+Z brings the old
// address back in one step.
void TestEndToEnd::drop_replacesWholeAddress()
{
    QFETCH(QString, kind);
    QFETCH(QString, payload);
    QFETCH(QPoint, target);
    QFETCH(QString, expected);

    const QString original = QStringLiteral("https://example.org/old/img001.jpg");
    ProgramHome &home = NewHomeWith("[SYSTEM]\nWEB-ADDRESS=" + original.toUtf8() +
                                    "\n[PLACEMENT]\nLEFT=400\nTOP=300\n");
    const WindowId main = StartMain(home);
    QVERIFY(main != 0);

    QProcess &source = StartDragSource(kind, payload);
    TRY_VERIFY_WITHIN(!m_x.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                   QString::number(source.processId())})
                           .isEmpty(),
                      kStartMs);
    const std::optional<WindowInfo> client = m_x.Info(main);
    QVERIFY(client);
    // A press that comes before the source takes input starts no drag: then it is tried again.
    // A drag that started must end in a copy into the program.
    QByteArray said;
    for (int attempt = 0; attempt < 3 && !said.contains("pressed"); ++attempt) {
        QVERIFY(m_x.Drag(kDragSourcePoint, client->client.topLeft() + target));
        WaitUntil([&] { return (said += source.readAllStandardOutput()).contains("dropped"); },
                  kAnswerMs);
    }
    Shot(QStringLiteral("dropped"));
    QVERIFY2(said.contains("dropped 1"), said.constData());

    TRY_COMPARE_WITHIN(AddressText(main), expected, kAnswerMs);
    QCOMPARE(home.OpenedAddresses(), QList<QStringList>());

    QVERIFY(m_x.Key({QStringLiteral("ctrl+z")}));
    TRY_COMPARE_WITHIN(AddressText(main), original, kAnswerMs);
}

void TestEndToEnd::hint_staysInsideItsWindow_data()
{
    QTest::addColumn<bool>("settingsBlocked");
    QTest::newRow("no number, then another program comes to the front") << false;
    QTest::newRow("settings not writable, with a long path") << true;
}

// A hint is part of the main window: it lies inside the window's client area, below the title
// bar and within its width, also near the screen's right edge, and another program's window
// brought to the front covers it with the rest of the window.
void TestEndToEnd::hint_staysInsideItsWindow()
{
    QFETCH(bool, settingsBlocked);

    QTemporaryDir longFolder;
    QVERIFY(longFolder.isValid());
    ProgramHome &home =
        NewHomeWith(settingsBlocked ? QByteArray()
                                    : "[SYSTEM]\nWEB-ADDRESS=https://e.example/view.php?id=41\n"
                                      "[PLACEMENT]\nLEFT=880\nTOP=200\n");
    if (settingsBlocked) {
        // A folder where the settings file should be: nothing can be saved there.
        const QString config = longFolder.filePath(
            QStringLiteral("a-rather-long-folder-name-for-settings/and-another-one-below-it/"
                           "and-a-third-one-that-makes-the-path-long"));
        QVERIFY(QDir().mkpath(config + QStringLiteral("/Tovrane/Varnatel.ini")));
        home.SetVariable(QStringLiteral("XDG_CONFIG_HOME"), config);
    }
    qint64 pid = 0;
    const WindowId main = StartMain(home, &pid);
    QVERIFY(main != 0);
    if (settingsBlocked) {
        // Near the screen's right edge, as far as the window manager lets it go.
        QVERIFY(m_x.Tool(QStringLiteral("xdotool"),
                         {QStringLiteral("windowmove"), QString::number(main),
                          QString::number(XSession::kScreenSize.width() - OuterOf(main).width()),
                          QStringLiteral("200")})
                    .isEmpty());
    } else {
        QVERIFY(m_x.Click(main, kNextButton, kLeftButton));
    }

    const auto screen = [this] {
        const QString path = ShotPath(QStringLiteral("hint"));
        return m_x.Screenshot(path) ? QImage(path) : QImage();
    };
    QRect hint;
    TRY_VERIFY_WITHIN(!(hint = MessageGroundIn(screen())).isEmpty(), kAnswerMs);
    const std::optional<WindowInfo> info = m_x.Info(main);
    QVERIFY(info);
    QVERIFY2(info->client.contains(hint),
             qPrintable(QStringLiteral("hint %1,%2 %3x%4 outside the client area at %5,%6")
                            .arg(hint.x())
                            .arg(hint.y())
                            .arg(hint.width())
                            .arg(hint.height())
                            .arg(info->client.x())
                            .arg(info->client.y())));
    QVERIFY(QRect(QPoint(), XSession::kScreenSize).contains(hint));
    for (const WindowId window : m_x.VisibleWindowsOf(pid)) {
        QCOMPARE(window, main);
    }

    // Another program's window over it: no hint stands over that window.
    QProcess &other = StartDragSource(QStringLiteral("text"), QStringLiteral("-"));
    WindowId otherWindow = 0;
    TRY_VERIFY_WITHIN(
        (otherWindow = m_x.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                   QString::number(other.processId())})
                           .value(0)) != 0,
        kStartMs);
    m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QString::number(otherWindow),
                                         QString::number(hint.x()), QString::number(hint.y())});
    QVERIFY(m_x.Activate(otherWindow));
    QTest::qWait(kSettleMs);
    Shot(QStringLiteral("covered"));
    const QImage covering = m_x.Capture(otherWindow);
    QVERIFY(!covering.isNull());
    QVERIFY(MessageGroundIn(covering).isEmpty());
}

// NEXT on an address with a long query leaves the caret right behind the new number, where
// the next typed character lands.
void TestEndToEnd::step_leavesCaretBehindNewNumber()
{
    const QString query = QStringLiteral("?") + QString(300, u'q') + QStringLiteral("=1");
    ProgramHome &home =
        NewHomeWith("[SYSTEM]\nWEB-ADDRESS=https://example.com/img009.jpg" + query.toUtf8() + "\n");
    const WindowId main = StartMain(home);
    QVERIFY(main != 0);
    QVERIFY(m_x.Click(main, kAddressBox, kLeftButton));
    QVERIFY(m_x.Key({QStringLiteral("alt+Right")}));
    TRY_COMPARE_WITHIN(home.OpenedAddresses().size(), 1, kAnswerMs);
    Shot(QStringLiteral("stepped"));
    QVERIFY(m_x.Type(QStringLiteral("X")));
    TRY_COMPARE_WITHIN(AddressText(main), QStringLiteral("https://example.com/img010X.jpg") + query,
                       kAnswerMs);
}

void TestEndToEnd::step_leavesPercentEscapesAlone_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("opened");
    QTest::newRow("NEXT behind an escaped space") << "https://e.example/photo%2099.jpg"
                                                  << "alt+Right"
                                                  << "https://e.example/photo%20100.jpg";
    QTest::newRow("BACK behind an escaped space") << "https://e.example/photo%2000.jpg"
                                                  << "alt+Left"
                                                  << "https://e.example/photo%20-01.jpg";
}

// The digits of a percent escape in front of the number are never stepped.
void TestEndToEnd::step_leavesPercentEscapesAlone()
{
    QFETCH(QString, address);
    QFETCH(QString, keys);
    QFETCH(QString, opened);
    ProgramHome &home = NewHomeWith("[SYSTEM]\nWEB-ADDRESS=" + address.toUtf8() + "\n");
    const WindowId main = StartMain(home);
    QVERIFY(main != 0);
    QVERIFY(m_x.Activate(main));
    QVERIFY(m_x.Key({keys}));
    TRY_COMPARE_WITHIN(home.OpenedAddresses(), QList<QStringList>{{opened}}, kAnswerMs);
}

void TestEndToEnd::chosenRun_steppedByClicksKeysAndCommands_data()
{
    QTest::addColumn<QString>("scale");
    QTest::newRow("1") << "1";
    QTest::newRow("2") << "2";
}

// The month selected with Shift+Right is the number BACK and NEXT step, by click, key and
// command line, marked in the box; the focus coming back to the box keeps it; Alt+Up moves the
// choice; an edit ends it and the classic rule steps again.
void TestEndToEnd::chosenRun_steppedByClicksKeysAndCommands()
{
    QFETCH(QString, scale);
    const int factor = scale.toInt();
    const auto at = [factor](QPoint logical) { return logical * factor; };
    ProgramHome &home =
        NewHomeWith("[SYSTEM]\nWEB-ADDRESS=https://example.com/2024/05/img007.jpg\n");
    home.SetVariable(QStringLiteral("QT_SCALE_FACTOR"), scale);
    const WindowId main = StartMain(home);
    QVERIFY(main != 0);
    const auto month = [](const char *number) {
        return QStringLiteral("https://example.com/2024/%1/img007.jpg").arg(QLatin1String(number));
    };
    QList<QStringList> opened;
    const auto expectOpened = [&](const QString &address) {
        opened.append({address});
        return WaitUntil([&] { return home.OpenedAddresses() == opened; }, kAnswerMs);
    };

    // The caret in front of "05", then Shift+Right twice.
    QVERIFY(m_x.Click(main, at(kAddressBox), kLeftButton));
    QVERIFY(m_x.Key({QStringLiteral("Home")}));
    QVERIFY(m_x.Key(QStringList(25, QStringLiteral("Right"))));
    QVERIFY(m_x.Key({QStringLiteral("shift+Right"), QStringLiteral("shift+Right")}));
    QVERIFY(m_x.Click(main, at(kNextButton), kLeftButton));
    QVERIFY2(expectOpened(month("06")), home.Log().constData());
    QTest::qWait(kSettleMs);
    // The mark's underline is the one thing in the window in the box's highlight colour while
    // the focus is on a button.
    QVERIFY(HighlightPixels(WindowImage(main, QStringLiteral("marked"))) > 0);
    QVERIFY(m_x.Click(main, at(kNextButton), kLeftButton));
    QVERIFY(expectOpened(month("07")));
    QVERIFY(m_x.Key({QStringLiteral("alt+Left")}));
    QVERIFY(expectOpened(month("06")));
    const ProgramHome::Run next = home.RunToEnd({QStringLiteral("--next")}, kStartMs);
    QCOMPARE(next.out, (month("07") + u'\n').toUtf8());
    QVERIFY(expectOpened(month("07")));
    // A click into the box selects the whole address, which chooses nothing new.
    QVERIFY(m_x.Click(main, at(kAddressBox), kLeftButton));
    QVERIFY(m_x.Key({QStringLiteral("alt+Right")}));
    QVERIFY(expectOpened(month("08")));

    // An edit ends the choice: the number in front of the extension steps again.
    QVERIFY(m_x.Key({QStringLiteral("End")}));
    QVERIFY(m_x.Type(QStringLiteral("?a")));
    QVERIFY(m_x.Click(main, at(kNextButton), kLeftButton));
    QVERIFY(expectOpened(QStringLiteral("https://example.com/2024/08/img008.jpg?a")));
    QTest::qWait(kSettleMs);
    QCOMPARE(HighlightPixels(WindowImage(main, QStringLiteral("unmarked"))), 0);
    // Alt+Up takes that number first, then the one in front of it.
    QVERIFY(m_x.Activate(main));
    QVERIFY(
        m_x.Key({QStringLiteral("alt+Up"), QStringLiteral("alt+Up"), QStringLiteral("alt+Left")}));
    QVERIFY(expectOpened(QStringLiteral("https://example.com/2024/07/img008.jpg?a")));
}

void TestEndToEnd::scaleFactor_keepsPlaceAndCtrlQStores_data()
{
    QTest::addColumn<QString>("scale");
    QTest::newRow("1") << "1";
    QTest::newRow("1.5") << "1.5";
    QTest::newRow("2") << "2";
}

// A place stored at one scale factor is the same spot on the screen at another: the window
// opens there, and Ctrl+Q, which closes it and stores, writes the same numbers back.
void TestEndToEnd::scaleFactor_keepsPlaceAndCtrlQStores()
{
    QFETCH(QString, scale);
    ProgramHome &home = NewHomeWith("[SYSTEM]\nWEB-ADDRESS=https://e.example/img1.jpg\n"
                                    "[PLACEMENT]\nLEFT=445\nTOP=451\n");
    home.SetVariable(QStringLiteral("QT_SCALE_FACTOR"), scale);
    QProcess *program = nullptr;
    WindowId main = 0;
    {
        QProcess &started = home.Start();
        program = &started;
        TRY_VERIFY_WITHIN((main = m_x.MainWindowOf(started.processId())) != 0, kStartMs);
    }
    QTest::qWait(kSettleMs);
    Shot(QStringLiteral("placed"));
    const QPoint frame = OuterOf(main).topLeft();
    const int slack = int(std::ceil(scale.toDouble())) - 1;
    QVERIFY2(qAbs(frame.x() - 445) <= slack && qAbs(frame.y() - 451) <= slack,
             qPrintable(QStringLiteral("frame at %1,%2").arg(frame.x()).arg(frame.y())));

    QVERIFY(m_x.Activate(main));
    QVERIFY(m_x.Key({QStringLiteral("ctrl+q")}));
    TRY_COMPARE_WITHIN(program->state(), QProcess::NotRunning, kAnswerMs);
    QCOMPARE(program->exitCode(), 0);
    QCOMPARE(home.Setting(QStringLiteral("PLACEMENT"), QStringLiteral("LEFT")),
             QStringLiteral("445"));
    QCOMPARE(home.Setting(QStringLiteral("PLACEMENT"), QStringLiteral("TOP")),
             QStringLiteral("451"));
}

// Thirty NEXT on a 100 KB address cost hardly more resident memory than one: a step keeps no
// copy of the whole text in the box's undo history.
void TestEndToEnd::manySteps_onLongAddress_costNoMemory()
{
    const QByteArray address = "https://example.com/" + QByteArray(100 * 1024, 'a') + "/img001.jpg";
    ProgramHome &home = NewHomeWith("[SYSTEM]\nWEB-ADDRESS=" + address + "\n");
    qint64 pid = 0;
    const WindowId main = StartMain(home, &pid);
    QVERIFY(main != 0);
    QVERIFY(m_x.Activate(main));

    const auto stepTo = [&](int count) {
        while (home.OpenedAddresses().size() < count) {
            const qsizetype before = home.OpenedAddresses().size();
            if (!m_x.Key({QStringLiteral("alt+Right")}) ||
                !WaitUntil([&] { return home.OpenedAddresses().size() > before; }, kAnswerMs)) {
                return false;
            }
        }
        return true;
    };
    QVERIFY(stepTo(1));
    const qint64 afterOne = ResidentKilobytes(pid);
    QVERIFY(stepTo(30));
    const qint64 afterThirty = ResidentKilobytes(pid);
    QVERIFY(afterOne > 0 && afterThirty > 0);
    qInfo("Resident memory after 1 NEXT: %lld kB, after 30: %lld kB", afterOne, afterThirty);
    // Keeping the whole text in the undo history cost about 3 MB a step.
    QVERIFY2(afterThirty - afterOne < 24 * 1024,
             qPrintable(QStringLiteral("%1 kB more").arg(afterThirty - afterOne)));
}

QTEST_GUILESS_MAIN(TestEndToEnd)

#include "tst_e2e.moc"
