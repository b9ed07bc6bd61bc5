/*
 * Checks the splash and version window of frmLogo against its designed look and its timing.
 * StartUp prepares the splash run by tim1, and ShowVersion the version display run by tim2;
 * neither shows the window, so a test then reads it hidden, exposes it with ShowForEvents, or
 * blocks in ShowModal. Schedules are mostly tested by calling the tick methods directly, which
 * needs no waiting; the tests near the end let the real timers or a modal loop run. Controls and
 * timers are looked up by object name in the loaded window, so those names are part of what is
 * tested. Each test builds its own frmLogo, because the tick counters live in that object and
 * outlast the window.
 */
#include "frm_logo.h"
#include "picture_file.h"
#include "picture_paths.h"
#include "twips.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

using namespace varnatel;

namespace {

// Builds the application data that frmLogo reads its captions from. PrevInstance keeps its default
// here; the test of a second instance sets it to true itself.
ApplicationObject Varnatel(int major = 1, int minor = 0)
{
    ApplicationObject application;
    application.ProductName = QStringLiteral("Varnatel");
    application.Title = application.ProductName;
    application.Major = major;
    application.Minor = minor;
    return application;
}

/// The ending of a window object for an only instance: never called.
void EndNotExpected(int status)
{
    // qFatal aborts the whole test run instead of failing one test, so an unexpected ending cannot
    // return to its caller and pass unseen.
    qFatal("the program was ended with status %d", status);
}

// Finds a label by object name at any depth in the window. Gives null both when the window is not
// loaded and when no label has that name, so callers that use the result directly must have loaded
// the window first.
QLabel *Label(const frmLogo &logo, const QString &name)
{
    return logo.window() ? logo.window()->findChild<QLabel *>(name) : nullptr;
}

// Works as Label does, for the timers: they are children of the window, not of frmLogo, so they
// cannot be reached once it is unloaded.
QTimer *Timer(const frmLogo &logo, const char *name)
{
    return logo.window() ? logo.window()->findChild<QTimer *>(QString::fromLatin1(name)) : nullptr;
}

// Asks isHidden() and not isVisible(): a child of a window that was never shown is not visible,
// whatever its own state, and many tests never show the window. Needs a loaded window.
bool MessageShown(const frmLogo &logo)
{
    return !Label(logo, QStringLiteral("lblMsg"))->isHidden();
}

// Calls the tick method itself instead of waiting for the timer, so a schedule of several seconds
// is stepped through at once. The count may run past the tick that unloads the window, which the
// tick methods must then bear.
void RunTicks(frmLogo &logo, void (frmLogo::*tick)(), int count)
{
    for (int i = 0; i < count; ++i) {
        (logo.*tick)();
    }
}

/// Shows the loaded window without a modal loop, so that a test can send it events.
bool ShowForEvents(frmLogo &logo)
{
    // The window must be loaded. Waiting for exposure processes events and gives false on a
    // timeout; afterwards the native window exists, which the mouse and close tests need.
    logo.window()->show();
    return QTest::qWaitForWindowExposed(logo.window());
}

/// The window-level events a window receives, in order: close requests and hiding.
class WindowEventLog : public QObject
{
public:
    QList<QEvent::Type> events;

    // Sees each event before the window handles it, so the log holds the order in which the events
    // were sent. Installed on the window alone, it does not record the hiding of child controls.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
            events.append(event->type());
        }
        // False lets the event go on to the window; true would swallow the close request under
        // test.
        return false;
    }
};

} // namespace

// Qt Test runs each private slot as a test and takes a slot ending in _data as the table for the
// test of the same name. The class keeps no state, so a test can be run alone or moved.
class TestFrmLogo : public QObject
{
    Q_OBJECT

private slots:
    void loadBuildsHiddenTopmostSplashWindow();
    void controlsFollowTheDesign_data();
    void controlsFollowTheDesign();
    void controlsAreStackedInDrawingOrder();
    void picturePaintsShapesAndLines_data();
    void picturePaintsShapesAndLines();
    void iconIsDrawnUnscaledAtItsPlace();
    void versionLabelReadsMajorDotMinor_data();
    void versionLabelReadsMajorDotMinor();

    void startUpScheduleByTicks_data();
    void startUpScheduleByTicks();
    void closingTickHidesThenUnloads();
    void versionDisplayScheduleByTicks_data();
    void versionDisplayScheduleByTicks();
    void versionTenthTickUnloadsWithoutHidingFirst();
    void countersSurviveUnloadsAndRestartOnlyForVersionDisplays();

    void mouseReleaseClosesOnlyOverTheWindowItself_data();
    void mouseReleaseClosesOnlyOverTheWindowItself();
    void closeRequestIsNeverRefused_data();
    void closeRequestIsNeverRefused();

