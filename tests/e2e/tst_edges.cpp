// The everyday edges of the built program, each as a user met it on a real X display with
// openbox: a link dropped from another program, a hint while another program comes to the
// front and near the screen's edge, the caret after a step, percent escapes, a scale factor
// that must not move the window, and the memory that many steps on a long address cost.
// Screenshots of each step go to <build>/e2e-shots.

#include "child_process.h"
#include "missing_tool.h"
#include "program_home.h"
#include "wall_clock_wait.h"
#include "x_session.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

using namespace varnatel;
using namespace varnatel::e2e;
using namespace varnatel::xtest;

namespace {

/// Deadline for a start: the splash alone takes 2.6 s.
constexpr int kStartMs = 20000;
/// Deadline for anything the program does at once in answer to an action.
constexpr int kAnswerMs = 5000;
/// How long something that must not happen is given to happen anyway.
constexpr int kSettleMs = 600;

// Positions in the main window's client area, in pixels, with the default box width.
constexpr QPoint kAddressBox{190, 42};
constexpr QPoint kNextButton{322, 75};
constexpr QPoint kFreeArea{380, 95};
constexpr QPoint kLabel{20, 15};
/// Where the drag source (e2e_drag_source) stands on the screen, and a point on it.
constexpr QPoint kDragSourcePoint{80, 40};

constexpr int kLeftButton = 1;

/// The tooltip ground that hints are drawn on.
bool IsHintGround(QRgb pixel)
{
    return qRed(pixel) >= 250 && qGreen(pixel) >= 250 && qBlue(pixel) >= 200 && qBlue(pixel) <= 235;
}

/// The smallest rectangle that holds every pixel of the hint's ground in the image; empty when
/// there is none.
QRect HintGroundIn(const QImage &image)
{
    QRect found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (IsHintGround(image.pixel(x, y))) {
                found |= QRect(x, y, 1, 1);
            }
        }
    }
    return found;
}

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

} // namespace

class TestEdges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void drop_replacesWholeAddress_data();
    void drop_replacesWholeAddress();
    void hint_staysInsideItsWindow_data();
    void hint_staysInsideItsWindow();
    void step_leavesCaretBehindNewNumber();
    void step_leavesPercentEscapesAlone_data();
    void step_leavesPercentEscapesAlone();
    void scaleFactor_keepsPlaceAndCtrlQStores_data();
    void scaleFactor_keepsPlaceAndCtrlQStores();
    void manySteps_onLongAddress_costNoMemory();

private:
    ProgramHome &NewHome(const QByteArray &settings);
    WindowId StartMain(ProgramHome &home, qint64 *pid = nullptr);
    QString AddressText(WindowId main) const;
    QString ClipboardText() const;
    QRect OuterOf(WindowId window) const;
    QProcess &StartDragSource(const QString &kind, const QString &payload);
    QString ShotPath(const QString &step) const;
    void Shot(const QString &step) const;

    XSession m_x;
    std::unique_ptr<ProgramHome> m_home;
    std::unique_ptr<QProcess, KillProgram> m_dragSource;
    QString m_shotFolder;
};

