// Where a restored window goes: always wholly on one screen's available area.

#include "screen_placement.h"

#include <QTest>
#include <climits>

using namespace varnatel;

// Checks PlaceOnScreens, which turns a saved corner, a frame size and a list of screen areas into
// the corner to use. Qt Test calls placement_data first to build the table, then runs placement
// once for each row. The expected corners follow from the edges of an area: a 300 x 200 frame on
// 800 x 600 can start no further than 500, 400.
class TestScreenPlacement : public QObject
{
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
};

void TestScreenPlacement::placement_data()
{
    QTest::addColumn<QPoint>("saved");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<QPoint>("expected");

    const QList<QRect> small{QRect(0, 0, 800, 600)};
    // A wide desktop: a second screen to the right, a little lower, with a panel on its left.
    const QList<QRect> two{QRect(0, 0, 1920, 1050), QRect(1980, 100, 1220, 1100)};

    QTest::newRow("inside stays") << QPoint(100, 120) << QSize(300, 200) << small
                                  << QPoint(100, 120);
    QTest::newRow("touching the edges stays")
        << QPoint(500, 400) << QSize(300, 200) << small << QPoint(500, 400);
    QTest::newRow("saved on a larger screen")
        << QPoint(2400, 1300) << QSize(300, 200) << small << QPoint(500, 400);
    QTest::newRow("far left and above")
        << QPoint(-100000, -5000) << QSize(300, 200) << small << QPoint(0, 0);
    QTest::newRow("mostly off to the right")
        << QPoint(700, 50) << QSize(300, 200) << small << QPoint(500, 50);
    QTest::newRow("caption above the top")
        << QPoint(40, -30) << QSize(300, 200) << small << QPoint(40, 0);
    // Adding the frame's width to INT_MAX would overflow a 32-bit int, yet the corner must still
    // come out at 500, 400.
    QTest::newRow("largest 32-bit place")
        << QPoint(INT_MAX, INT_MAX) << QSize(300, 200) << small << QPoint(500, 400);
    QTest::newRow("smallest 32-bit place")
        << QPoint(INT_MIN, INT_MIN) << QSize(300, 200) << small << QPoint(0, 0);
    QTest::newRow("larger than the screen keeps its caption on it")
        << QPoint(200, 300) << QSize(1000, 700) << small << QPoint(0, 0);
    QTest::newRow("on the second screen stays")
        << QPoint(2500, 300) << QSize(300, 200) << two << QPoint(2500, 300);
    // The frame spans x 1900 to 2199: 20 pixels of it lie on the first screen and 220 on the
    // second.
    QTest::newRow("mostly on the second screen goes onto it")
        << QPoint(1900, 300) << QSize(300, 200) << two << QPoint(1980, 300);
    // No screen is touched: x 1921 to 1970 leaves 1 free pixel to the first screen and 9 to the
    // second, so x becomes 1920 - 50 = 1870.
    QTest::newRow("in the gap between the screens goes to the nearer")
        << QPoint(1921, 500) << QSize(50, 50) << two << QPoint(1870, 500);
    QTest::newRow("below the second screen goes onto it")
        << QPoint(3000, 5000) << QSize(300, 200) << two << QPoint(2900, 1000);
    // The frame reaches x 1999, past the second screen's left edge at 1980, but its last row is 69
    // and that screen starts at 100, so they do not overlap.
    QTest::newRow("under the second screen's top goes onto the first")
        << QPoint(1700, 20) << QSize(300, 50) << two << QPoint(1620, 20);
    QTest::newRow("no screens leaves it")
        << QPoint(-7, 9) << QSize(300, 200) << QList<QRect>{} << QPoint(-7, 9);
    QTest::newRow("empty areas are ignored")
        << QPoint(2400, 1300) << QSize(300, 200) << QList<QRect>{QRect(), small.front()}
        << QPoint(500, 400);
}

void TestScreenPlacement::placement()
{
    QFETCH(QPoint, saved);
    QFETCH(QSize, frame);
    QFETCH(QList<QRect>, areas);
    QFETCH(QPoint, expected);

    QCOMPARE(PlaceOnScreens(saved, frame, areas), expected);
}

QTEST_APPLESS_MAIN(TestScreenPlacement)
#include "tst_screen_placement.moc"