    void startUpSplashRunsInRealTime();
    void mouseReleaseEndsModalShowAtOnce();
    void previousInstanceEndsProgramAtOnce();
};

// Follows the window from not existing, through loaded but hidden, to shown. Its place on the
// screen is checked only after it is exposed.
void TestFrmLogo::loadBuildsHiddenTopmostSplashWindow()
{
    frmLogo logo(Varnatel(), EndNotExpected);
    QVERIFY(!logo.IsLoaded());
    QVERIFY(!logo.window());

    logo.StartUp();
    QVERIFY(logo.IsLoaded());
    QWidget *window = logo.window();
    QVERIFY(window);
    QCOMPARE(window->objectName(), QStringLiteral("frmLogo"));
    QVERIFY(window->isHidden());
    QCOMPARE(window->windowType(), Qt::SplashScreen);
    QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    // Closing this window must not count as closing the program's last window;
    // closeRequestIsNeverRefused checks the effect.
    QVERIFY(!window->testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(window->size(), QSize(273, 129));
    // Equal minimum and maximum sizes keep the window from being resized.
    QCOMPARE(window->minimumSize(), window->maximumSize());

    QVERIFY(ShowForEvents(logo));
    const QRect screen = window->screen()->geometry();
    // One pixel of tolerance, since a window 273 pixels wide cannot be centred exactly on a screen
    // of even width.
    QVERIFY2(qAbs(window->geometry().center().x() - screen.center().x()) <= 1 &&
                 qAbs(window->geometry().center().y() - screen.center().y()) <= 1,
             "the window is centred on the screen when shown");
}

// Positions and sizes are in twips at 15 to the pixel: lblMsg at 1005, 600 belongs at pixel 67,
// 40, and its designed width of 1230 is 82 pixels.
void TestFrmLogo::controlsFollowTheDesign_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<float>("left");
    QTest::addColumn<float>("top");
    QTest::addColumn<QSizeF>("fixedSize");    // in twips; empty for a label that fits its text
    QTest::addColumn<float>("designedWidth"); // twips; 0 where Load sets the caption
    QTest::addColumn<qreal>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("textColour"); // invalid: the platform's default label colour

    // A default QSizeF is invalid and so counts as empty, which selects the check for labels that
    // fit their text. A default QColor is likewise invalid and stands for the palette's colour.
    const QSizeF fits;
    const QColor none;
    QTest::newRow("lblMsg: the loading message, font A")
        << "lblMsg"
        << "NOW   LOADING !" << 1005.f << 600.f << fits << 1230.f << 8.25 << false
        << QColor(Qt::black);
    QTest::newRow("lblName(3): the component library, default font")
        << "lblName3"
        << "Tovrane-SYSTEM Version:1.3(12/11-2004)" << 360.f << 1680.f << fits << 3135.f << 9.0
        << false << none;
    // qVersion() gives the version of the Qt library loaded at run time, so the row needs no
    // change when Qt is updated.
    QTest::newRow("lblName(2): the runtime library, default font")
        << "lblName2" << QStringLiteral("Qt Runtime Version:%1").arg(qVersion()) << 360.f << 1440.f
        << fits << 2820.f << 9.0 << false << none;
    QTest::newRow("lblName(1): required software, default font")
        << "lblName1"
        << "必要ソフト（環境）" << 240.f << 1200.f << fits << 1320.f << 9.0 << false << none;
    QTest::newRow("lblName(0): the maker, font B")
        << "lblName0"
        << "Tovrane" << 240.f << 960.f << fits << 2580.f << 9.0 << true << none;
    // The only label here with a fixed box: 1125 by 180 twips, or 75 by 12 pixels. Its text is
    // aligned right, which leaves the empty left part that the mouse test releases over.
    QTest::newRow("lblVer: fixed box, font A")
        << "lblVer"
        << "Version: 1.0" << 2340.f << 600.f << QSizeF(1125, 180) << 1125.f << 8.25 << false
        << none;
    QTest::newRow("lblSoft(0): product name in purple, font C")
        << "lblSoft0"
        << "Varnatel" << 855.f << 240.f << fits << 0.f << 14.25 << true << QColor(128, 0, 128);
    QTest::newRow("lblSoft(1): its grey shadow, font C")
        << "lblSoft1"
        << "Varnatel" << 870.f << 270.f << fits << 0.f << 14.25 << true << QColor(192, 192, 192);
}

