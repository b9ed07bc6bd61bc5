// The built program as a keyboard user and a screen reader user meet it, on the private X
// display with openbox: Enter presses the focused button and shows its focus ring, Escape and
// Enter close the version window, a second start brings the running window forward, and the
// AT-SPI tree (read with pyatspi over a private session bus) names every control, presses NEXT
// and hears the hints, in Japanese in a Japanese session.

#include "child_process.h"
#include "missing_tool.h"
#include "program_home.h"
#include "wall_clock_wait.h"
#include "x_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <memory>

using namespace varnatel;
using namespace varnatel::e2e;
using namespace varnatel::xtest;

namespace {

/// Deadline for a start: the splash alone takes 2.6 s.
constexpr int kStartMs = 20000;
/// Deadline for anything the program does at once in answer to an action.
constexpr int kAnswerMs = 5000;
/// The version window closes by itself ten seconds after it shows.
constexpr int kVersionDisplayMs = 10000;

// Positions in the main window's client area, in pixels, with the default box width.
constexpr QPoint kAddressBox{190, 42};
constexpr QRect kNextButton{267, 60, 110, 30};
constexpr QPoint kFreeArea{380, 95};

const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kBusLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString kNoNumber =
    QStringLiteral("BACK and NEXT step the number just before the file name's extension "
                   "(img007.jpg); this address has none. Select the number to step, or choose "
                   "one with Alt+Up.");

bool IsDark(QRgb pixel)
{
    return qGray(pixel) < 64;
}

/// The children of a node of the probe's tree with this role, in order.
QList<QJsonObject> ChildrenWithRole(const QJsonObject &node, const QString &role)
{
    QList<QJsonObject> found;
    for (const QJsonValue &child : node.value(QStringLiteral("children")).toArray()) {
        if (child.toObject().value(QStringLiteral("role")).toString() == role) {
            found.append(child.toObject());
        }
    }
    return found;
}

/// "role name" of each child of the node, in order.
QStringList Describe(const QJsonObject &node)
{
    QStringList children;
    for (const QJsonValue &child : node.value(QStringLiteral("children")).toArray()) {
        children << child.toObject().value(QStringLiteral("role")).toString() + u' ' +
                        child.toObject().value(QStringLiteral("name")).toString();
    }
    return children;
}

/// What the message bar (the frame's one panel) holds: its alerts, by role and name.
QStringList Messages(const QJsonObject &frame)
{
    for (const QJsonValue &child : frame.value(QStringLiteral("children")).toArray()) {
        if (child.toObject().value(QStringLiteral("role")).toString() == QLatin1String("panel")) {
            return Describe(child.toObject());
        }
    }
    return {};
}

/// The descriptions of the node's children other than the message bar, in order.
QStringList Descriptions(const QJsonObject &node)
{
    QStringList descriptions;
    for (const QJsonValue &child : node.value(QStringLiteral("children")).toArray()) {
        if (child.toObject().value(QStringLiteral("role")).toString() != QLatin1String("panel")) {
            descriptions << child.toObject().value(QStringLiteral("description")).toString();
        }
    }
    return descriptions;
}

} // namespace

class TestAccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void versionWindowClosesFromTheKeyboard_data();
    void versionWindowClosesFromTheKeyboard();
    void secondStart_bringsMinimisedWindowForward();
    void screenReader_namesControlsPressesNextAndHearsHints();
    void screenReader_versionWindowSaysProductVersionMakerOnce();
    void sessionLanguage_speaksToTheUser_data();
    void sessionLanguage_speaksToTheUser();

private:
    ProgramHome &NewHome(const QByteArray &address);
    QJsonObject OnlyWindowWithRole(qint64 pid, const QString &role) const;
    WindowId StartAndWaitForMainWindow(ProgramHome &home, qint64 *pid = nullptr);
    WindowId ActiveWindow() const;
    void Shot(const QString &step) const;
    QString StartScreenReaderBus();
    QJsonObject Tree(qint64 pid) const;
    bool Probe(const QStringList &arguments, QByteArray *output = nullptr) const;

    XSession m_x;
    std::unique_ptr<ProgramHome> m_home;
    QString m_shotFolder;
    QProcess m_sessionBus;
    QProcess m_accessibilityBus;
    QString m_busAddress;
};

