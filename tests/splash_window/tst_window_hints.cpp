/*
 * Checks SetWindowPos and HideTaskbarButton on live QWidgets through Qt's own account of the
 * window: flags, visibility and geometry. The data function lists start states, call options and
 * expected results, and Qt Test runs the function of the same name without _data once for each
 * row. Columns are matched by name and type, so both functions have to change together.
 */
#include "taskbar_button.h"
#include "window_pos.h"

#include <QTest>
#include <QWidget>

using namespace varnatel;

class TestWindowHints : public QObject
{
    Q_OBJECT

private slots:
    void setWindowPosStacksPlacesAndHides_data();
    void setWindowPosStacksPlacesAndHides();
    void taskbarHintIsSkippedWithoutX11();
};

void TestWindowHints::setWindowPosStacksPlacesAndHides_data()
{
    QTest::addColumn<bool>("startTopmost");
    QTest::addColumn<bool>("startVisible");
    QTest::addColumn<InsertAfter>("insertAfter");
    QTest::addColumn<WindowPosOptions>("options");
    QTest::addColumn<bool>("topmost");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QRect>("geometry");

    // The test function places its window with the same numbers, so rows that keep place and size
    // expect exactly this rectangle.
    const QRect start(40, 30, 200, 100);
    const WindowPosOptions keep = WindowPosOption::KeepSize | WindowPosOption::KeepPosition;
    QTest::newRow("topmost, place and size kept, hidden: the splash's call")
        << false << true << InsertAfter::Topmost << (keep | WindowPosOption::Hide) << true << false
        << start;
    QTest::newRow("topmost on a hidden window stays hidden")
        << false << false << InsertAfter::Topmost << keep << true << false << start;
    QTest::newRow("topmost on a shown window keeps it shown")
        << false << true << InsertAfter::Topmost << keep << true << true << start;
    QTest::newRow("back among ordinary windows")
        << true << true << InsertAfter::NotTopmost << keep << false << true << start;
    // With no option set, the call's fixed arguments {10, 20} and {50, 40} both apply; in the next
    // row KeepSize leaves 200 by 100 and only the position changes.
    QTest::newRow("moved and sized when not told to keep them")
        << false << false << InsertAfter::Topmost << WindowPosOptions() << true << false
        << QRect(10, 20, 50, 40);
    QTest::newRow("moved, size kept")
        << false << false << InsertAfter::Topmost << WindowPosOptions(WindowPosOption::KeepSize)
        << true << false << QRect(10, 20, 200, 100);
}

void TestWindowHints::setWindowPosStacksPlacesAndHides()
{
    QFETCH(bool, startTopmost);
    QFETCH(bool, startVisible);
    QFETCH(InsertAfter, insertAfter);
    QFETCH(WindowPosOptions, options);
    QFETCH(bool, topmost);
    QFETCH(bool, visible);
    QFETCH(QRect, geometry);

    QWidget window(nullptr, Qt::FramelessWindowHint);
    // Set before the window is shown, because Qt hides a visible widget when its window flags
    // change.
    window.setWindowFlag(Qt::WindowStaysOnTopHint, startTopmost);
    window.setGeometry(40, 30, 200, 100);
    if (startVisible) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Position and size differ from the starting ones, so an ignored keep option would show up in
    // the geometry.
    SetWindowPos(window, insertAfter, {10, 20}, {50, 40}, options);

    QCOMPARE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint), topmost);
    QCOMPARE(window.isVisible(), visible);
    QCOMPARE(window.geometry(), geometry);
}

void TestWindowHints::taskbarHintIsSkippedWithoutX11()
{
    // The tests run on the offscreen platform, which has no X connection.
    QWidget window(nullptr, Qt::SplashScreen);
    QVERIFY(!HideTaskbarButton(window));
}

QTEST_MAIN(TestWindowHints)
#include "tst_window_hints.moc"