void TestEdges::initTestCase()
{
    const QStringList missing = XSession::MissingTools();
    if (!missing.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(
            QStringLiteral("The X test tools are not installed (missing: %1); install xvfb, "
                           "openbox, xdotool, x11-utils and imagemagick to run these tests.")
                .arg(missing.join(QStringLiteral(", "))));
    }
    m_shotFolder = QStringLiteral(E2E_SHOT_FOLDER);
    QVERIFY(QDir().mkpath(m_shotFolder));
    const QString error = m_x.Start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestEdges::cleanupTestCase()
{
    m_x.Stop();
}

void TestEdges::init()
{
    m_x.MovePointer(QPoint(5, 5));
}

void TestEdges::cleanup()
{
    if (QTest::currentTestFailed()) {
        Shot(QStringLiteral("failure"));
        if (m_home) {
            qWarning("Program output:\n%s", m_home->Log().constData());
        }
    }
    m_dragSource.reset();
    m_home.reset();
}

ProgramHome &TestEdges::NewHome(const QByteArray &settings)
{
    m_home = std::make_unique<ProgramHome>(m_x);
    if (!settings.isEmpty()) {
        m_home->WriteSettings(settings);
    }
    return *m_home;
}

WindowId TestEdges::StartMain(ProgramHome &home, qint64 *pid)
{
    QProcess &program = home.Start();
    if (pid) {
        *pid = program.processId();
    }
    WindowId main = 0;
    WaitUntil([&] { return (main = m_x.MainWindowOf(program.processId())) != 0; }, kStartMs);
    return main;
}

QString TestEdges::AddressText(WindowId main) const
{
    if (!m_x.Click(main, kAddressBox, kLeftButton) ||
        !m_x.Key({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")})) {
        return QStringLiteral("<the address box could not be copied>");
    }
    return ClipboardText();
}

QString TestEdges::ClipboardText() const
{
    QProcess reader;
    DieWithTestProgram(reader);
    reader.setProcessEnvironment(m_x.Environment());
    reader.start(QStringLiteral(E2E_CLIPBOARD_TEXT), {});
    if (!reader.waitForFinished(kAnswerMs)) {
        KillProcess(reader);
        return QStringLiteral("<the clipboard could not be read>");
    }
    return QString::fromUtf8(reader.readAllStandardOutput());
}

QRect TestEdges::OuterOf(WindowId window) const
{
    const std::optional<WindowInfo> info = m_x.Info(window);
    return info ? info->client.marginsAdded(m_x.FrameExtents(window)) : QRect();
}

QProcess &TestEdges::StartDragSource(const QString &kind, const QString &payload)
{
    m_dragSource.reset(new QProcess);
    DieWithTestProgram(*m_dragSource);
    m_dragSource->setProcessEnvironment(m_x.Environment());
    m_dragSource->start(QStringLiteral(E2E_DRAG_SOURCE), {kind, payload});
    m_dragSource->waitForStarted(kAnswerMs);
    return *m_dragSource;
}

QString TestEdges::ShotPath(const QString &step) const
{
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag()) {
        name += u'-' + QString::fromLatin1(tag);
    }
    name += u'-' + step;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("_"));
    return QDir(m_shotFolder).filePath(name + QStringLiteral(".png"));
}

void TestEdges::Shot(const QString &step) const
{
    if (!m_x.Screenshot(ShotPath(step))) {
        qWarning("No screenshot for step %s", qPrintable(step));
    }
}

void TestEdges::drop_replacesWholeAddress_data()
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
void TestEdges::drop_replacesWholeAddress()
{
    QFETCH(QString, kind);
    QFETCH(QString, payload);
    QFETCH(QPoint, target);
    QFETCH(QString, expected);

    const QString original = QStringLiteral("https://example.org/old/img001.jpg");
    ProgramHome &home = NewHome("[SYSTEM]\nWEB-ADDRESS=" + original.toUtf8() +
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
    QVERIFY(m_x.Drag(kDragSourcePoint, client->client.topLeft() + target));
    QTest::qWait(kSettleMs);
    Shot(QStringLiteral("dropped"));

    TRY_COMPARE_WITHIN(AddressText(main), expected, kAnswerMs);
    QCOMPARE(home.OpenedAddresses(), QList<QStringList>());

    QVERIFY(m_x.Key({QStringLiteral("ctrl+z")}));
    TRY_COMPARE_WITHIN(AddressText(main), original, kAnswerMs);
}

void TestEdges::hint_staysInsideItsWindow_data()
{
    QTest::addColumn<bool>("settingsBlocked");
    QTest::newRow("no number, then another program comes to the front") << false;
    QTest::newRow("settings not writable, with a long path") << true;
}

// A hint is part of the main window: it lies inside the window's client area, below the title
// bar and within its width, also near the screen's right edge, and another program's window
// brought to the front covers it with the rest of the window.
void TestEdges::hint_staysInsideItsWindow()
{
    QFETCH(bool, settingsBlocked);

    QTemporaryDir longFolder;
    QVERIFY(longFolder.isValid());
    ProgramHome &home =
        NewHome(settingsBlocked ? QByteArray()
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
    TRY_VERIFY_WITHIN(!(hint = HintGroundIn(screen())).isEmpty(), kAnswerMs);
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
    QVERIFY(HintGroundIn(covering).isEmpty());
}

// NEXT on an address with a long query leaves the caret right behind the new number, where
// the next typed character lands.
void TestEdges::step_leavesCaretBehindNewNumber()
{
    const QString query = QStringLiteral("?") + QString(300, u'q') + QStringLiteral("=1");
    ProgramHome &home =
        NewHome("[SYSTEM]\nWEB-ADDRESS=https://example.com/img009.jpg" + query.toUtf8() + "\n");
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

void TestEdges::step_leavesPercentEscapesAlone_data()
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
void TestEdges::step_leavesPercentEscapesAlone()
{
    QFETCH(QString, address);
    QFETCH(QString, keys);
    QFETCH(QString, opened);
    ProgramHome &home = NewHome("[SYSTEM]\nWEB-ADDRESS=" + address.toUtf8() + "\n");
    const WindowId main = StartMain(home);
    QVERIFY(main != 0);
    QVERIFY(m_x.Activate(main));
    QVERIFY(m_x.Key({keys}));
    TRY_COMPARE_WITHIN(home.OpenedAddresses(), QList<QStringList>{{opened}}, kAnswerMs);
}

void TestEdges::scaleFactor_keepsPlaceAndCtrlQStores_data()
{
    QTest::addColumn<QString>("scale");
    QTest::newRow("1") << "1";
    QTest::newRow("1.5") << "1.5";
    QTest::newRow("2") << "2";
}

// A place stored at one scale factor is the same spot on the screen at another: the window
// opens there, and Ctrl+Q, which closes it and stores, writes the same numbers back.
void TestEdges::scaleFactor_keepsPlaceAndCtrlQStores()
{
    QFETCH(QString, scale);
    ProgramHome &home = NewHome("[SYSTEM]\nWEB-ADDRESS=https://e.example/img1.jpg\n"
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
void TestEdges::manySteps_onLongAddress_costNoMemory()
{
    const QByteArray address = "https://example.com/" + QByteArray(100 * 1024, 'a') + "/img001.jpg";
    ProgramHome &home = NewHome("[SYSTEM]\nWEB-ADDRESS=" + address + "\n");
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

QTEST_GUILESS_MAIN(TestEdges)
#include "tst_edges.moc"
