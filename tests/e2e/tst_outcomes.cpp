// What the user learns of a command, against the real program on a private X display: the
// message bar under the buttons (never over a control, the stored place unchanged, near the
// screen's bottom edge too, at 1x and 2x); the exit status of a command covering the browser's
// start (an opener that fails, one that hangs); answers in the caller's language whatever the
// window speaks; a lasting warning beside a command's outcome; desktop notifications, read from
// Debian's dunst on a private session bus, for failures the user cannot see (minimised, on
// another workspace, more than half covered), one at a time and gone once the window is seen or
// the message has gone; and a session bus that never answers, which stalls nothing.

#include "child_process.h"
#include "event_loop_ping.h"
#include "message_ground.h"
#include "missing_tool.h"
#include "program_home.h"
#include "wall_clock_wait.h"
#include "x_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

/// The top of the label, and the top and bottom of the button row, in the client area as
/// designed, in logical pixels (120, 900 and 900 + 450 twips).
constexpr int kLabelTop = 8;
constexpr int kButtonsTop = 60;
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

/// A private session bus with Debian's dunst on it, as a desktop has its notification server,
/// with a dunstrc of the case's own (an empty text: dunst's defaults).
class NotificationServer
{
public:
    /// Starts the bus and dunst; empty on success, otherwise what went wrong.
    QString Start(const QProcessEnvironment &display, const QByteArray &dunstrc = {})
    {
        DieWithTestProgram(m_bus);
        m_bus.setProcessEnvironment(display);
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"),
                                                    QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        if (!m_bus.waitForReadyRead(kAnswerMs)) {
            return QStringLiteral("dbus-daemon did not start");
        }
        m_address = QString::fromLocal8Bit(m_bus.readLine()).trimmed();
        m_environment = display;
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        if (!m_config.isValid() || !QDir().mkpath(m_config.filePath(QStringLiteral("dunst")))) {
            return QStringLiteral("no configuration folder for dunst");
        }
        QFile rc(m_config.filePath(QStringLiteral("dunst/dunstrc")));
        if (!rc.open(QIODevice::WriteOnly) || rc.write(dunstrc) != dunstrc.size()) {
            return QStringLiteral("dunstrc could not be written");
        }
        rc.close();
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        DieWithTestProgram(m_dunst);
        m_dunst.setProcessEnvironment(m_environment);
        m_dunst.setProcessChannelMode(QProcess::MergedChannels);
        m_dunst.start(QStringLiteral("dunst"), {});
        if (!m_dunst.waitForStarted(kAnswerMs) ||
            !WaitUntil([this] { return Ctl({QStringLiteral("is-paused")}) == "false"; },
                       kAnswerMs)) {
            return QStringLiteral("dunst did not start: %1")
                .arg(QString::fromLocal8Bit(m_dunst.readAll()));
        }
        return {};
    }

    ~NotificationServer()
    {
        if (m_dunst.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_dunst.processId()), SIGCONT);
        }
        KillProcess(m_dunst);
        KillProcess(m_bus);
    }

    const QString &Address() const { return m_address; }
    QByteArray Ctl(const QStringList &arguments) const { return Dunstctl(m_environment, arguments); }
    /// How many notifications dunst shows now.
    int Displayed() const
    {
        return Ctl({QStringLiteral("count"), QStringLiteral("displayed")}).toInt();
    }
    QStringList History() const { return NotificationTexts(m_environment); }
    qint64 BusPid() const { return m_bus.processId(); }
    /// Stops and resumes dunst, as a server too busy to answer for a while.
    void Pause() const { ::kill(pid_t(m_dunst.processId()), SIGSTOP); }
    void Resume() const { ::kill(pid_t(m_dunst.processId()), SIGCONT); }

private:
    QProcess m_bus;
    QProcess m_dunst;
    QString m_address;
    QProcessEnvironment m_environment;
    QTemporaryDir m_config;
};