void TestAccess::initTestCase()
{
    QStringList missing = XSession::MissingTools();
    for (const QString &program : {QStringLiteral("dbus-daemon")}) {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            missing << program;
        }
    }
    for (const QString &program : {kPython, kBusLauncher}) {
        if (!QFileInfo(program).isExecutable()) {
            missing << program;
        }
    }
    if (!missing.isEmpty()) {
        const QString message =
            QStringLiteral("Missing: %1; install xvfb, openbox, xdotool, x11-utils, imagemagick, "
                           "dbus, at-spi2-core and python3-pyatspi.")
                .arg(missing.join(QStringLiteral(", ")));
        SKIP_OR_FAIL_FOR_MISSING_TOOL(message);
    }
    m_shotFolder = QStringLiteral(E2E_SHOT_FOLDER);
    QDir(m_shotFolder).removeRecursively();
    QVERIFY(QDir().mkpath(m_shotFolder));
    const QString error = m_x.Start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString busError = StartScreenReaderBus();
    QVERIFY2(busError.isEmpty(), qPrintable(busError));
}

void TestAccess::cleanupTestCase()
{
    m_home.reset();
    StopProcess(m_accessibilityBus);
    StopProcess(m_sessionBus);
    m_x.Stop();
}

void TestAccess::cleanup()
{
    if (QTest::currentTestFailed()) {
        Shot(QStringLiteral("failure"));
        if (m_home) {
            qWarning("Program output:\n%s", m_home->Log().constData());
        }
    }
    m_home.reset();
}

QString TestAccess::StartScreenReaderBus()
{
    // A session bus of the test's own, and the accessibility bus on it, as a desktop session
    // has them; nothing of the surrounding session is used.
    DieWithTestProgram(m_sessionBus);
    m_sessionBus.setProcessEnvironment(m_x.Environment());
    m_sessionBus.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
    if (!m_sessionBus.waitForReadyRead(kAnswerMs)) {
        return QStringLiteral("dbus-daemon did not start: %1")
            .arg(QString::fromLocal8Bit(m_sessionBus.readAllStandardError()));
    }
    m_busAddress = QString::fromLocal8Bit(m_sessionBus.readLine()).trimmed();

    QProcessEnvironment environment = m_x.Environment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    DieWithTestProgram(m_accessibilityBus);
    m_accessibilityBus.setProcessEnvironment(environment);
    m_accessibilityBus.setProcessChannelMode(QProcess::MergedChannels);
    m_accessibilityBus.start(kBusLauncher, {QStringLiteral("--launch-immediately")});
    if (!m_accessibilityBus.waitForStarted(kAnswerMs)) {
        return QStringLiteral("at-spi-bus-launcher did not start");
    }
    return {};
}

bool TestAccess::Probe(const QStringList &arguments, QByteArray *output) const
{
    QProcess probe;
    DieWithTestProgram(probe);
    QProcessEnvironment environment = m_x.Environment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    probe.setProcessEnvironment(environment);
    probe.start(kPython, QStringList{QStringLiteral(E2E_ATSPI_PROBE)} + arguments);
    if (!probe.waitForFinished(kAnswerMs * 2)) {
        KillProcess(probe);
        return false;
    }
    if (output) {
        *output = probe.readAllStandardOutput();
    }
    return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

QJsonObject TestAccess::Tree(qint64 pid) const
{
    QByteArray output;
    if (!Probe({QStringLiteral("tree"), QString::number(pid)}, &output)) {
        return {};
    }
    return QJsonDocument::fromJson(output).object();
}

ProgramHome &TestAccess::NewHome(const QByteArray &address)
{
    m_home = std::make_unique<ProgramHome>(m_x);
    m_home->WriteSettings("[SYSTEM]\nWEB-ADDRESS=" + address + "\n");
    m_home->SetVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    m_home->SetVariable(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return *m_home;
}

WindowId TestAccess::StartAndWaitForMainWindow(ProgramHome &home, qint64 *pid)
{
    QProcess &program = home.Start();
    if (pid) {
        *pid = program.processId();
    }
    WindowId main = 0;
    QDeadlineTimer deadline(kStartMs);
    while ((main = m_x.MainWindowOf(program.processId())) == 0 && !deadline.hasExpired()) {
        QTest::qWait(100);
    }
    return main;
}

WindowId TestAccess::ActiveWindow() const
{
    bool ok = false;
    const QByteArray active =
        m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &ok).trimmed();
    return ok ? active.toUInt() : 0;
}

void TestAccess::Shot(const QString &step) const
{
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag()) {
        name += u'-' + QString::fromLatin1(tag);
    }
    name += u'-' + step;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("_"));
    m_x.Screenshot(QDir(m_shotFolder).filePath(name + QStringLiteral(".png")));
}