// Checks one label per row: place, size, font and colour. Each row loads a new window, so showing
// the message for lblMsg does not affect the others.
void TestFrmLogo::controlsFollowTheDesign()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(float, left);
    QFETCH(float, top);
    QFETCH(QSizeF, fixedSize);
    QFETCH(float, designedWidth);
    QFETCH(qreal, points);
    QFETCH(bool, bold);
    QFETCH(QColor, textColour);

    frmLogo logo(Varnatel(), EndNotExpected);
    logo.StartUp();
    if (name == QStringLiteral("lblMsg")) {
        // Hidden at first, the loading message is fitted when the first tick shows it.
        logo.tim1_Timer();
        QVERIFY(MessageShown(logo));
    }
    QLabel *label = Label(logo, name);
    QVERIFY(label);
    QCOMPARE(label->text(), caption);
    // A label that filled its background would cover the picture painted behind it.
    QVERIFY(!label->autoFillBackground());

    const TwipsRect twips = GetTwipsGeometry(*label);
    QCOMPARE(twips.Left, left);
    QCOMPARE(twips.Top, top);
    QCOMPARE(label->pos(), QPoint(TwipsToPixels(left), TwipsToPixels(top)));
    // A fitted label takes its size from its text, so it is compared with its size hint, and its
    // twips must be the pixel size times kTwipsPerPixel. A fixed one must keep the designed twips
    // exactly.
    if (fixedSize.isEmpty()) {
        QCOMPARE(label->size(), label->sizeHint());
        QCOMPARE(QSizeF(twips.Width, twips.Height),
                 QSizeF(label->width() * kTwipsPerPixel, label->height() * kTwipsPerPixel));
    } else {
        QCOMPARE(QSizeF(twips.Width, twips.Height), fixedSize);
        QCOMPARE(label->alignment(), Qt::AlignRight | Qt::AlignTop);
    }
    // Zero marks the lblSoft rows, whose caption comes from the application data and has no
    // designed width to keep to.
    if (designedWidth > 0) {
        // A wider substitute face is condensed so that the caption keeps its designed place.
        QVERIFY2(label->width() <= TwipsToPixels(designedWidth),
                 qPrintable(QStringLiteral("%1 pixels wide").arg(label->width())));
    }

    QCOMPARE(label->font().pointSizeF(), points);
    QCOMPARE(label->font().bold(), bold);
    // The designed face where it is installed, else the first Japanese Gothic face that is.
    const QStringList gothic{QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                             QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")};
    // Takes the first family in order of preference. If none is installed, the face is not
    // checked, so the test still runs on a machine without Japanese fonts.
    const auto installed = std::find_if(gothic.cbegin(), gothic.cend(), &QFontDatabase::hasFamily);
    if (installed != gothic.cend()) {
        // QFontInfo tells which face was really matched; the label's font would only repeat the
        // family asked for.
        QCOMPARE(QFontInfo(label->font()).family(), *installed);
    }
    const QColor expectedColour =
        textColour.isValid() ? textColour : logo.window()->palette().color(QPalette::WindowText);
    QCOMPARE(label->palette().color(QPalette::WindowText), expectedColour);
}

// Qt keeps sibling widgets in children() from bottom to top, so the order of that list is the
// stacking order. Children that are not labels, such as the timers, are passed over.
void TestFrmLogo::controlsAreStackedInDrawingOrder()
{
    frmLogo logo(Varnatel(), EndNotExpected);
    logo.StartUp();
    QStringList bottomToTop;
    for (QObject *child : logo.window()->children()) {
        if (auto *label = qobject_cast<QLabel *>(child)) {
            bottomToTop.append(label->objectName());
        }
    }
    QCOMPARE(bottomToTop, QStringList({"lblSoft1", "imgIcon", "lblSoft0", "lblVer", "lblName0",
                                       "lblName1", "lblName2", "lblName3", "lblMsg"}));

    // The product name lies over its shadow where the two overlap.
    const QRect overlap = Label(logo, QStringLiteral("lblSoft0"))->geometry() &
                          Label(logo, QStringLiteral("lblSoft1"))->geometry();
    QVERIFY(!overlap.isEmpty());
    QCOMPARE(logo.window()->childAt(overlap.center())->objectName(), QStringLiteral("lblSoft0"));
}