/// A local socket that takes connections and never answers, as a session bus that hangs.
class SilentSocket
{
public:
    explicit SilentSocket(const QString &path) : m_descriptor(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(),
                    std::min(std::size_t(name.size()), sizeof address.sun_path - 1));
        m_listening = m_descriptor >= 0 &&
                      ::bind(m_descriptor, reinterpret_cast<const sockaddr *>(&address),
                             sizeof address) == 0 &&
                      ::listen(m_descriptor, 64) == 0;
    }
    ~SilentSocket()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    SilentSocket(const SilentSocket &) = delete;
    SilentSocket &operator=(const SilentSocket &) = delete;
    bool IsListening() const { return m_listening; }

private:
    int m_descriptor;
    bool m_listening = false;
};

/// A dunst that keeps no transient notification in its history: one marked transient is gone
/// from dunst once it is closed.
const QByteArray kForgetsTransient =
    "[transient_history_ignore]\n    match_transient = yes\n    history_ignore = yes\n";

const QString kNoNumberSentence = QStringLiteral("This address has no number.");

} // namespace

class TestOutcomes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void messageBar_movesNoControlAndIsNeverStored_data();
    void messageBar_movesNoControlAndIsNeverStored();
    void exitStatus_coversTheBrowsersStart_data();
    void exitStatus_coversTheBrowsersStart();
    void answer_inTheCallersLanguage_data();
    void answer_inTheCallersLanguage();
    void lastingWarning_staysBesideTheOutcome();
    void notification_onlyOutOfSightAndGoneOnceSeen_data();
    void notification_onlyOutOfSightAndGoneOnceSeen();
    void notification_oneAtATimeTransientAndGoneWithItsMessage();
    void silentSessionBus_noStall_data();
    void silentSessionBus_noStall();
    void drop_announcedWhileOverTheWindow();

private:
    ProgramHome &NewHome(const QByteArray &settings);
    static QString MissingForNotifications();
    WindowId StartOtherWindow(QProcess &other, const QString &title);
    bool Cover(WindowId other, const QRect &client, double share);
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
    // Every case begins on the first workspace.
    m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QStringLiteral("0")});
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

void TestOutcomes::messageBar_movesNoControlAndIsNeverStored_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<bool>("nearBottom");
    QTest::addColumn<QString>("language");
    QTest::newRow("1x") << "1" << false << "C";
    QTest::newRow("2x") << "2" << false << "C";
    QTest::newRow("1x near the bottom edge") << "1" << true << "C";
    QTest::newRow("2x near the bottom edge, Japanese") << "2" << true << "ja";
}