void TestAccess::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("opened");

    // The focus runs from the box to BACK, RENEW and NEXT.
    QTest::newRow("Enter on NEXT")
        << QStringList{"Tab", "Tab", "Tab", "Return"} << "https://example.com/p/img06.jpg";
    QTest::newRow("keypad Enter on BACK")
        << QStringList{"Tab", "KP_Enter"} << "https://example.com/p/img04.jpg";
    QTest::newRow("Enter on RENEW")
        << QStringList{"Tab", "Tab", "Return"} << "https://example.com/p/img05.jpg";
}

// Enter or keypad Enter presses the focused button; the focused button shows a dark dotted
// ring that stands out on the grey.
void TestAccess::enterPressesTheFocusedButton()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, opened);
    ProgramHome &home = NewHome("https://example.com/p/img05.jpg");
    const WindowId main = StartAndWaitForMainWindow(home);
    QVERIFY(main != 0);
    QVERIFY(m_x.Click(main, kAddressBox, 1));
    QVERIFY(m_x.Key(keys.mid(0, keys.size() - 1)));
    if (keys.size() == 4) {
        // NEXT has the focus: its ring is drawn along its inner edge, dark on the grey.
        QImage next;
        TRY_VERIFY_WITHIN(!(next = m_x.Capture(main).copy(kNextButton)).isNull(), kAnswerMs);
        int dark = 0;
        TRY_VERIFY_WITHIN(
            [&] {
                next = m_x.Capture(main).copy(kNextButton);
                dark = 0;
                for (int x = 4; x < next.width() - 4; ++x) {
                    dark += IsDark(next.pixel(x, 3)) ? 1 : 0;
                }
                return dark >= (next.width() - 8) / 3;
            }(),
            kAnswerMs);
        Shot(QStringLiteral("focus-ring"));
    }
    QVERIFY(m_x.Key({keys.last()}));
    TRY_COMPARE_WITHIN(home.OpenedAddresses(), QList<QStringList>{{opened}}, kAnswerMs);
}

void TestAccess::versionWindowClosesFromTheKeyboard_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("Enter") << "Return";
}

// The Menu key on a button opens the popup, Down and Enter pick "Version", and Escape or Enter
// closes the version window long before its ten seconds are up; the main window comes back.
void TestAccess::versionWindowClosesFromTheKeyboard()
{
    QFETCH(QString, key);
    ProgramHome &home = NewHome("https://example.com/p/img05.jpg");
    qint64 pid = 0;
    const WindowId main = StartAndWaitForMainWindow(home, &pid);
    QVERIFY(main != 0);
    QVERIFY(m_x.Click(main, kAddressBox, 1));
    QVERIFY(m_x.Key({QStringLiteral("Tab"), QStringLiteral("Menu")}));
    QTest::qWait(300);
    QVERIFY(m_x.Key({QStringLiteral("Down"), QStringLiteral("Return")}));
    WindowId logo = 0;
    TRY_VERIFY_WITHIN((logo = m_x.LogoWindowOf(pid)) != 0, kAnswerMs);
    QElapsedTimer shown;
    shown.start();
    TRY_COMPARE_WITHIN(ActiveWindow(), logo, kAnswerMs);
    Shot(QStringLiteral("version-window"));

    QVERIFY(m_x.Key({key}));
    TRY_VERIFY_WITHIN(m_x.LogoWindowOf(pid) == 0, kAnswerMs);
    QVERIFY2(shown.elapsed() < kVersionDisplayMs - 1000,
             qPrintable(QStringLiteral("closed %1 ms after it showed").arg(shown.elapsed())));
    TRY_VERIFY_WITHIN(m_x.MainWindowOf(pid) != 0, kAnswerMs);
}

