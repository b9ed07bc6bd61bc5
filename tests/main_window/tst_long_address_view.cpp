// The address box with an extremely long text: the caret blinks only while the text is
// short, painting the box leaves its text whole, and a chosen run is marked there too.

#include "address_box.h"
#include "long_address_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QSet>
#include <QStyleHints>
#include <QTest>
#include <limits>

using namespace varnatel;

class TestLongAddressView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void caretBlinksOnlyWhileShort_data();
    void caretBlinksOnlyWhileShort();
    void paintingKeepsTheTextWhole();
    void markedRunIsPaintedWhenLong();

private:
    int m_platformFlashTime = 0;
};

void TestLongAddressView::initTestCase()
{
    m_platformFlashTime = QGuiApplication::styleHints()->cursorFlashTime();
    QVERIFY(m_platformFlashTime > 0);
}

void TestLongAddressView::caretBlinksOnlyWhileShort_data()
{
    QTest::addColumn<QList<int>>("lengths"); // the text lengths set one after another
    QTest::addColumn<bool>("blinks");

    const int limit = int(LongAddressView::kLongTextLength);
    QTest::newRow("short") << QList<int>{100} << true;
    QTest::newRow("one below the limit") << QList<int>{limit - 1} << true;
    QTest::newRow("at the limit") << QList<int>{limit} << false;
    QTest::newRow("10 MB") << QList<int>{10 * 1024 * 1024} << false;
    QTest::newRow("long, then short again") << QList<int>{limit * 2, 100} << true;
    QTest::newRow("short, then long") << QList<int>{100, limit * 2} << false;
}

void TestLongAddressView::caretBlinksOnlyWhileShort()
{
    QFETCH(QList<int>, lengths);
    QFETCH(bool, blinks);

    QLineEdit box;
    box.setMaxLength(std::numeric_limits<int>::max());
    new LongAddressView(box);
    for (const int length : lengths) {
        box.setText(QString(length, u'a'));
    }
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), blinks ? m_platformFlashTime : 0);

    box.setText(QStringLiteral("http://example.com/img01.jpg"));
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), m_platformFlashTime);
}

void TestLongAddressView::paintingKeepsTheTextWhole()
{
    QLineEdit box;
    box.setMaxLength(std::numeric_limits<int>::max());
    auto *view = new LongAddressView(box);
    const QString address = QStringLiteral("http://example.com/") +
                            QString(int(LongAddressView::kLongTextLength), u'a') +
                            QStringLiteral("/img01.jpg");
    box.setText(address);
    box.resize(370, 25);
    box.selectAll();
    QVERIFY(view->IsLong());

    // The text's beginning is drawn on the selection's highlight: more than the two colours
    // of an empty highlight and its frame cross the box's middle row.
    const QImage picture = box.grab().toImage();
    QSet<QRgb> colours;
    for (int x = 0; x < picture.width(); ++x) {
        colours.insert(picture.pixel(x, picture.height() / 2));
    }
    QVERIFY2(colours.size() > 3, qPrintable(QString::number(colours.size())));
    QCOMPARE(box.text(), address);
}

void TestLongAddressView::markedRunIsPaintedWhenLong()
{
    AddressBox box;
    box.setMaxLength(std::numeric_limits<int>::max());
    QPalette colours = box.palette();
    const QColor highlight(0, 90, 160);
    colours.setColor(QPalette::Highlight, highlight);
    box.setPalette(colours);
    new LongAddressView(box);
    const QString address = QStringLiteral("http://example.com/") +
                            QString(int(LongAddressView::kLongTextLength), u'a') +
                            QStringLiteral("/img01.jpg");
    box.setText(address);
    box.resize(370, 25);
    const auto highlightPixels = [&] {
        const QImage picture = box.grab().toImage();
        int count = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                count += picture.pixelColor(x, y) == highlight ? 1 : 0;
            }
        }
        return count;
    };
    QCOMPARE(highlightPixels(), 0);

    // "01", in sight at the end, where the caret stands.
    box.MarkRange(address.size() - 6, 2);
    QVERIFY(highlightPixels() > 0);
    // Out of sight, at the beginning: nothing marked in the stretch shown.
    box.MarkRange(7, 11);
    QCOMPARE(highlightPixels(), 0);
}

QTEST_MAIN(TestLongAddressView)
#include "tst_long_address_view.moc"