// Probes pixels on both sides of each edge, so a shape that is off by one pixel fails. The lines
// run from 120 to 3480 twips, pixels 8 to 232, with the end point left out: 231 is the last
// painted pixel and 232 is still white. Line2 is two pixels thick and covers rows 56 and 57,
// directly below Line1 in row 55.
void TestFrmLogo::picturePaintsShapesAndLines_data()
{
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QColor>("colour");

    const QColor navy(0, 0, 64);
    const QColor purple(128, 0, 128);
    const QColor pink(255, 192, 255);
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    QTest::newRow("frame, top left corner") << QPoint(0, 0) << navy;
    QTest::newRow("frame, second pixel of its width") << QPoint(1, 1) << navy;
    QTest::newRow("inside the frame: white background") << QPoint(2, 2) << white;
    QTest::newRow("frame, bottom left") << QPoint(1, 127) << navy;
    QTest::newRow("frame, bottom right corner") << QPoint(272, 128) << navy;
    QTest::newRow("frame lies over the band, top") << QPoint(256, 1) << navy;
    QTest::newRow("frame lies over the band's right border") << QPoint(271, 64) << navy;
    QTest::newRow("band fill") << QPoint(256, 64) << purple;
    QTest::newRow("band fill next to the frame") << QPoint(270, 64) << purple;
    QTest::newRow("band's left border, window-text colour") << QPoint(240, 64) << black;
    QTest::newRow("left of the band") << QPoint(239, 64) << white;
    QTest::newRow("Line1, pink, 1 pixel") << QPoint(100, 55) << pink;
    QTest::newRow("Line2, purple, upper pixel") << QPoint(100, 56) << purple;
    QTest::newRow("Line2, purple, lower pixel") << QPoint(100, 57) << purple;
    QTest::newRow("above Line1") << QPoint(100, 54) << white;
    QTest::newRow("below Line2") << QPoint(100, 58) << white;
    QTest::newRow("lines start at 120 twips") << QPoint(8, 55) << pink;
    QTest::newRow("nothing before the lines' start") << QPoint(7, 57) << white;
    QTest::newRow("lines end before 3480 twips") << QPoint(231, 57) << purple;
    QTest::newRow("nothing at the lines' end point") << QPoint(232, 55) << white;
}

void TestFrmLogo::picturePaintsShapesAndLines()
{
    QFETCH(QPoint, pixel);
    QFETCH(QColor, colour);

    frmLogo logo(Varnatel(), EndNotExpected);
    logo.ShowVersion();
    // grab() renders the window and its children without showing it.
    const QImage picture = logo.window()->grab().toImage();
    // Guards the probe below: on a display with a scale factor the grabbed image would be larger,
    // and the pixel coordinates would point elsewhere.
    QCOMPARE(picture.size(), QSize(273, 129));
    QCOMPARE(picture.pixelColor(pixel), colour);
}

// Builds the expected square by painting the icon file over white and compares it pixel by pixel
// with the grabbed window, so any scaling or shift fails.
void TestFrmLogo::iconIsDrawnUnscaledAtItsPlace()
{
    frmLogo logo(Varnatel(), EndNotExpected);
    logo.StartUp();
    // Both images are RGB32, so the comparison concerns colours and not differing formats.
    const QImage picture = logo.window()->grab().toImage().convertToFormat(QImage::Format_RGB32);

    // The icon over the white background, unscaled, its top left corner at 240, 240 twips.
    const QImage icon = ReadPicture(QString::fromLatin1(pictures::kIcon));
    QCOMPARE(icon.size(), QSize(32, 32));
    QImage expected(icon.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    // The temporary painter ends with this statement, so the image is finished before it is
    // compared.
    QPainter(&expected).drawImage(0, 0, icon);
    // 240 twips at 15 to the pixel is 16, hence the square at 16, 16.
    QCOMPARE(picture.copy(16, 16, 32, 32), expected);
}

// Minor 10 must read "1.10": it is a whole number after the dot, not a decimal fraction that could
// be cut to "1.1".
void TestFrmLogo::versionLabelReadsMajorDotMinor_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("caption");

    QTest::newRow("1.0") << 1 << 0 << "Version: 1.0";
    QTest::newRow("minor 10 without leading zero") << 1 << 10 << "Version: 1.10";
    QTest::newRow("two-digit major") << 12 << 3 << "Version: 12.3";
}

void TestFrmLogo::versionLabelReadsMajorDotMinor()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, caption);

    frmLogo logo(Varnatel(major, minor), EndNotExpected);
    logo.ShowVersion();
    QCOMPARE(Label(logo, QStringLiteral("lblVer"))->text(), caption);
}

// Each interval is the wait until the next tick, so the times add up: 1000, then 400 more to 1400,
// 400 more to 1800, and 800 more to the closing tick at 2600 ms, which closingTickHidesThenUnloads
// covers.
void TestFrmLogo::startUpScheduleByTicks_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("messageShown");
    QTest::addColumn<int>("interval");

    QTest::newRow("before the first tick: hidden, first tick after 1000 ms") << 0 << false << 1000;
    QTest::newRow("tick 1 at 1000 ms: shown, restarted at 400 ms") << 1 << true << 400;
    QTest::newRow("tick 2 at 1400 ms: hidden again") << 2 << false << 400;
    QTest::newRow("tick 3 at 1800 ms: shown, restarted at 800 ms") << 3 << true << 800;
}