// A second start ends at once with status 0 and brings the minimised first window back,
// active.
void TestAccess::secondStart_bringsMinimisedWindowForward()
{
    ProgramHome &home = NewHome("https://example.com/p/img05.jpg");
    qint64 pid = 0;
    const WindowId main = StartAndWaitForMainWindow(home, &pid);
    QVERIFY(main != 0);
    bool minimised = false;
    m_x.Tool(QStringLiteral("xdotool"),
             {QStringLiteral("windowminimize"), QStringLiteral("--sync"), QString::number(main)},
             &minimised);
    QVERIFY(minimised);
    TRY_VERIFY_WITHIN(m_x.MainWindowOf(pid) == 0, kAnswerMs);
    Shot(QStringLiteral("1-minimised"));
    const QByteArray settings = home.Snapshot();

    QProcess &second = home.Start();
    TRY_VERIFY_WITHIN(second.state() == QProcess::NotRunning, kAnswerMs);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    TRY_COMPARE_WITHIN(m_x.MainWindowOf(pid), main, kAnswerMs);
    TRY_COMPARE_WITHIN(ActiveWindow(), main, kAnswerMs);
    QVERIFY(!m_x.Atoms(main, QStringLiteral("_NET_WM_STATE"))
                 .contains(QStringLiteral("_NET_WM_STATE_HIDDEN")));
    QCOMPARE(home.Snapshot(), settings);
    Shot(QStringLiteral("2-brought-forward"));
}