// A command's outcome shows in the bar, and no control moves on the screen: the window grows
// downwards with the bar under the buttons, and near the screen's bottom edge the bar opens
// above the label while the window's top moves up by as much. A window the user moves while the
// bar shows stays where the user put it when the bar goes, and the place stored at a close is
// the window's place without the bar.
void TestOutcomes::messageBar_movesNoControlAndIsNeverStored()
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
    // The button row as it looks on the screen, at the client area's top left.
    const auto buttonsAt = [this, factor, &before](const QPoint &clientTopLeft) {
        return Screen(QStringLiteral("buttons"))
            .copy(QRect(clientTopLeft + QPoint(0, kButtonsTop * factor),
                        QSize(before->client.width(), (kButtonsBottom - kButtonsTop) * factor)));
    };
    const QImage buttons = buttonsAt(before->client.topLeft());
    QVERIFY(!buttons.isNull());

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
    const int growth = grown->client.height() - before->client.height();
    QVERIFY(grown->client.contains(ground));
    QCOMPARE(grown->client.width(), before->client.width());
    QVERIFY(grown->client.bottom() < XSession::kScreenSize.height());
    // At a scale other than 1 the toolkit may round a place one pixel off.
    const auto near = [factor](const QPoint &one, const QPoint &other) {
        return (one - other).manhattanLength() <= factor - 1;
    };
    if (nearBottom) {
        // Above the label, the window's top up by the bar's room.
        QVERIFY2(ground.bottom() < before->client.top() + kLabelTop * factor,
                 qPrintable(QStringLiteral("bar to %1, label at %2")
                                .arg(ground.bottom())
                                .arg(before->client.top() + kLabelTop * factor)));
        QVERIFY(near(grown->client.topLeft(), before->client.topLeft() - QPoint(0, growth)));
    } else {
        QVERIFY(ground.top() > before->client.top() + kButtonsBottom * factor);
        QVERIFY(near(grown->client.topLeft(), before->client.topLeft()));
    }
    const int shift = nearBottom ? growth : 0;
    QCOMPARE(buttonsAt(grown->client.topLeft() + QPoint(0, shift)), buttons);

    // Moved by the user while the bar shows: the controls stay where they were put when the
    // bar goes, which an edit makes it do.
    QVERIFY(m_x.Tool(QStringLiteral("xdotool"),
                     {QStringLiteral("windowmove"), QStringLiteral("--relative"),
                      QString::number(main), QStringLiteral("-40"), QStringLiteral("-120")})
                .isEmpty());
    std::optional<WindowInfo> moved;
    TRY_VERIFY_WITHIN(
        (moved = m_x.Info(main)) && moved->client.topLeft() != grown->client.topLeft(), kAnswerMs);
    const QPoint controlsAt = moved->client.topLeft() + QPoint(0, shift);
    QVERIFY(m_x.Activate(main));
    QVERIFY(m_x.Click(main, QPoint(190, 42) * factor + QPoint(0, shift), 1));
    QVERIFY(m_x.Type(QStringLiteral("x")));
    std::optional<WindowInfo> after;
    TRY_VERIFY_WITHIN((after = m_x.Info(main)) && after->client.size() == before->client.size(),
                      kAnswerMs);
    QVERIFY2(near(after->client.topLeft(), controlsAt), qPrintable(QStringLiteral("%1,%2 -> %3,%4")
                                                                       .arg(controlsAt.x())
                                                                       .arg(controlsAt.y())
                                                                       .arg(after->client.x())
                                                                       .arg(after->client.y())));
    QCOMPARE(buttonsAt(after->client.topLeft()), buttons);

    // The bar shows again at the close: the place stored is the window's own, without the bar.
    const QMargins frame = m_x.FrameExtents(main);
    const QPoint own = after->client.topLeft() - QPoint(frame.left(), frame.top());
    QCOMPARE(home.RunToEnd({QStringLiteral("--next")}, kRunMs).exitCode, 1);
    TRY_VERIFY_WITHIN((grown = m_x.Info(main)) &&
                          grown->client.height() > before->client.height(),
                      kAnswerMs);
    ::kill(pid_t(pid), SIGTERM);
    // Stored at the close: the address with the typed letter, and the place.
    TRY_VERIFY_WITHIN(home.Setting(QStringLiteral("SYSTEM"), QStringLiteral("WEB-ADDRESS")) !=
                          kNoNumber,
                      kRunMs);
    const QPoint stored(home.Setting(QStringLiteral("PLACEMENT"), QStringLiteral("LEFT")).toInt(),
                        home.Setting(QStringLiteral("PLACEMENT"), QStringLiteral("TOP")).toInt());
    QVERIFY2(near(stored, own), qPrintable(QStringLiteral("stored %1,%2, own place %3,%4")
                                               .arg(stored.x())
                                               .arg(stored.y())
                                               .arg(own.x())
                                               .arg(own.y())));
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
    QCOMPARE(next.err, QByteArray("This address has no number.\n"));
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

QString TestOutcomes::MissingForNotifications()
{
    return QStandardPaths::findExecutable(QStringLiteral("dunst")).isEmpty() ||
                   QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()
               ? QStringLiteral("Missing for the notification tests: dunst, dbus-daemon")
               : QString();
}

// Another program's window, as the browser's: an xmessage with the title, active once mapped.
WindowId TestOutcomes::StartOtherWindow(QProcess &other, const QString &title)
{
    DieWithTestProgram(other);
    other.setProcessEnvironment(m_x.Environment());
    other.start(QStringLiteral("xmessage"),
                {QStringLiteral("-title"), title, QStringLiteral("-geometry"),
                 QStringLiteral("300x200+900+700"), QStringLiteral("a page of the series")});
    WindowId window = 0;
    WaitUntil(
        [&] {
            return (window = m_x.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                         QLatin1Char('^') + title + QLatin1Char('$')})
                                 .value(0)) != 0;
        },
        kStartMs);
    if (window != 0) {
        m_x.Activate(window);
    }
    return window;
}