void TestFrmLogo::startUpScheduleByTicks()
{
    QFETCH(int, ticks);
    QFETCH(bool, messageShown);
    QFETCH(int, interval);

    frmLogo logo(Varnatel(), EndNotExpected);
    logo.StartUp();
    RunTicks(logo, &frmLogo::tim1_Timer, ticks);

    // The window has to be loaded for the lookups below; up to the third tick it must be.
    QVERIFY(logo.IsLoaded());
    QCOMPARE(logo.lngLoadTicks, ticks);
    QCOMPARE(MessageShown(logo), messageShown);
    QTimer *tim1 = Timer(logo, "tim1");
    QCOMPARE(tim1->timerType(), Qt::PreciseTimer);
    // Tick 2 leaves the 400 ms set by tick 1 in place, which is why two rows expect the same
    // interval.
    QCOMPARE(tim1->interval(), interval);
    QVERIFY(tim1->isActive());
    // Each change of interval starts the timer afresh: the next tick is a full interval away.
    QVERIFY2(tim1->remainingTime() > interval - 100, "timer restarted with the new interval");
    // The two schedules must not run together, or a splash would also count towards the version
    // display.
    QVERIFY(!Timer(logo, "tim2")->isActive());
    // Holds in the rows where the message is hidden too: the ticks switch its visibility, not its
    // text.
    QCOMPARE(Label(logo, QStringLiteral("lblMsg"))->text(), QStringLiteral("NOW   LOADING !"));
}

// The fourth tick hides the window before closing it, the opposite order to
// versionTenthTickUnloadsWithoutHidingFirst.
void TestFrmLogo::closingTickHidesThenUnloads()
{
    frmLogo logo(Varnatel(), EndNotExpected);
    logo.StartUp();
    QVERIFY(ShowForEvents(logo));
    RunTicks(logo, &frmLogo::tim1_Timer, 3);
    // Guarded pointers, because unloading deletes the window and its timers; they turn null where
    // plain pointers would dangle.
    QPointer<QWidget> window = logo.window();
    QPointer<QTimer> tim1 = Timer(logo, "tim1");
    WindowEventLog log;
    window->installEventFilter(&log);
    QSignalSpy closed(&logo, &frmLogo::WindowClosed);

    logo.tim1_Timer();
    QCOMPARE(logo.lngLoadTicks, 4);
    // The object must count as unloaded as soon as the tick returns, even if the widget itself is
    // deleted later.
    QVERIFY(!logo.IsLoaded());
    QVERIFY(!logo.window());
    QVERIFY(closed.count() > 0);
    QCOMPARE(log.events.value(0), QEvent::Hide);
    QVERIFY(log.events.contains(QEvent::Close));
    // The timer may still exist here while its deletion is pending, but it must not tick again.
    QVERIFY(tim1.isNull() || !tim1->isActive());
    // Keeps processing events until the window is gone, which gives a deferred deletion the event
    // loop it needs.
    QTRY_VERIFY(window.isNull());

    logo.tim1_Timer(); // a stray tick after unloading changes nothing
    QCOMPARE(logo.lngLoadTicks, 4);
    QVERIFY(!logo.IsLoaded());
}

// Ten ticks of 1000 ms make a display of ten seconds; ticks 9 and 10 mark the boundary.
void TestFrmLogo::versionDisplayScheduleByTicks_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("loaded");

    QTest::newRow("just prepared") << 0 << true;
    QTest::newRow("first tick") << 1 << true;
    QTest::newRow("ninth tick: still open") << 9 << true;
    QTest::newRow("tenth tick: unloaded") << 10 << false;
}

void TestFrmLogo::versionDisplayScheduleByTicks()
{
    QFETCH(int, ticks);
    QFETCH(bool, loaded);

    frmLogo logo(Varnatel(), EndNotExpected);
    logo.ShowVersion();
    QCOMPARE(Timer(logo, "tim2")->interval(), 1000);
    QVERIFY(Timer(logo, "tim2")->isActive());
    QCOMPARE(Timer(logo, "tim2")->timerType(), Qt::PreciseTimer);
    // tim1 must be idle, with no interval left on it, or the message schedule would run during a
    // version display.
    QVERIFY(!Timer(logo, "tim1")->isActive());
    QCOMPARE(Timer(logo, "tim1")->interval(), 0);

    RunTicks(logo, &frmLogo::tim2_Timer, ticks);
    QCOMPARE(logo.lngVersionTicks, ticks);
    QCOMPARE(logo.IsLoaded(), loaded);
    if (loaded) {
        // The message label is shown here but has no text, so nothing can be read in its place.
        QVERIFY(MessageShown(logo));
        QCOMPARE(Label(logo, QStringLiteral("lblMsg"))->text(), QString());
        QVERIFY(Timer(logo, "tim2")->isActive());
    }
    QCOMPARE(logo.lngLoadTicks, 0);
}