// The tree a screen reader walks: the main window is a frame named by its caption with the
// label, the box named and labelled by it, and BACK, RENEW, NEXT in that order. Pressing NEXT
// through AT-SPI hands the stepped address to xdg-open; a hint is an alert named by its text;
// the buttons' descriptions follow a number the user chose.
void TestAccess::screenReader_namesControlsPressesNextAndHearsHints()
{
    ProgramHome &home = NewHome("https://example.com/p/img05.jpg");
    qint64 pid = 0;
    QVERIFY(StartAndWaitForMainWindow(home, &pid) != 0);

    QJsonObject application;
    TRY_VERIFY_WITHIN(!ChildrenWithRole(application = Tree(pid), QStringLiteral("frame")).isEmpty(),
                      kAnswerMs * 2);
    const QList<QJsonObject> frames = ChildrenWithRole(application, QStringLiteral("frame"));
    QCOMPARE(frames.size(), 1);
    const QJsonObject frame = frames.first();
    QCOMPARE(frame.value(QStringLiteral("name")).toString(), QStringLiteral("Varnatel Ver:1.0"));
    // The message bar is part of the frame: a panel whose alerts are the messages.
    QStringList controls = Describe(frame);
    QVERIFY(controls.removeAll(QStringLiteral("panel ")) == 1);
    QCOMPARE(controls, (QStringList{"label WebAddress:", "text WebAddress:", "push button Back",
                                    "push button Renew", "push button Next"}));
    // BACK and NEXT tell where they go; RENEW, which goes nowhere else, keeps its tooltip.
    QCOMPARE(Descriptions(frame),
             (QStringList{QString(), QString(), "https://example.com/p/img04.jpg", "Renew (F5)",
                          "https://example.com/p/img06.jpg"}));
    const QJsonObject box = ChildrenWithRole(frame, QStringLiteral("text")).first();
    const QJsonObject relations = box.value(QStringLiteral("relations")).toObject();
    QCOMPARE(relations.keys(), QStringList{QStringLiteral("labelled-by")});
    QCOMPARE(relations.value(QStringLiteral("labelled-by")).toArray(),
             QJsonArray{QStringLiteral("WebAddress:")});
    for (const QJsonObject &button : ChildrenWithRole(frame, QStringLiteral("push button"))) {
        QVERIFY(
            button.value(QStringLiteral("actions")).toArray().contains(QStringLiteral("Press")));
    }

    QVERIFY(Probe({QStringLiteral("press"), QString::number(pid), QStringLiteral("Next")}));
    TRY_COMPARE_WITHIN(home.OpenedAddresses(),
                       QList<QStringList>{{"https://example.com/p/img06.jpg"}}, kAnswerMs);

    // A hint: the box is emptied by the keyboard, and NEXT is pressed again.
    const WindowId main = m_x.MainWindowOf(pid);
    QVERIFY(m_x.Click(main, kAddressBox, 1));
    QVERIFY(m_x.Key({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}));
    QVERIFY(m_x.Type(QStringLiteral("https://example.com/view.php?id=41")));
    // They follow the edit: no number now.
    TRY_COMPARE_WITHIN(Descriptions(ChildrenWithRole(Tree(pid), QStringLiteral("frame")).value(0)),
                       (QStringList{QString(), QString(), "no number", "Renew (F5)", "no number"}),
                       kAnswerMs * 2);
    QVERIFY(Probe({QStringLiteral("press"), QString::number(pid), QStringLiteral("Next")}));
    TRY_VERIFY_WITHIN(Messages(ChildrenWithRole(Tree(pid), QStringLiteral("frame")).value(0))
                          .contains("alert " + kNoNumber),
                      kAnswerMs * 2);
    Shot(QStringLiteral("hint"));
    QCOMPARE(home.OpenedAddresses().size(), 1);

    // The number selected with Shift+Left is chosen: the descriptions tell its steps, NEXT
    // steps it, and they follow it onto the new digits.
    const auto frameDescriptions = [&] {
        return Descriptions(ChildrenWithRole(Tree(pid), QStringLiteral("frame")).value(0));
    };
    QVERIFY(m_x.Click(main, kAddressBox, 1));
    QVERIFY(m_x.Key(
        {QStringLiteral("End"), QStringLiteral("shift+Left"), QStringLiteral("shift+Left")}));
    TRY_COMPARE_WITHIN(frameDescriptions(),
                       (QStringList{QString(), QString(), "https://example.com/view.php?id=40",
                                    "Renew (F5)", "https://example.com/view.php?id=42"}),
                       kAnswerMs * 2);
    QVERIFY(Probe({QStringLiteral("press"), QString::number(pid), QStringLiteral("Next")}));
    TRY_COMPARE_WITHIN(home.OpenedAddresses(),
                       (QList<QStringList>{{"https://example.com/p/img06.jpg"},
                                           {"https://example.com/view.php?id=42"}}),
                       kAnswerMs);
    TRY_COMPARE_WITHIN(frameDescriptions(),
                       (QStringList{QString(), QString(), "https://example.com/view.php?id=41",
                                    "Renew (F5)", "https://example.com/view.php?id=43"}),
                       kAnswerMs * 2);
}

// The version window is a dialog named by the product; a screen reader hears the product, the
// version and the maker once each, and no empty text.
void TestAccess::screenReader_versionWindowSaysProductVersionMakerOnce()
{
    ProgramHome &home = NewHome("https://example.com/p/img05.jpg");
    qint64 pid = 0;
    const WindowId main = StartAndWaitForMainWindow(home, &pid);
    QVERIFY(main != 0);
    QVERIFY(m_x.Click(main, kFreeArea, 3));
    QTest::qWait(300);
    QVERIFY(m_x.Key({QStringLiteral("Down"), QStringLiteral("Return")}));
    TRY_VERIFY_WITHIN(m_x.LogoWindowOf(pid) != 0, kAnswerMs);

    QJsonObject dialog;
    TRY_VERIFY_WITHIN(!ChildrenWithRole(Tree(pid), QStringLiteral("dialog")).isEmpty() &&
                          !(dialog = ChildrenWithRole(Tree(pid), QStringLiteral("dialog")).first())
                               .value(QStringLiteral("children"))
                               .toArray()
                               .isEmpty(),
                      kAnswerMs * 2);
    QCOMPARE(dialog.value(QStringLiteral("name")).toString(), QStringLiteral("Varnatel"));
    QStringList names;
    for (const QJsonValue &child : dialog.value(QStringLiteral("children")).toArray()) {
        names << child.toObject().value(QStringLiteral("name")).toString();
    }
    QVERIFY2(!names.contains(QString()), qPrintable(Describe(dialog).join(u'|')));
    QCOMPARE(names.count(QStringLiteral("Varnatel")), 1);
    QCOMPARE(names.count(QStringLiteral("Version: 1.0")), 1);
    QCOMPARE(names.count(QStringLiteral("Tovrane")), 1);
    QVERIFY2(Describe(dialog).contains(QStringLiteral("image Program icon")),
             qPrintable(Describe(dialog).join(u'|')));
}