// Lays the other window's frame over the left share of the client area, or over all of it and
// more for a share of 1.
bool TestOutcomes::Cover(WindowId other, const QRect &client, double share)
{
    const bool whole = share >= 1.0;
    const QSize size = whole ? client.size() + QSize(40, 80)
                             : QSize(int(client.width() * share), client.height());
    const QPoint at = whole ? client.topLeft() - QPoint(20, 40) : client.topLeft();
    m_x.Tool(QStringLiteral("xdotool"),
             {QStringLiteral("windowsize"), QString::number(other), QString::number(size.width()),
              QString::number(size.height()), QStringLiteral("windowmove"), QString::number(other),
              QString::number(at.x()), QString::number(at.y())});
    std::optional<WindowInfo> cover;
    return WaitUntil(
        [&] {
            return (cover = m_x.Info(other)) && cover->client.intersects(client) &&
                   cover->client.width() >= size.width() - 20;
        },
        kAnswerMs);
}

void TestOutcomes::notification_onlyOutOfSightAndGoneOnceSeen_data()
{
    QTest::addColumn<QString>("sight");
    QTest::addColumn<bool>("notified");
    QTest::newRow("active") << "active" << false;
    QTest::newRow("in view, another program's window active") << "other active" << false;
    QTest::newRow("a third under another window") << "a third covered" << false;
    QTest::newRow("more than half under another window") << "covered" << true;
    QTest::newRow("on another workspace") << "other workspace" << true;
    QTest::newRow("minimised") << "minimised" << true;
}

// A failed command from outside is also a desktop notification, with Varnatel's name, only while
// the window is out of the user's sight: minimised, on another workspace or more than half under
// other windows, never merely because another program's window (the browser's, from a global
// shortcut) is active. The notification goes as soon as the window is in sight again.
void TestOutcomes::notification_onlyOutOfSightAndGoneOnceSeen()
{
    QFETCH(QString, sight);
    QFETCH(bool, notified);
    if (const QString missing = MissingForNotifications(); !missing.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(missing);
    }
    NotificationServer server;
    const QString error = server.Start(m_x.Environment());
    QVERIFY2(error.isEmpty(), qPrintable(error));

    ProgramHome &home =
        NewHome("[SYSTEM]\nWEB-ADDRESS=" + kNoNumber.toUtf8() + "\n[PLACEMENT]\nLEFT=100\nTOP=100\n");
    home.SetVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), server.Address());
    const WindowId main = StartMain(home, nullptr, kNoNumber);
    QVERIFY(main != 0);
    std::optional<WindowInfo> placed;
    TRY_VERIFY_WITHIN((placed = m_x.Info(main)) && placed->client.width() > 0, kAnswerMs);
    const QRect client = placed->client;

    QProcess otherProgram;
    WindowId other = 0;
    // Brings the window back into sight as the user would.
    std::function<void()> bringBack = [&] { QVERIFY(m_x.Activate(main)); };
    if (sight == u"active") {
        QVERIFY(m_x.Activate(main));
    } else if (sight == u"minimised") {
        m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(main)});
        TRY_VERIFY_WITHIN(!m_x.Info(main) || !m_x.Info(main)->viewable, kAnswerMs);
    } else if (sight == u"other workspace") {
        QVERIFY2(m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("get_num_desktops")})
                         .trimmed()
                         .toInt() > 1,
                 "the window manager has one workspace");
        m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("set_desktop_for_window"),
                                             QString::number(main), QStringLiteral("1")});
        TRY_VERIFY_WITHIN(!m_x.Info(main) || !m_x.Info(main)->viewable, kAnswerMs);
        bringBack = [&] { m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QStringLiteral("1")}); };
    } else {
        QVERIFY((other = StartOtherWindow(otherProgram, QStringLiteral("stand-in browser"))) != 0);
        TRY_COMPARE_WITHIN(m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})
                               .trimmed(),
                           QByteArray::number(other), kAnswerMs);
        if (sight != u"other active") {
            QVERIFY(Cover(other, client, sight == u"covered" ? 1.0 : 1.0 / 3));
            // Moved away, it uncovers the window.
            bringBack = [&] {
                m_x.Tool(QStringLiteral("xdotool"),
                         {QStringLiteral("windowmove"), QString::number(other),
                          QStringLiteral("900"), QStringLiteral("700")});
            };
        }
    }
    Screen(QStringLiteral("sight"));

    const ProgramHome::Run run = home.RunToEnd({QStringLiteral("--next")}, kRunMs);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, kNoNumberSentence.toUtf8() + '\n');
    if (!notified) {
        QTest::qWait(500);
        QCOMPARE(server.Displayed(), 0);
        return;
    }
    TRY_COMPARE_WITHIN(server.Displayed(), 1, kAnswerMs);
    QVERIFY(server.History().isEmpty());
    // Back in sight: the notification has done its work.
    bringBack();
    TRY_COMPARE_WITHIN(server.Displayed(), 0, kAnswerMs);
    QCOMPARE(server.History(), QStringList{QStringLiteral("Varnatel: ") + kNoNumberSentence});
    KillProcess(otherProgram);
}