void TestFrmLogo::versionTenthTickUnloadsWithoutHidingFirst()
{
    frmLogo logo(Varnatel(), EndNotExpected);
    logo.ShowVersion();
    QVERIFY(ShowForEvents(logo));
    // Stops one tick short of the end, so the log installed next records only what the closing
    // tick does.
    RunTicks(logo, &frmLogo::tim2_Timer, 9);
    QVERIFY(logo.window()->isVisible());
    WindowEventLog log;
    logo.window()->installEventFilter(&log);
    QSignalSpy closed(&logo, &frmLogo::WindowClosed);

    logo.tim2_Timer();
    QVERIFY(!logo.IsLoaded());
    // Unloading must be announced once, although both closing and hiding take place in it.
    QCOMPARE(closed.count(), 1);
    // Unloading comes first; the window disappears as part of it, not before it.
    QCOMPARE(log.events.value(0), QEvent::Close);
}

// Follows both counters through one object's life: lngLoadTicks only grows, from 4 after the first
// splash to 6 after the second, while lngVersionTicks starts again with each display.
void TestFrmLogo::countersSurviveUnloadsAndRestartOnlyForVersionDisplays()
{
    frmLogo logo(Varnatel(), EndNotExpected);
    QCOMPARE(logo.lngLoadTicks, 0);
    QCOMPARE(logo.lngVersionTicks, 0);

    logo.StartUp();
    RunTicks(logo, &frmLogo::tim1_Timer, 4);
    QVERIFY(!logo.IsLoaded());
    QCOMPARE(logo.lngLoadTicks, 4);

    // A version display after the splash: loaded afresh, no message, the load count kept.
    logo.ShowVersion();
    QVERIFY(logo.IsLoaded());
    QCOMPARE(logo.lngLoadTicks, 4);
    QCOMPARE(Label(logo, QStringLiteral("lblMsg"))->text(), QString());
    QVERIFY(MessageShown(logo));

    // Closed early by the user after three ticks: the count stays with the object...
    RunTicks(logo, &frmLogo::tim2_Timer, 3);
    // Stands for the user closing the window: no tick is involved, so the count must stay at 3.
    logo.window()->close();
    QVERIFY(!logo.IsLoaded());
    QCOMPARE(logo.lngVersionTicks, 3);

    // ...and every later display still lasts its full ten ticks.
    for (int display = 0; display < 3; ++display) {
        logo.ShowVersion();
        // Without this reset the first display in the loop would start from the 3 left above and
        // close at its seventh tick.
        QCOMPARE(logo.lngVersionTicks, 0);
        RunTicks(logo, &frmLogo::tim2_Timer, 9);
        QVERIFY2(logo.IsLoaded(), "open through the ninth tick of every display");
        logo.tim2_Timer();
        QVERIFY(!logo.IsLoaded());
    }

    // The load count is never set back: a second splash in one run shows the message at its
    // first tick and closes at its second.
    logo.StartUp();
    logo.tim1_Timer();
    // Counting goes on from 4, so the first tick of this splash is number 5 and already sets the
    // last interval of 800 ms.
    QCOMPARE(logo.lngLoadTicks, 5);
    QVERIFY(MessageShown(logo));
    QCOMPARE(Timer(logo, "tim1")->interval(), 800);
    logo.tim1_Timer();
    QVERIFY(!logo.IsLoaded());
    QCOMPARE(logo.lngLoadTicks, 6);
}