QJsonObject TestAccess::OnlyWindowWithRole(qint64 pid, const QString &role) const
{
    const QList<QJsonObject> windows = ChildrenWithRole(Tree(pid), role);
    return windows.size() == 1 ? windows.first() : QJsonObject();
}

void TestAccess::sessionLanguage_speaksToTheUser_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("nextDescription");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("cut");
    QTest::addColumn<QString>("iconName");

    QTest::newRow("Japanese")
        << "ja_JP.UTF-8"
        << "ja" << QStringList{"戻る", "開き直す", "次へ"} << "番号なし"
        << "BACK と NEXT は、ファイル名の拡張子の直前にある番号（img007.jpg の "
           "007）を 1 ずつ増減します。このアドレスには、ファイル名の拡張子の"
           "直前に番号がありません。増減する番号を選択するか、Alt+↑ "
           "で選んでください。"
        << "切り取り(T)"
        << "プログラムのアイコン";
    QTest::newRow("C") << "C.UTF-8"
                       << "" << QStringList{"Back", "Renew", "Next"} << "no number" << kNoNumber
                       << "Cut"
                       << "Program icon";
}

// The language of the session: under LANG=ja_JP.UTF-8 and LANGUAGE=ja the buttons' names and
// tooltips, a hint and the address box's edit menu are Japanese, under LANG=C English; the
// texts the program has always had (the caption, "WebAddress:", "Version", the version
// window's lines) are the same in both.
void TestAccess::sessionLanguage_speaksToTheUser()
{
    QFETCH(QString, lang);
    QFETCH(QString, language);
    QFETCH(QStringList, buttons);
    QFETCH(QString, nextDescription);
    QFETCH(QString, hint);
    QFETCH(QString, cut);
    QFETCH(QString, iconName);

    ProgramHome &home = NewHome("https://example.com/view.php?id=41");
    home.SetVariable(QStringLiteral("LANG"), lang);
    home.SetVariable(QStringLiteral("LANGUAGE"), language);
    qint64 pid = 0;
    const WindowId main = StartAndWaitForMainWindow(home, &pid);
    QVERIFY(main != 0);

    QJsonObject frame;
    TRY_VERIFY_WITHIN(!(frame = OnlyWindowWithRole(pid, QStringLiteral("frame"))).isEmpty(),
                      kAnswerMs * 2);
    QCOMPARE(frame.value(QStringLiteral("name")).toString(), QStringLiteral("Varnatel Ver:1.0"));
    QStringList controls = Describe(frame);
    QVERIFY(controls.removeAll(QStringLiteral("panel ")) == 1);
    QCOMPARE(controls,
             (QStringList{"label WebAddress:", "text WebAddress:", "push button " + buttons[0],
                          "push button " + buttons[1], "push button " + buttons[2]}));
    // Where NEXT would go: nowhere, this address has no number.
    QCOMPARE(ChildrenWithRole(frame, QStringLiteral("push button"))
                 .last()
                 .value(QStringLiteral("description"))
                 .toString(),
             nextDescription);

    // The tooltip, as the pointer resting on NEXT shows it.
    QVERIFY(m_x.Click(main, kFreeArea, 1));
    QVERIFY(m_x.MovePointer(m_x.Info(main)->client.topLeft() + kNextButton.center()));
    QTest::qWait(1500);
    Shot(QStringLiteral("1-tooltip"));

    // A hint.
    QVERIFY(Probe({QStringLiteral("press"), QString::number(pid), buttons[2]}));
    TRY_VERIFY_WITHIN(
        Messages(OnlyWindowWithRole(pid, QStringLiteral("frame"))).contains("alert " + hint),
        kAnswerMs * 2);
    Shot(QStringLiteral("2-hint"));

    // The address box's edit menu, Qt's own. A popup menu is in no accessible tree: its items
    // are heard as the keyboard moves the focus onto them.
    QProcess listener;
    DieWithTestProgram(listener);
    QProcessEnvironment environment = m_x.Environment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    listener.setProcessEnvironment(environment);
    listener.start(kPython, {QStringLiteral(E2E_ATSPI_PROBE), QStringLiteral("focus"),
                             QString::number(kAnswerMs / 1000)});
    QVERIFY(listener.waitForReadyRead(kAnswerMs));
    QCOMPARE(listener.readLine().trimmed(), QByteArray("listening"));
    // The menu is the window that was not there before.
    const QList<WindowId> before = m_x.VisibleWindowsOf(pid);
    const auto menuOpen = [&] {
        const QList<WindowId> now = m_x.VisibleWindowsOf(pid);
        return std::any_of(now.begin(), now.end(),
                           [&](WindowId window) { return !before.contains(window); });
    };
    QVERIFY(m_x.Click(main, kAddressBox, 3));
    TRY_VERIFY_WITHIN(menuOpen(), kAnswerMs);
    // Undo and Redo are disabled: the first item the focus reaches is Cut.
    QVERIFY(m_x.Key({QStringLiteral("Down")}));
    Shot(QStringLiteral("3-edit-menu"));
    QVERIFY(listener.waitForFinished(kAnswerMs * 2));
    QStringList items;
    for (const QByteArray &line : listener.readAllStandardOutput().split('\n')) {
        const QJsonObject heard = QJsonDocument::fromJson(line).object();
        if (heard.value(QStringLiteral("role")).toString() == QStringLiteral("menu item")) {
            items << heard.value(QStringLiteral("name")).toString();
        }
    }
    QVERIFY2(!items.isEmpty() && items.first().startsWith(cut),
             qPrintable(cut + QStringLiteral(" not first of: ") + items.join(u'|')));
    QVERIFY(m_x.Key({QStringLiteral("Escape")}));
    TRY_VERIFY_WITHIN(!menuOpen(), kAnswerMs);

    // The window's own popup and the version window keep their texts.
    listener.start(kPython, {QStringLiteral(E2E_ATSPI_PROBE), QStringLiteral("focus"),
                             QString::number(kAnswerMs / 1000)});
    QVERIFY(listener.waitForReadyRead(kAnswerMs));
    QCOMPARE(listener.readLine().trimmed(), QByteArray("listening"));
    QVERIFY(m_x.Click(main, kFreeArea, 3));
    TRY_VERIFY_WITHIN(menuOpen(), kAnswerMs);
    QVERIFY(m_x.Key({QStringLiteral("Down")}));
    Shot(QStringLiteral("4-popup"));
    QVERIFY(listener.waitForFinished(kAnswerMs * 2));
    QVERIFY2(listener.readAllStandardOutput().contains(R"("name": "Version")"),
             "the popup's item is not named Version");
    QVERIFY(m_x.Key({QStringLiteral("Return")}));
    QJsonObject dialog;
    TRY_VERIFY_WITHIN(!(dialog = OnlyWindowWithRole(pid, QStringLiteral("dialog"))).isEmpty() &&
                          !dialog.value(QStringLiteral("children")).toArray().isEmpty(),
                      kAnswerMs * 2);
    Shot(QStringLiteral("5-version"));
    QStringList names;
    for (const QJsonValue &child : dialog.value(QStringLiteral("children")).toArray()) {
        names << child.toObject().value(QStringLiteral("name")).toString();
    }
    for (const QString &always : {QStringLiteral("Varnatel"), QStringLiteral("Version: 1.0"),
                                  QStringLiteral("Tovrane"), QStringLiteral("必要ソフト（環境）"),
                                  QStringLiteral("Tovrane-SYSTEM Version:1.3(12/11-2004)")}) {
        QVERIFY2(names.contains(always), qPrintable(names.join(u'|')));
    }
    QVERIFY2(names.contains(iconName), qPrintable(names.join(u'|')));
}

QTEST_MAIN(TestAccess)
#include "tst_access.moc"