// Varnatel shows one notification at most: two failures before the server has answered for the
// first are one notification, the second's. It is marked transient (a dunst that keeps no
// transient notification in its history keeps none of Varnatel's), goes once its message has
// gone from the window (a later command that works), and with the program's end; a click on it
// brings the window back; successes stay quiet.
void TestOutcomes::notification_oneAtATimeTransientAndGoneWithItsMessage()
{
    if (const QString missing = MissingForNotifications(); !missing.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(missing);
    }
    NotificationServer server;
    const QString error = server.Start(m_x.Environment(), kForgetsTransient);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    ProgramHome &home = NewHome("[SYSTEM]\nWEB-ADDRESS=" + kNoNumber.toUtf8() + "\n");
    home.SetVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), server.Address());
    qint64 pid = 0;
    const WindowId main = StartMain(home, &pid, kNoNumber);
    QVERIFY(main != 0);
    // Out of sight on another workspace.
    const auto putAway = [&] {
        m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QStringLiteral("0")});
        m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("set_desktop_for_window"),
                                             QString::number(main), QStringLiteral("1")});
        return WaitUntil([&] { return !m_x.Info(main) || !m_x.Info(main)->viewable; }, kAnswerMs);
    };
    QVERIFY(putAway());

    // Two failures while the server is too busy to answer.
    server.Pause();
    QCOMPARE(home.RunToEnd({QStringLiteral("--next")}, kRunMs).exitCode, 1);
    QCOMPARE(home.RunToEnd({QStringLiteral("--back")}, kRunMs).exitCode, 1);
    server.Resume();
    TRY_COMPARE_WITHIN(server.Displayed(), 1, kAnswerMs);
    QTest::qWait(500);
    QCOMPARE(server.Displayed(), 1);

    // A command that works takes the message, and so the notification, away.
    QCOMPARE(home.RunToEnd({QStringLiteral("--renew")}, kRunMs).exitCode, 0);
    TRY_COMPARE_WITHIN(server.Displayed(), 0, kAnswerMs);
    // Transient: nothing of Varnatel's stays in the history.
    QCOMPARE(server.History(), QStringList());

    // Successes stay quiet.
    QCOMPARE(home.RunToEnd({QStringLiteral("--renew")}, kRunMs).exitCode, 0);
    QTest::qWait(500);
    QCOMPARE(server.Displayed(), 0);

    // Under another window, a click on it brings the window forward, which takes it away.
    m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QStringLiteral("1")});
    TRY_VERIFY_WITHIN(m_x.Info(main) && m_x.Info(main)->viewable, kAnswerMs);
    QProcess otherProgram;
    const WindowId other = StartOtherWindow(otherProgram, QStringLiteral("stand-in browser"));
    QVERIFY(other != 0 && Cover(other, m_x.Info(main)->client, 1.0));
    QCOMPARE(home.RunToEnd({QStringLiteral("--next")}, kRunMs).exitCode, 1);
    TRY_COMPARE_WITHIN(server.Displayed(), 1, kAnswerMs);
    server.Ctl({QStringLiteral("action"), QStringLiteral("0")});
    TRY_COMPARE_WITHIN(
        m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed(),
        QByteArray::number(main), kAnswerMs);
    TRY_COMPARE_WITHIN(server.Displayed(), 0, kAnswerMs);
    KillProcess(otherProgram);

    // The program's end takes it away too.
    QVERIFY(putAway());
    QCOMPARE(home.RunToEnd({QStringLiteral("--next")}, kRunMs).exitCode, 1);
    TRY_COMPARE_WITHIN(server.Displayed(), 1, kAnswerMs);
    ::kill(pid_t(pid), SIGTERM);
    TRY_COMPARE_WITHIN(home.InstancePid(), 0, kRunMs);
    TRY_COMPARE_WITHIN(server.Displayed(), 0, kAnswerMs);
}