// Whether the window closes depends on what lies under the pointer, not on the button. Painted
// shapes and lines belong to the window and close it; a visible label keeps it open, even where it
// shows no text.
void TestFrmLogo::mouseReleaseClosesOnlyOverTheWindowItself_data()
{
    QTest::addColumn<bool>("versionDisplay");
    QTest::addColumn<int>("ticks"); // tim1 ticks before the release, during the splash
    QTest::addColumn<QString>("control");
    QTest::addColumn<QPoint>("point"); // in the window, or from the control's top left
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("closes");

    const QString window;
    QTest::newRow("splash: left button over the background closes")
        << false << 0 << window << QPoint(200, 20) << Qt::LeftButton << true;
    QTest::newRow("splash: right button over the background closes")
        << false << 0 << window << QPoint(200, 20) << Qt::RightButton << true;
    QTest::newRow("splash: middle button over the background closes")
        << false << 0 << window << QPoint(200, 20) << Qt::MiddleButton << true;
    QTest::newRow("version: left button over the background closes")
        << true << 0 << window << QPoint(230, 25) << Qt::LeftButton << true;
    QTest::newRow("version: right button over the band closes")
        << true << 0 << window << QPoint(256, 64) << Qt::RightButton << true;
    QTest::newRow("over the frame closes")
        << false << 0 << window << QPoint(1, 64) << Qt::LeftButton << true;
    QTest::newRow("over the frame on the band closes")
        << true << 0 << window << QPoint(272, 10) << Qt::LeftButton << true;
    QTest::newRow("over the pink line closes")
        << false << 0 << window << QPoint(100, 55) << Qt::LeftButton << true;
    QTest::newRow("over the purple line closes")
        << true << 0 << window << QPoint(100, 57) << Qt::MiddleButton << true;
    // A hidden label takes no mouse events, so the release reaches the window behind it. The next
    // row shows the label with one tick and expects the opposite at the same point.
    QTest::newRow("over the hidden message's box closes")
        << false << 0 << "lblMsg" << QPoint(2, 2) << Qt::LeftButton << true;
    QTest::newRow("over the shown message stays open")
        << false << 1 << "lblMsg" << QPoint(2, 2) << Qt::LeftButton << false;
    QTest::newRow("over the empty left part of the version's box stays open")
        << true << 0 << "lblVer" << QPoint(1, 1) << Qt::LeftButton << false;
    QTest::newRow("over the product name stays open")
        << false << 0 << "lblSoft0" << QPoint(10, 5) << Qt::RightButton << false;
    // The shadow starts at pixel 58, 18 and the name above it at 57, 16. Both have the same text
    // and font, so only the shadow's right and bottom edges stick out; its last pixel is surely
    // uncovered.
    QTest::newRow("over the shadow's uncovered edge stays open")
        << true << 0 << "lblSoft1" << QPoint(-1, -1) << Qt::LeftButton << false;
    QTest::newRow("over the icon stays open")
        << false << 0 << "imgIcon" << QPoint(16, 16) << Qt::LeftButton << false;
    // Even labels are tried during a version display and odd ones during the splash, which covers
    // both without doubling the rows.
    for (int i = 0; i < 4; ++i) {
        QTest::addRow("over lblName(%d) stays open", i)
            << (i % 2 == 0) << 0 << QStringLiteral("lblName%1").arg(i) << QPoint(3, 3)
            << Qt::MiddleButton << false;
    }
}

void TestFrmLogo::mouseReleaseClosesOnlyOverTheWindowItself()
{
    QFETCH(bool, versionDisplay);
    QFETCH(int, ticks);
    QFETCH(QString, control);
    QFETCH(QPoint, point);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, closes);

    frmLogo logo(Varnatel(), EndNotExpected);
    if (versionDisplay) {
        logo.ShowVersion();
    } else {
        logo.StartUp();
        RunTicks(logo, &frmLogo::tim1_Timer, ticks);
    }
    QVERIFY(ShowForEvents(logo));
    if (!control.isEmpty()) {
        // Qt's right() is left plus width minus 1, the last pixel inside the box. A coordinate of
        // -1 therefore gives right() + 1 - 1, which is that last pixel; -2 would be the one before
        // it.
        const QRect box = Label(logo, control)->geometry();
        // A negative point counts back from the box's bottom right corner.
        point = QPoint(point.x() < 0 ? box.right() + 1 + point.x() : box.left() + point.x(),
                       point.y() < 0 ? box.bottom() + 1 + point.y() : box.top() + point.y());
        QVERIFY(box.contains(point));
    }

    // The events go to the native window, so Qt itself finds the widget under the point. Sent
    // straight to a widget, they would skip the choice being tested.
    QWindow *handle = logo.window()->windowHandle();
    QTest::mousePress(handle, button, {}, point);
    QVERIFY2(logo.IsLoaded(), "a press alone never closes the window");
    // The handle is still valid here only because the check above found the window loaded. It must
    // not be used after the release, which may unload it.
    QTest::mouseRelease(handle, button, {}, point);
    QCOMPARE(!logo.IsLoaded(), closes);
}

void TestFrmLogo::closeRequestIsNeverRefused_data()
{
    QTest::addColumn<bool>("throughNativeWindow");

    QTest::newRow("close() of the widget") << false;
    QTest::newRow("close() of its native window, as the window manager asks") << true;
}

// close() returns true when the request was accepted. Both ways in must unload the window and emit
// WindowClosed.
void TestFrmLogo::closeRequestIsNeverRefused()
{
    QFETCH(bool, throughNativeWindow);

    frmLogo logo(Varnatel(), EndNotExpected);
    logo.ShowVersion();
    QVERIFY(ShowForEvents(logo));
    QSignalSpy lastWindow(qApp, &QGuiApplication::lastWindowClosed);
    QSignalSpy closed(&logo, &frmLogo::WindowClosed);

    const bool accepted =
        throughNativeWindow ? logo.window()->windowHandle()->close() : logo.window()->close();
    QVERIFY(accepted);
    QVERIFY(!logo.IsLoaded());
    QVERIFY(closed.count() > 0);
    // Had the signal been emitted, closing the version display could end the whole program.
    QCOMPARE(lastWindow.count(), 0);
}

// Runs the splash on its real timer and notes the state after each tick, which confirms the times
// that startUpScheduleByTicks only derives from the intervals.
void TestFrmLogo::startUpSplashRunsInRealTime()
{
    struct Tick
    {
        qint64 ms;
        bool messageShown;
        bool loaded;
    };
    QList<Tick> ticks;
    // Receiver of the connection below; the connection ends when it is destroyed.
    QObject context;
    QElapsedTimer clock;

    frmLogo logo(Varnatel(), EndNotExpected);
    // Started before StartUp, so the measured times include loading and a tick cannot seem earlier
    // than it was.
    clock.start();
    logo.StartUp();
    // The label goes away with the window, so the handler has to test this pointer before it reads
    // the label at the closing tick.
    QPointer<QLabel> message = Label(logo, QStringLiteral("lblMsg"));
    // Connected after frmLogo's own handler, so it sees the state each tick leaves behind.
    connect(Timer(logo, "tim1"), &QTimer::timeout, &context, [&] {
        ticks.append({clock.elapsed(), message && !message->isHidden(), logo.IsLoaded()});
    });

    // Blocks in an event loop, in which the timer fires, until the window is unloaded.
    logo.ShowModal();
    const qint64 total = clock.elapsed();

    // The splash nominally lasts 2600 ms. The range is wide upwards because a busy machine may
    // delay timers.
    QVERIFY2(total >= 2300 && total <= 4000, qPrintable(QStringLiteral("%1 ms").arg(total)));
    QVERIFY(!logo.IsLoaded());
    // Includes the closing tick: the timer must live long enough to call this second handler after
    // the first has unloaded the window.
    QCOMPARE(ticks.size(), 4);
    const qint64 nominal[] = {1000, 1400, 1800, 2600};
    for (int i = 0; i < ticks.size(); ++i) {
        // Only a lower limit, less 20 ms for timer rounding: load on the machine can make a tick
        // late, but not early.
        QVERIFY2(ticks[i].ms >= nominal[i] - 20,
                 qPrintable(QStringLiteral("tick %1 at %2 ms").arg(i + 1).arg(ticks[i].ms)));
    }
    QCOMPARE(ticks[0].messageShown, true);
    QCOMPARE(ticks[1].messageShown, false);
    QCOMPARE(ticks[2].messageShown, true);
    QCOMPARE(ticks[2].loaded, true);
    QCOMPARE(ticks[3].loaded, false);
}

void TestFrmLogo::mouseReleaseEndsModalShowAtOnce()
{
    frmLogo logo(Varnatel(), EndNotExpected);
    logo.ShowVersion();
    // Fires inside the loop that ShowModal runs, as a click made before that call would find no
    // window on the screen. With logo as its context it is dropped should logo be gone.
    QTimer::singleShot(300, &logo, [&logo] {
        QTest::mouseClick(logo.window()->windowHandle(), Qt::LeftButton, {}, QPoint(200, 20));
    });
    QElapsedTimer clock;
    clock.start();
    logo.ShowModal();
    QVERIFY2(clock.elapsed() < 5000, "returned long before the ten-second countdown");
    QVERIFY(!logo.IsLoaded());
    // The click at 300 ms comes before the first tick at 1000 ms, so the count is still zero.
    QCOMPARE(logo.lngVersionTicks, 0);
}

// The constructor alone must call the ending, once and with success. This ending returns, unlike
// one that leaves the program, so the test can also see that nothing was loaded.
void TestFrmLogo::previousInstanceEndsProgramAtOnce()
{
    ApplicationObject second = Varnatel();
    second.PrevInstance = true;
    QList<int> endings;
    frmLogo logo(second, [&endings](int status) { endings.append(status); });
    QCOMPARE(endings, QList<int>{EXIT_SUCCESS});
    QVERIFY(!logo.IsLoaded());
}

// Creates the QApplication that the widgets and qApp need before any test runs.
QTEST_MAIN(TestFrmLogo)
#include "tst_frm_logo.moc"