void TestOutcomes::silentSessionBus_noStall_data()
{
    QTest::addColumn<bool>("silentFromTheStart");
    QTest::newRow("a socket that takes connections and never answers") << true;
    QTest::newRow("a bus that stops answering once Varnatel runs") << false;
}

// A session bus that does not answer stalls nothing: the program starts (and says that it runs
// without the bus where the bus was silent from the start), and a failed command out of sight,
// which asks for a notification, answers within its bound while the window's event loop never
// stops for more than 100 ms, measured by pinging the window as a window manager does.
void TestOutcomes::silentSessionBus_noStall()
{
    QFETCH(bool, silentFromTheStart);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString socketPath = folder.filePath(QStringLiteral("bus"));
    std::unique_ptr<SilentSocket> silent;
    std::unique_ptr<NotificationServer> server;
    QString address;
    if (silentFromTheStart) {
        silent = std::make_unique<SilentSocket>(socketPath);
        QVERIFY(silent->IsListening());
        address = QStringLiteral("unix:path=") + socketPath;
    } else {
        if (const QString missing = MissingForNotifications(); !missing.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(missing);
    }
        server = std::make_unique<NotificationServer>();
        const QString error = server->Start(m_x.Environment());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        address = server->Address();
    }
    ProgramHome &home = NewHome("[SYSTEM]\nWEB-ADDRESS=" + kNoNumber.toUtf8() + "\n");
    home.SetVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    const WindowId main = StartMain(home, nullptr, kNoNumber);
    QVERIFY2(main != 0, "the program did not show its window");
    QCOMPARE(home.Log().contains("the session bus (" + address.toUtf8() + ") did not answer"),
             silentFromTheStart);
    if (server) {
        // The bus's daemon stops, as one that hangs: its socket takes connections still.
        server->Pause();
        ::kill(pid_t(server->BusPid()), SIGSTOP);
    }
    m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(main)});
    TRY_VERIFY_WITHIN(!m_x.Info(main) || !m_x.Info(main)->viewable, kAnswerMs);

    EventLoopPing ping(m_x.Name(), main);
    TRY_VERIFY_WITHIN(ping.IsAnswered(), kAnswerMs);
    const ProgramHome::Run run = home.RunToEnd({QStringLiteral("--next")}, kRunMs);
    QVERIFY2(run.ended, run.err.constData());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, kNoNumberSentence.toUtf8() + '\n');
    // Room for a stall that would come after the answer, as the notification is sent.
    QTest::qWait(1500);
    QVERIFY2(ping.LongestWaitMs() < 100,
             qPrintable(QStringLiteral("the event loop stalled for %1 ms").arg(ping.LongestWaitMs())));
    if (server) {
        ::kill(pid_t(server->BusPid()), SIGCONT);
    }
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
